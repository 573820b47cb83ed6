#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The shell blocks of the documents, run as a reader pastes them.

Every ```sh block of README.md, CONTRIBUTING.md and docs/*.md is a test. It
runs with bash (-e, -o pipefail) in a fresh scratch folder that holds, as the
repository's root does, the shipped samples as `samples/` and the built
programs where the native build leaves them (`build/native/filter_host`,
`build/native/frei0r`), with the built filter-host, plug-ins and frei0r
effects found as an installed package gives them: filter-host first on PATH,
the effects in FREI0R_PATH.

Each document is also pasted whole: its blocks one after another, in one
scratch folder, fed to one bash on its standard input as a paste into a
terminal is, so that a command that reads its standard input (an ffmpeg
without -nostdin, or one asking whether to overwrite a file) eats the lines
pasted after it and the paste fails. Blocks marked skip are left out.

An HTML comment right before a block says more about it:

  <!-- doc-test: skip REASON -->       not run here; reported as skipped
  <!-- doc-test: uses FILE... -->    the block works on files that earlier blocks of
        the document make (and promise to make); run alone, those blocks run
        first, in the same folder
  <!-- doc-test: makes FILE [like=SOURCE] [KEY=VALUE...] -->
        after the block, FILE exists and is not empty; with like=SOURCE it
        has the pixel format, colour range and tags, frame rate and frame
        count of SOURCE's first video stream (as ffprobe sees them); KEY=VALUE
        checks one ffprobe field of FILE's first video stream (width,
        pix_fmt, profile, ...), `frames=N` its frame count, `audio=yes|no`
        whether it has an audio stream, `differs=OTHER` that its pictures are
        not OTHER's.
  Several comments may precede one block.

Usage:
  doc_blocks.py list ROOT                       names of the blocks, one a line, with " external"
                                                after those that start ffmpeg, melt or GStreamer
  doc_blocks.py run ROOT HOST_DIR EFFECT_DIR NAME
        runs one block with filter-host from HOST_DIR and the frei0r effects from
        EFFECT_DIR; exit status 77 when the block is marked skip
  doc_blocks.py documents ROOT                  names of the documents, one a line, with " external"
                                                after those whose pasted blocks start such a program
  doc_blocks.py paste ROOT HOST_DIR EFFECT_DIR DOCUMENT
        pastes the document's blocks in order and checks every promise; exit
        status 77 when every block is marked skip
  doc_blocks.py links ROOT                      every link of the documents to a file of the
                                                repository or a heading finds it
"""
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
EXTERNAL = re.compile(r"\b(ffmpeg|ffprobe|melt|gst-launch-1\.0|apt-get)\b")
# Matched by the tags a reader's players read.
LIKE_FIELDS = ("pix_fmt", "color_range", "color_space", "color_transfer", "color_primaries",
               "r_frame_rate")


def documents(root):
    names = ["README.md", "CONTRIBUTING.md"] + sorted(
        os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "docs", "*.md")))
    return [n for n in names if os.path.exists(os.path.join(root, n))]


def slug(text):
    return re.sub(r"[^a-z0-9]+", "_", text.lower()).strip("_")


class Block:
    def __init__(self, document, heading, line, text, notes):
        self.document, self.heading, self.line = document, heading, line
        self.text, self.notes = text, notes
        self.name = None

    def skip_reason(self):
        for note in self.notes:
            if note.startswith("skip"):
                return note[4:].strip() or "marked skip"
        return None

    def promises(self):
        return [note[5:].split() for note in self.notes if note.startswith("makes")]

    def uses(self):
        return [f for note in self.notes if note.startswith("uses") for f in note[4:].split()]

    def external(self):
        # Promises are checked with ffprobe.
        return bool(EXTERNAL.search(self.text) or self.promises())


def blocks_of(root, document):
    blocks, heading, notes = [], "top", []
    lines = open(os.path.join(root, document), encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
            notes = []
        elif m := re.fullmatch(r"\s*<!--\s*doc-test:\s*(.*?)\s*-->\s*", line):
            notes.append(m.group(1))
        elif line.startswith("```"):
            lang = line[3:].strip()
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            if lang == "sh":
                blocks.append(Block(document, heading, start, "\n".join(lines[start:i]) + "\n",
                                    notes))
            notes = []
        elif line.strip():
            notes = []
        i += 1
    # Names: document, heading, and the first file the block promises (or
    # its number under the heading when it promises none).
    seen, names = {}, set()
    for b in blocks:
        base = f"{slug(os.path.splitext(os.path.basename(b.document))[0])}.{slug(b.heading)}"
        seen[base] = seen.get(base, 0) + 1
        made = b.promises()
        what = slug(os.path.splitext(os.path.basename(made[0][0]))[0]) if made else None
        name = f"{base}.{what}" if what else (base if seen[base] == 1 else f"{base}.{seen[base]}")
        b.name = name if name not in names else f"{name}.{seen[base]}"
        names.add(b.name)
    return blocks


