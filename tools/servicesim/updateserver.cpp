/*
 * Builds and serves the update server's files on top of a Simulator. The free functions make the
 * test data: zlib-packed ".qdx" files with a length-prefixed trailer, SHA-256 hex digests, and
 * Ed25519 keys and base64 signatures. UpdateServer registers one Simulator route per file plus the
 * list and its ".sig" page. Each handler reads the files, list, key and per-file faults under
 * m_mutex, so a test can change them while requests arrive. A file handler answers 404, 416, 206
 * or 200 and may ask the Simulator to cut the connection.
 */
#include "tools/servicesim/updateserver.h"

#include <QDateTime>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace servicesim {

std::string zlibCompress(const std::string& bytes, int level)
{
    // compressBound is zlib's worst-case output size, so compress2 cannot run out of room; the
    // string is then shrunk to the size it actually wrote.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            uLong(bytes.size()), level)
        != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

std::string qdxLayout(const std::string& content, const std::string& trailer)
{
    std::string out = content + trailer;
    // The trailer length goes through int32 to uint32, so its four bytes are the two's-complement
    // little-endian form, e.g. a 21-byte trailer ends the layout with 15 00 00 00.
    const auto length = std::uint32_t(std::int32_t(trailer.size()));
    for (int i = 0; i < 4; ++i)
        out.push_back(char((length >> (8 * i)) & 0xff));
    return out;
}

std::string packQdx(const std::string& content, int level)
{
    // The trailer states the uncompressed content size, e.g. "[file1]\r\nfilesize=5\r\n" for five
    // bytes; the whole layout, trailer and length included, is compressed as one zlib stream.
    return zlibCompress(qdxLayout(content, "[file1]\r\nfilesize=" + std::to_string(content.size()) + "\r\n"), level);
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

namespace {

std::string base64(const unsigned char* data, size_t size)
{
    // Base64 needs 4 characters per started 3 bytes; the extra byte holds the NUL that
    // EVP_EncodeBlock writes, which the resize to its returned length drops.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(size));
    out.resize(size_t(n));
    return out;
}

// "bytes=FIRST-" or "bytes=FIRST-LAST"; false for anything else (served as a whole file).
bool parseRange(const std::string& header, size_t size, size_t& first, size_t& last)
{
    // Only a single range is accepted: a list ("0-9,20-29") or a suffix range such as "bytes=-500"
    // (dash at 0) falls back to the whole file.
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos)
        return false;
    const std::string wanted = header.substr(6);
    const size_t dash = wanted.find('-');
    if (dash == std::string::npos || dash == 0)
        return false;
    try {
        first = size_t(std::stoull(wanted.substr(0, dash)));
        // An open end means "to the last byte". For a 1000-byte file, "bytes=200-" gives first 200
        // and last 999, and "bytes=0-5000" is clamped to 999 below.
        last = dash + 1 < wanted.size() ? size_t(std::stoull(wanted.substr(dash + 1))) : size - 1;
    } catch (...) {
        return false;
    }
    if (last >= size)
        last = size - 1;
    return true;
}

} // namespace

SigningKey SigningKey::generate()
{
    SigningKey key;
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!pkey)
        throw std::runtime_error("Ed25519 key generation failed");
    unsigned char raw[32];
    size_t len = sizeof raw;
    // Ed25519 raw keys are 32 bytes on both halves, so the same buffer serves the private and then
    // the public key; len is reset between the calls because each call overwrites it.
    EVP_PKEY_get_raw_private_key(pkey, raw, &len);
    key.privateKey.assign(reinterpret_cast<char*>(raw), len);
    len = sizeof raw;
    EVP_PKEY_get_raw_public_key(pkey, raw, &len);
    key.publicKeyBase64 = base64(raw, len);
    EVP_PKEY_free(pkey);
    return key;
}

std::string signEd25519(const SigningKey& key, const std::string& message)
{
    // Ed25519 signs the message itself, so no digest is named, and the one-shot EVP_DigestSign is
    // used rather than update calls; the 64-byte signature becomes 88 base64 characters.
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(key.privateKey.data()), key.privateKey.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t sigLen = sizeof sig;
    const bool ok = pkey && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
        && EVP_DigestSign(ctx, sig, &sigLen, reinterpret_cast<const unsigned char*>(message.data()), message.size())
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    if (!ok)
        throw std::runtime_error("Ed25519 signing failed");
    return base64(sig, sigLen);
}

UpdateServer::UpdateServer(Simulator& sim, std::string folder)
    : m_sim(sim)
    , m_folder(std::move(folder))
{
    // The list is sent raw as text/plain, so its bytes reach the client unconverted, exactly as
    // the signature covers them.
    m_sim.route(path("update.ini"), [this](const RecordedRequest&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Reply r = Reply::text(m_list);
        r.raw = true;
        r.contentType = "text/plain";
        return r;
    });
    // The signature page is always routed but answers 404 until a key or an override is set.
    m_sim.route(path("update.ini.sig"), [this](const RecordedRequest&) { return serveSignature(); });
}

