/*
 * Writes and parses the line records that the .xls reader sends over a pipe. The writers escape
 * each cell's UTF-8 bytes, so a tab only separates fields and a line feed only ends a record.
 * readLine() reverses this, checks every field, and turns anything out of shape into a Broken
 * record whose text says what is wrong.
 */
#include "client/sheets/sheetpipe.h"

namespace tandrel::sheetpipe {
namespace {

QByteArray escaped(const QString& text)
{
    // Escaping works on UTF-8 bytes. The bytes of multi-byte characters are all 0x80 or above, so
    // they never match the four ASCII bytes handled here.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool unescaped(const QByteArray& field, QString& text)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the field has nothing to escape, so it fails the cell.
        if (++i >= field.size())
            return false;
        switch (field.at(i)) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    text = QString::fromUtf8(out);
    return true;
}

// A whole number of decimal digits only, without leading zeros, within [min, max].
bool number(const QByteArray& field, qint64 min, qint64 max, qint64& value)
{
    // At most 12 digits are read, so the value cannot overflow before the range check. A lone "0"
    // passes; "007" does not.
    if (field.isEmpty() || field.size() > 12 || (field.size() > 1 && field.at(0) == '0'))
        return false;
    value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= min && value <= max;
}

Record broken(const char* why)
{
    Record r;
    r.kind = Record::Kind::Broken;
    r.text = QString::fromLatin1(why);
    return r;
}

} // namespace

QByteArray startLine(unsigned rows)
{
    return "S\t" + QByteArray::number(rows) + '\n';
}

QByteArray rowLine(int row, const QStringList& cells)
{
    QByteArray line = "R\t" + QByteArray::number(row);
    for (const QString& cell : cells)
        line += '\t' + escaped(cell);
    return line + '\n';
}

QByteArray endLine()
{
    return "E\n";
}

QByteArray failureLine(const QString& reason)
{
    return "F\t" + escaped(reason) + '\n';
}

Record readLine(const QByteArray& line, int columns)
{
    // These checks run on the whole line before it is split: a line longer than kMaxLine, or one
    // holding a raw line break, is rejected outright.
    if (line.size() > kMaxLine)
        return broken("line too long");
    if (line.contains('\n') || line.contains('\r'))
        return broken("a line break not escaped");
    const QList<QByteArray> fields = line.split('\t');
    // split() always yields at least one field, so an empty line reaches the kind test as "" and
    // becomes an unknown record.
    const QByteArray& kind = fields.first();
    Record r;
    if (kind == "S") {
        // This is the full range of the unsigned count that startLine writes.
        if (fields.size() != 2 || !number(fields[1], 0, 0xFFFFFFFFll, r.number))
            return broken("malformed start");
        r.kind = Record::Kind::Start;
    } else if (kind == "R") {
        if (fields.size() < 2 || !number(fields[1], 1, 0x7FFFFFFFll, r.number))
            return broken("malformed row number");
        // Example: the fields "R", "3" and "a\tb" (with a literal backslash then t) give row 3 and
        // one cell holding a, a tab and b. With columns 1, any further field is "more cells than
        // columns".
        if (fields.size() - 2 > columns)
            return broken("more cells than columns");
        for (qsizetype i = 2; i < fields.size(); ++i) {
            QString cell;
            if (!unescaped(fields[i], cell))
                return broken("malformed cell");
            r.cells << cell;
        }
        r.kind = Record::Kind::Row;
    } else if (kind == "E") {
        if (fields.size() != 1)
            return broken("malformed end");
        r.kind = Record::Kind::End;
    } else if (kind == "F") {
        if (fields.size() != 2 || !unescaped(fields[1], r.text))
            return broken("malformed failure");
        r.kind = Record::Kind::Failure;
    } else {
        return broken("unknown record");
    }
    return r;
}

} // namespace tandrel::sheetpipe
