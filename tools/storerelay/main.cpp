// A relay between the clients of the team demo and its PostgreSQL server: it listens on a free
// port of 127.0.0.1, says the port on its first line of output, and joins each connection made to
// it with one to the server's Unix socket, each byte held for the delay given each way. When the
// server stops, the clients' connections end and new ones are closed at once, as over a network;
// when it starts again, new connections reach it. Ends on SIGINT or SIGTERM.
//   storerelay <server socket, e.g. .../.s.PGSQL.15432> [delay in ms each way]
#include "tests/support/relay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: storerelay <server socket> [delay ms each way]\n");
        return 2;
    }
    // The signals that end the relay are taken by sigwait below, on this thread only: blocked
    // before the relay's thread starts, so that it inherits the mask.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    tandrel::test::Relay relay(QString::fromLocal8Bit(argv[1]));
    if (!relay.listening()) {
        std::fprintf(stderr, "storerelay: no port to listen on\n");
        return 1;
    }
    if (argc == 3)
        relay.setDelayMs(std::atoi(argv[2]));
    std::printf("%u\n", unsigned(relay.port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    return 0;
}
