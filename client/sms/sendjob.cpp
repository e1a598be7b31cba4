#include "client/sms/sendjob.h"
#include "client/sms/smsfeature.h"

#include "common/logging.h"

#include "client/core/accountstate.h"
#include "client/numbers/numberlist.h"
#include "client/numbers/optoutlist.h"
#include "client/service/reply.h"
#include "client/sms/messagetext.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "common/text.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace tandrel {

namespace {

constexpr int kKeptMessageLength = 255;
constexpr int kPatienceThreshold = 5000;
constexpr double kMoneyEpsilon = 1e-9;
// A batch's record is durable once it is synced in the spool; moving the spool into the database
// costs a commit of its own, so a job without pauses moves at most this often, and at its end.
constexpr qint64 kMoveEveryMs = 1000;

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int v = trimmed(text).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<double> decimalNumber(const QString& text)
{
    bool ok = false;
    const double v = trimmed(text).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Appends a byte encoded as UrlEncode() encodes it: letters, digits, "-", "." and "_" as they are,
// a space as %20, every other byte as %XX. Returns the characters written.
int encodeByte(char16_t* o, unsigned char u)
{
    static const char hex[] = "0123456789ABCDEF";
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
        || u == '_') {
        o[0] = char16_t(u);
        return 1;
    }
    o[0] = u'%';
    o[1] = char16_t(u == ' ' ? '2' : hex[u >> 4]);
    o[2] = char16_t(u == ' ' ? '0' : hex[u & 15]);
    return 3;
}

// The numbers joined by ",", written into `out` at once.
void joinNumbers(QString& out, const QStringView* numbers, qsizetype count)
{
    qsizetype size = count > 0 ? count - 1 : 0;
    for (qsizetype i = 0; i < count; ++i)
        size += numbers[i].size();
    out.resize(size);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            *o++ = u',';
        if (!numbers[i].isEmpty())
            std::memcpy(o, numbers[i].utf16(), size_t(numbers[i].size()) * sizeof(char16_t));
        o += numbers[i].size();
    }
}

// Values encoded as UrlEncode() encodes them (their GBK bytes, each byte as encodeByte writes it),
// written into a buffer that keeps its room. GBK gives each character its bytes on its own, so a
// text's encoding is that of its characters one after another: each character of the basic plane
// is encoded once, when first met, and then copied. A pair of surrogates (and a surrogate without
// its other half) is encoded each time, as toGbk() takes it.
class FormEncoder {
public:
    FormEncoder()
        : m_units(0x10000)
    { }

    // Writes `value` encoded over what follows the first `keep` characters of `out`.
    void assign(QString& out, qsizetype keep, QStringView value)
    {
        qsizetype i = fromTable(out, keep, value, 0);
        while (i < value.size()) {
            i = appendOne(out, value, i);
            i = fromTable(out, out.size(), value, i);
        }
    }

