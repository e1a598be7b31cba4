#pragma once
// A relay between a client and a PostgreSQL server for the tests: it listens on 127.0.0.1 (a free
// port) and joins each connection made to it with one to the server's socket, passing the bytes
// both ways after a delay of its own. It stands for the network between a desk and the server:
// slow (the delay), stalled (bytes held back while the connections stay open, as on a link that
// drops packets), cut (every connection closed) or with the server gone (new connections closed
// as soon as they are made). Runs on a thread of its own.
#include <QString>
#include <atomic>
#include <memory>

namespace tandrel::test {

class Relay {
public:
    // serverSocket: the path of the server's Unix socket (".../.s.PGSQL.5432").
    explicit Relay(QString serverSocket);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    // Each byte waits this long in each direction (a round trip takes twice as long).
    void setDelayMs(int eachWay) { m_delayMs.store(eachWay); }
    // Holds every byte both ways until unstalled; nothing is lost.
    void setStalled(bool stalled) { m_stalled.store(stalled); }
    // Closes every connection now.
    void cut() { m_cutRequested.store(true); }
    // New connections are closed at once, as by a server that is down.
    void setRefusing(bool refusing) { m_refusing.store(refusing); }
    // Connections joined now.
    int connections() const { return m_connections.load(); }

private:
    struct Loop;
    void run();

    QString m_serverSocket;
    int m_listen = -1;
    int m_wake[2] = { -1, -1 };
    quint16 m_port = 0;
    std::atomic<int> m_delayMs { 0 };
    std::atomic<bool> m_stalled { false };
    std::atomic<bool> m_cutRequested { false };
    std::atomic<bool> m_refusing { false };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_connections { 0 };
    std::unique_ptr<Loop> m_loop;
};

} // namespace tandrel::test
