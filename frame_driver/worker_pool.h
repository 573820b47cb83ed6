// SPDX-License-Identifier: GPL-2.0-or-later
// The workers of the process: a small pool made on first use, whose threads
// sleep when there is no work. A job is "run this task on band k of n", in
// one or more phases; the calling thread works on its own job too, and
// workers take the next band with one atomic counter. The pool never decides
// a result: the bands are the caller's, whoever runs them.
#pragma once

namespace frame_driver {

// What a job runs: `run(phase, band, worker)` once for every band of every
// phase. The bands of a phase run in any order, on any thread, at the same
// time; a band of a phase starts only when the bands of the phase before
// it that it depends on (PhaseWaits) have finished. `worker` numbers the
// threads of the job from 0 (the caller) to one less than the workers asked
// for: a band may use scratch of its worker's, which no other band uses at
// the same time. Nothing may be thrown out of run().
class BandTask {
public:
    virtual void run(int phase, int band, int worker) const noexcept = 0;

protected:
    ~BandTask() = default;
};

// What a band of phase p > 0 waits for.
enum class PhaseWaits {
    // Every band of phase p - 1: a band may read what any band of the phase
    // before wrote, anywhere.
    whole_phase,
    // Bands k - 1, k and k + 1 of phase p - 1 (those that exist): band k of
    // phase p reads, of what earlier phases wrote, only what those bands and
    // their own predecessors wrote, and writes nothing that any band of an
    // earlier phase but those reads. Since band k - 1 of phase p - 1 itself
    // waited for band k - 2 of phase p - 2, band k of phase p also starts
    // after bands k - d .. k + d of phase p - d.
    neighbour_bands,
};

// Runs `task` over `bands` bands in each of `phases` phases and returns when
// all have finished. At most `workers` threads take part, the calling thread
// among them. A caller that finds the pool busy with another caller's job
// (another frame, another plug-in instance) runs its bands itself rather than
// wait for that frame; so does one whose workers could not be started.
void run_band_task(int bands, int phases, int workers, const BandTask& task,
                   PhaseWaits waits = PhaseWaits::whole_phase);

}  // namespace frame_driver
