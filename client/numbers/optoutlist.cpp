/*
 * Keeps the opt-out list: its words in the settings, the folding that matches a reply against
 * them, and the rows of the optout table. Every number passes through normalNumber before it is
 * stored or compared, so add, remove, the spool's insert and OptOutSet agree on one form.
 * OptOutSet reads a user's numbers with one query and splits them into an integer set and a string
 * set. leaveOut and leaveOutListed then drop listed numbers from a send without asking the store
 * again, and add reads the same set inside its transaction to skip numbers already listed.
 */
#include "client/numbers/optoutlist.h"

#include "client/core/settings.h"
#include "client/store/sql.h"
#include "common/logging.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tandrel::optout {

namespace {

const QString kSection = QStringLiteral("optout");
const QString kWordsKey = QStringLiteral("words");

// Counts the full-width space U+3000 as a space along with whatever QChar::isSpace accepts, so
// fold trims it from both ends.
bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x3000);
}

} // namespace

QString manualReason()
{
    return QStringLiteral("手动添加");
}

QString importReason()
{
    return QStringLiteral("导入");
}

StoredTable table()
{
    return { QStringLiteral("optout"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS optout (id %KEY%, uid TEXT, mobno TEXT, reason TEXT, "
                           "intime TEXT DEFAULT %NOW%)"),
            // A number looked up on the user's list, and the whole list read for a send.
            QStringLiteral("CREATE INDEX IF NOT EXISTS optout_uid_mobno ON optout(uid, mobno)"),
        },
        120, 4 };
}

SpoolEntry spoolEntry(const QString& uid, const QString& mobno, const QString& reason, const QString& intime)
{
    const QString number = normalNumber(mobno);
    // The values follow spoolInsert's placeholders in order: uid, number, reason and time for the
    // row, then uid and number again for its not-exists check; both use the normalized number, so
    // the check matches rows written by add.
    return { SpoolKind, { uid, number, reason, intime, uid, number } };
}

QString spoolInsert()
{
    // The number and its user twice: once for the row, once for the look at the list.
    return QStringLiteral("insert into optout (uid, mobno, reason, intime) select ?, ?, ?, ? "
                          "where not exists (select 1 from optout where uid = ? and mobno = ?)");
}

QStringList defaultWords()
{
    return { QStringLiteral("T"), QStringLiteral("TD"), QStringLiteral("退订"), QStringLiteral("N") };
}

QStringList words(const Settings& settings)
{
    // A key that is missing gives the defaults; one the user emptied gives no words.
    const QString missing = QStringLiteral("\x01");
    const QString value = settings.read(kSection, kWordsKey, missing);
    if (value == missing)
        return defaultWords();
    QStringList out;
    // Words that fold to nothing are dropped; the rest are kept trimmed but compared folded, so a
    // stored "Td" matches a reply of full-width "ＴＤ".
    for (const QString& word : value.split(QLatin1Char(','))) {
        if (!fold(word).isEmpty())
            out << word.trimmed();
    }
    return out;
}

bool setWords(const Settings& settings, const QStringList& words)
{
    QStringList kept;
    for (const QString& word : words) {
        // A word holding a comma is dropped because the stored value is split on commas when read
        // back.
        if (!fold(word).isEmpty() && !word.contains(QLatin1Char(',')))
            kept << word.trimmed();
    }
    return settings.write(kSection, kWordsKey, kept.join(QLatin1Char(',')));
}

QString fold(const QString& text)
{
    // Trims first, then maps each remaining character: U+FF01 to U+FF5E are shifted down by 0xFEE0
    // (full-width "Ｔ" U+FF34 becomes "T" U+0054), and a full-width space inside becomes " ".
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    QString out;
    out.reserve(end - start);
    for (qsizetype i = start; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(char16_t(u - 0xFEE0))); // full-width ASCII
        else if (u == 0x3000)
            out.append(QLatin1Char(' '));
        else
            out.append(text.at(i));
    }
    return out.toCaseFolded();
}

bool isOptOutReply(const QString& reply, const QStringList& words)
{
    const QString folded = fold(reply);
    if (folded.isEmpty())
        return false;
    for (const QString& word : words) {
        if (fold(word) == folded)
            return true;
    }
    return false;
}

QString normalNumber(const QString& mobno)
{
    return mobno.trimmed();
}

