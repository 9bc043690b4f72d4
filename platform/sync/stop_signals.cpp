#include "platform/sync/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace velmora::sync {

namespace {

// Written once, before the handlers are installed; only read afterwards.
int g_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds requests enough; the write may fail without harm.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

}  // namespace

int InstallStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        g_pipe[0] = ends[0];
        g_pipe[1] = ends[1];
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    });
    return g_pipe[0];
}

int TakeStopSignal() {
    if (g_pipe[0] < 0) return 0;
    unsigned char number = 0;
    return read(g_pipe[0], &number, 1) == 1 ? number : 0;
}

}  // namespace velmora::sync
