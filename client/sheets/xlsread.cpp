// xlsread: reads the first sheet of an .xls workbook and writes its rows to standard output in the
// form of client/sheets/sheetpipe.h. The client starts it for every .xls import, under limits of
// memory and time, so that a workbook that upsets the BIFF reader (a C library) costs this process
// and not the client.
//   xlsread <file> <columns>
#include "client/sheets/sheetpipe.h"
#include "client/sheets/sheetreader.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace {

bool put(const QByteArray& line)
{
    return std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size());
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tandrel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: xlsread FILE COLUMNS\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    bool number = false;
    const int columns = QByteArray(argv[2]).toInt(&number);
    if (!number || columns < 1 || columns > 256) {
        std::fprintf(stderr, "xlsread: bad column count\n");
        return 2;
    }
    QString error;
    unsigned rows = 0;
    const std::unique_ptr<SheetReader> sheet = detail::openXlsDirect(path, columns, &error, &rows);
    if (!sheet) {
        put(sheetpipe::failureLine(error));
        return 1;
    }
    if (!put(sheetpipe::startLine(rows)))
        return 1;
    int row = 0;
    QStringList cells;
    while (sheet->next(row, cells)) {
        if (!put(sheetpipe::rowLine(row, cells)))
            return 1;
    }
    if (sheet->failed()) {
        put(sheetpipe::failureLine(sheet->error()));
        return 1;
    }
    if (!put(sheetpipe::endLine()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
