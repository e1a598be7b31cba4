#pragma once
// Resident memory of this process, read from /proc: now ("VmRSS:") and at its peak since the last
// reset ("VmHWM:"), in MB.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstring>

namespace tandrel::bench {

inline double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts the peak ("VmHWM:") again from the memory resident now.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace tandrel::bench
