#pragma once
// Writes to the store never run on the window thread (the thread of a QGuiApplication's event loop):
// a window hands them to a job (client/core/storewriter.h) and stays live while the database is
// busy. The store's write paths call expectOffWindowThread() before they write; what a write on
// the window thread sets off is chosen once for the process: nothing (the default, and a program
// without windows has no window thread), a warning logged once (the client), or a failure handed to
// a callback (the window tests: the test fails, naming the write).
//
// Work that writes on the window thread on purpose does so inside an AllowWindowThreadWrites scope:
// the start-up preparation of the store before any window exists, and the fixtures of window tests
// that seed the store on the test's own thread.
#include <QString>
#include <functional>

namespace tandrel {

enum class WindowThreadWrites {
    Unchecked,
    Warn, // logged as a warning, the first time only
    Fail, // handed to the failure callback (without one: a fatal message)
};

void setWindowThreadWrites(WindowThreadWrites mode, std::function<void(const QString& what)> failure = {});
WindowThreadWrites windowThreadWrites();

// The calling thread is the thread of a running QGuiApplication (QApplication).
bool onWindowThread();

// Called by a store write before it runs; `what` names the write for the message.
void expectOffWindowThread(const char* what);

// For the length of a scope, writes of the calling thread pass the check.
class AllowWindowThreadWrites {
public:
    AllowWindowThreadWrites();
    ~AllowWindowThreadWrites();
    AllowWindowThreadWrites(const AllowWindowThreadWrites&) = delete;
    AllowWindowThreadWrites& operator=(const AllowWindowThreadWrites&) = delete;
};

} // namespace tandrel
