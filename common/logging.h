#pragma once
// Diagnostic output through Qt's logging categories, one per area. Only warnings and above are on
// by default; QT_LOGGING_RULES switches the rest ("tandrel.sms.debug=true"). Messages go to
// stderr and to a log file in the user's state folder that is rotated when it grows. Failures
// that the user is not told about are logged as warnings, so that whoever supports the user can
// find them. Passwords, "pwd=" values and message bodies never reach the log: pass anything that
// may hold one through maskSecrets().
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcSms)
Q_DECLARE_LOGGING_CATEGORY(lcMms)
Q_DECLARE_LOGGING_CATEGORY(lcVoice)
Q_DECLARE_LOGGING_CATEGORY(lcFax)
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

namespace tandrel {

// Installs the message handler that writes to stderr and to `filePath` (created with its folder;
// the file is moved to "<file>.1" once it passes maxBytes). An empty path: the default file,
// "<AppLocalDataLocation>/<programName>.log".
void installLogFile(const QString& programName, QString filePath = QString(), qint64 maxBytes = 1024 * 1024);
// Where the log goes, empty before installLogFile.
QString logFilePath();

// The text with every password-like value replaced by "***": the values of the query or form keys
// "pwd", "password", "oldpwd", "newpwd", "pass" and "msg"/"content" bodies.
QString maskSecrets(const QString& text);

} // namespace tandrel