    // The same for a value of letters and digits only (a number), which is its own encoding.
    void assignNumber(QString& out, qsizetype keep, QStringView value)
    {
        const char16_t* const p = value.utf16();
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char16_t c = p[i];
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
                assign(out, keep, value);
                return;
            }
        }
        if (out.size() != keep + value.size())
            out.resize(keep + value.size());
        if (!value.isEmpty())
            std::memcpy(out.data() + keep, p, size_t(value.size()) * sizeof(char16_t));
    }

    // The same for the texts of one field, one after another: `out` holds `keep` characters and
    // the encoding of the text last given here, which must stay as it is until the next call.
    // What the two texts share at their start and at their end keeps its encoding; only the
    // middle between is written.
    void assignText(QString& out, qsizetype keep, QStringView text)
    {
        const qsizetype m = m_last.size();
        const qsizetype n = text.size();
        const qint32 total = m > 0 ? m_ends[size_t(m - 1)] : 0;
        if (!m_lastFromTable || out.size() != keep + total) {
            assignFromTable(out, keep, text);
            return;
        }
        const char16_t* const p = m_last.utf16();
        const char16_t* const q = text.utf16();
        const qsizetype shortest = qMin(m, n);
        qsizetype start = 0;
        while (start + 4 <= shortest && std::memcmp(p + start, q + start, 8) == 0)
            start += 4;
        while (start < shortest && p[start] == q[start])
            ++start;
        qsizetype end = 0;
        while (end + 4 <= shortest - start && std::memcmp(p + m - end - 4, q + n - end - 4, 8) == 0)
            end += 4;
        while (end < shortest - start && p[m - 1 - end] == q[n - 1 - end])
            ++end;
        // The new middle's encoding, and where each of its units' forms ends within it.
        const qsizetype count = n - start - end;
        m_middle.resize(size_t(6 * count + 2));
        m_middleEnds.resize(size_t(count));
        const Unit* const units = m_units.data();
        char16_t* const middleBegin = m_middle.data();
        char16_t* o = middleBegin;
        for (qsizetype i = 0; i < count; ++i) {
            const Unit& unit = units[q[start + i]];
            if (unit.size - 1u >= kGeneral - 1u) {
                assignFromTable(out, keep, text);
                return;
            }
            std::memcpy(o, &unit, sizeof unit);
            o += unit.size;
            m_middleEnds[size_t(i)] = qint32(o - middleBegin);
        }
        const qint32 middle = qint32(o - middleBegin);
        const qint32 head = start > 0 ? m_ends[size_t(start - 1)] : 0;
        const qint32 oldMiddleEnd = m - end > 0 ? m_ends[size_t(m - end - 1)] : 0;
        const qint32 tail = total - oldMiddleEnd;
        // Where each unit's form ends: the shared start's stay, the shared end's move with it.
        if (n != m) {
            m_ends.resize(size_t(qMax(m, n)));
            std::memmove(m_ends.data() + n - end, m_ends.data() + m - end, size_t(end) * sizeof(qint32));
            m_ends.resize(size_t(n));
        }
        for (qsizetype i = 0; i < count; ++i)
            m_ends[size_t(start + i)] = head + m_middleEnds[size_t(i)];
        if (const qint32 shift = head + middle - oldMiddleEnd) {
            for (qsizetype j = n - end; j < n; ++j)
                m_ends[size_t(j)] += shift;
        }
        // The encoding: the shared end moves to follow the new middle.
        const qsizetype oldSize = out.size();
        const qsizetype newSize = keep + head + middle + tail;
        if (newSize > oldSize)
            out.resize(newSize);
        char16_t* const d = reinterpret_cast<char16_t*>(out.data());
        if (newSize != oldSize)
            std::memmove(d + keep + head + middle, d + keep + oldMiddleEnd, size_t(tail) * sizeof(char16_t));
        if (middle > 0)
            std::memcpy(d + keep + head, middleBegin, size_t(middle) * sizeof(char16_t));
        if (newSize < oldSize)
            out.truncate(newSize);
        m_last = text;
    }

private:
    static constexpr unsigned kGeneral = 7; // a surrogate, or more than two bytes: encoded each time
    // A unit's encoded form, copied whole (16 bytes) and then counted.
    struct Unit {
        char16_t text[7];
        quint16 size = 0; // characters of text; 0 until met
    };
    static_assert(sizeof(Unit) == 16);

    // Writes the units from `from` on, as long as the table has them, at `at` of `out`, and cuts
    // `out` there; returns where it stopped.
    qsizetype fromTable(QString& out, qsizetype at, QStringView value, qsizetype from) const
    {
        const char16_t* const p = value.utf16();
        const qsizetype n = value.size();
        // Six characters a unit at most, and the two of the last unit's copy beyond them.
        out.resize(at + 6 * (n - from) + 2);
        char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
        char16_t* o = begin + at;
        const Unit* const units = m_units.data();
        qsizetype i = from;
        for (; i < n; ++i) {
            const Unit& unit = units[p[i]];
            if (unit.size - 1u >= kGeneral - 1u)
                break; // not met yet, or not from the table
            std::memcpy(o, &unit, sizeof unit);
            o += unit.size;
        }
        out.truncate(o - begin);
        return i;
    }

    // The character at `at`, filling its unit of the table when first met; returns where the next begins.
    Q_DECL_COLD_FUNCTION qsizetype appendOne(QString& out, QStringView value, qsizetype at)
    {
        const char16_t* const p = value.utf16();
        Unit& unit = m_units[p[at]];
        if (unit.size == 0)
            fill(unit, p[at]);
        if (unit.size != kGeneral) {
            out.append(QStringView(unit.text, unit.size));
            return at + 1;
        }
        // A surrogate pair is one character; a surrogate without its other half one "?".
        const qsizetype len
            = QChar::isHighSurrogate(p[at]) && at + 1 < value.size() && QChar::isLowSurrogate(p[at + 1]) ? 2 : 1;
        for (const char b : toGbk(QStringView(p + at, len))) {
            char16_t encoded[3];
            out.append(QStringView(encoded, encodeByte(encoded, static_cast<unsigned char>(b))));
        }
        return at + len;
    }

    // assign() for assignText(), keeping where each unit's form ends when every unit is from the table.
    void assignFromTable(QString& out, qsizetype keep, QStringView text)
    {
        m_last = text;
        m_lastFromTable = false;
        const char16_t* const q = text.utf16();
        const qsizetype n = text.size();
        out.resize(keep + 6 * n + 2);
        m_ends.resize(size_t(n));
        char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + keep;
        char16_t* o = begin;
        const Unit* const units = m_units.data();
        for (qsizetype i = 0; i < n; ++i) {
            const Unit& unit = units[q[i]];
            if (unit.size - 1u >= kGeneral - 1u) {
                assign(out, keep, text);
                return;
            }
            std::memcpy(o, &unit, sizeof unit);
            o += unit.size;
            m_ends[size_t(i)] = qint32(o - begin);
        }
        out.truncate(keep + (o - begin));
        m_lastFromTable = true;
    }

    static void fill(Unit& unit, char16_t c)
    {
        const QByteArray bytes = QChar::isSurrogate(c) ? QByteArray() : toGbk(QStringView(&c, 1));
        if (bytes.isEmpty() || bytes.size() > 2) {
            unit.size = kGeneral;
            return;
        }
        int size = 0;
        for (const char b : bytes)
            size += encodeByte(unit.text + size, static_cast<unsigned char>(b));
        unit.size = quint16(size);
    }
    std::vector<Unit> m_units;
    // assignText(): the text last given, whether its encoding came from the table alone, and then
    // where each of its units' forms ends; room for a new middle.
    QStringView m_last;
    bool m_lastFromTable = false;
    std::vector<qint32> m_ends;
    std::vector<char16_t> m_middle;
    std::vector<qint32> m_middleEnds;
};

} // namespace

