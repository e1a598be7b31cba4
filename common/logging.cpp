/*
 * Routes every Qt log message through one handler that prefixes time, level and category, masks
 * secret form values, and writes the line to stderr. Once installLogFile has set a path, the
 * handler also appends the line to a log file rotated at a size limit. The categories declared
 * here show only warnings and worse unless Qt's logging rules enable more.
 */
#include "common/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

Q_LOGGING_CATEGORY(lcService, "tandrel.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "tandrel.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "tandrel.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSms, "tandrel.sms", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMms, "tandrel.mms", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVoice, "tandrel.voice", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFax, "tandrel.fax", QtWarningMsg)
Q_LOGGING_CATEGORY(lcContacts, "tandrel.contacts", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdater, "tandrel.updater", QtWarningMsg)

namespace tandrel {

namespace {

// logPath and logMaxBytes are shared between installLogFile and the handler on any thread, so both
// are touched only under logMutex.
QMutex logMutex;
QString logPath;
qint64 logMaxBytes = 1024 * 1024;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line
        = QStringLiteral("%1 %2 %3: %4\n")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                  QString::fromLatin1(levelName(type)),
                  QString::fromLatin1(context.category ? context.category : "default"), maskSecrets(message));
    const QByteArray bytes = line.toUtf8();
    // stderr gets the line even when no log file is set.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    QMutexLocker lock(&logMutex);
    if (logPath.isEmpty())
        return;
    // Checked before writing, so a file can pass the limit by one line; the full file moves to .1,
    // replacing any older .1, so at most two files remain.
    if (QFileInfo(logPath).size() > logMaxBytes) {
        QFile::remove(logPath + QStringLiteral(".1"));
        QFile::rename(logPath, logPath + QStringLiteral(".1"));
    }
    QFile file(logPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Owner-only read and write, set on each open.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(bytes);
    }
}

} // namespace

void installLogFile(const QString& programName, QString filePath, qint64 maxBytes)
{
    if (filePath.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        filePath = folder + QLatin1Char('/') + programName + QStringLiteral(".log");
    }
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    {
        QMutexLocker lock(&logMutex);
        logPath = filePath;
        logMaxBytes = maxBytes;
    }
    qInstallMessageHandler(writeMessage);
}

QString logFilePath()
{
    QMutexLocker lock(&logMutex);
    return logPath;
}

QString maskSecrets(const QString& text)
{
    // Masks the value after keys such as pwd= or msg= that stand at the start or after ?, &, a
    // blank, comma or semicolon, up to the next & or blank: "user=x&pwd=abc&b=1" becomes
    // "user=x&pwd=***&b=1".
    static const QRegularExpression keyed(
        QStringLiteral("((?:^|[?&\\s,;])(?:pwd|password|oldpwd|newpwd|pass|msg|content)=)[^&\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(keyed, QStringLiteral("\\1***"));
    return out;
}

} // namespace tandrel