def all_blocks(root):
    return [b for d in documents(root) for b in blocks_of(root, d)]


def document_name(document):
    return slug(os.path.splitext(os.path.basename(document))[0])


def set_up_of(block, blocks):
    """The earlier blocks of the document that make the files `block` uses,
    and the blocks those use, in the document's order."""
    needed = []

    def need(b):
        for used in b.uses():
            maker = next((e for e in reversed(blocks) if e.line < b.line and
                          any(p[0] == used for p in e.promises())), None)
            if maker is None or maker.skip_reason() is not None:
                raise AssertionError(f"{b.document}:{b.line} uses {used}, which no block before "
                                     "it that runs here promises to make")
            if all(n.line != maker.line for n in needed):
                need(maker)
                needed.append(maker)

    need(block)
    return sorted(needed, key=lambda b: b.line)


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    streams = json.loads(out)["streams"]
    video = next((s for s in streams if s["codec_type"] == "video"), None)
    if video is None:
        raise AssertionError(f"{path} has no video stream")
    return video, any(s["codec_type"] == "audio" for s in streams)


def pictures_hash(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo",
                           "-pix_fmt", "rgb48le", "-f", "md5", "-"],
                          check=True, capture_output=True, text=True).stdout


def check_promise(words):
    target, checks = words[0], words[1:]
    if not os.path.isfile(target) or os.path.getsize(target) == 0:
        raise AssertionError(f"{target} was not made")
    video, has_audio = probe(target)
    faults = []
    for check in checks:
        key, _, want = check.partition("=")
        if key == "like":
            source, source_audio = probe(want)
            for field in LIKE_FIELDS:
                if video.get(field) != source.get(field):
                    faults.append(f"{field} is {video.get(field)}, {want} has {source.get(field)}")
            if video.get("nb_read_frames") != source.get("nb_read_frames"):
                faults.append(f"{video.get('nb_read_frames')} frames, {want} has "
                              f"{source.get('nb_read_frames')}")
            if source_audio and not has_audio:
                faults.append(f"the audio of {want} is lost")
        elif key == "audio":
            if has_audio != (want == "yes"):
                faults.append(f"audio is {'there' if has_audio else 'missing'}")
        elif key == "frames":
            if video.get("nb_read_frames") != want:
                faults.append(f"{video.get('nb_read_frames')} frames, promised {want}")
        elif key == "differs":
            if pictures_hash(target) == pictures_hash(want):
                faults.append(f"its pictures are those of {want}")
        elif str(video.get(key)) != want:
            faults.append(f"{key} is {video.get(key)}, promised {want}")
    if faults:
        raise AssertionError(f"{target}: " + "; ".join(faults))
    print(f"promise kept: {' '.join(words)}")


def environment(host_dir, effect_dir, scratch):
    env = dict(os.environ)
    env["PATH"] = host_dir + os.pathsep + env.get("PATH", "")
    env["FREI0R_PATH"] = effect_dir
    # GStreamer's cache of plug-ins, fresh so that it finds the effects here.
    env["GST_REGISTRY"] = os.path.join(scratch, ".gst-registry.bin")
    env["HOME"] = scratch
    env["XDG_CACHE_HOME"] = os.path.join(scratch, ".cache")
    env["XDG_CONFIG_HOME"] = os.path.join(scratch, ".config")
    env.pop("FILTER_HOST_PLUGIN_PATH", None)
    return env


def make_scratch(root, host_dir, effect_dir):
    """A folder laid out as the repository's root is for the blocks."""
    scratch = tempfile.mkdtemp(prefix="doc-block-")
    shutil.copytree(os.path.join(root, "samples"), os.path.join(scratch, "samples"))
    build = os.path.join(scratch, "build", "native")
    os.makedirs(build)
    os.symlink(host_dir, os.path.join(build, "filter_host"))
    os.symlink(effect_dir, os.path.join(build, "frei0r"))
    return scratch


def check_samples(root, scratch):
    changed = [p for p in os.listdir(os.path.join(scratch, "samples"))
               if open(os.path.join(scratch, "samples", p), "rb").read() !=
               open(os.path.join(root, "samples", p), "rb").read()]
    if changed:
        raise AssertionError(f"the blocks changed the samples: {', '.join(changed)}")


def check_results(root, scratch, blocks):
    """Every promise of `blocks`, checked in `scratch`, and the samples left
    as they were; AssertionError says what broke."""
    os.chdir(scratch)
    for block in blocks:
        for promise in block.promises():
            check_promise(promise)
    check_samples(root, scratch)