SendJob::SendJob(SendInput input, Database& database, Clock& clock, SendSink& sink, SendOptions options)
    : m_input(std::move(input))
    , m_database(database)
    , m_clock(clock)
    , m_sink(sink)
    , m_options(options)
{ }

QString SendJob::sendTime(const SendInput& input)
{
    if (!input.scheduled)
        return QString();
    return input.date.toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ') + input.hour + QLatin1Char(':')
        + input.minute + QStringLiteral(":00");
}

QStringList SendJob::formFields(const SendInput& input, const QString& numbers, const QString& time)
{
    return {
        QStringLiteral("id=") + UrlEncode(trimmed(input.uid)),
        QStringLiteral("pwd=") + UrlEncode(trimmed(input.pwd)),
        QStringLiteral("to=") + UrlEncode(trimmed(numbers)),
        QStringLiteral("content=") + UrlEncode(trimmed(input.message)),
        QStringLiteral("time=") + UrlEncode(trimmed(time)),
        QStringLiteral("ac=lgapcw"),
    };
}

QString SendJob::refusalLine(const QString& reply)
{
    const QString code = reply.left(3);
    if (code == QLatin1String("-01"))
        return QStringLiteral("发送失败：余额不足以支付本次发送！错误码：-01！");
    if (code == QLatin1String("-02") || code == QLatin1String("-03"))
        return QStringLiteral("发送失败：未知用户请尝试重新登录！错误码：-02或-03！");
    if (code == QLatin1String("-04"))
        return QStringLiteral("发送失败：请检查号码或内容格式存在问题！错误码：-04！");
    if (code == QLatin1String("-07"))
        return QStringLiteral("发送失败：短信内容里包含违规关键字，请检查！错误码：-07");
    return QStringLiteral("发送失败：未知错误！请检查下号码和内容，错误码：") + reply.left(10);
}

QString SendJob::unknownTag()
{
    return QStringLiteral("结果未知");
}

QString SendJob::skippedLine(int skipped)
{
    return QStringLiteral("已跳过 [%1] 个缺少字段内容的号码。").arg(skipped);
}

QString SendJob::notRecordedLine(bool diskFull)
{
    if (diskFull)
        return QStringLiteral(
            "磁盘已满，发送记录无法保存，发送已停止。未发送的号码已保留在列表中，请清理磁盘后再发送。");
    return QStringLiteral("发送记录无法保存，发送已停止。未发送的号码已保留在列表中。");
}

SendResult SendJob::run(const Job& job)
{
    m_runner = &job;
    const SendResult result = run();
    m_runner = nullptr;
    return result;
}

