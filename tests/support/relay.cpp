/*
 * Runs the relay on one thread of its own. The constructor opens a loopback listener and a wake
 * pipe and starts run(), which accepts clients and joins each one to a new connection to the
 * server's Unix socket. It then copies the bytes both ways as timed chunks. The test thread steers
 * the loop only through the atomic flags and the wake pipe, and only the loop thread touches the
 * pairs until the destructor has joined it.
 */
#include "tests/support/relay.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tandrel::test {
namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A piece of one recv. due is the nowMs() time at which it may be sent, and sent counts the bytes
// already written, because a non-blocking send may take only part of it.
struct Chunk {
    qint64 due = 0;
    std::vector<char> bytes;
    size_t sent = 0;
};

// One direction of a joined connection: bytes read from `from`, due to `to` after the delay.
struct Way {
    int from = -1;
    int to = -1;
    std::deque<Chunk> waiting;
    bool ended = false; // `from` reached its end
};

struct Pair {
    Way up; // client to server
    Way down; // server to client
    bool closed = false;
};

} // namespace

struct Relay::Loop {
    std::list<Pair> pairs;
    std::thread thread;
};

Relay::Relay(QString serverSocket)
    : m_serverSocket(std::move(serverSocket))
    , m_loop(std::make_unique<Loop>())
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // On any failure the constructor returns without starting the thread, so m_port stays 0 and
    // listening() reports false.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    nonBlocking(m_listen);
    m_port = ntohs(address.sin_port);
    m_loop->thread = std::thread([this] { run(); });
}

Relay::~Relay()
{
    // The loop sees the flag only at its next turn; the byte on the pipe wakes a poll that may
    // otherwise wait up to 50 ms.
    m_stop.store(true);
    if (m_wake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    }
    if (m_loop->thread.joinable())
        m_loop->thread.join();
    for (Pair& pair : m_loop->pairs) {
        ::close(pair.up.from);
        ::close(pair.down.from);
    }
    for (int fd : { m_listen, m_wake[0], m_wake[1] })
        if (fd >= 0)
            ::close(fd);
}

void Relay::run()
{
    auto& pairs = m_loop->pairs;
    auto closePair = [&](Pair& pair) {
        if (pair.closed)
            return;
        ::close(pair.up.from);
        ::close(pair.down.from);
        pair.closed = true;
        --m_connections;
    };
    while (!m_stop.load()) {
        if (m_cutRequested.exchange(false)) {
            for (Pair& pair : pairs)
                closePair(pair);
        }
        // Closed pairs are dropped only here, at the start of a round, so the Way pointers
        // gathered for poll below stay valid for the whole round.
        pairs.remove_if([](const Pair& pair) { return pair.closed; });
        const bool stalled = m_stalled.load();
        // Forward what is due, unless stalled.
        const qint64 now = nowMs();
        qint64 nextDue = -1;
        for (Pair& pair : pairs) {
            for (Way* way : { &pair.up, &pair.down }) {
                while (!stalled && !way->waiting.empty() && way->waiting.front().due <= now) {
                    Chunk& chunk = way->waiting.front();
                    const ssize_t n = ::send(
                        way->to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
                    // The peer's buffer is full, so the chunk stays at the front with its count of
                    // sent bytes and is tried again next round.
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        break;
                    if (n < 0) {
                        closePair(pair);
                        break;
                    }
                    chunk.sent += size_t(n);
                    if (chunk.sent == chunk.bytes.size())
                        way->waiting.pop_front();
                }
                if (pair.closed)
                    break;
                // Chunks are queued in read order, so each front is that way's earliest; nextDue
                // ends as the earliest of all fronts and bounds the poll.
                if (!way->waiting.empty() && (nextDue < 0 || way->waiting.front().due < nextDue))
                    nextDue = way->waiting.front().due;
                // One side ended and all it sent is through: the other is closed too.
                if (way->ended && way->waiting.empty())
                    closePair(pair);
            }
        }
        std::vector<pollfd> fds;
        fds.push_back({ m_wake[0], POLLIN, 0 });
        fds.push_back({ m_listen, POLLIN, 0 });
        std::vector<Way*> ways;
        for (Pair& pair : pairs) {
            if (pair.closed)
                continue;
            for (Way* way : { &pair.up, &pair.down }) {
                if (way->ended)
                    continue;
                // fds[i + 2] and ways[i] refer to the same way, because slots 0 and 1 hold the
                // wake pipe and the listener.
                fds.push_back({ way->from, POLLIN, 0 });
                ways.push_back(way);
            }
        }
        int timeout = 50; // the flags (stall, cut) are looked at this often
        if (nextDue >= 0 && !stalled)
            timeout = int(qBound<qint64>(qint64(0), nextDue - nowMs(), qint64(50)));
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) { }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0)
                    break;
                if (m_refusing.load()) {
                    ::close(client);
                    continue;
                }
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                const QByteArray path = QFile::encodeName(m_serverSocket);
                // The address is zeroed and at most sun_path minus one bytes are copied, so the
                // path stays terminated; a longer path is cut short.
                std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
                // If the server cannot be reached, the client is closed at once and sees a dropped
                // connection.
                if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    if (server >= 0)
                        ::close(server);
                    ::close(client);
                    continue;
                }
                nonBlocking(server);
                Pair pair;
                pair.up.from = client;
                pair.up.to = server;
                pair.down.from = server;
                pair.down.to = client;
                pairs.push_back(std::move(pair));
                ++m_connections;
            }
        }
        // The delay is read once per round and stamped on each new chunk, so a change applies only
        // to bytes read from then on.
        const int delay = m_delayMs.load();
        for (size_t i = 0; i < ways.size(); ++i) {
            const short revents = fds[i + 2].revents;
            // POLLHUP and POLLERR are included so that a closed or broken side shows up through
            // recv returning 0 or an error.
            if (!(revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Way* way = ways[i];
            char buffer[65536];
            const ssize_t n = ::recv(way->from, buffer, sizeof buffer, 0);
            if (n > 0)
                way->waiting.push_back(Chunk { nowMs() + delay, std::vector<char>(buffer, buffer + n), 0 });
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                way->ended = true;
        }
    }
}

} // namespace tandrel::test
