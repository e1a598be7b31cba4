// The reference for the number list's load of a file: a bare Qt Core program that reads the file
// and counts its lines, nothing more.
#include <QByteArray>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QFile file(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    std::printf("%lld\n", static_cast<long long>(bytes.count('\n')));
    return 0;
}