bool SendJob::stopping() const
{
    return m_stop || (m_runner && m_runner->stopRequested());
}

SendResult SendJob::run()
{
    try {
        return runChecked();
    } catch (...) {
        // An unexpected failure ends the job without a line; the window restores itself all the same.
        return SendResult();
    }
}

int SendJob::leaveOutOptedOut()
{
    QString error;
    const std::optional<optout::OptOutSet> listed
        = optout::OptOutSet::load(m_database.connection(), trimmed(m_input.uid), &error);
    if (!listed) {
        // The send goes on (its records wait in the spool when the store is locked), and says so.
        qCWarning(lcSms) << "opt-out list not read:" << error;
        m_sink.log(QStringLiteral("退订名单暂时无法读取，本次发送未略过退订号码。"));
        return 0;
    }
    if (listed->size() == 0)
        return 0;
    // The entries by the list's split rule, the empty ones kept so that the count stays the window's.
    QString numbers = m_input.numbers;
    numbers.remove(QLatin1Char('\''));
    const optout::OptOutSet::Filtered filtered = listed->leaveOut(splitNumberList(numbers));
    if (filtered.left == 0)
        return 0;
    m_input.numbers = filtered.kept.join(QLatin1Char(','));
    m_sink.log(optout::leftOutText(filtered.left));
    return filtered.left;
}

