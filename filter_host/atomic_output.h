// Where a run's output goes. A regular file appears only when complete: data
// goes to a temporary file beside the target, which takes the target's place
// (and an existing target's mode) on commit() and is removed if the object
// dies uncommitted or a signal ends the run. "-" and /dev/stdout write to
// standard output; a named pipe, a device or another special file is written
// directly, as it cannot be replaced.
#pragma once

#include <cstdio>
#include <string>

namespace filter_host {

class InterruptionGuard;

class AtomicOutput {
public:
    // `interruption`, when given, removes the temporary file if a signal ends the run.
    explicit AtomicOutput(std::string target, InterruptionGuard* interruption = nullptr);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    std::FILE* file() const {
        return file_;
    }
    // The target as messages name it ("standard output" for "-").
    const std::string& name() const {
        return name_;
    }
    // True when bytes reach the target as they are written, so that a failed
    // run cannot take them back.
    bool is_direct() const {
        return temporary_.empty();
    }
    void commit();

private:
    void open_direct();
    void open_temporary();

    std::string target_;
    std::string name_;
    std::string temporary_;
    InterruptionGuard* interruption_ = nullptr;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// True for "-" and the names of standard input or output in /dev.
bool names_standard_input(const std::string& path);
bool names_standard_output(const std::string& path);

// Refuses (HostError) an output path that names the input file itself, also
// through links or another spelling of the path.
void refuse_output_over_input(const std::string& input, const std::string& output);

}  // namespace filter_host
