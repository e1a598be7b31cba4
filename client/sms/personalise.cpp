#include "client/sms/personalise.h"

#include "client/service/reply.h"
#include "client/store/sql.h"
#include "common/text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <array>
#include <cstring>

namespace tandrel {

namespace {

// A piece of the text: written characters, or the field to fill in (field >= 0).
struct Segment {
    QString literal;
    int field = -1;
};

std::vector<Segment> parseTemplate(const QString& text, const QStringList& names, bool* named)
{
    std::vector<Segment> segments;
    *named = false;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const int field = int(names.indexOf(text.mid(open + 1, close - open - 1)));
        if (field < 0) {
            // Not a field: the brace stays text, and the search goes on behind it.
            literal += text.mid(i, open + 1 - i);
            i = open + 1;
            continue;
        }
        literal += text.mid(i, open - i);
        if (!literal.isEmpty())
            segments.push_back({ literal, -1 });
        literal.clear();
        segments.push_back({ QString(), field });
        *named = true;
        i = close + 1;
    }
    literal += text.mid(i);
    if (!literal.isEmpty())
        segments.push_back({ literal, -1 });
    return segments;
}

// A hash of a text for TextIndex: a text is compared with the others of its hash, so it needs to
// spread them, not to resist a chosen list.
quint32 hashOf(QStringView text)
{
    const char* p = reinterpret_cast<const char*>(text.utf16());
    size_t n = size_t(text.size()) * sizeof(char16_t);
    quint64 h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](quint64 word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; n >= 8; n -= 8, p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return quint32(h);
}

// A text being filled in: room that is kept from one number to the next.
class TextBuffer {
public:
    void clear() { m_size = 0; }
    void append(QStringView text)
    {
        if (text.isEmpty())
            return; // nothing to copy, and no room may have been taken yet
        const size_t needed = size_t(m_size + text.size());
        if (needed > m_chars.size())
            m_chars.resize(2 * needed);
        std::memcpy(m_chars.data() + m_size, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        m_size += text.size();
    }
    QStringView view() const { return QStringView(m_chars.data(), m_size); }
    qsizetype size() const { return m_size; }

private:
    std::vector<char16_t> m_chars;
    qsizetype m_size = 0;
};

// The second halves of surrogate pairs in a text: characterCount() counts a pair as one character.
int lowSurrogates(QStringView text)
{
    const char16_t* p = text.utf16();
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        n += (p[i] & 0xFC00) == 0xDC00;
    return n;
}

// A value as the text itself is kept (cleanMessageText): trimmed, without line breaks, single
// quotes as double ones. Most values are kept as they are, without a string of their own. Returns
// the low surrogates it appended.
int appendKept(TextBuffer& out, QStringView value)
{
    if (!value.isEmpty() && (value.front().unicode() <= 32 || value.back().unicode() <= 32))
        value = trimmedView(value);
    int low = 0;
    const char16_t* p = value.utf16();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = p[i];
        if (c == u'\'' || c == u'\r' || c == u'\n') {
            const QString kept = cleanMessageText(value.toString());
            out.append(kept);
            return lowSurrogates(kept);
        }
        low += (c & 0xFC00) == 0xDC00;
    }
    out.append(value);
    return low;
}

// Fills one number's text; false when the number is left out.
class Renderer {
public:
    Renderer(const QString& text, const FieldLookup& lookup, const RenderOptions& options)
        : m_lookup(lookup)
        , m_options(options)
    {
        const QStringList names = lookup.fieldNames();
        m_segments = parseTemplate(text, names, &m_named);
        for (const QString& name : names) {
            TextBuffer kept;
            m_fallbackLow.push_back(appendKept(kept, options.fallback.value(name)));
            m_fallbacks << kept.view().toString();
        }
        for (const Segment& s : m_segments)
            m_literalLow.push_back(lowSurrogates(s.literal));
    }
    bool named() const { return m_named; }

    // The text (trimmed as a typed one) in `text`, a view into `out`, and its characters as
    // characterCount() counts them.
    bool render(QStringView number, TextBuffer& out, QStringView& text, int& characters)
    {
        out.clear();
        int low = 0;
        // A list read in the lookup's order finds each number's row right after the last one.
        const int row = m_lookup.rowOf(number, m_lastRow + 1);
        if (row >= 0)
            m_lastRow = row;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            const Segment& s = m_segments[i];
            if (s.field < 0) {
                out.append(s.literal);
                low += m_literalLow[i];
                continue;
            }
            const qsizetype before = out.size();
            low += appendKept(out, m_lookup.cell(row, s.field));
            if (out.size() > before)
                continue;
            if (m_options.missing == MissingField::Skip)
                return false;
            out.append(m_fallbacks.at(s.field));
            low += m_fallbackLow[size_t(s.field)];
        }
        // Trimming takes blanks only, never half a pair.
        text = out.view();
        if (!text.isEmpty() && (text.front().unicode() <= 32 || text.back().unicode() <= 32))
            text = trimmedView(text);
        characters = int(text.size()) - low;
        return true;
    }
    bool render(QStringView number, QString& out)
    {
        QStringView text;
        int characters = 0;
        if (!render(number, m_out, text, characters))
            return false;
        out = text.toString();
        return true;
    }

private:
    const FieldLookup& m_lookup;
    const RenderOptions& m_options;
    std::vector<Segment> m_segments;
    QStringList m_fallbacks;
    std::vector<int> m_fallbackLow; // low surrogates of each fallback
    std::vector<int> m_literalLow; // of each segment's literal
    TextBuffer m_out;
    bool m_named = false;
    int m_lastRow = -1;
};