SendResult SendJob::runChecked()
{
    SendResult result;
    m_sink.log(QStringLiteral("正在始初化.."));

    const std::optional<int> count = wholeNumber(m_input.count);
    const std::optional<int> parts = wholeNumber(m_input.parts);
    if (!count || !parts || *count < 0 || *parts < 0)
        return result;
    const int p = *parts;
    const int batchSize = qMax(1, m_options.batchSize);
    const std::optional<double> balance = decimalNumber(m_input.balance);
    const std::optional<double> price = decimalNumber(m_input.price);
    if (!balance || !price)
        return result;

    if (m_input.numbers.isEmpty() || m_input.message.isEmpty()) {
        m_sink.log(QStringLiteral("发送失败：手机号码和短内容不能为空!"));
        result.end = SendResult::End::EmptyInput;
        return result;
    }
    const QString time = sendTime(m_input);

    // Numbers on the opt-out list are left out before anything is counted or posted.
    result.leftOut = leaveOutOptedOut();
    const int n = qMax(0, *count - result.leftOut);
    if (m_input.numbers.isEmpty()) {
        m_sink.log(QStringLiteral("发送失败：手机号码和短内容不能为空!"));
        result.end = SendResult::End::EmptyInput;
        return result;
    }

    if (isPersonal())
        return runPersonal(result, *balance, *price, time);
    const qint64 billed = qint64(n) * p; // parts over every message
    const int batches = n / batchSize + (n % batchSize ? 1 : 0);

    // A balance equal to the cost passes; the tolerance keeps 0.1 x 1000 from reading as more than 100.
    if (*balance < *price * double(billed) - kMoneyEpsilon) {
        m_sink.log(QStringLiteral("发送失败：您的余额不足以支付本次发送任务！"));
        result.end = SendResult::End::LowBalance;
        return result;
    }

    m_sink.log(QStringLiteral("正在发送...请勿退出软件..."));
    if (billed >= kPatienceThreshold)
        m_sink.log(QStringLiteral("  由于本次任务号码较多，请耐心等侯。请勿中途退出。"));
    // The list's entries by its split rule (splitNumberList; the spaces are gone already), read a
    // batch at a time rather than made into a million strings first.
    FieldReader entries(cleanedNumbers(), QLatin1Char(','));

    const QString url = QStringLiteral("http://") + m_input.serviceHost + QStringLiteral("/sys_port/gateway/index.asp");
    int accepted = 0;
    qint64 acceptedParts = 0; // billed parts of the accepted batches
    m_lastMove = m_clock.now();
    // A record kept nowhere ends the job before the next batch: the balance follows the accepted
    // batches, and the list keeps `unposted` and the entries not read yet.
    auto stopUnrecorded = [&](const QString& unposted) {
        finishRecords();
        m_sink.log(notRecordedLine(m_diskFull));
        if (accepted > 0)
            m_sink.setBalance(AccountState::shortDecimal(*balance - *price * double(acceptedParts)));
        QStringList rest;
        if (!unposted.isEmpty())
            rest = unposted.split(QLatin1Char(','));
        QStringView entry;
        while (entries.next(entry)) {
            entry = trimmedView(entry);
            if (!entry.isEmpty())
                rest << entry.toString();
        }
        m_sink.keepNumbers(rest.join(QLatin1Char('\n')));
        result.end = SendResult::End::NotRecorded;
        result.accepted = accepted;
        return result;
    };
    for (int b = 1; b <= batches; ++b) {
        if (stopping()) {
            finishRecords();
            result.end = SendResult::End::Stopped;
            result.accepted = accepted;
            return result;
        }
        QString batchNumbers;
        batchNumbers.reserve(qsizetype(batchSize) * 13);
        int k = 0;
        QStringView entry;
        for (int i = 0; i < batchSize && entries.next(entry); ++i) {
            entry = trimmedView(entry);
            if (entry.size() >= 10 && entry.size() <= 12) {
                if (k++ > 0)
                    batchNumbers += QLatin1Char(',');
                batchNumbers += entry;
            }
        }

        // The batch is announced in the spool before it goes out. A disk without room for that
        // has none for its record either: the batch is not sent. Another reason (a spool that may
        // not be written) leaves the database to keep the record, as without an intent.
        QString intentError;
        const QString intent
            = Spool(m_database).openIntent(recordEntry(batchNumbers, k, unknownTag()), &intentError, &m_diskFull);
        if (intent.isEmpty()) {
            qCWarning(lcSms) << "batch" << b << "could not be announced in the spool:" << intentError;
            if (m_diskFull)
                return stopUnrecorded(batchNumbers);
        }

        const QStringList fields = formFields(m_input, batchNumbers, time);
        // The service may charge a batch once it has it: a stop waits for its answer, so that what
        // it did is recorded.
        HttpOptions http = m_options.http;
        http.abandonOnStop = false;
        const PostResult reply = m_options.post ? m_options.post(url, fields, http) : PostForm(url, fields, http);
        ++result.posted;
        if (!reply.ok) {
            m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。发送失败。请检查网络!").arg(b).arg(k));
            // The record is how the user resends these numbers: it is kept like a charged one.
            record(b, batchNumbers, k, QStringLiteral("失败"), intent);
        } else if (reply.body.left(3) == QLatin1String("000")) {
            m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。提交成功!").arg(b).arg(qint64(k) * p));
            // The batch was charged: its record is kept before anything else can fail.
            record(b, batchNumbers, k, QStringLiteral("成功"), intent);
            accepted += k;
            acceptedParts += qint64(k) * p;
        } else {
            // A refused batch leaves no record.
            if (!intent.isEmpty())
                Spool::settle(m_database, intent, std::nullopt);
            m_sink.log(refusalLine(reply.body));
            // The batches accepted before the refusal were charged: the balance shown follows them.
            if (accepted > 0)
                m_sink.setBalance(AccountState::shortDecimal(*balance - *price * double(acceptedParts)));
            finishRecords();
            result.end = SendResult::End::Refused;
            result.accepted = accepted;
            return result;
        }
        if (m_lost)
            return stopUnrecorded(QString());
        if (m_runner)
            m_runner->sleep(m_clock, m_options.pauseMs);
        else if (!m_stop)
            m_clock.sleepMs(m_options.pauseMs);
    }

    const double cost = *price * double(acceptedParts);
    m_sink.setBalance(AccountState::shortDecimal(*balance - cost));
    m_sink.log(
        QStringLiteral("成功发送 [%1] 条  消费 [%2] 元。").arg(acceptedParts).arg(AccountState::shortDecimal(cost)));
    m_sink.log(QStringLiteral("任务完成。"));
    finishRecords();
    m_sink.clearNumbers();
    result.end = SendResult::End::Completed;
    result.accepted = accepted;
    return result;
}

QString SendJob::cleanedNumbers() const
{
    QString numbers = m_input.numbers;
    numbers.remove(QLatin1Char(' '));
    numbers.remove(QLatin1Char('\''));
    return numbers;
}

QStringList SendJob::postedNumbers(const QString& list)
{
    QString cleaned = list;
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(QLatin1Char('\''));
    QStringList numbers;
    FieldReader entries(cleaned, QLatin1Char(','));
    QStringView entry;
    while (entries.next(entry)) {
        entry = trimmedView(entry);
        if (entry.size() >= 10 && entry.size() <= 12)
            numbers << entry.toString();
    }
    return numbers;
}

