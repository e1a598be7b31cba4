#pragma once
// The update server: an update list, the files it names (with Content-Length and byte ranges),
// packed ".qdx" files, a detached Ed25519 signature of the list, and failures scripted per file.
// It hangs its pages on a Simulator, so tests and the demo reach it on 127.0.0.1.
#include "tools/servicesim/simulator.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace servicesim {

// One zlib stream (RFC 1950) of the bytes.
std::string zlibCompress(const std::string& bytes, int level = -1);
// The decompressed layout of a packed file: content, trailer text, trailer length (int32, little-endian).
std::string qdxLayout(const std::string& content, const std::string& trailer);
// A packed update file: the content with the trailer "[file1]" / "filesize", compressed.
std::string packQdx(const std::string& content, int level = -1);

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(const std::string& bytes);

// An Ed25519 key pair made for a test or the demo; never a key of a real server.
struct SigningKey {
    std::string privateKey; // 32 raw bytes
    std::string publicKeyBase64; // what the updater's settings file names as "PublicKey"
    static SigningKey generate();
};
// The detached signature of a message, base64, as the server serves it beside the list.
std::string signEd25519(const SigningKey& key, const std::string& message);

class UpdateServer {
public:
    enum class Fault {
        NotFound, // 404
        CutShort, // the first half of the body, then the connection closes
        Drop, // headers, then the connection closes without a body
        IgnoreRange, // the whole file with status 200 even when a range was asked for
    };

    // Serves below folder ("/update"): the list at folder + "/update.ini", files at folder + "/" + name.
    explicit UpdateServer(Simulator& sim, std::string folder = "/update");

    void putFile(const std::string& name, std::string bytes);
    // The list text as served; when a signing key is set, its signature is served at list + ".sig".
    void setList(const std::string& text);
    void setSigningKey(const SigningKey& key);
    // Serves this text as the signature instead of the one made with the key (a forged or stale one).
    void setSignatureOverride(const std::string& signature);
    // The next `times` requests of a file fail this way (-1: every request).
    void setFault(const std::string& name, Fault fault, int times = 1);
    void clearFaults();

    std::string url(const std::string& name) const;
    std::string listUrl() const;
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    // What the demo serves: a packed text file and a file for the "data" sub-folder.
    void loadDemo();

private:
    struct FaultState {
        Fault fault;
        int remaining;
    };
    Reply serveFile(const std::string& name, const RecordedRequest& request);
    Reply serveSignature();
    void route(const std::string& name);

    Simulator& m_sim;
    std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
    std::map<std::string, FaultState> m_faults;
    std::string m_list;
    std::unique_ptr<SigningKey> m_key;
    std::string m_signatureOverride;
    bool m_overrideSignature = false;
};

} // namespace servicesim
