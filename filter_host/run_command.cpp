#include "filter_host/atomic_output.h"
#include "filter_host/commands.h"
#include "filter_host/frame_io.h"
#include "filter_host/interruption.h"
#include "filter_host/plugin_loader.h"
#include "filter_host/progress.h"
#include "filter_host/settings.h"

namespace filter_host {

void run_filter(const RunOptions& options) {
    // Held before the plug-in's worker threads exist, so that they inherit it.
    const InterruptionGuard interruption;
    set_worker_threads(options.threads);
    const Plugin plugin(options.plugin);
    FilterSession session(plugin, resolve_track_values(plugin.description(), options.tracks),
                          resolve_check_values(plugin.description(), options.checks));
    refuse_output_over_input(options.input, options.output);

    InputOptions input_options{std::nullopt, options.max_pixels};
    if (options.size) input_options.yc48_size = parse_frame_size(*options.size, options.max_pixels);
    const std::unique_ptr<FrameSource> source = open_source(options.input, input_options);
    const FileKind out_kind = output_kind(options.output, source->kind());

    AtomicOutput output(options.output);
    const std::string out_name = options.output == "-" ? "standard output" : options.output;
    const std::unique_ptr<FrameSink> sink = make_sink(out_kind, output.file(), out_name, *source);
    {
        Progress progress(source->kind() != FileKind::png && progress_wanted(options.quiet), source->frame_count());
        YcFrame frame;
        for (long number = 1; source->next(frame); ++number) {
            session.filter(frame, number);
            sink->write(frame);
            progress.frame_done();
            interruption.check();
        }
    }
    interruption.check();
    output.commit();
}

}  // namespace filter_host
