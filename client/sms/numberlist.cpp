#include "client/sms/numberlist.h"

#include "client/service/reply.h"
#include "common/text.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tandrel {

QStringList splitNumberList(const QString& text)
{
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    return SplitReply(compact, QLatin1Char(','));
}

int countEntries(const QString& text)
{
    // The split rule walked over the text as it is, every space passed over as if it had been
    // removed; no entry is built. Blanks are codes 1 to 32 (a space is one of them, so skipping
    // blanks skips spaces too).
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    auto skipBlanks = [&] {
        while (p < end && *p >= 1 && *p <= 32)
            ++p;
    };
    int count = 0;
    skipBlanks();
    while (p < end) {
        const char16_t* before = p;
        if (*p == u'"') {
            ++p;
            while (p < end) {
                const char16_t c = *p++;
                if (c != u'"')
                    continue;
                const char16_t* next = p;
                while (next < end && *next == u' ')
                    ++next;
                if (next < end && *next == u'"') {
                    p = next + 1; // a doubled quote stands for one
                    continue;
                }
                break;
            }
        } else {
            // Four characters at a time while none of them can end the entry (all above ','),
            // then one at a time.
            constexpr quint64 high = 0x8000800080008000ull;
            constexpr quint64 comma = 0x002D002D002D002Dull;
            while (end - p >= 4) {
                quint64 four;
                std::memcpy(&four, p, sizeof four);
                if ((((four | high) - comma) & high) != high)
                    break;
                p += 4;
            }
            while (p < end && ((*p > 32 && *p != u',') || *p == u' '))
                ++p;
        }
        ++count;
        skipBlanks();
        if (p < end && *p == u',') {
            ++p;
            const char16_t* rest = p;
            while (rest < end && *rest == u' ')
                ++rest;
            if (rest == end)
                ++count; // a comma at the very end adds an empty entry
            skipBlanks();
        }
        if (p == before) {
            ++p; // code 0 ends nothing: step over it (and over the spaces that the rule removed)
            while (p < end && *p == u' ')
                ++p;
        }
    }
    return count;
}

