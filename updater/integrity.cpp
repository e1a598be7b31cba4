/*
 * Checks the update list's Ed25519 signature against a configured public key through OpenSSL, and
 * hashes downloaded files with SHA-256. The key and the signature are decoded from base64 with
 * decoding errors refused, and their lengths are checked before OpenSSL sees them, so a malformed
 * value gives a result code instead of reaching OpenSSL.
 */
#include "updater/integrity.h"

#include <QCryptographicHash>
#include <QFile>
#include <openssl/evp.h>

namespace tandrel::updater {

SignatureCheck verifyListSignature(const QByteArray& list, const QByteArray& signature, const QString& publicKeyBase64)
{
    const auto key
        = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An Ed25519 public key is exactly 32 raw bytes. The key is judged before the signature, so a
    // bad key together with an empty signature reports BadKey, not Missing.
    if (!key || key.decoded.size() != 32)
        return SignatureCheck::BadKey;
    const QByteArray text = signature.trimmed();
    if (text.isEmpty())
        return SignatureCheck::Missing;
    const auto sig = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || sig.decoded.size() != 64)
        return SignatureCheck::Invalid;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(key.decoded.constData()), size_t(key.decoded.size()));
    if (!pkey)
        return SignatureCheck::BadKey;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // For Ed25519 no digest is named in the init: the whole list goes to EVP_DigestVerify in one
    // call, and only a return of 1 counts as a match.
    const bool valid = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.decoded.constData()),
               size_t(sig.decoded.size()), reinterpret_cast<const unsigned char*>(list.constData()),
               size_t(list.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return valid ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The open file is read to its end through the device; a read error gives the same empty
    // result as a file that cannot be opened.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace tandrel::updater
