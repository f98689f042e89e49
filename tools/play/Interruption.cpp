#include "tools/play/Interruption.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace play {
namespace {

constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler (on whichever thread the signal lands) and by RecordInterruption;
// read by the tool's main thread.
std::atomic<int> recorded{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

void Catch(int signal) {
    int none = 0;
    (void)recorded.compare_exchange_strong(none, signal);
}

}  // namespace

void CatchInterruptions() {
    for (const int signal : caughtSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = &Catch;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
        (void)sigaction(signal, &action, nullptr);
    }
}

int InterruptionSignal() noexcept { return recorded.load(); }

bool Interrupted() noexcept { return recorded.load() != 0; }

void RecordInterruption(int signal) noexcept { Catch(signal); }

void EndByInterruption() {
    const int signal = recorded.load() != 0 ? recorded.load() : SIGINT;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    (void)sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
    (void)raise(signal);
    // Not reached unless the signal's default action was somehow refused.
    _exit(128 + signal);
}

}  // namespace play