def run(root, host_dir, effect_dir, name):
    block = next((b for b in all_blocks(root) if b.name == name), None)
    if block is None:
        print(f"no shell block named {name}", file=sys.stderr)
        return 2
    print(f"{block.document}:{block.line} ({block.heading})")
    reason = block.skip_reason()
    if reason is not None:
        print(f"skipped: {reason}")
        return SKIPPED
    scratch = make_scratch(root, host_dir, effect_dir)
    try:
        env = environment(host_dir, effect_dir, scratch)
        for b in set_up_of(block, blocks_of(root, block.document)) + [block]:
            if b.line != block.line:
                print(f"set-up: {b.document}:{b.line} ({b.heading})")
            print(b.text, end="", flush=True)
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", b.text], cwd=scratch,
                                    env=env, stdin=subprocess.DEVNULL)
            if result.returncode != 0:
                print(f"the block ended with exit status {result.returncode}", file=sys.stderr)
                return 1
        check_results(root, scratch, [block])
        return 0
    except (AssertionError, subprocess.CalledProcessError) as e:
        print(f"promise broken: {e}", file=sys.stderr)
        return 1
    finally:
        os.chdir(root)
        shutil.rmtree(scratch, ignore_errors=True)


def paste(root, host_dir, effect_dir, name):
    document = next((d for d in documents(root) if document_name(d) == name), None)
    if document is None:
        print(f"no document named {name}", file=sys.stderr)
        return 2
    blocks = [b for b in blocks_of(root, document) if b.skip_reason() is None]
    if not blocks:
        print(f"skipped: every block of {document} is marked skip")
        return SKIPPED
    scratch = make_scratch(root, host_dir, effect_dir)
    # Made by the paste's last line, which runs only when nothing before it
    # read the lines pasted after it.
    end = scratch + ".end"
    try:
        text = "".join(f"# {b.document}:{b.line} ({b.heading})\n{b.text}" for b in blocks)
        # -v shows each line as the shell reads it, as a terminal shows a paste.
        result = subprocess.run(["bash", "-v", "-e", "-o", "pipefail"],
                                input=text + f"touch {shlex.quote(end)}\n", text=True,
                                cwd=scratch, env=environment(host_dir, effect_dir, scratch))
        if result.returncode != 0:
            print(f"the paste stopped at a command that ended with exit status "
                  f"{result.returncode} (the last lines shown above; a command before it that "
                  "read the lines pasted after it, such as an ffmpeg without -nostdin, leaves "
                  "the shell the rest of them)", file=sys.stderr)
            return 1
        if not os.path.exists(end):
            print("the paste did not run to its end: a command read the lines pasted after it "
                  "as its own input (an ffmpeg without -nostdin, or one that asked whether to "
                  "overwrite a file, without -y)", file=sys.stderr)
            return 1
        check_results(root, scratch, blocks)
        return 0
    except (AssertionError, subprocess.CalledProcessError) as e:
        print(f"promise broken: {e}", file=sys.stderr)
        return 1
    finally:
        os.chdir(root)
        shutil.rmtree(scratch, ignore_errors=True)
        if os.path.exists(end):
            os.remove(end)


def heading_anchor(heading):
    """The anchor a heading gets where the documents are read (GitHub's rule)."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def links(root):
    """Every relative link of the documents: its file exists, and its
    #anchor is a heading of that file."""
    faults = []
    for document in documents(root):
        text = open(os.path.join(root, document), encoding="utf-8").read()
        # Code spans and blocks show links; they are not links.
        prose = re.sub(r"```.*?```|`[^`\n]*`", "", text, flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(root, os.path.dirname(document), path)) \
                if path else os.path.join(root, document)
            if not os.path.exists(file):
                faults.append(f"{document}: the link {target} leads to no file")
            elif anchor and file.endswith(".md"):
                target_text = re.sub(r"```.*?```", "", open(file, encoding="utf-8").read(), flags=re.S)
                headings = re.findall(r"^#+\s+(.*)$", target_text, re.M)
                if anchor not in {heading_anchor(h) for h in headings}:
                    faults.append(f"{document}: the link {target} leads to no heading of "
                                  f"{os.path.relpath(file, root)}")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(documents(root))} documents' links checked")
    return 1 if faults else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "list":
        for document in documents(argv[2]):
            blocks = blocks_of(argv[2], document)
            for b in blocks:
                try:
                    runs = [b] + set_up_of(b, blocks)
                except AssertionError:
                    runs = [b]  # the block's test says what is wrong
                external = b.skip_reason() is None and any(r.external() for r in runs)
                print(b.name + (" external" if external else ""))
        return 0
    if len(argv) == 3 and argv[1] == "documents":
        for document in documents(argv[2]):
            external = any(b.skip_reason() is None and b.external()
                           for b in blocks_of(argv[2], document))
            print(document_name(document) + (" external" if external else ""))
        return 0
    if len(argv) == 3 and argv[1] == "links":
        return links(os.path.abspath(argv[2]))
    if len(argv) == 6 and argv[1] in ("run", "paste"):
        command = run if argv[1] == "run" else paste
        return command(*(os.path.abspath(a) for a in argv[2:5]), argv[5])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
