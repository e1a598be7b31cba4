#pragma once
// Where the file-reading fuzz targets put each input: a folder of their own below the temporary
// folder, one per process.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace fuzz {

inline QString folder()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/tandrel-fuzz-%1").arg(getpid());
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

inline QString writeInput(const char* name, const uint8_t* data, size_t size)
{
    const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace fuzz
