#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Plug-in targets. Layout of one input (see plugin_harness.h): width % 65,
height % 65, stride padding, thread counts and code paths of both runs (2 bits
each: threads - 1 of run 1 and 2, then path of run 1 and 2), the track values
and check values as little-endian 32-bit words, then 16-bit samples that
repeat to fill the frame.

Reader targets: tiny PNG pictures of every colour type and depth, and tiny
Y4M streams of every colour space the host reads.
"""
import pathlib
import struct
import zlib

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

LINE_SHARPEN = {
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

CURVATURE_SMOOTH = {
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


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, colour_type, depth, rows, extra=b"", interlace=0):
    """rows: raw scanline bytes without filter bytes (interlace only flags the header
    for non-interlaced data of a 1x1 picture, where both orders agree)."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def packed_rows(width, height, depth, value):
    bits_per_row = width * depth
    return [bytes((value(r, i) & 0xFF) for i in range((bits_per_row + 7) // 8)) for r in range(height)]


PNGS = {
    "grey1": png(5, 3, 0, 1, packed_rows(5, 3, 1, lambda r, i: 0xA5 ^ r)),
    "grey4_trns": png(3, 2, 0, 4, packed_rows(3, 2, 4, lambda r, i: 0x3C + r),
                      chunk(b"tRNS", struct.pack(">H", 3))),
    "grey8": png(4, 4, 0, 8, [bytes(range(r * 4, r * 4 + 4)) for r in range(4)]),
    "grey16": png(2, 2, 0, 16, [struct.pack(">HH", 1000 * r, 65535 - r) for r in range(2)]),
    "grey_alpha8": png(2, 2, 4, 8, [bytes([10, 255, 200, 0]) for _ in range(2)]),
    "rgb8": png(3, 2, 2, 8, [bytes(range(r, r + 9)) for r in range(2)]),
    "rgb16_trns": png(2, 1, 2, 16, [struct.pack(">6H", 1, 2, 3, 40000, 50000, 60000)],
                      chunk(b"tRNS", struct.pack(">3H", 1, 2, 3))),
    "rgba8": png(2, 2, 6, 8, [bytes([255, 0, 0, 128, 0, 255, 0, 255]) for _ in range(2)]),
    "rgba16": png(1, 1, 6, 16, [struct.pack(">4H", 1, 2, 3, 4)]),
    "palette2_trns": png(4, 2, 3, 2, packed_rows(4, 2, 2, lambda r, i: 0x1B),
                         chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])) +
                         chunk(b"tRNS", bytes([0, 128]))),
    "palette8": png(3, 1, 3, 8, [bytes([0, 1, 0])],
                    chunk(b"PLTE", bytes([9, 8, 7, 6, 5, 4]))),
    "interlaced_1x1": png(1, 1, 2, 8, [bytes([1, 2, 3])], interlace=1),
}


def y4m(header, frames, frame_bytes, frame_params=b""):
    out = b"YUV4MPEG2 " + header + b"\n"
    for n in range(frames):
        out += b"FRAME" + frame_params + b"\n" + bytes((n * 7 + i * 13) & 0xFF for i in range(frame_bytes))
    return out


Y4MS = {
    "c420jpeg": y4m(b"W4 H2 F25:1 Ip A1:1 C420jpeg", 2, 8 + 2 + 2),
    "c420mpeg2_odd": y4m(b"W3 H3 F30000:1001 It A0:0 C420mpeg2 XYSCSS=420MPEG2", 1, 9 + 4 + 4),
    "c420paldv": y4m(b"W2 H2 C420paldv", 1, 4 + 1 + 1, b" Ixyz"),
    "c422": y4m(b"W4 H1 C422", 2, 4 + 2 + 2),
    "c444_limited": y4m(b"W2 H2 C444 XCOLORRANGE=LIMITED", 1, 12),
    "mono": y4m(b"W3 H2 Cmono", 2, 6),
    "mono16": y4m(b"W2 H1 Cmono16", 1, 4),
    "c420p10": y4m(b"W2 H2 C420p10", 1, 2 * (4 + 1 + 1)),
    "c444p16": y4m(b"W1 H1 C444p16", 2, 6),
    "no_colour_tag": y4m(b"W2 H2", 1, 6),
    "header_only": b"YUV4MPEG2 W8 H8 C420jpeg\n",
}


def write_corpus(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    write_corpus("line_sharpen_fuzz", LINE_SHARPEN)
    write_corpus("curvature_smooth_fuzz", CURVATURE_SMOOTH)
    write_corpus("png_reader_fuzz", PNGS)
    write_corpus("y4m_reader_fuzz", Y4MS)
