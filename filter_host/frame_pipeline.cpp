// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/frame_pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace filter_host {
namespace {

struct Slot {
    std::unique_ptr<FileFrame> in;
    std::unique_ptr<FileFrame> out;
};

// Frames in flight: one being read, one being filtered, one being written.
constexpr int slot_count = 3;

class SlotQueue {
public:
    void push(Slot* slot) {
        {
            const std::lock_guard lock(mutex_);
            slots_.push_back(slot);
        }
        ready_.notify_one();
    }
    // Null once closed and empty.
    Slot* pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !slots_.empty() || closed_; });
        if (slots_.empty()) {
            return nullptr;
        }
        Slot* slot = slots_.front();
        slots_.pop_front();
        return slot;
    }
    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot*> slots_;
    bool closed_ = false;
};

// The first error of any thread; the others stop at their next step.
class FirstError {
public:
    void keep(std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        if (!error_) {
            error_ = error;
        }
    }
    void rethrow() {
        const std::lock_guard lock(mutex_);
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
    bool any() {
        const std::lock_guard lock(mutex_);
        return error_ != nullptr;
    }

private:
    std::mutex mutex_;
    std::exception_ptr error_;
};

// A thread running `body`, or none when the system refuses one.
template <typename Body>
std::optional<std::thread> start_thread(const Body& body) {
    try {
        return std::thread(body);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// The frame read into `slot`, as pixels through the step and into the sink's
// form; `frame` holds the pixels. Raw YC48 is not copied on either side: the
// source, the plug-in's two buffers and the sink trade buffers with `frame`,
// so a fixed set of buffers goes round and none is allocated per frame.
void filter_slot(FrameSource& source, FrameSink& sink, const FrameStep& step, Slot& slot,
                 YcFrame& frame, long number) {
    source.to_pixels(*slot.in, frame);
    step(frame, number);
    sink.from_pixels(frame, *slot.in, *slot.out);
}

long run_in_turn(FrameSource& source, FrameSink& sink, Slot& slot, const FrameStep& step,
                 const FrameDone& done) {
    YcFrame frame;
    long number = 0;
    while (!sink.full() && source.read(*slot.in)) {
        filter_slot(source, sink, step, slot, frame, ++number);
        sink.write(*slot.out);
        done();
    }
    return number;
}

}  // namespace

long run_pipeline(FrameSource& source, FrameSink& sink, const FrameStep& step,
                  const FrameDone& done) {
    std::vector<Slot> slots(slot_count);
    for (Slot& s : slots) {
        s.in = source.make_frame();
        s.out = sink.make_frame();
    }
    SlotQueue free_slots, read_slots, filtered_slots;
    for (Slot& s : slots) {
        free_slots.push(&s);
    }
    FirstError error;

    const auto read_all = [&] {
        while (Slot* slot = free_slots.pop()) {
            try {
                if (error.any() || sink.full() || !source.read(*slot->in)) {
                    break;
                }
            } catch (...) {
                error.keep(std::current_exception());
                break;
            }
            read_slots.push(slot);
        }
        read_slots.close();
    };
    long written = 0;
    const auto write_all = [&] {
        while (Slot* slot = filtered_slots.pop()) {
            try {
                if (!error.any()) {
                    sink.write(*slot->out);
                    ++written;
                    done();
                }
            } catch (...) {
                error.keep(std::current_exception());
            }
            free_slots.push(slot);
        }
    };
    // Where the system will not start the two threads, the calling thread
    // reads, filters and writes each frame in turn. The writer starts first:
    // until the reader runs, nothing has been taken from the source.
    std::optional<std::thread> writer = start_thread(write_all);
    std::optional<std::thread> reader = writer ? start_thread(read_all) : std::nullopt;
    if (!reader) {
        if (writer) {
            filtered_slots.close();
            writer->join();
        }
        return run_in_turn(source, sink, slots.front(), step, done);
    }

    YcFrame frame;
    long number = 0;
    while (Slot* slot = read_slots.pop()) {
        if (!error.any()) {
            try {
                filter_slot(source, sink, step, *slot, frame, ++number);
            } catch (...) {
                error.keep(std::current_exception());
            }
        }
        if (error.any()) {
            free_slots.push(slot);
            free_slots.close();  // the reader stops after the read under way
            continue;
        }
        filtered_slots.push(slot);
    }
    filtered_slots.close();
    writer->join();
    free_slots.close();
    reader->join();
    error.rethrow();
    return written;
}

}  // namespace filter_host