bool SendJob::isPersonal() const
{
    const SendInput::Personal& personal = m_input.personal;
    if (!personal.enabled)
        return false;
    QStringList names;
    if (personal.sheet)
        names = personal.sheet->fieldNames();
    else
        for (const AddressBookField& field : addressBookFields())
            names << field.name;
    return hasPlaceholders(m_input.message, names);
}

void SendJob::pause()
{
    if (m_options.pauseMs <= 0)
        return;
    if (m_runner)
        m_runner->sleep(m_clock, m_options.pauseMs);
    else if (!m_stop)
        m_clock.sleepMs(m_options.pauseMs);
}

SendResult SendJob::runPersonal(SendResult result, double balance, double price, const QString& time)
{
    const SendInput::Personal& personal = m_input.personal;
    m_personalList = cleanedNumbers();
    ListRendering r;
    if (personal.sheet) {
        r = renderList(m_input.message, m_personalList, *personal.sheet, personal.render);
    } else {
        // One read of the address book for every number, on this job's own connection.
        QStringList names;
        for (const AddressBookField& field : addressBookFields())
            names << field.name;
        FieldTable book(names);
        QString error;
        ThreadConnection connection(m_database);
        if (!loadAddressBook(connection.connection(), m_input.uid, book, &error)) {
            m_sink.log(QStringLiteral("发送失败：无法读取通讯录，个性短信未发送。"));
            qCWarning(lcSms) << "the address book could not be read from" << m_database.file() << ":" << error;
            result.end = SendResult::End::Error;
            return result;
        }
        r = renderList(m_input.message, m_personalList, book, personal.render);
    }
    m_skipped = r.skipped;
    result.skipped = int(r.skipped.size());
    if (!r.skipped.isEmpty())
        m_sink.log(skippedLine(result.skipped));
    m_sink.log(QStringLiteral("个性短信：[%1] 个号码，[%2] 种内容，共 [%3] 字，计费 [%4] 条。")
                   .arg(r.messages)
                   .arg(r.texts.size())
                   .arg(r.characters)
                   .arg(r.parts));
    if (r.messages == 0) {
        m_sink.log(QStringLiteral("发送失败：所有号码都缺少字段内容，没有可发送的短信。"));
        result.end = SendResult::End::EmptyInput;
        return result;
    }
    if (balance < price * double(r.parts) - kMoneyEpsilon) {
        m_sink.log(QStringLiteral("发送失败：您的余额不足以支付本次发送任务！"));
        result.end = SendResult::End::LowBalance;
        return result;
    }
    m_sink.log(QStringLiteral("正在发送...请勿退出软件..."));
    if (r.parts >= kPatienceThreshold)
        m_sink.log(QStringLiteral("  由于本次任务号码较多，请耐心等侯。请勿中途退出。"));

    const QString written = m_input.message; // the text as written, with its fields
    const int batchSize = qMax(1, m_options.batchSize);
    const QString url = QStringLiteral("http://") + m_input.serviceHost + QStringLiteral("/sys_port/gateway/index.asp");
    // The fields every post shares are encoded once; "to" and "content" change with each post.
    QStringList fields = formFields(m_input, QString(), time);
    size_t encodedText = r.texts.size();
    FormEncoder encoder;
    HttpOptions http = m_options.http;
    http.abandonOnStop = false; // a post runs to its answer: the service may charge it
    int accepted = 0;
    qint64 acceptedParts = 0;
    m_lastMove = m_clock.now();
    // The next number to post: the `at`-th of text `text`.
    size_t text = 0;
    qsizetype at = 0;
    // The numbers from (text, at) on, then those left out for a missing field.
    auto rest = [&](size_t fromText, qsizetype fromAt) {
        QStringList numbers;
        for (size_t t = fromText; t < r.texts.size(); ++t) {
            for (qsizetype i = r.firstNumber[t] + (t == fromText ? fromAt : 0); i < r.firstNumber[t + 1]; ++i)
                numbers << r.numbers[size_t(i)].toString();
        }
        return numbers << m_skipped;
    };
    auto stopUnrecorded = [&](size_t fromText, qsizetype fromAt) {
        finishRecords();
        m_sink.log(notRecordedLine(m_diskFull));
        if (accepted > 0)
            m_sink.setBalance(AccountState::shortDecimal(balance - price * double(acceptedParts)));
        m_sink.keepNumbers(rest(fromText, fromAt).join(QLatin1Char('\n')));
        result.end = SendResult::End::NotRecorded;
        result.accepted = accepted;
        return result;
    };
    struct Piece {
        size_t text;
        qsizetype from;
        qsizetype count;
    };
    std::vector<Piece> pieces;
    QString batchNumbers;
    QString numbers;
    QString acceptedNumbers;
    QString failedNumbers;
    for (int b = 1; text < r.texts.size(); ++b) {
        if (stopping()) {
            finishRecords();
            result.end = SendResult::End::Stopped;
            result.accepted = accepted;
            return result;
        }
        // Up to batchSize numbers from the texts in turn.
        pieces.clear();
        int k = 0;
        size_t nextText = text;
        qsizetype nextAt = at;
        while (k < batchSize && nextText < r.texts.size()) {
            const qsizetype take = qMin<qsizetype>(batchSize - k, r.countOf(nextText) - nextAt);
            pieces.push_back({ nextText, nextAt, take });
            k += int(take);
            nextAt += take;
            if (nextAt == r.countOf(nextText)) {
                ++nextText;
                nextAt = 0;
            }
        }
        // The texts' numbers follow each other: the batch's are one run of them.
        joinNumbers(batchNumbers, r.numbers.data() + r.firstNumber[text] + at, k);
        // What the batch's records keep: its text, or the text as written for several.
        m_input.message = pieces.size() == 1 ? r.texts[pieces.front().text].toString() : written;
        QString intentError;
        const QString intent
            = Spool(m_database).openIntent(recordEntry(batchNumbers, k, unknownTag()), &intentError, &m_diskFull);
        if (intent.isEmpty()) {
            qCWarning(lcSms) << "batch" << b << "could not be announced in the spool:" << intentError;
            if (m_diskFull)
                return stopUnrecorded(text, at);
        }

        std::vector<bool> posted; // each piece posted: accepted or not delivered
        int acceptedCount = 0;
        int failedCount = 0;
        qint64 batchParts = 0;
        std::optional<QString> refusal;
        bool stoppedWithin = false;
        for (size_t p = 0; p < pieces.size(); ++p) {
            const Piece& piece = pieces[p];
            if (p > 0) {
                // Between the posts of a batch: a stop ends it here, with what was posted recorded.
                pause();
                if (stopping()) {
                    stoppedWithin = true;
                    break;
                }
            }
            const qsizetype first = r.firstNumber[piece.text] + piece.from;
            QStringView to = r.numbers[size_t(first)];
            if (piece.count > 1) {
                joinNumbers(numbers, r.numbers.data() + first, piece.count);
                to = numbers;
            }
            // "to=" and "content=" stay; what follows them is written over in place.
            encoder.assignNumber(fields[2], 3, to);
            if (encodedText != piece.text) {
                encoder.assignText(fields[3], 8, r.texts[piece.text]);
                encodedText = piece.text;
            }
            const PostResult reply = m_options.post ? m_options.post(url, fields, http) : PostForm(url, fields, http);
            ++result.posted;
            const QStringView code = QStringView(reply.body).left(3);
            if (reply.ok && !(code.size() == 3 && code[0] == u'0' && code[1] == u'0' && code[2] == u'0')) {
                refusal = reply.body;
                break;
            }
            posted.push_back(reply.ok);
            if (reply.ok) {
                acceptedCount += int(piece.count);
                batchParts += piece.count * r.textParts[piece.text];
            } else {
                failedCount += int(piece.count);
            }
        }
        // The numbers of each outcome: all of the batch's in the usual case, else piece by piece.
        acceptedNumbers.clear();
        failedNumbers.clear();
        if (failedCount == 0 && size_t(acceptedCount) == size_t(k)) {
            acceptedNumbers = batchNumbers;
        } else {
            for (size_t p = 0; p < posted.size(); ++p) {
                QString& into = posted[p] ? acceptedNumbers : failedNumbers;
                const qsizetype first = r.firstNumber[pieces[p].text] + pieces[p].from;
                for (qsizetype i = 0; i < pieces[p].count; ++i) {
                    if (!into.isEmpty())
                        into += QLatin1Char(',');
                    into += r.numbers[size_t(first + i)];
                }
            }
        }
        // The batch's record: the accepted numbers settle its intent; those whose post failed are
        // kept beside them (the record is how the user sends them again); a batch of which nothing
        // was accepted or failed leaves none.
        if (acceptedCount > 0) {
            m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。提交成功!").arg(b).arg(batchParts));
            record(b, acceptedNumbers, acceptedCount, QStringLiteral("成功"), intent);
        }
        if (failedCount > 0) {
            m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。发送失败。请检查网络!").arg(b).arg(failedCount));
            record(b, failedNumbers, failedCount, QStringLiteral("失败"), acceptedCount > 0 ? QString() : intent);
        }
        if (acceptedCount == 0 && failedCount == 0 && !intent.isEmpty())
            Spool::settle(m_database, intent, std::nullopt);
        accepted += acceptedCount;
        acceptedParts += batchParts;
        if (refusal) {
            m_sink.log(refusalLine(*refusal));
            if (accepted > 0)
                m_sink.setBalance(AccountState::shortDecimal(balance - price * double(acceptedParts)));
            finishRecords();
            result.end = SendResult::End::Refused;
            result.accepted = accepted;
            return result;
        }
        if (stoppedWithin) {
            finishRecords();
            result.end = SendResult::End::Stopped;
            result.accepted = accepted;
            return result;
        }
        text = nextText;
        at = nextAt;
        if (m_lost)
            return stopUnrecorded(text, at);
        pause();
    }

    const double cost = price * double(acceptedParts);
    m_sink.setBalance(AccountState::shortDecimal(balance - cost));
    m_sink.log(
        QStringLiteral("成功发送 [%1] 条  消费 [%2] 元。").arg(acceptedParts).arg(AccountState::shortDecimal(cost)));
    m_sink.log(QStringLiteral("任务完成。"));
    finishRecords();
    // Numbers left out for a missing field stay in the list, to be completed and sent again.
    if (m_skipped.isEmpty())
        m_sink.clearNumbers();
    else
        m_sink.keepNumbers(m_skipped.join(QLatin1Char('\n')));
    result.end = SendResult::End::Completed;
    result.accepted = accepted;
    return result;
}

