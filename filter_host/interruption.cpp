/*
 * Blocks SIGINT, SIGTERM and SIGHUP on the calling thread for the guard's lifetime and restores
 * the earlier mask afterwards. check() takes one already pending without waiting and throws it as
 * a HostError.
 */
#include "filter_host/interruption.h"

#include <cstring>
#include <ctime>
#include <string>

#include "filter_host/host_error.h"

namespace filter_host {

InterruptionGuard::InterruptionGuard() {
    sigemptyset(&held_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held_, s);
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

InterruptionGuard::~InterruptionGuard() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void InterruptionGuard::check() const {
    const timespec no_wait{0, 0};
    const int signal_number = sigtimedwait(&held_, nullptr, &no_wait);
    if (signal_number > 0) throw HostError(std::string("interrupted by ") + strsignal(signal_number) + ", output discarded");
}

}  // namespace filter_host