// The distinct texts met so far, by their hash: slots of (hash, text's index) with open addressing,
// so that a text is compared only with those of the same hash.
class TextIndex {
public:
    explicit TextIndex(qsizetype expected)
    {
        size_t size = 16;
        while (size < size_t(expected) * 2)
            size *= 2;
        m_slots.assign(size, Slot());
    }
    // Asks for the slot where a text of this hash is looked for first, ahead of find().
    void prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }
    // The index of `text` (of hash hashOf()) among `texts`, or -1 with the slot to give it kept for add().
    int find(QStringView text, quint32 hash, const std::vector<QStringView>& texts)
    {
        if ((texts.size() + 1) * 2 >= m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.index < 0) {
                m_free = i;
                m_freeHash = hash;
                return -1;
            }
            if (slot.hash == hash && texts[size_t(slot.index)] == text)
                return slot.index;
        }
    }
    // Gives the text last not found its index.
    void add(int index) { m_slots[m_free] = { m_freeHash, index }; }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 index = -1;
    };
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.size() * 2, Slot());
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index < 0)
                continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].index >= 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_free = 0;
    quint32 m_freeHash = 0;
};

} // namespace

FieldTable::FieldTable(QStringList names)
    : m_own(std::make_shared<SheetColumns>(std::move(names)))
    , m_table(m_own)
{ }

FieldTable::FieldTable(std::shared_ptr<const SheetColumns> sheet)
    : m_table(sheet ? std::move(sheet) : std::make_shared<const SheetColumns>())
{ }

void FieldTable::add(const QString& number, const QStringList& values)
{
    if (!m_own)
        return;
    QStringList kept;
    kept.reserve(values.size());
    for (const QString& v : values)
        kept << cleanMessageText(v);
    m_own->add(number, kept);
}

const std::vector<AddressBookField>& addressBookFields()
{
    static const std::vector<AddressBookField> fields {
        { QStringLiteral("姓名"), QStringLiteral("tname") },
        { QStringLiteral("其他电话"), QStringLiteral("othertel") },
        { QStringLiteral("备注"), QStringLiteral("memo") },
    };
    return fields;
}

QString placeholderOf(const QString& name)
{
    return QLatin1Char('{') + name + QLatin1Char('}');
}

bool loadAddressBook(QSqlDatabase db, const QString& uid, FieldTable& table, QString* error)
{
    QSqlQuery query = sql::run(db,
        QStringLiteral("select mobno, tname, othertel, memo from telbook where uid = ? order by id"), { trimmed(uid) });
    if (!query.isActive()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.setForwardOnly(true);
    while (query.next())
        table.add(query.value(0).toString(),
            { query.value(1).toString(), query.value(2).toString(), query.value(3).toString() });
    return true;
}

bool hasPlaceholders(const QString& text, const QStringList& names)
{
    bool named = false;
    parseTemplate(text, names, &named);
    return named;
}

Rendering renderMessages(
    const QString& text, const QStringList& numbers, const FieldLookup& lookup, const RenderOptions& options)
{
    Rendering out;
    Renderer renderer(text, lookup, options);
    auto addTo = [&](MessageGroup& group, const QString& number) {
        group.numbers << number;
        ++out.messages;
        out.characters += group.measure.characters;
        out.parts += group.measure.parts;
    };
    if (!renderer.named()) {
        // The text as written, for everyone.
        MessageGroup group { text, {}, measureMessage(text, options.maxLength, options.maxLengthText) };
        group.numbers.reserve(numbers.size());
        for (const QString& number : numbers)
            addTo(group, number);
        if (!group.numbers.isEmpty())
            out.groups.push_back(std::move(group));
        return out;
    }

    QHash<QString, int> groupOf;
    QString rendered;
    for (const QString& number : numbers) {
        if (!renderer.render(number, rendered)) {
            out.skipped << number;
            continue;
        }
        auto it = groupOf.constFind(rendered);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(rendered, int(out.groups.size()));
            out.groups.push_back({ rendered, {}, measureMessage(rendered, options.maxLength, options.maxLengthText) });
        }
        addTo(out.groups[size_t(*it)], number);
    }
    return out;
}

