#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Turns the benchmark JSON of one run into bench/results/results.md and the
data file that fps.gp draws. Every ratio compares figures of the same run.

usage: report.py RESULTS_DIR [RAW_DIR]

RAW_DIR holds the run's Google Benchmark output, which stays out of the
repository: build/bench/raw by default, where scripts/bench.sh writes it.
"""
import json
import re
import sys
from pathlib import Path


# The suites that scripts/bench.sh runs; the raw folder may also keep the
# host's own benchmark, which has its own report.
SUITES = ("curvature_smooth", "line_sharpen")
DEFAULT_RAW = Path(__file__).resolve().parent.parent / "build" / "bench" / "raw"


def load_runs(raw):
    runs = {}
    for path in sorted(p for p in raw.glob("*.json") if p.stem in SUITES):
        for b in json.loads(path.read_text())["benchmarks"]:
            # Repeated cases count by their median; single runs as they are.
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                b["name"] = b["run_name"]
            name = re.sub(r"/real_time$", "", b["name"])
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            b["seconds"] = b["real_time"] * scale
            runs[name] = b
    return runs


def context(raw):
    for path in sorted(p for p in raw.glob("*.json") if p.stem in SUITES):
        return json.loads(path.read_text())["context"]
    return {}


def process_peaks(raw):
    peaks = {}
    for path in sorted(raw.glob("*.stderr")):
        for line in path.read_text().splitlines():
            if line.startswith("peak_rss_kib"):
                peaks[path.stem] = int(line.split()[1])
    return peaks


def ms(seconds):
    return f"{seconds * 1e3:.2f}"


def us(seconds):
    return f"{seconds * 1e6:.1f}"


def ratio(a, b):
    return f"{a / b:.2f}" if a and b else "n/a"


class Report:
    def __init__(self, runs):
        self.runs = runs
        self.lines = []

    def memcpy(self, size):
        b = self.runs.get(f"baseline/memcpy/{size}")
        return b["seconds"] if b else None

    def table(self, header, rows):
        self.lines.append("| " + " | ".join(header) + " |")
        self.lines.append("|" + "---|" * len(header))
        for row in rows:
            self.lines.append("| " + " | ".join(str(c) for c in row) + " |")
        self.lines.append("")

    def text(self, *lines):
        self.lines.extend(lines)
        self.lines.append("")

    def matching(self, pattern):
        rx = re.compile(pattern)
        return [(m, b) for name, b in self.runs.items() if (m := rx.fullmatch(name))]


def frame_rows(report, filter_name):
    rows = []
    for m, b in report.matching(rf"{filter_name}/frame/(\w+)/(\w+)/(\d+x\d+)/threads:(\d+)"):
        preset, content, size, threads = m.groups()
        one = report.runs.get(f"{filter_name}/frame/{preset}/{content}/{size}/threads:1")
        row = [preset, content, size, threads, ms(b["seconds"]), f"{b['fps']:.1f}",
               f"{b['Mpx_per_s']:.0f}", ratio(b["seconds"], report.memcpy(size)),
               ratio(one["seconds"], b["seconds"]) if one else "n/a"]
        if filter_name == "line_sharpen":
            row.append(f"{100 * b.get('marked_share', 0):.2f} %")
        rows.append(row)
    return rows


def pass_rows(report, filter_name):
    rows = []
    for m, b in report.matching(rf"{filter_name}/pass/(\w+)/(\w+)/(\d+x\d+)/threads:(\d+)"):
        variant, content, size, threads = m.groups()
        one = report.runs.get(f"{filter_name}/pass/{variant}/{content}/{size}/threads:1")
        rows.append([variant, content, size, threads, ms(b["seconds"]),
                     ratio(b["seconds"], report.memcpy(size)),
                     ratio(one["seconds"], b["seconds"]) if one else "n/a",
                     us(b["s_per_row"])])
    return rows


def kernel_rows(report):
    rows = []
    for m, b in report.matching(r"curvature_smooth/kernel/(\w+)/(\w+)/(\w+)/(\d+x\d+)"):
        path, variant, content, size = m.groups()
        scalar = report.runs.get(f"curvature_smooth/kernel/scalar/{variant}/{content}/{size}")
        rows.append([path, variant, content, size, ms(b["seconds"]),
                     ratio(scalar["seconds"], b["seconds"]) if scalar else "n/a",
                     ratio(b["seconds"], report.memcpy(size)), us(b["s_per_row"])])
    return rows


def best_threads(report, prefix):
    """Fastest thread count of benchmarks named prefix + '/threads:N'."""
    found = report.matching(re.escape(prefix) + r"/threads:(\d+)")
    if not found:
        return None, None
    m, b = min(found, key=lambda mb: mb[1]["seconds"])
    return int(m.group(1)), b["seconds"]


def curvature_smooth_targets(report):
    rows = []
    paths = [p for p in ("avx512", "avx2", "sse2")
             if report.runs.get(f"curvature_smooth/kernel/{p}/luma_mode1/anime/1920x1080")]
    if paths:
        fast = report.runs[f"curvature_smooth/kernel/{paths[0]}/luma_mode1/anime/1920x1080"]
        slow = report.runs.get("curvature_smooth/kernel/scalar/luma_mode1/anime/1920x1080")
        if slow:
            got = slow["seconds"] / fast["seconds"]
            rows.append([f"Velloran {paths[0]} luma kernel vs scalar, mode 1, anime 1080p, one core",
                         ">= 4.0x", f"{got:.2f}x", "met" if got >= 4.0 else "not met"])
    for size in ("1920x1080", "3840x2160"):
        copy = report.memcpy(size)
        threads, seconds = best_threads(report, f"curvature_smooth/frame/default/anime/{size}")
        if threads and copy:
            got = seconds / copy
            rows.append([f"Velloran default frame / frame copy, anime {size}, best threads ({threads})",
                         "<= 1.5x", f"{got:.2f}x", "met" if got <= 1.5 else "not met"])
        found = report.matching(re.escape(f"curvature_smooth/frame/heavy/anime/{size}") + r"/threads:(\d+)")
        if len(found) > 1:
            (_, one), (m, many) = min(found, key=lambda mb: int(mb[0].group(1))), \
                max(found, key=lambda mb: int(mb[0].group(1)))
            got = one["seconds"] / many["seconds"]
            rows.append([f"Velloran heavy frame, {m.group(1)} threads vs 1, anime {size}",
                         ">= 6.0x", f"{got:.2f}x", "met" if got >= 6.0 else "not met"])
    slower = [f"{preset}/{content}/{size}"
              for m, b in report.matching(r"curvature_smooth/frame/(\w+)/(\w+)/(\d+x\d+)/threads:(\d+)")
              for preset, content, size, threads in [m.groups()]
              if int(threads) > 1 and (one := report.runs.get(f"curvature_smooth/frame/{preset}/{content}/{size}/threads:1"))
              and b["seconds"] > one["seconds"]]
    rows.append(["Velloran frames slower on all cores than on one", "none",
                 ", ".join(slower) or "none", "met" if not slower else "not met"])
    return rows


def targets(report):
    rows = curvature_smooth_targets(report)
    rows.extend(line_sharpen_targets(report))
    return rows


def line_sharpen_targets(report):
    """Whole frames on every core against a frame copy, and no case slower
    on every core than on one."""
    rows = []
    for size in ("1920x1080", "3840x2160"):
        copy = report.memcpy(size)
        for mode, goal in (("default", 1.5), ("adjust", 1.2)):
            found = report.matching(re.escape(f"line_sharpen/frame/{mode}/anime/{size}") + r"/threads:(\d+)")
            if not found or not copy:
                continue
            m, b = max(found, key=lambda mb: int(mb[0].group(1)))
            got = b["seconds"] / copy
            rows.append([f"Dravik {mode} frame / frame copy, anime {size}, {m.group(1)} threads",
                         f"<= {goal:.1f}x", f"{got:.2f}x", "met" if got <= goal else "not met"])
    slower = []
    for m, b in report.matching(r"line_sharpen/frame/(\w+/\w+/\d+x\d+)/threads:(\d+)"):
        one = report.runs.get(f"line_sharpen/frame/{m.group(1)}/threads:1")
        if one and int(m.group(2)) > 1 and b["seconds"] > one["seconds"]:
            slower.append(m.group(1))
    rows.append(["Dravik frames slower on every core than on one", "none",
                 ", ".join(slower) or "none", "met" if not slower else "not met"])
    return rows


# The names the chart shows: the filters as users know them.
DISPLAY_NAMES = {"line_sharpen": "Dravik", "curvature_smooth": "Velloran"}


def fps_data(report):
    """One line per whole-frame case: label, fps at 1 thread, fps at all cores."""
    cases = {}
    for m, b in report.matching(r"(\w+)/frame/(\w+)/(\w+)/(\d+x\d+)/threads:(\d+)"):
        filt, preset, content, size, threads = m.groups()
        label = f"{DISPLAY_NAMES.get(filt, filt)} {preset} {content.replace('_', '-')} {size.split('x')[1]}p"
        cases.setdefault(label, {})[int(threads)] = b["fps"]
    threads = sorted({t for c in cases.values() for t in c})
    lines = ["case " + " ".join(f"threads:{t}" for t in threads)]
    for label, fps in sorted(cases.items()):
        lines.append(f"\"{label}\" " + " ".join(f"{fps.get(t, 0):.3f}" for t in threads))
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1])
    raw = Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_RAW
    if not (raw / "memory").is_dir():
        sys.exit(f"report.py: no benchmark output in {raw}; run scripts/bench.sh")
    runs = load_runs(raw)
    report = Report(runs)
    ctx = context(raw)
    report.text("# Benchmark results",
                "Written by `scripts/bench.sh` from one run, each case the median of its repetitions; every ratio compares figures of that run. "
                "Times are wall-clock per iteration (one frame, one pass or one region).",
                f"Machine: {ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, "
                f"run {ctx.get('date', '?')}, load average at the start "
                f"{', '.join(f'{x:.1f}' for x in ctx.get('load_avg', [])) or '?'} "
                "(with more runnable threads than cores, every figure with more than one worker mostly "
                "measures waiting for the scheduler). Kernel path chosen at run time: "
                f"{next((b.get('label') for n, b in runs.items() if n.startswith('curvature_smooth/frame') and b.get('label')), '?')}.")

    report.text("## Targets")
    report.table(["target", "goal", "reached", ""], targets(report))

    report.text("## Baselines",
                "A plain `memcpy` of one frame (6 bytes per pixel), and an empty job of N bands "
                "on the process's workers (fork and join), the fixed cost of each job.")
    report.table(["case", "time"],
                 [[n, ms(b["seconds"]) + " ms"] for n, b in runs.items() if n.startswith("baseline/memcpy")] +
                 [[n, us(b["seconds"]) + " µs"] for n, b in runs.items() if n.startswith("baseline/fork_join")])

    report.text("## Velloran, whole frames",
                "`default`: 4 passes, coefficient 20, mode 1, luminance only; `heavy`: 32 passes, all planes, mode 2.")
    report.table(["preset", "content", "size", "threads", "ms", "fps", "Mpx/s", "× copy", "speed-up vs 1 thread"],
                 frame_rows(report, "curvature_smooth"))

    report.text("## Velloran, kernel paths on one core",
                "Each path for one pass of one plane (Y, or Cb for `chroma`) over every interior row of the "
                "frame, planar rows in and out, no parallel region. `scalar` is the plain reference.")
    report.table(["path", "variant", "content", "size", "ms", "speed-up vs scalar", "× copy", "µs/row"],
                 kernel_rows(report))

    report.text("## Velloran, randomized equivalence",
                "Random rows (nominal and full 16-bit samples, and changes next to the steps of the conversion) "
                "through each SIMD path and the plain reference, every mode and plane; a difference ends the run "
                "with an error.")
    report.table(["path", "samples compared", "result"],
                 [[m.group(1), f"{b.get('samples_checked', 0):.3g}", b.get("error_message", "identical")]
                  for m, b in report.matching(r"curvature_smooth/equivalence/(\w+)(?:/min_time:[\d.]+)?")])

    report.text("## Dravik, whole frames",
                "`default`: the table's default tracks; `adjust`: the same with adjustment mode on. "
                "`marked` is the share of pixels marked after cleanup.")
    report.table(["mode", "content", "size", "threads", "ms", "fps", "Mpx/s", "× copy", "speed-up vs 1 thread", "marked"],
                 frame_rows(report, "line_sharpen"))

    report.text("## Dravik, one pass",
                "Each row pass on its own on the calling thread (the driver runs all three in one sweep per "
                "band of rows, one band per worker). `µs/row` is the wall time per row.")
    report.table(["pass", "content", "size", "threads", "ms", "× copy", "speed-up vs 1 thread", "µs/row"],
                 pass_rows(report, "line_sharpen"))

    report.text("## Memory",
                "`peak growth` is how far the peak resident memory of a fresh process rose while it "
                "filtered a whole 3840x2160 frame: what the filter itself allocates (the limits: Velloran nothing; Dravik "
                "a few rows per worker, at most the 1 byte per pixel of a full mask = 7.9 MiB at 4K). The process peaks include "
                "the test pictures.")
    memory_runs = load_runs(raw / "memory")
    report.table(["case", "peak growth"],
                 [[n, f"{b['peak_growth_MiB']:.2f} MiB"] for n, b in sorted(memory_runs.items())
                  if "peak_growth_MiB" in b])
    report.table(["benchmark process", "peak RSS"],
                 [[k, f"{v / 1024:.1f} MiB"] for k, v in sorted(process_peaks(raw).items())])

    (out / "results.md").write_text("\n".join(report.lines))
    (out / "fps.dat").write_text(fps_data(report))


if __name__ == "__main__":
    main()
