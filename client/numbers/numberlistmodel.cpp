#include "client/numbers/numberlistmodel.h"

#include "client/numbers/numberlist.h"

#include <QtAlgorithms>
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandrel {

namespace {

// Line starts in [from, to) of a text: `from` itself and every place after a line feed, eight
// units at a time where the machine allows.
void scanStarts(const QString& text, qsizetype from, qsizetype to, std::vector<quint32>& starts)
{
    if (from >= to)
        return;
    starts.push_back(quint32(from));
    const char16_t* const base = reinterpret_cast<const char16_t*>(text.constData());
    // A line feed at the very end of the range starts no line in it.
    const qsizetype last = to - 1;
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16('\n');
    for (; last - p >= 8; p += 8) {
        unsigned mask = unsigned(_mm_movemask_epi8(
                            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p)), feed)))
            & 0x5555u;
        while (mask) {
            starts.push_back(quint32(p + (qCountTrailingZeroBits(mask) >> 1) + 1));
            mask &= mask - 1;
        }
    }
#endif
    for (; p < last; ++p) {
        if (base[p] == u'\n')
            starts.push_back(quint32(p + 1));
    }
}

// The one pass over a number file's bytes behind IndexedText::ofFile(): after up to two byte order
// marks (which the decoding drops), ASCII and no carriage return, so that a line starts at the same
// place in the bytes as in the text. Records the line starts, counts the empty lines and tells
// whether any byte other than a line feed could make the split rule count otherwise than one entry
// a line with something on it (a blank, a comma, a quote, code 0). False when the bytes are not of
// that kind.
bool indexAsciiLines(const char* p, qsizetype size, std::vector<quint32>& starts, qsizetype* emptyLines, bool* special)
{
    starts.clear();
    *emptyLines = 0;
    *special = false;
    if (size == 0)
        return true;
    starts.reserve(size_t(size / 12) + 1);
    starts.push_back(0);
    qsizetype i = 0;
    unsigned seen = 0; // special bytes met
    auto lineFeedAt = [&](qsizetype at) {
        if (qsizetype(starts.back()) == at)
            ++*emptyLines;
        if (at + 1 < size)
            starts.push_back(quint32(at + 1));
    };
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i blankTop = _mm_set1_epi8(32);
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bytes of 0x80 and above (not ASCII) and carriage returns end the pass.
        if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, ret))) != 0)
            return false;
        const __m128i feeds = _mm_cmpeq_epi8(v, feed);
        // Blanks and code 0 are the bytes up to 32, where subtracting 32 with saturation leaves 0.
        const __m128i blank = _mm_cmpeq_epi8(_mm_subs_epu8(v, blankTop), zero);
        seen |= unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_andnot_si128(feeds, blank), _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)))));
        unsigned mask = unsigned(_mm_movemask_epi8(feeds));
        while (mask) {
            lineFeedAt(i + qCountTrailingZeroBits(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 || c == '\r')
            return false;
        if (c == '\n')
            lineFeedAt(i);
        else if (c <= 32 || c == ',' || c == '"')
            seen = 1;
    }
    *special = seen != 0;
    return true;
}

// A large buffer about to be written whole is asked for in huge pages where the system allows it:
// tens of megabytes then take a few dozen page faults instead of thousands.
void preferHugePages(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t huge = 2u << 20;
    if (bytes < 4 * huge)
        return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// ASCII bytes as UTF-16 text.
QString widened(const char* p, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    preferHugePages(out, size_t(size) * sizeof(char16_t));
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < size; ++i)
        out[i] = char16_t(static_cast<unsigned char>(p[i]));
    return text;
}

} // namespace

IndexedText IndexedText::ofFile(const QByteArray& bytes, int* entries)
{
    const char* p = bytes.constData();
    qsizetype size = bytes.size();
    for (int marks = 0; marks < 2 && size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0; ++marks) {
        p += 3;
        size -= 3;
    }
    IndexedText list;
    qsizetype emptyLines = 0;
    bool special = false;
    if (size <= qsizetype(NumberListModel::maxCharacters)
        && indexAsciiLines(p, size, list.starts, &emptyLines, &special)) {
        // ASCII: the text is the bytes widened.
        list.text = widened(p, size);
        if (entries)
            *entries = special ? countFileEntries(bytes) : int(qsizetype(list.starts.size()) - emptyLines);
        return list;
    }
    list = of(numberFileText(bytes));
    if (entries)
        *entries = countFileEntries(bytes);
    return list;
}

