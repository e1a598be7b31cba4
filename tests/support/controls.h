#pragma once
// Window tests reach a window's controls the way a user or a screen reader knows them: by their
// names. child() fails the test (and ends it) when the window has no such control.
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tandrel::test {

template <typename T> T* child(const QObject* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        ADD_FAILURE() << "no control named " << name;
        throw std::runtime_error("no such control");
    }
    return found;
}

} // namespace tandrel::test