int countLines(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const int breaks = int(text.count(QLatin1Char('\n')));
    return text.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

QStringList listLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isValidEntry(const QString& entry, const QString& firstCharacters, int minLength)
{
    return entry.size() >= minLength && firstCharacters.contains(entry.at(0));
}

namespace {

// Character by character without regard to the case of the letters A to Z.
int compareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

namespace {

// A line of a list text, as its place in that text, with a sort key.
struct LineRef {
    quint64 key;
    quint32 offset;
    quint32 length;
};

// The sort key is built from the lines' first characters, folded as compareText folds them and
// made one byte each: character + 1 (so that a line's end, 0, sorts below every character, even
// code 0); a character of code 254 or more is 255 and ends the bytes (the rest are 0). Byte strings
// of lines then order as the lines do wherever they differ. Each place takes only the values its
// bytes have across the list (a mixed-radix number), so that as many places as possible fit into
// 64 bits: eleven-digit numbers that share their first digit fit whole. Lines with equal keys are
// ordered by comparing the lines themselves.
constexpr int kKeyPlaces = 24;

inline int keyByte(const char16_t* p, qsizetype length, int place, bool* ended)
{
    if (*ended || place >= length)
        return 0;
    char16_t c = p[place];
    if (c >= u'a' && c <= u'z')
        c -= 32;
    if (c >= 254) {
        *ended = true;
        return 255;
    }
    return c + 1;
}

struct KeyLayout {
    int places = 0;
    int low[kKeyPlaces] = {};
    quint64 radix[kKeyPlaces] = {};
    quint64 range = 1; // how many keys there can be
};

KeyLayout keyLayout(const char16_t* base, const std::vector<LineRef>& lines)
{
    int low[kKeyPlaces];
    int high[kKeyPlaces];
    std::fill(std::begin(low), std::end(low), 255);
    std::fill(std::begin(high), std::end(high), 0);
    for (const LineRef& line : lines) {
        bool ended = false;
        for (int place = 0; place < kKeyPlaces; ++place) {
            const int b = keyByte(base + line.offset, line.length, place, &ended);
            low[place] = qMin(low[place], b);
            high[place] = qMax(high[place], b);
        }
    }
    KeyLayout layout;
    for (int place = 0; place < kKeyPlaces; ++place) {
        const quint64 radix = quint64(high[place] - low[place] + 1);
        if (layout.range > ~quint64(0) / radix)
            break;
        layout.range *= radix;
        layout.low[place] = low[place];
        layout.radix[place] = radix;
        layout.places = place + 1;
    }
    return layout;
}

quint64 sortKey(const KeyLayout& layout, const char16_t* p, qsizetype length)
{
    quint64 key = 0;
    bool ended = false;
    for (int place = 0; place < layout.places; ++place)
        key = key * layout.radix[place] + quint64(keyByte(p, length, place, &ended) - layout.low[place]);
    return key;
}

// compareText, then the exact order of UTF-16 code units, on two lines of one text.
bool lineLess(const char16_t* base, const LineRef& a, const LineRef& b)
{
    const char16_t* pa = base + a.offset;
    const char16_t* pb = base + b.offset;
    const quint32 n = qMin(a.length, b.length);
    int exact = 0;
    for (quint32 i = 0; i < n; ++i) {
        char16_t ca = pa[i];
        char16_t cb = pb[i];
        if (ca != cb && exact == 0)
            exact = ca < cb ? -1 : 1;
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb;
    }
    if (a.length != b.length)
        return a.length < b.length;
    return exact < 0;
}

bool sameLine(const char16_t* base, const LineRef& a, const LineRef& b)
{
    return a.length == b.length && std::memcmp(base + a.offset, base + b.offset, sizeof(char16_t) * a.length) == 0;
}

// Sorts the references by key with a radix sort and orders each run of equal keys by the lines
// themselves.
void sortLines(const char16_t* base, std::vector<LineRef>& lines, quint64 range)
{
    if (lines.size() < 2)
        return;
    std::vector<LineRef> scratch(lines.size());
    // Least significant digit first, eleven bits a pass, as many passes as the keys' range needs;
    // a pass whose digit is the same everywhere is skipped.
    int bits = 0;
    while (bits < 64 && ((range - 1) >> bits) != 0)
        ++bits;
    LineRef* from = lines.data();
    LineRef* to = scratch.data();
    const size_t n = lines.size();
    constexpr int digitBits = 11;
    constexpr quint64 mask = (1u << digitBits) - 1;
    std::vector<size_t> counts(size_t(1) << digitBits);
    for (int shift = 0; shift < bits; shift += digitBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++counts[(from[i].key >> shift) & mask];
        if (counts[(from[0].key >> shift) & mask] == n)
            continue;
        size_t sum = 0;
        for (size_t& c : counts) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i)
            to[counts[(from[i].key >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != lines.data())
        lines.swap(scratch);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && lines[j].key == lines[i].key)
            ++j;
        if (j - i > 1)
            std::sort(lines.begin() + qsizetype(i), lines.begin() + qsizetype(j),
                [base](const LineRef& a, const LineRef& b) { return lineLess(base, a, b); });
        i = j;
    }
}

} // namespace

QString removeDuplicateLinesFromText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    if (quint64(text.size()) > 0xFFFFFFFFu)
        return removeDuplicateLines(listLines(text)).join(QLatin1Char('\n'));
    const char16_t* base = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    std::vector<LineRef> lines;
    lines.reserve(size_t(text.count(QLatin1Char('\n'))) + 1);
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = size; // a final empty line is not a line
        lines.push_back({ 0, quint32(start), quint32(end - start) });
        start = end + 1;
    }
    const KeyLayout layout = keyLayout(base, lines);
    for (LineRef& line : lines)
        line.key = sortKey(layout, base + line.offset, line.length);
    sortLines(base, lines, layout.range);
    qsizetype total = 0;
    qsizetype kept = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && sameLine(base, lines[i], lines[kept - 1]))
            continue;
        lines[size_t(kept++)] = lines[i];
        total += lines[i].length + 1;
    }
    QString out(total - 1, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < kept; ++i) {
        if (i > 0)
            *o++ = u'\n';
        std::memcpy(o, base + lines[size_t(i)].offset, sizeof(char16_t) * lines[size_t(i)].length);
        o += lines[size_t(i)].length;
    }
    return out;
}

QStringList removeDuplicateLines(QStringList lines)
{
    // Equal lines must end up side by side, so lines that compare equal without regard to case are
    // ordered exactly among themselves.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const int c = compareText(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

QString numberFileText(const QByteArray& bytes)
{
    // Decoded once: as UTF-8 when the whole file is valid UTF-8 (leading BOMs dropped), else as GBK.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromGbk(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1); // a file that begins with the mark twice loses both, as it always did
    const qsizetype firstReturn = text.indexOf(QLatin1Char('\r'));
    if (firstReturn < 0)
        return text;
    // "\r\n" and a lone "\r" both become "\n", in one pass from the first carriage return on.
    QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype out = firstReturn;
    for (qsizetype in = firstReturn; in < size; ++in) {
        if (data[in] == QLatin1Char('\r')) {
            data[out++] = QLatin1Char('\n');
            if (in + 1 < size && data[in + 1] == QLatin1Char('\n'))
                ++in;
        } else {
            data[out++] = data[in];
        }
    }
    text.truncate(out);
    return text;
}

} // namespace tandrel