std::optional<int> add(QSqlDatabase db, const QString& uid, const QStringList& numbers, const QString& reason,
    const QString& intime, QString* error)
{
    // Used only once the transaction has begun: it records the reason and rolls back, so no
    // partial insert stays.
    auto fail = [&](const QString& why) -> std::optional<int> {
        if (error)
            *error = why;
        db.rollback();
        return std::nullopt;
    };
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return std::nullopt;
    }
    // The numbers listed already, read once; a number twice in `numbers` goes in once.
    QString why;
    std::optional<OptOutSet> listed = OptOutSet::load(db, uid, &why);
    if (!listed)
        return fail(why);
    // Skips empty numbers, numbers already listed and repeats within this call; for example "
    // 138", "138" and a listed "139" give a single row, for "138".
    QSet<QString> seen;
    std::vector<QVariantList> rows;
    for (const QString& number : numbers) {
        const QString n = normalNumber(number);
        if (n.isEmpty() || listed->contains(n) || seen.contains(n))
            continue;
        seen.insert(n);
        rows.push_back({ uid, n, reason, intime });
    }
    // executeEach reports how many rows went in; fewer than were prepared means a statement
    // failed, and the whole batch is rolled back.
    const int added = sql::executeEach(
        db, QStringLiteral("insert into optout (uid, mobno, reason, intime) values (?, ?, ?, ?)"), rows, &why);
    if (added < int(rows.size()))
        return fail(why);
    if (!db.commit())
        return fail(db.lastError().text());
    return added;
}

std::optional<int> remove(QSqlDatabase db, const QString& uid, const QString& mobno, QString* error)
{
    QSqlQuery q
        = sql::run(db, QStringLiteral("delete from optout where uid = ? and mobno = ?"), { uid, normalNumber(mobno) });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    return q.numRowsAffected();
}

RecordQuery listing(const QString& uid, const QString& search)
{
    RecordQuery out { QStringLiteral("select id, mobno, reason, intime from optout where uid = ?"), { uid } };
    // When the trimmed search is not empty, one bound value is added for each of the two contains
    // conditions, mobno and then reason.
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        out.statement += QStringLiteral(" and (") + sql::contains(QStringLiteral("mobno")) + QStringLiteral(" or ")
            + sql::contains(QStringLiteral("reason")) + QStringLiteral(")");
        out.values << text << text;
    }
    out.statement += QStringLiteral(" order by id desc");
    return out;
}

QList<GridColumn> gridColumns()
{
    return { { QStringLiteral("手机号码"), QStringLiteral("mobno") },
        { QStringLiteral("原因"), QStringLiteral("reason") }, { QStringLiteral("时间"), QStringLiteral("intime") } };
}

GridExport exportLayout()
{
    return { { QStringLiteral("手机号码"), QStringLiteral("原因"), QStringLiteral("时间") },
        { QStringLiteral("mobno"), QStringLiteral("reason"), QStringLiteral("intime") }, QLatin1Char('C') };
}

std::optional<OptOutSet> OptOutSet::load(QSqlDatabase db, const QString& uid, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select mobno from optout where uid = ?"))) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(uid);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    OptOutSet out;
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

std::optional<quint64> OptOutSet::digitsKey(QStringView number)
{
    // Only trimmed numbers of 1 to 15 digits get a key. 15 digits stay below 10^15, which is under
    // 2^50, so the length in the top byte never overlaps the value: "0755" gives 755 | 4<<56 and
    // "755" gives 755 | 3<<56.
    number = number.trimmed();
    if (number.isEmpty() || number.size() > 15)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
    }
    return value | (quint64(number.size()) << 56);
}

void OptOutSet::insert(const QString& number)
{
    // Digit-only numbers go into the integer set and anything else goes into the string set;
    // contains checks whichever set insert would have chosen.
    if (const std::optional<quint64> key = digitsKey(number))
        m_digits.insert(*key);
    else
        m_numbers.insert(normalNumber(number));
}

bool OptOutSet::contains(const QString& mobno) const
{
    if (const std::optional<quint64> key = digitsKey(mobno))
        return m_digits.count(*key) > 0;
    return !m_numbers.isEmpty() && m_numbers.contains(normalNumber(mobno));
}

OptOutSet::Filtered OptOutSet::leaveOut(const QStringList& numbers) const
{
    Filtered out;
    if (size() == 0) {
        out.kept = numbers;
        return out;
    }
    out.kept.reserve(numbers.size());
    for (const QString& number : numbers) {
        if (contains(number))
            ++out.left;
        else
            out.kept.append(number);
    }
    return out;
}

LeftOut leaveOutListed(QSqlDatabase db, const QString& uid, const QString& numbers)
{
    LeftOut out;
    const QStringList entries = numbers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString error;
    const std::optional<OptOutSet> listed = OptOutSet::load(db, uid, &error);
    // On a read failure nothing is left out: the original string comes back unchanged, and every
    // non-empty entry counts as kept.
    if (!listed) {
        qCWarning(lcStore) << "opt-out list not read, no number left out:" << error;
        out.numbers = numbers;
        out.kept = int(entries.size());
        return out;
    }
    const OptOutSet::Filtered filtered = listed->leaveOut(entries);
    out.left = filtered.left;
    out.kept = int(filtered.kept.size());
    // When nothing was left out the original string is returned as it was, empty entries included,
    // instead of a rejoined copy.
    out.numbers = filtered.left > 0 ? filtered.kept.join(QLatin1Char(',')) : numbers;
    return out;
}

QString leftOutText(int left)
{
    if (left <= 0)
        return QString();
    return QStringLiteral("已略过退订名单中的 %1 个号码。").arg(left);
}

} // namespace tandrel::optout
