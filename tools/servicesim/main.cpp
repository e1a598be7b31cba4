// The service simulator as a program: serves the demo account on 127.0.0.1 until stopped.
#include "tools/servicesim/simulator.h"
#include "tools/servicesim/updateserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char* argv[])
{
    int port = 18080;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else {
            std::fprintf(stderr, "usage: servicesim [--port N] [--demo]\n");
            return 2;
        }
    }
    servicesim::Simulator sim;
    if (demo)
        sim.loadDemo();
    servicesim::UpdateServer updates(sim); // the updater's list and files under /update
    if (!sim.start(port)) {
        std::fprintf(stderr, "servicesim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (demo)
        updates.loadDemo(); // the list names the files by URL, so it needs the port
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("servicesim listening on http://%s/ (demo account: demo / demo123)\n", sim.hostPort().c_str());
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim.stop();
    return 0;
}
