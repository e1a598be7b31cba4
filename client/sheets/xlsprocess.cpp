// An .xls workbook is read by xlsread, a program of its own, under limits of memory and time; this
// side starts it and reads the rows it writes (client/sheets/sheetpipe.h) as outside input. A crash,
// a hang or output out of shape ends the reading with a reason, and nothing of it is kept.
#include "client/sheets/sheetpipe.h"
#include "client/sheets/sheetreader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <sys/resource.h>

namespace tandrel {

namespace {

QMutex& settingsLock()
{
    static QMutex lock;
    return lock;
}

XlsReaderSettings& current()
{
    static XlsReaderSettings settings;
    return settings;
}

void limit(int resource, rlim_t value)
{
    const rlimit r { value, value };
    setrlimit(resource, &r);
}

class XlsProcessReader : public SheetReader {
public:
    XlsProcessReader(const XlsReaderSettings& settings, int columns)
        : m_settings(settings)
        , m_columns(columns)
        , m_deadline(settings.timeLimitMs)
    { }
    ~XlsProcessReader() override { stop(); }

    bool open(const QString& path, QString* error)
    {
        if (m_settings.program.isEmpty() || !QFileInfo(m_settings.program).isExecutable()) {
            *error = QStringLiteral("the .xls reader %1 is missing").arg(m_settings.program);
            return false;
        }
        m_process.setProgram(m_settings.program);
        m_process.setArguments({ path, QString::number(m_columns) });
        // Its complaints go to the client's own error output; only its rows come down the pipe.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardInputFile(QProcess::nullDevice());
        const qint64 memory = m_settings.memoryLimit;
        const int cpu = qMax(1, (m_settings.timeLimitMs + 999) / 1000);
        m_process.setChildProcessModifier([memory, cpu] {
            // Between fork and exec: only calls that are safe there.
            if (memory > 0)
                limit(RLIMIT_AS, rlim_t(memory));
            limit(RLIMIT_CPU, rlim_t(cpu));
            limit(RLIMIT_CORE, 0);
        });
        m_process.start(QIODevice::ReadOnly);
        if (!m_process.waitForStarted(int(qMax<qint64>(1, m_deadline.remainingTime())))) {
            *error = QStringLiteral("the .xls reader did not start: %1").arg(m_process.errorString());
            return false;
        }
        sheetpipe::Record first;
        if (!read(first)) {
            *error = this->error();
            return false;
        }
        if (first.kind == sheetpipe::Record::Kind::Failure) {
            *error = first.text;
            return false;
        }
        if (first.kind != sheetpipe::Record::Kind::Start) {
            *error = QStringLiteral("the .xls reader wrote no start");
            return false;
        }
        m_rows = first.number;
        return true;
    }

    bool next(int& row, QStringList& cells) override
    {
        if (failed() || m_ended)
            return false;
        sheetpipe::Record r;
        if (!read(r))
            return false;
        switch (r.kind) {
        case sheetpipe::Record::Kind::Row:
            if (r.number <= m_lastRow || r.number > m_rows)
                return broken(QStringLiteral("row %1 out of order").arg(r.number));
            m_lastRow = r.number;
            row = int(r.number);
            cells = std::move(r.cells);
            return true;
        case sheetpipe::Record::Kind::End:
            m_ended = true;
            // The end counts once the reader has ended well: nothing after it, and exit code 0.
            if (!m_process.waitForFinished(int(qMax<qint64>(1, m_deadline.remainingTime()))))
                return broken(QStringLiteral("the .xls reader did not end"));
            if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0
                || m_process.bytesAvailable() > 0)
                return broken(QStringLiteral("the .xls reader did not end cleanly"));
            return false;
        case sheetpipe::Record::Kind::Failure:
            stop();
            return fail(r.text);
        default:
            return broken(QStringLiteral("the .xls reader wrote something unreadable"));
        }
    }
    double progress() const override { return m_rows ? double(m_lastRow) / double(m_rows) : 1.0; }

private:
    // The next line of the reader's output, waiting for it within the time left.
    bool read(sheetpipe::Record& record)
    {
        while (!m_process.canReadLine()) {
            if (m_process.bytesAvailable() > sheetpipe::kMaxLine)
                return broken(QStringLiteral("the .xls reader wrote a line too long"));
            if (m_process.state() == QProcess::NotRunning) {
                if (m_process.exitStatus() == QProcess::CrashExit)
                    return broken(QStringLiteral("the .xls reader stopped by a fault"));
                return broken(QStringLiteral("the .xls reader ended early (exit code %1)").arg(m_process.exitCode()));
            }
            if (m_deadline.hasExpired())
                return broken(QStringLiteral("the .xls reader ran out of time"));
            m_process.waitForReadyRead(int(qBound(qint64(1), m_deadline.remainingTime(), qint64(1000))));
        }
        QByteArray line = m_process.readLine(sheetpipe::kMaxLine + 2);
        if (!line.endsWith('\n'))
            return broken(QStringLiteral("the .xls reader wrote a line too long"));
        line.chop(1);
        record = sheetpipe::readLine(line, m_columns);
        if (record.kind == sheetpipe::Record::Kind::Broken)
            return broken(QStringLiteral("the .xls reader wrote something unreadable (%1)").arg(record.text));
        return true;
    }

    bool broken(const QString& why)
    {
        stop();
        return fail(why);
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    XlsReaderSettings m_settings;
    int m_columns;
    QDeadlineTimer m_deadline;
    QProcess m_process;
    qint64 m_rows = 0;
    qint64 m_lastRow = 0;
    bool m_ended = false;
};

} // namespace

void setXlsReader(const XlsReaderSettings& settings)
{
    QMutexLocker lock(&settingsLock());
    current() = settings;
}

XlsReaderSettings xlsReader()
{
    QMutexLocker lock(&settingsLock());
    XlsReaderSettings settings = current();
    if (settings.program.isEmpty())
        settings.program = QCoreApplication::applicationDirPath() + QStringLiteral("/xlsread");
    return settings;
}

namespace detail {

std::unique_ptr<SheetReader> openXls(const QString& path, int columns, QString* error)
{
    auto reader = std::make_unique<XlsProcessReader>(xlsReader(), columns);
    QString why;
    if (!reader->open(path, &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return reader;
}

} // namespace detail
} // namespace tandrel
