#include "filter_host/frame_pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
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

    std::thread reader([&] {
        while (Slot* slot = free_slots.pop()) {
            try {
                if (error.any() || !source.read(*slot->in)) {
                    break;
                }
            } catch (...) {
                error.keep(std::current_exception());
                break;
            }
            read_slots.push(slot);
        }
        read_slots.close();
    });
    // Should the writer not start, the reader stops before the error goes on.
    struct ReaderStop {
        SlotQueue& free_slots;
        std::thread& reader;
        ~ReaderStop() {
            if (reader.joinable()) {
                free_slots.close();
                reader.join();
            }
        }
    } reader_stop{free_slots, reader};
    long written = 0;
    std::thread writer([&] {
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
    });

    YcFrame frame;
    long number = 0;
    while (Slot* slot = read_slots.pop()) {
        if (!error.any()) {
            try {
                source.to_pixels(*slot->in, frame);
                step(frame, ++number);
                sink.from_pixels(frame, *slot->in, *slot->out);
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
    writer.join();
    free_slots.close();
    reader.join();
    error.rethrow();
    return written;
}

}  // namespace filter_host
