// The first sheet of an .xls workbook (BIFF8), through freexl: run by xlsread, in a process of its
// own (see xlsprocess.cpp).
#include "client/sheets/sheetreader.h"

#include <QFile>
#include <freexl.h>

namespace tandrel::detail {

namespace {

class XlsReader : public SheetReader {
public:
    XlsReader(const void* handle, int columns, unsigned rows, unsigned short sheetColumns)
        : m_handle(handle)
        , m_columns(qMin<int>(columns, sheetColumns))
        , m_rows(rows)
    { }
    ~XlsReader() override { freexl_close(m_handle); }

    bool next(int& row, QStringList& cells) override
    {
        if (failed() || m_next >= m_rows)
            return false;
        cells.clear();
        for (int c = 0; c < m_columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_handle, m_next, static_cast<unsigned short>(c), &value) != FREEXL_OK)
                return fail(QStringLiteral("unreadable cell"));
            cells << text(value);
        }
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        row = int(++m_next);
        return true;
    }
    double progress() const override { return m_rows ? double(m_next) / double(m_rows) : 1.0; }

private:
    static QString text(const FreeXL_CellValue& value)
    {
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
        default:
            return QString();
        }
    }

    const void* m_handle;
    int m_columns;
    unsigned m_rows;
    unsigned m_next = 0;
};

} // namespace

std::unique_ptr<SheetReader> openXlsDirect(const QString& path, int columns, QString* error, unsigned* rowCount)
{
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        if (error)
            *error = QStringLiteral("not a readable .xls workbook");
        return nullptr;
    }
    unsigned rows = 0;
    unsigned short sheetColumns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &sheetColumns) != FREEXL_OK) {
        freexl_close(handle);
        if (error)
            *error = QStringLiteral("no first sheet");
        return nullptr;
    }
    if (rowCount)
        *rowCount = rows;
    return std::make_unique<XlsReader>(handle, columns, rows, sheetColumns);
}

} // namespace tandrel::detail
