#include "client/sms/personalise.h"

#include "client/store/sql.h"
#include "common/text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

QString keptValue(const QString& value)
{
    return cleanMessageText(value);
}

} // namespace

FieldTable::FieldTable(QStringList names)
    : m_names(std::move(names))
{ }

QString FieldTable::value(const QString& number, int field) const
{
    const auto it = m_rows.constFind(number);
    if (it == m_rows.constEnd() || field < 0 || field >= it->size())
        return QString();
    return it->at(field);
}

void FieldTable::add(const QString& number, const QStringList& values)
{
    const QString key = trimmed(number);
    if (key.isEmpty())
        return;
    QStringList kept;
    kept.reserve(m_names.size());
    for (int f = 0; f < m_names.size(); ++f)
        kept << (f < values.size() ? keptValue(values.at(f)) : QString());
    auto it = m_rows.find(key);
    if (it == m_rows.end()) {
        m_rows.insert(key, kept);
        return;
    }
    for (int f = 0; f < kept.size(); ++f) {
        if ((*it)[f].isEmpty())
            (*it)[f] = kept.at(f);
    }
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
    const QStringList names = lookup.fieldNames();
    bool named = false;
    const std::vector<Segment> segments = parseTemplate(text, names, &named);
    auto addTo = [&](MessageGroup& group, const QString& number) {
        group.numbers << number;
        ++out.messages;
        out.characters += group.measure.characters;
        out.parts += group.measure.parts;
    };
    if (!named) {
        // The text as written, for everyone.
        MessageGroup group { text, {}, measureMessage(text, options.maxLength, options.maxLengthText) };
        group.numbers.reserve(numbers.size());
        for (const QString& number : numbers)
            addTo(group, number);
        if (!group.numbers.isEmpty())
            out.groups.push_back(std::move(group));
        return out;
    }

    QStringList fallbacks;
    for (const QString& name : names)
        fallbacks << keptValue(options.fallback.value(name));
    QHash<QString, int> groupOf;
    for (const QString& number : numbers) {
        const QString key = trimmed(number);
        QString rendered;
        bool skip = false;
        for (const Segment& s : segments) {
            if (s.field < 0) {
                rendered += s.literal;
                continue;
            }
            const QString value = lookup.value(key, s.field);
            if (!value.isEmpty()) {
                rendered += value;
            } else if (options.missing == MissingField::Skip) {
                skip = true;
                break;
            } else {
                rendered += fallbacks.at(s.field);
            }
        }
        if (skip) {
            out.skipped << number;
            continue;
        }
        rendered = trimmed(rendered);
        auto it = groupOf.constFind(rendered);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(rendered, int(out.groups.size()));
            out.groups.push_back({ rendered, {}, measureMessage(rendered, options.maxLength, options.maxLengthText) });
        }
        addTo(out.groups[size_t(*it)], number);
    }
    return out;
}

} // namespace tandrel
