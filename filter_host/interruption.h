// Ctrl-C, SIGTERM and SIGHUP during a run must not leave a temporary file
// behind. While a run lasts they are held back and looked for between frames;
// one that arrived ends the run through the ordinary error path, which
// removes the temporary output.
#pragma once

#include <signal.h>

namespace filter_host {

class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // Throws HostError when one of the signals arrived since the last look.
    void check() const;

private:
    sigset_t held_;
    sigset_t previous_;
};

}  // namespace filter_host
