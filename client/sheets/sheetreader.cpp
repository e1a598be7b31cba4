/*
 * Turns spreadsheet values into text and opens the right reader for a file. openSheet() picks the
 * kind from the file's first bytes and uses the name only for text files. The CSV path first scans
 * the whole file to choose between UTF-8 and GBK. A CsvReader then reopens the file and yields one
 * record at a time, joining lines while a quote is open and splitting fields on commas.
 * numberText() writes numbers without exponent form.
 */
#include "client/sheets/sheetreader.h"

#include "common/text.h"

#include <QFile>
#include <cmath>

namespace tandrel {

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole values below 1e15 print as their digits: 13800138000.0 becomes "13800138000".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // This is the fallback when no precision up to 17 reads back as the same value.
    QString text = QString::number(value, 'f', 15);
    // shortest form that reads back the same
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    // Exponent forms are rewritten in fixed notation, with trailing zeros and a bare dot removed:
    // 1e20 becomes "100000000000000000000" and 1e-7 becomes "0.0000001".
    if (text.contains(QLatin1Char('e'))) {
        text = QString::number(value, 'f', 17);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString numberText(const QString& stored)
{
    // Only text with an exponent is parsed again, so "0101" keeps its leading zero.
    if (!stored.contains(QLatin1Char('E')) && !stored.contains(QLatin1Char('e')))
        return stored;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok ? numberText(value) : stored;
}

std::unique_ptr<SheetReader> openSheet(const QString& path, int columns, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return nullptr;
    }
    const QByteArray head = f.read(8);
    f.close();
    // The zip signature leads to the .xlsx reader and the .xls signature to the .xls one. The file
    // name decides the kind only for text files.
    if (head.startsWith("PK\x03\x04"))
        return detail::openXlsx(path, columns, error);
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return detail::openXls(path, columns, error);
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".csv")) || lower.endsWith(QLatin1String(".txt")))
        return detail::openCsv(path, columns, error);
    if (error)
        *error = QStringLiteral("not a spreadsheet");
    return nullptr;
}

namespace detail {
namespace {

// The longest line of a text file read, and the longest field quoted across lines: a text file of
// numbers has short lines, and a workbook cell holds at most 32767 characters.
constexpr qint64 kMaxCsvLine = 1024 * 1024;

// Comma-separated values: fields in double quotes may hold commas, line breaks and doubled quotes.
class CsvReader : public SheetReader {
public:
    CsvReader(const QString& path, int columns, bool utf8)
        : m_file(path)
        , m_columns(columns)
        , m_utf8(utf8)
    { }
    bool open() { return m_file.open(QIODevice::ReadOnly) && (m_size = m_file.size(), true); }

