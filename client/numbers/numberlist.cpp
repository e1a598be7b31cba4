#include "client/numbers/numberlist.h"

#include "client/service/reply.h"
#include "common/text.h"

#include <QStringDecoder>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <vector>

namespace tandrel {

QStringList splitNumberList(const QString& text)
{
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    return SplitReply(compact, QLatin1Char(','));
}

namespace {

// The split rule's count on a text of UTF-16 code units or of UTF-8 bytes. The rule sees the same
// classes in both: code 0, blanks (codes 1 to 32, the space among them), the comma, the quote and
// everything else, which belongs to an entry (every byte of a UTF-8 sequence is 0x80 or above).

#if defined(__SSE2__)
// Sixteen units as bytes: a UTF-16 code unit above 255 becomes 255 (the class stays the same).
inline __m128i loadBlock(const char16_t* p)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i limit = _mm_set1_epi16(255);
    return _mm_packus_epi16(_mm_sub_epi16(a, _mm_subs_epu16(a, limit)), _mm_sub_epi16(b, _mm_subs_epu16(b, limit)));
}

inline __m128i loadBlock(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Stretches that hold nothing but entry characters and the blanks other than the space are counted
// sixteen units at a time: there every entry is a run of entry characters, so the count is the
// number of runs that begin. Starting at the first character of an entry, this counts up to the
// first block of sixteen that holds a space, a quote, a comma or code 0 (or up to the last whole
// block), and returns where the full rule takes over: the start of the last entry counted, with
// that entry's count taken back.
template <typename Char> const Char* countPlain(const Char* p, const Char* end, int* count)
{
    const Char* const from = p;
    const __m128i zero = _mm_setzero_si128();
    __m128i previous = zero; // the last block's units that belong to an entry
    __m128i starts = zero; // entries begun, per byte place, for up to 255 blocks
    quint64 total = 0;
    int blocks = 0;
    while (end - p >= 16) {
        const __m128i v = loadBlock(p);
        const __m128i special
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, zero)));
        if (_mm_movemask_epi8(special) != 0)
            break;
        // Blanks are the codes up to 32, where subtracting 32 with saturation leaves 0.
        const __m128i inEntry
            = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(32)), zero), _mm_set1_epi8(char(0xFF)));
        const __m128i before = _mm_or_si128(_mm_slli_si128(inEntry, 1), _mm_srli_si128(previous, 15));
        starts = _mm_sub_epi8(starts, _mm_andnot_si128(before, inEntry));
        previous = inEntry;
        p += 16;
        if (++blocks == 255) {
            total += quint64(_mm_cvtsi128_si64(_mm_sad_epu8(starts, zero)))
                + quint64(_mm_cvtsi128_si64(_mm_srli_si128(_mm_sad_epu8(starts, zero), 8)));
            starts = zero;
            blocks = 0;
        }
    }
    const __m128i sums = _mm_sad_epu8(starts, zero);
    total += quint64(_mm_cvtsi128_si64(sums)) + quint64(_mm_cvtsi128_si64(_mm_srli_si128(sums, 8)));
    int started = int(total);
    if (p != from) {
        // Back to the start of the last entry counted, which the full rule takes over with what
        // follows it.
        while (p[-1] <= 32)
            --p;
        while (p > from && p[-1] > 32)
            --p;
        --started;
    }
    *count += started;
    return p;
}
#else
template <typename Char> const Char* countPlain(const Char* p, const Char*, int*)
{
    return p;
}
#endif

template <typename Char> int countEntriesIn(const Char* p, const Char* const end)
{
    auto skipBlanks = [&] {
        while (p < end && *p >= 1 && *p <= 32)
            ++p;
    };
    int count = 0;
    const Char* retry = p;
    qsizetype backoff = 16;
    skipBlanks();
    while (p < end) {
        if (*p > 32 && p >= retry) {
            // Where the block scan keeps stopping at once (commas or spaces in every entry), it is
            // tried again only after longer and longer stretches.
            const Char* const plainEnd = countPlain(p, end, &count);
            if (plainEnd == p) {
                retry = end - p > backoff ? p + backoff : end;
                backoff = qMin(backoff * 2, 4096);
            } else {
                backoff = 16;
            }
            p = plainEnd;
        }
        const Char* before = p;
        if (*p == '"') {
            ++p;
            while (p < end) {
                const Char c = *p++;
                if (c != '"')
                    continue;
                const Char* next = p;
                while (next < end && *next == ' ')
                    ++next;
                if (next < end && *next == '"') {
                    p = next + 1; // a doubled quote stands for one
                    continue;
                }
                break;
            }
        } else {
            if constexpr (sizeof(Char) == 2) {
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
            }
            while (p < end && ((*p > 32 && *p != ',') || *p == ' '))
                ++p;
        }
        ++count;
        skipBlanks();
        if (p < end && *p == ',') {
            ++p;
            const Char* rest = p;
            while (rest < end && *rest == ' ')
                ++rest;
            if (rest == end)
                ++count; // a comma at the very end adds an empty entry
            skipBlanks();
        }
        if (p == before) {
            ++p; // code 0 ends nothing: step over it (and over the spaces that the rule removed)
            while (p < end && *p == ' ')
                ++p;
        }
    }
    return count;
}

} // namespace

int countEntries(const QString& text)
{
    // The split rule walked over the text as it is, every space passed over as if it had been
    // removed; no entry is built. Blanks are codes 1 to 32 (a space is one of them, so skipping
    // blanks skips spaces too).
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    return countEntriesIn(p, p + text.size());
}

int countFileEntries(const QByteArray& bytes)
{
    // A UTF-8 file is counted on its bytes: every character the decoding would make is of the same
    // class as its bytes, and turning line breaks into line feeds keeps blanks blanks. The decoding
    // drops a leading byte order mark and numberFileText a second one.
    if (!QByteArrayView(bytes).isValidUtf8())
        return countEntries(numberFileText(bytes));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const unsigned char* const end = p + bytes.size();
    for (int marks = 0; marks < 2 && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0; ++marks)
        p += 3;
    return countEntriesIn(p, end);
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
