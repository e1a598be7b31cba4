#pragma once
// What the maintenance window does: the balance query, the password change and the database backup.
#include "common/http.h"

#include <QString>
#include <optional>

namespace tandrel {

struct Credentials;
struct StoreSettings;

// "您的余额是:" + whatever the service answered + " 元". The account state is left alone.
QString queryBalanceText(const Credentials& account, const HttpOptions& http = HttpOptions());

struct PasswordChange {
    enum class Status {
        Weak, // plain box, focus on the new password
        Rejected, // old password wrong or new one empty: nothing sent
        Changed,
        Failed, // any other reply, an empty one included
    };
    Status status = Status::Failed;
    QString message;
};

// The checks of a password change that need no service: a weak or rejected change, or nothing
// when it may be sent.
std::optional<PasswordChange> checkPasswordChange(
    const Credentials& account, const QString& oldPassword, const QString& newPassword);
// Checks and sends a password change for the account. The account state and the remembered
// password stay as they are: the user logs in again.
PasswordChange changePassword(const Credentials& account, const QString& oldPassword, const QString& newPassword,
    const HttpOptions& http = HttpOptions());

// Copies the database file to the chosen name, replacing a file there. The copy goes to a
// neighbour first, so a failed copy leaves an existing file as it was.
bool backupDatabase(const QString& databaseFile, const QString& target);

// What the backup says when the store is on a server: there is no file here to copy; the server's
// own backups keep the records.
QString serverBackupMessage(const StoreSettings& store);

} // namespace tandrel