void UpdateServer::putFile(const std::string& name, std::string bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Files are held through shared_ptr so that a request already serving a file keeps its
        // bytes alive if putFile replaces that name meanwhile.
        m_files[name] = std::make_shared<const std::string>(std::move(bytes));
    }
    // Routing again for a name that is already stored replaces the handler with an identical one.
    route(name);
}

void UpdateServer::route(const std::string& name)
{
    m_sim.route(path(name), [this, name](const RecordedRequest& request) { return serveFile(name, request); });
}

void UpdateServer::setList(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list = text;
}

void UpdateServer::setSigningKey(const SigningKey& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_key = std::make_unique<SigningKey>(key);
}

void UpdateServer::setSignatureOverride(const std::string& signature)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signatureOverride = signature;
    m_overrideSignature = true;
}

void UpdateServer::setFault(const std::string& name, Fault fault, int times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A fault set again for the same name replaces the old one and its remaining count.
    m_faults[name] = FaultState { fault, times };
}

void UpdateServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::string UpdateServer::url(const std::string& name) const
{
    return m_sim.url(path(name));
}

std::string UpdateServer::listUrl() const
{
    return url("update.ini");
}

Reply UpdateServer::serveSignature()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_overrideSignature && !m_key)
        return Reply::text("<html><body>404 Not Found</body></html>", 404);
    // The override wins over the key. The signature is made from the list at request time, so a
    // list changed after setSigningKey is still signed as it is then served.
    Reply r = Reply::text(m_overrideSignature ? m_signatureOverride : signEd25519(*m_key, m_list));
    r.raw = true;
    r.contentType = "text/plain";
    return r;
}

Reply UpdateServer::serveFile(const std::string& name, const RecordedRequest& request)
{
    std::shared_ptr<const std::string> file;
    bool haveFault = false;
    Fault fault = Fault::NotFound;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_files.find(name);
        if (it != m_files.end())
            file = it->second;
        auto f = m_faults.find(name);
        // remaining -1 never reaches zero because only positive counts are decremented, so that
        // fault stays forever; an entry at 0 stays in the map but no longer applies.
        if (f != m_faults.end() && f->second.remaining != 0) {
            haveFault = true;
            fault = f->second.fault;
            if (f->second.remaining > 0)
                --f->second.remaining;
        }
    }
    // A NotFound fault answers 404 even though the file exists.
    if (!file || (haveFault && fault == Fault::NotFound))
        return Reply::text("<html><body>404 Not Found</body></html>", 404);

    Reply r;
    r.raw = true;
    // ranged is set even for a whole-file 200 answer, so the Simulator sends the body exactly as
    // built here and does not apply a Range header itself.
    r.ranged = true;
    r.contentType = "application/octet-stream";
    size_t first = 0, last = 0;
    const auto range = request.headers.find("range");
    const bool ranged = range != request.headers.end() && !(haveFault && fault == Fault::IgnoreRange)
        && parseRange(range->second, file->size(), first, last);
    if (ranged && first >= file->size()) {
        r.status = 416;
        r.headers["Content-Range"] = "bytes */" + std::to_string(file->size());
        return r;
    }
    if (ranged) {
        r.status = 206;
        r.body = file->substr(first, last - first + 1);
        r.headers["Content-Range"]
            = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file->size());
    } else {
        r.body = *file;
    }
    // The cut is applied to whatever body was chosen, so a CutShort on a 206 answer sends half of
    // the requested range.
    if (haveFault && fault == Fault::CutShort)
        r.cut = Reply::Cut::Short;
    else if (haveFault && fault == Fault::Drop)
        r.cut = Reply::Cut::Drop;
    return r;
}

void UpdateServer::loadDemo()
{
    const std::string readme = "Tandrel 4.5.1\r\n\r\n本次升级带来新的常用短语和帮助文本。\r\n";
    const std::string notes = "常用短语\r\n会议通知: 明天上午九点开会。\r\n";
    // The list names the packed bytes: readme.txt is downloaded from readme.qdx, and its sha256 is
    // taken over the compressed data, while notes.txt is stored and hashed unpacked.
    const std::string packed = packQdx(readme);
    putFile("readme.qdx", packed);
    putFile("notes.txt", notes);
    // The server's files are dated an hour before the simulator started, so that what the demo
    // installs is newer and a second run finds nothing to do.
    const std::string date
        = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    std::string list = "[common]\r\nupdate_version=4.5.1.0\r\n\r\n";
    list += "[readme.txt]\r\nlocaldir=\r\ndatetime=" + date + "\r\nloadurl=" + url("readme.qdx")
        + "\r\nsha256=" + sha256Hex(packed) + "\r\n\r\n";
    // localdir "data\" places notes.txt in the data sub-folder; readme.txt has an empty localdir.
    list += "[notes.txt]\r\nlocaldir=data\\\r\ndatetime=" + date + "\r\nloadurl=" + url("notes.txt")
        + "\r\nsha256=" + sha256Hex(notes) + "\r\n";
    setList(list);
}

} // namespace servicesim