QString ListRendering::joinedNumbers(size_t text, qsizetype from, qsizetype count) const
{
    const qsizetype begin = firstNumber[text] + from;
    const qsizetype end = count < 0 ? firstNumber[text + 1] : qMin(firstNumber[text + 1], begin + count);
    QString out;
    out.reserve((end - begin) * 12);
    for (qsizetype i = begin; i < end; ++i) {
        if (i > begin)
            out += QLatin1Char(',');
        out += numbers[size_t(i)];
    }
    return out;
}

QStringView ListRendering::keep(QStringView text)
{
    if (!m_store)
        m_store = std::make_shared<Store>();
    Store& store = *m_store;
    const size_t size = size_t(text.size());
    if (store.chunks.empty() || store.used + size > store.room) {
        // Blocks that never move, so that the views into them hold.
        store.room = qMax<size_t>(size_t(1) << 20, size);
        store.chunks.emplace_back(new char16_t[store.room]);
        store.used = 0;
    }
    char16_t* at = store.chunks.back().get() + store.used;
    if (size > 0) // an empty view may have no characters behind it
        std::memcpy(at, text.utf16(), size * sizeof(char16_t));
    store.used += size;
    return QStringView(at, text.size());
}

ListRendering renderList(
    const QString& text, const QString& list, const FieldLookup& lookup, const RenderOptions& options)
{
    ListRendering out;
    Renderer renderer(text, lookup, options);
    out.named = renderer.named();
    if (!out.named)
        return out;
    // Each number's text, grouped as it comes; then the numbers in the order of their texts.
    std::vector<int> textOf;
    std::vector<int> characters; // of each text
    // Billed parts by a text's characters: measureMessage() goes by nothing else.
    std::vector<int> partsOf;
    std::vector<QStringView> listed;
    // Most texts may differ (a name each): room for a text per number of the list.
    const qsizetype expected = list.size() / 12 + 1;
    TextIndex groupOf(expected);
    textOf.reserve(size_t(expected));
    listed.reserve(size_t(expected));
    out.texts.reserve(size_t(expected));
    out.textParts.reserve(size_t(expected));
    characters.reserve(size_t(expected));
    // A text is looked up a few numbers after it is filled in, its slot of the index asked for
    // in between: with a text per number the index is far larger than the caches.
    struct Pending {
        TextBuffer buffer;
        QStringView text;
        QStringView number;
        quint32 hash = 0;
        int characters = 0;
    };
    constexpr size_t kAhead = 8;
    std::array<Pending, kAhead> pending;
    size_t first = 0; // the oldest pending
    size_t waiting = 0;
    auto settle = [&](const Pending& p) {
        int t = groupOf.find(p.text, p.hash, out.texts);
        if (t < 0) {
            t = int(out.texts.size());
            groupOf.add(t);
            out.texts.push_back(out.keep(p.text));
            if (size_t(p.characters) >= partsOf.size())
                partsOf.resize(size_t(p.characters) + 1, -1);
            if (partsOf[size_t(p.characters)] < 0)
                partsOf[size_t(p.characters)]
                    = measureMessage(p.text.toString(), options.maxLength, options.maxLengthText).parts;
            out.textParts.push_back(partsOf[size_t(p.characters)]);
            characters.push_back(p.characters);
        }
        textOf.push_back(t);
        listed.push_back(p.number);
        out.characters += characters[size_t(t)];
        out.parts += out.textParts[size_t(t)];
    };
    FieldReader entries(list, QLatin1Char(','));
    QStringView entry;
    while (entries.next(entry)) {
        entry = trimmedView(entry);
        if (entry.size() < 10 || entry.size() > 12)
            continue;
        Pending& p = pending[(first + waiting) % kAhead];
        if (!renderer.render(entry, p.buffer, p.text, p.characters)) {
            out.skipped << entry.toString();
            continue;
        }
        p.number = entry;
        p.hash = hashOf(p.text);
        groupOf.prefetch(p.hash);
        if (++waiting == kAhead) {
            settle(pending[first]);
            first = (first + 1) % kAhead;
            --waiting;
        }
    }
    for (; waiting > 0; --waiting, first = (first + 1) % kAhead)
        settle(pending[first]);
    out.messages = qint64(listed.size());
    if (out.texts.size() == listed.size()) {
        // A text each: the numbers stay in the list's order.
        out.firstNumber.resize(listed.size() + 1);
        for (size_t t = 0; t < out.firstNumber.size(); ++t)
            out.firstNumber[t] = qsizetype(t);
        out.numbers = std::move(listed);
        return out;
    }
    out.firstNumber.assign(out.texts.size() + 1, 0);
    for (const int t : textOf)
        ++out.firstNumber[size_t(t) + 1];
    for (size_t t = 1; t < out.firstNumber.size(); ++t)
        out.firstNumber[t] += out.firstNumber[t - 1];
    std::vector<qsizetype> next(out.firstNumber.begin(), out.firstNumber.end() - 1);
    out.numbers.resize(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        out.numbers[size_t(next[size_t(textOf[i])]++)] = listed[i];
    return out;
}

} // namespace tandrel
