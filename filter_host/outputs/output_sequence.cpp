// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/outputs/output_sequence.h"

#include "filter_host/formats/numbered_names.h"
#include "filter_host/outputs/input_identity.h"
#include "filter_host/outputs/interruption.h"

namespace filter_host {

OutputSequence::OutputSequence(std::string pattern, long first_number,
                               InterruptionGuard* interruption, const InputFiles* inputs)
    : pattern_(std::move(pattern)),
      first_number_(first_number),
      interruption_(interruption),
      inputs_(inputs),
      stagings_(interruption) {
    // Each picture waiting to be placed keeps its descriptor while there are
    // enough, so that a killed run leaves nothing; the rest are named in the
    // staging folder, the one entry a killed run then leaves.
    constexpr unsigned long kept_for_the_rest = 64;
    const unsigned long descriptors = raise_descriptor_limit();
    open_at_most_ = descriptors > 2 * kept_for_the_rest ? descriptors - kept_for_the_rest : 0;
    if (interruption_) {
        interruption_->add_pending(this, pattern_);
    }
}

AtomicOutput& OutputSequence::next() {
    if (!pictures_.empty()) {
        if (pictures_.size() >= open_at_most_) {
            pictures_.back()->release();
        } else {
            pictures_.back()->complete();
        }
    }
    const std::string path =
        numbered_name(pattern_, first_number_ + static_cast<long>(pictures_.size()));
    if (inputs_) {
        inputs_->refuse_as_output(path);
    }
    // A signal reports the sequence as not written, not picture by picture.
    pictures_.push_back(std::make_unique<AtomicOutput>(path, interruption_, &stagings_));
    return *pictures_.back();
}

OutputSequence::~OutputSequence() {
    pictures_.clear();
    if (interruption_) {
        interruption_->forget_pending(this);
    }
}

void OutputSequence::commit() {
    std::vector<AtomicOutput*> pictures;
    for (auto& picture : pictures_) {
        picture->complete();
        pictures.push_back(picture.get());
    }
    place_together(pictures, pattern_, this, interruption_, stagings_);
}

}  // namespace filter_host
