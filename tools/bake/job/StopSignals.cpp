/*
 * Turns the stop signals into a flag and a readable pipe: the handler keeps the first signal and
 * writes one byte, so a caller can ask received() between steps or sleep in poll on
 * wakeDescriptor(). The state is file-wide because a signal handler gets no object to work on. The
 * destructor puts the earlier actions back before it closes the pipe. On Windows nothing is caught
 * and received() stays 0.
 */
#include "tools/bake/job/StopSignals.h"

#include <cerrno>
#include <csignal>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace pelagon::bake {

#if defined(_WIN32)

StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;
int StopSignals::received() { return 0; }
int StopSignals::wakeDescriptor() { return -1; }
void StopSignals::inWorker() {}

#else

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t caught = 0;
int wake[2] = {-1, -1};
struct sigaction previous[3];
bool installed[3] = {false, false, false};

extern "C" void onStopSignal(int signal) {
    if (caught == 0) caught = signal;
    if (wake[1] >= 0) {
        // write() may change errno, and the code the signal interrupted may be about to read it.
        const int saved = errno;
        [[maybe_unused]] ssize_t n = ::write(wake[1], "s", 1);
        errno = saved;
    }
}

}  // namespace

StopSignals::StopSignals() {
    caught = 0;
    if (::pipe(wake) == 0) {
        for (int fd : wake) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    } else {
        wake[0] = wake[1] = -1;
    }
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        // The query comes first so that an ignored signal is left alone: installed[i] stays false,
        // and neither the destructor nor inWorker() touches it.
        if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[i] = ::sigaction(kSignals[i], &action, &previous[i]) == 0;
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) {
        if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
    for (int& fd : wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int StopSignals::received() { return caught; }

int StopSignals::wakeDescriptor() { return wake[0]; }

// The default actions come back before the pipe closes, so the handler cannot write to a
// descriptor that is gone.
void StopSignals::inWorker() {
    for (int i = 0; i < 3; ++i) {
        if (installed[i]) ::signal(kSignals[i], SIG_DFL);
    }
    for (int& fd : wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

#endif

BakeEnd stoppedBySignal() { return {BakeOutcome::Stopped, {}, StopSignals::received(), {}}; }

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#if !defined(_WIN32)
        case SIGHUP: return "SIGHUP";
#endif
        default: return "a signal";
    }
}

}  // namespace pelagon::bake
