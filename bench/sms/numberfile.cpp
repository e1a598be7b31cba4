// A whole process over a number file, for timing beside `wc -l` and `sort -u`: "count FILE" reads
// the file and prints the entry count the list would show (counted on the bytes when UTF-8);
// "dedupe FILE" prints the lines freed of duplicates (UTF-8). No Qt application object: only the
// work itself.
#include "client/numbers/numberlist.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>

using namespace tandrel;

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "count") != 0 && std::strcmp(argv[1], "dedupe") != 0)) {
        std::fprintf(stderr, "usage: numberfile count|dedupe FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (argv[1][0] == 'c') {
        std::printf("%d\n", countFileEntries(bytes));
        return 0;
    }
    QByteArray out = removeDuplicateLinesFromText(numberFileText(bytes)).toUtf8();
    out += '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