    bool next(int& row, QStringList& cells) override
    {
        if (failed())
            return false;
        QByteArray record;
        bool quoted = false;
        bool any = false;
        const qint64 first = m_line + 1;
        for (;;) {
            // The bound stops a file with no line feeds from being read into memory whole.
            const QByteArray line = m_file.readLine(kMaxCsvLine + 2);
            if (line.isEmpty()) {
                if (m_file.error() != QFileDevice::NoError)
                    return fail(m_file.errorString());
                if (quoted)
                    return fail(QStringLiteral("a quote opened on line %1 is never closed").arg(first));
                if (!any)
                    return false;
                break;
            }
            ++m_line;
            // A line cut by the bound has no line feed and more of the file after it.
            if (line.size() > kMaxCsvLine + 1 || (!line.endsWith('\n') && !m_file.atEnd()))
                return fail(QStringLiteral("line %1 longer than %2 bytes").arg(m_line).arg(kMaxCsvLine));
            // Code 0 bytes are what UTF-16 or binary files contain.
            if (line.contains('\0'))
                return fail(QStringLiteral("line %1 holds code 0: not a text file in UTF-8 or GBK").arg(m_line));
            any = true;
            // Lines are joined with their line feeds, so a quoted field that spans lines keeps its
            // breaks.
            record += line;
            if (record.size() > kMaxCsvLine)
                return fail(QStringLiteral("a field quoted across lines up to line %1 is longer than %2 bytes")
                                .arg(m_line)
                                .arg(kMaxCsvLine));
            // Each quote flips the state, so a doubled quote inside a field leaves it unchanged. A
            // line with an odd number of quotes keeps the record open.
            for (char c : line) {
                if (c == '"')
                    quoted = !quoted;
            }
            if (!quoted)
                break;
        }
        // Only the record's trailing breaks are removed; breaks inside quotes stay.
        while (record.endsWith('\n') || record.endsWith('\r'))
            record.chop(1);
        // The UTF-8 byte-order mark is dropped, and only from the first record.
        if (m_row == 0 && record.startsWith("\xEF\xBB\xBF"))
            record.remove(0, 3);
        // Rows are counted by record, not by line: a record spread over three lines is one row.
        row = ++m_row;
        cells.clear();
        QByteArray field;
        bool inQuotes = false;
        for (qsizetype i = 0; i < record.size(); ++i) {
            const char c = record.at(i);
            if (inQuotes) {
                if (c == '"') {
                    if (i + 1 < record.size() && record.at(i + 1) == '"') {
                        field += '"';
                        ++i;
                    } else {
                        inQuotes = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == '"') {
                inQuotes = true;
            } else if (c == ',') {
                push(cells, field);
                field.clear();
            } else {
                field += c;
            }
        }
        push(cells, field);
        return true;
    }
    // An empty file counts as fully read.
    double progress() const override { return m_size > 0 ? double(m_file.pos()) / double(m_size) : 1.0; }

private:
    void push(QStringList& cells, const QByteArray& field) const
    {
        // Fields beyond the column limit are still parsed, but they are dropped here.
        if (cells.size() < m_columns)
            cells << (m_utf8 ? QString::fromUtf8(field) : fromGbk(field));
    }

    QFile m_file;
    int m_columns;
    bool m_utf8;
    qint64 m_size = 0;
    int m_row = 0;
    qint64 m_line = 0;
};

} // namespace

std::unique_ptr<SheetReader> openCsv(const QString& path, int columns, QString* error)
{
    // UTF-8 when the whole file is well-formed UTF-8, else GBK; checked piece by piece. A file in
    // UTF-16 is neither: its code 0 bytes would come out as characters of the numbers.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return nullptr;
    }
    // These are the two UTF-16 byte-order marks.
    const QByteArray head = f.peek(2);
    if (head == "\xFF\xFE" || head == "\xFE\xFF") {
        if (error)
            *error = QStringLiteral("a text in UTF-16: save it as UTF-8 or GBK");
        return nullptr;
    }
    // Pieces end at a line feed, which no multi-byte character of either encoding contains.
    bool utf8 = true;
    while (utf8 && !f.atEnd()) {
        QByteArray piece = f.read(1 << 20);
        if (piece.isEmpty())
            break;
        // A piece cut mid-line is extended to the end of that line, so no character is split
        // between pieces.
        if (!piece.endsWith('\n'))
            piece += f.readLine(kMaxCsvLine + 2);
        if (!piece.endsWith('\n') && !f.atEnd()) {
            if (error)
                *error = QStringLiteral("a line longer than %1 bytes").arg(kMaxCsvLine);
            return nullptr;
        }
        // The loop stops at the first piece that is not valid UTF-8; an empty file stays UTF-8.
        utf8 = isValidUtf8(piece);
    }
    f.close();
    // The reader opens the file again and reads from its start.
    auto reader = std::make_unique<CsvReader>(path, columns, utf8);
    if (!reader->open()) {
        if (error)
            *error = QStringLiteral("cannot open");
        return nullptr;
    }
    return reader;
}

} // namespace detail
} // namespace tandrel