namespace {

QString withLineFeeds(QString text)
{
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

} // namespace

IndexedText IndexedText::of(QString text)
{
    IndexedText list;
    list.text = std::move(text);
    if (list.text.isEmpty())
        return list;
    list.starts.reserve(size_t(list.text.size() / 12) + 1);
    scanStarts(list.text, 0, list.text.size(), list.starts);
    return list;
}

NumberListModel::NumberListModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

qsizetype NumberListModel::lineEnd(int row) const
{
    if (size_t(row) + 1 < m_list.starts.size())
        return qsizetype(m_list.starts[size_t(row) + 1]) - 1;
    return m_list.text.endsWith(QLatin1Char('\n')) ? m_list.text.size() - 1 : m_list.text.size();
}

QString NumberListModel::line(int row) const
{
    if (row < 0 || row >= lineCount())
        return QString();
    const qsizetype start = m_list.starts[size_t(row)];
    return m_list.text.mid(start, lineEnd(row) - start);
}

void NumberListModel::setList(IndexedText list)
{
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
    emit textChanged();
}

IndexedText NumberListModel::takeList()
{
    beginResetModel();
    IndexedText list = std::move(m_list);
    m_list = IndexedText();
    endResetModel();
    return list;
}

void NumberListModel::clear()
{
    setList(IndexedText());
}

void NumberListModel::splice(qsizetype from, qsizetype to, const QString& insert, int at, int changedRow)
{
    const std::vector<quint32>& old = m_list.starts;
    // The line that holds `from`: lines before it keep their places.
    const size_t first = size_t(std::upper_bound(old.begin(), old.end(), quint32(from)) - old.begin());
    const size_t a = first > 0 ? first - 1 : 0;
    const qsizetype scanFrom = a < old.size() ? qsizetype(old[a]) : 0;
    const qsizetype delta = insert.size() - (to - from);

    IndexedText next;
    next.text = m_list.text; // a copy: the rows stay readable until the views are told
    next.text.replace(from, to - from, insert);
    next.starts.reserve(old.size() + size_t(insert.count(QLatin1Char('\n'))) + 1);
    next.starts.assign(old.begin(), old.begin() + qsizetype(a));
    scanStarts(next.text, scanFrom, to + delta, next.starts);
    // Where the edit ends a line may start (the inserted text ends in a line feed, or a line began
    // there before); the lines after it are the old ones, moved by the size difference.
    const qsizetype boundary = to + delta;
    if (boundary < next.text.size() && (boundary == 0 || next.text.at(boundary - 1) == QLatin1Char('\n'))
        && (next.starts.empty() || qsizetype(next.starts.back()) != boundary))
        next.starts.push_back(quint32(boundary));
    auto carried = std::upper_bound(old.begin(), old.end(), quint32(to));
    for (; carried != old.end(); ++carried)
        next.starts.push_back(quint32(qsizetype(*carried) + delta));
    if (!next.starts.empty() && qsizetype(next.starts.back()) >= next.text.size())
        next.starts.pop_back(); // a final empty line is not a line

    const int added = int(next.starts.size()) - int(old.size());
    if (at < 0) {
        beginResetModel();
        m_list = std::move(next);
        endResetModel();
    } else if (added > 0) {
        beginInsertRows(QModelIndex(), at, at + added - 1);
        m_list = std::move(next);
        endInsertRows();
    } else if (added < 0) {
        // Deleting a last line can take an empty line before it along (it becomes the final empty
        // line, which is no line): the rows that go end at the last one.
        at = qMin(at, int(old.size()) + added);
        beginRemoveRows(QModelIndex(), at, at - added - 1);
        m_list = std::move(next);
        endRemoveRows();
    } else {
        m_list = std::move(next);
    }
    if (changedRow >= 0 && changedRow < lineCount())
        emit dataChanged(index(changedRow), index(changedRow));
    emit textChanged();
}

void NumberListModel::appendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    const QString& text = m_list.text;
    const bool needBreak = !text.isEmpty() && !text.endsWith(QLatin1Char('\n'));
    const QString joined = lines.join(QLatin1Char('\n'));
    splice(text.size(), text.size(), needBreak ? QLatin1Char('\n') + joined : joined, lineCount());
}

void NumberListModel::insertText(int row, QString text)
{
    text = withLineFeeds(std::move(text));
    if (text.isEmpty())
        return;
    if (row < 0 || row >= lineCount()) {
        const QString& all = m_list.text;
        const bool needBreak = !all.isEmpty() && !all.endsWith(QLatin1Char('\n'));
        splice(all.size(), all.size(), needBreak ? QLatin1Char('\n') + text : text, lineCount());
        return;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const qsizetype at = m_list.starts[size_t(row)];
    splice(at, at, text, row);
}

void NumberListModel::removeLine(int row)
{
    if (row < 0 || row >= lineCount())
        return;
    const qsizetype start = m_list.starts[size_t(row)];
    const qsizetype end = lineEnd(row);
    if (end < m_list.text.size())
        splice(start, end + 1, QString(), row); // the line and the break after it
    else if (row > 0)
        splice(start - 1, end, QString(), row); // the last line and the break before it
    else
        splice(start, end, QString(), row);
}

void NumberListModel::replaceLine(int row, QString text)
{
    if (row < 0 || row >= lineCount())
        return;
    const qsizetype start = m_list.starts[size_t(row)];
    const qsizetype end = lineEnd(row);
    const QString replacement = withLineFeeds(std::move(text));
    // A last line emptied at the very end of the text is no line any more; a text with line breaks
    // makes several rows of one (the views start over then, a rare case: rows are edited in a
    // one-line field).
    if (replacement.isEmpty() && end == m_list.text.size())
        splice(start, end, replacement, row);
    else if (replacement.contains(QLatin1Char('\n')))
        splice(start, end, replacement, -1);
    else
        splice(start, end, replacement, row, row);
}

int NumberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

QVariant NumberListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return line(index.row());
}

bool NumberListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (text == line(index.row()))
        return true;
    replaceLine(index.row(), text);
    return true;
}

Qt::ItemFlags NumberListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

} // namespace tandrel
