#!/usr/bin/env python3
"""Writes the seed corpora of the plug-in fuzz targets.

Layout of one input (see plugin_harness.h): width % 65, height % 65, stride
padding, thread counts and code paths of both runs (2 bits each: threads - 1
of run 1 and 2, then path of run 1 and 2), the track values and check values as little-endian
32-bit words, then 16-bit samples that repeat to fill the frame.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def case(width, height, padding, threads, tracks, checks, samples):
    head = bytes([width, height, padding, threads])
    words = struct.pack(f"<{len(tracks) + len(checks)}i", *tracks, *checks)
    return head + words + struct.pack(f"<{len(samples)}h", *samples)


def line_art_samples(width, height):
    """A light frame crossed by a dark vertical and a dark horizontal line."""
    out = []
    for r in range(height):
        for c in range(width):
            dark = c == width // 2 or r == height // 3
            out += [400 if dark else 3600, 30, -20]
    return out


def ramp_samples(width, height):
    out = []
    for r in range(height):
        for c in range(width):
            out += [(r * 97 + c * 41) % 4097, (c * 13) % 4097 - 2048, (r * 29) % 4097 - 2048]
    return out


EXTREMES = [-32768, 32767, 0, -1, 4096, -2048, 2048, 4097]

KERBASTEL = {
    "defaults": case(16, 16, 0, 0, [160, 60, 10, 64, 128, 0], [0], line_art_samples(16, 16)),
    "adjust_mode": case(16, 12, 3, 5, [160, 60, 10, 64, 128, 0], [1], line_art_samples(16, 12)),
    "extreme_tracks": case(9, 7, 1, 9, [2**31 - 1, -2**31, 2**31 - 1, -2**31, 2**31 - 1, -2**31],
                           [-1], line_art_samples(9, 7)),
    "bright_offset": case(20, 5, 0, 15, [255, 128, 0, 256, 0, 127], [0], line_art_samples(20, 5)),
    "empty_frame": case(0, 0, 0, 0, [160, 60, 10, 64, 128, 0], [0], []),
    "one_column": case(1, 64, 2, 3, [160, 60, 10, 64, 128, 0], [1], ramp_samples(1, 64)),
    "two_rows": case(64, 2, 7, 6, [160, 60, 10, 64, 128, 0], [1], ramp_samples(64, 2)),
    "wild_samples": case(8, 8, 5, 10, [255, 128, 1, 256, 256, -128], [0], EXTREMES),
    "wide_stride": case(5, 5, 255, 12, [160, 60, 10, 64, 128, 0], [0], line_art_samples(5, 5)),
}

VELLORAN = {
    "defaults": case(16, 16, 0, 0x10, [4, 20, 1], [1], ramp_samples(16, 16)),
    "one_pass_full": case(12, 10, 3, 0x65, [1, 100, 0], [0], line_art_samples(12, 10)),
    "two_passes_mode2": case(37, 9, 0, 0x99, [2, 1, 2], [0], ramp_samples(37, 9)),
    "thirty_two_passes": case(6, 6, 1, 0xEF, [32, 50, 1], [1], line_art_samples(6, 6)),
    "simd_paths_luma": case(64, 4, 9, 0x24, [3, 20, 0], [1], ramp_samples(64, 4)),
    "simd_paths_full": case(41, 5, 2, 0x9C, [3, 80, 1], [0], line_art_samples(41, 5)),
    "no_pass": case(7, 7, 0, 6, [0, 20, 1], [0], ramp_samples(7, 7)),
    "negative_odd_passes": case(7, 5, 2, 3, [-1, 20, 1], [0], ramp_samples(7, 5)),
    "huge_passes_no_interior": case(64, 2, 0, 0, [2**31 - 1, 20, 1], [1], ramp_samples(64, 2)),
    "huge_coefficient": case(8, 8, 0, 10, [3, 2**31 - 1, 7], [0], EXTREMES),
    "negative_coefficient": case(8, 8, 4, 10, [3, -2**31, -1], [-1], EXTREMES),
    "empty_frame": case(0, 0, 0, 0, [1, 20, 1], [1], []),
    "wide_stride": case(4, 4, 255, 12, [3, 20, 1], [0], ramp_samples(4, 4)),
}


def write_corpus(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    write_corpus("kerbastel_fuzz", KERBASTEL)
    write_corpus("velloran_fuzz", VELLORAN)
