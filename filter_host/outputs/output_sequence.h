// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of a numbered output, numbered from `first_number` on (1
// unless the command line says otherwise). None is put in place before
// commit(), which places them all as one step (place_together()): a run that
// fails or is ended by a signal leaves none of its pictures, and the
// pictures of an earlier run as they were.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "filter_host/outputs/atomic_output.h"
#include "filter_host/outputs/output_staging.h"

namespace filter_host {

class InputFiles;

class OutputSequence {
public:
    OutputSequence(std::string pattern, long first_number, InterruptionGuard* interruption,
                   const InputFiles* inputs);
    ~OutputSequence();
    OutputSequence(const OutputSequence&) = delete;
    OutputSequence& operator=(const OutputSequence&) = delete;
    // The next picture's output; the one before is completed.
    AtomicOutput& next();
    void commit();

private:
    std::string pattern_;
    long first_number_;
    InterruptionGuard* interruption_;
    const InputFiles* inputs_;
    Stagings stagings_;  // outlives the pictures, which name files in it
    std::vector<std::unique_ptr<AtomicOutput>> pictures_;
    size_t open_at_most_ = 0;  // pictures that keep a descriptor until placed
};

}  // namespace filter_host
