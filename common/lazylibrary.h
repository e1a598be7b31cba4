#pragma once
// A shared library the program opens on its first use instead of at its start: the heavy ones
// (HTTP, the PostgreSQL client, the spreadsheet writers) and everything they pull in would
// otherwise be loaded and relocated before the login window could be painted.
//
// Each library has one table of the few functions the program calls, filled on the first call
// (by any thread) and kept for the rest of the run; the library is never closed, so the pointers
// stay valid. A library is looked up by its file name (its soname, fixed at build time) in the
// system's library folders only.
#include <QString>
#include <functional>
#include <mutex>

namespace tandrel {

class LazyLibrary {
public:
    // `fileName` is the soname to open ("libcurl.so.4"), or the absolute path of a module of the
    // program's own that the program made itself (never one taken from outside input); `title` names
    // the library to the user. `bindNow` resolves every symbol at the open, so that a module that
    // does not fit the program fails there instead of at a later call.
    LazyLibrary(const char* fileName, const char* title, bool bindNow = false);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library once and fills a table through `resolve` (which calls bind() for each
    // function). True when the library opened and every function was found; later calls answer
    // the first one's outcome.
    bool load(const std::function<bool(LazyLibrary&)>& resolve);

    // Looks up `name` into `slot`; false (and the reason noted) when the library lacks it.
    template <typename F> bool bind(F*& slot, const char* name)
    {
        slot = reinterpret_cast<F*>(symbol(name));
        return slot != nullptr;
    }

    // Why the library cannot be used, in the user's words; empty while it can.
    QString errorText() const { return m_error; }
    const char* fileName() const { return m_fileName; }

private:
    void* symbol(const char* name);

    const char* m_fileName;
    const char* m_title;
    bool m_bindNow;
    std::once_flag m_once;
    void* m_handle = nullptr;
    bool m_loaded = false;
    QString m_error;
};

} // namespace tandrel