SpoolEntry SendJob::recordEntry(const QString& numbers, int count, const QString& tag) const
{
    // Stamped now, as the database would stamp it, however late the row goes in.
    return sms::sendRecordEntry(trimmed(m_input.uid), numbers, count,
        leftCharacters(m_input.message, kKeptMessageLength), tag, sql::dateTimeText(m_clock.now()));
}

void SendJob::record(int batch, const QString& numbers, int count, const QString& tag, const QString& intent)
{
    const SpoolEntry entry = recordEntry(numbers, count, tag);
    // The spool alone keeps the record through a crash or a power cut; the move into the database
    // follows for several batches at once.
    const Spool::Kept kept = intent.isEmpty() ? Spool::keep(m_database, { entry }, false, &m_storeError, &m_diskFull)
                                              : Spool::settle(m_database, intent, entry, &m_storeError, &m_diskFull);
    if (kept == Spool::Kept::Lost) {
        m_lost = true;
        m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。记录保存失败").arg(batch).arg(count));
        qCWarning(lcSms) << "batch" << batch << "of" << count << "numbers could be recorded neither in"
                         << m_database.file() << "nor in its spool:" << m_storeError;
        return;
    }
    if (kept == Spool::Kept::Stored)
        return; // the spool could not be written; the database took the record itself
    if (m_waiting) {
        // Once the database has refused, the records wait for the end of the job rather than each
        // waiting out the database's busy time again.
        m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。记录已暂存，稍后写入数据库").arg(batch).arg(count));
        return;
    }
    m_unmoved.emplace_back(batch, count);
    // A job that pauses after each batch (the gateway's pace) has the time to move every record
    // at once; one that does not moves them in every second.
    if (m_options.pauseMs > 0 || m_lastMove.msecsTo(m_clock.now()) >= kMoveEveryMs)
        moveSpool();
}

bool SendJob::moveSpool()
{
    const Spool::Moved moved = Spool::moveIn(m_database);
    m_lastMove = m_clock.now();
    m_waiting = !moved.ok;
    if (!moved.ok) {
        m_storeError = moved.error;
        for (const auto& [batch, count] : m_unmoved)
            m_sink.log(QStringLiteral("第[ %1 ]次..[ %2 ]条。记录已暂存，稍后写入数据库").arg(batch).arg(count));
    }
    m_unmoved.clear();
    return moved.ok;
}

void SendJob::finishRecords()
{
    if ((!m_waiting && m_unmoved.empty()) || moveSpool())
        return;
    // The store's own words are for the log; the mover writes the records in once the store takes them.
    m_sink.log(QStringLiteral("发送记录暂时无法写入数据库，记录已暂存，数据库可用后自动写入。"));
    qCWarning(lcSms) << "send records wait in the spool of" << m_database.file() << ":" << m_storeError;
}

} // namespace tandrel
