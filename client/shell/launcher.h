#pragma once
// Opening a document with the desktop's default handler and starting another program. The windows
// go through this seam so that tests can see what would have been opened.
#include <QString>
#include <QStringList>

#include <functional>

namespace tandrel {

class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openDocument(const QString& path) = 0;
    virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    // Opens a document and calls `failed` when no program takes it: at once, or (on a desktop where
    // the opener runs as a program of its own, which may find no handler after it started) once the
    // opener has ended without success.
    virtual void tryOpenDocument(const QString& path, std::function<void()> failed)
    {
        if (!openDocument(path))
            failed();
    }

    // The desktop's own.
    static Launcher& system();
};

} // namespace tandrel
