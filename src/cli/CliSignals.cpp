#include "CliSignals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace paramconfig {

namespace {

std::atomic<bool> g_stop{false};
int g_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int /*signal*/)
{
    // Only what a signal handler may do: a flag and one byte into the pipe.
    g_stop.store(true);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    }
}

} // namespace

void CatchStopSignals()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested()
{
    return g_stop.load();
}

int StopSignalFd()
{
    return g_pipe[0];
}

} // namespace paramconfig
