#pragma once
// Checks that downloaded data is what the server's owner published: the Ed25519 signature of the
// update list and the SHA-256 digest of each file.
#include <QByteArray>
#include <QString>

namespace tandrel::updater {

enum class SignatureCheck {
    Valid,
    Missing, // no signature came with the list
    Invalid, // a signature that does not match the list and the key
    BadKey, // the configured key is not a base64 Ed25519 public key
};

// signature: the text served beside the list (base64 of the 64-byte signature), possibly empty.
SignatureCheck verifyListSignature(const QByteArray& list, const QByteArray& signature, const QString& publicKeyBase64);

// Lower-case hex SHA-256 of a file's bytes; empty when the file cannot be read.
QString sha256OfFile(const QString& path);

} // namespace tandrel::updater
