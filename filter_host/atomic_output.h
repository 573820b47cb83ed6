// An output file that appears only when complete: data goes to a temporary
// file beside the target, which replaces the target on commit() and is
// removed if the object dies uncommitted. "-" writes to standard output.
#pragma once

#include <cstdio>
#include <string>

namespace filter_host {

class AtomicOutput {
public:
    explicit AtomicOutput(std::string target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    std::FILE* file() const { return file_; }
    const std::string& name() const { return target_; }
    void commit();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// Refuses (HostError) an output path that names the input file itself, also
// through links or another spelling of the path.
void refuse_output_over_input(const std::string& input, const std::string& output);

}  // namespace filter_host
