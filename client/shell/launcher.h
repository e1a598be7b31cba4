#pragma once
// Opening a document with the desktop's default handler and starting another program. The windows
// go through this seam so that tests can see what would have been opened.
#include <QString>
#include <QStringList>

namespace tandrel {

class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openDocument(const QString& path) = 0;
    virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;

    // The desktop's own.
    static Launcher& system();
};

} // namespace tandrel
