#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The documents' block runner fails a block for each kind of fault a pasted
# block can have, passes a good one and reports a marked one as skipped: run
# on a made-up document, each block's exit status is the one expected. Then
# the same for whole documents pasted in order, on made-up documents whose
# blocks work one by one but not pasted after one another.
# Usage: runner_catches_faults.sh PYTHON RUNNER SAMPLES HOST_DIR EFFECT_DIR
set -euo pipefail
python=$1 runner=$2 samples=$3 host_dir=$4 effect_dir=$5
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp -r "$samples" "$root/samples"

# block heading | expected exit status | promise comment ("-": none) | block text
cases=(
    "good|0|makes good.png like=samples/anime_eileen.png differs=samples/anime_eileen.png|filter-host run velloran samples/anime_eileen.png good.png"
    "failing command|1|-|filter-host run no-such-plug-in samples/anime_eileen.png out.png"
    "failing command inside a pipeline|1|-|false \| cat"
    "failing command before the last|1|-|false; true"
    "file never made|1|makes never.png|true"
    "empty file|1|makes empty.png|: >empty.png"
    "wrong field|1|makes wide.png width=289|filter-host run velloran samples/anime_eileen.png wide.png"
    "frames differ from the source|1|makes short.mp4 like=samples/video_launch.mp4|ffmpeg -v error -i samples/video_launch.mp4 -c copy -frames:v 10 short.mp4"
    "tags differ from the source|1|makes tagged.mp4 like=samples/video_launch.mp4|ffmpeg -v error -i samples/video_launch.mp4 -c:v libx264 -colorspace bt709 -color_primaries bt709 -color_trc bt709 tagged.mp4"
    "sound lost|1|makes tone_lost.mp4 audio=yes|ffmpeg -v error -i samples/video_launch.mp4 -c copy tone_lost.mp4"
    "unchanged copy|1|makes copy.png differs=samples/anime_eileen.png|cp samples/anime_eileen.png copy.png"
    "samples changed|1|-|cp samples/anime_eileen.png samples/anime_concert.png"
    "marked|77|skip cannot run here|exit 1"
    "uses a file an earlier block makes|0|uses good.png|filter-host run velloran good.png good_twice.png"
    "uses a file no block makes|1|uses nowhere.png|true"
)
{
    for case in "${cases[@]}"; do
        IFS='|' read -r heading _ note text <<<"${case//\\|/$'\x1f'}"
        printf '## %s\n\n' "$heading"
        [[ "$note" == - ]] || printf '<!-- doc-test: %s -->\n' "$note"
        printf '```sh\n%s\n```\n\n' "${text//$'\x1f'/|}"
    done
} >"$root/README.md"

mapfile -t names < <("$python" "$runner" list "$root" | cut -d' ' -f1)
if ((${#names[@]} != ${#cases[@]})); then
    echo "the runner found ${#names[@]} blocks in a document of ${#cases[@]}" >&2
    exit 1
fi
faults=0
for i in "${!cases[@]}"; do
    IFS='|' read -r heading expected _ <<<"${cases[i]}"
    status=0
    "$python" "$runner" run "$root" "$host_dir" "$effect_dir" "${names[i]}" >"$root/log" 2>&1 || status=$?
    if ((status != expected)); then
        echo "block \"$heading\" (${names[i]}): exit status $status, expected $expected" >&2
        sed 's/^/    /' "$root/log" >&2
        faults=$((faults + 1))
    else
        echo "block \"$heading\": exit status $status as expected;" \
            "$(grep -E "promise kept|promise broken|ended with|skipped:" "$root/log" | tail -1 || true)"
    fi
done

# document | expected exit status | its blocks, separated by ";;" (a block
# starting with "skip:" is marked skip)
pastes=(
    "in_order|0|ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:duration=0.2 clip.mkv;;skip:exit 1;;filter-host run -q velloran clip.mkv clip_smoothed.mkv"
    "reads_the_paste|1|ffmpeg -y -v error -f lavfi -i testsrc=size=64x48:duration=0.2 clip.mkv;;echo made"
    "asks_to_overwrite|1|ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:duration=0.2 clip.mkv;;ffmpeg -v error -f lavfi -i testsrc=size=64x48:duration=0.2 clip.mkv;;echo made"
    "stops_at_a_failure|1|false;;echo after"
    "only_skipped|77|skip:exit 1"
)
pasted=$(mktemp -d)
trap 'rm -rf "$root" "$pasted"' EXIT
cp -r "$samples" "$pasted/samples"
mkdir "$pasted/docs"
for case in "${pastes[@]}"; do
    IFS='|' read -r document _ blocks <<<"$case"
    {
        printf '# %s\n\n' "$document"
        while read -r -d $'\x1f' block; do
            [[ "$block" == skip:* ]] && printf '<!-- doc-test: skip marked -->\n'
            printf '```sh\n%s\n```\n\n' "${block#skip:}"
        done <<<"${blocks//;;/$'\x1f'}"$'\x1f'
    } >"$pasted/docs/$document.md"
done
for case in "${pastes[@]}"; do
    IFS='|' read -r document expected _ <<<"$case"
    status=0
    "$python" "$runner" paste "$pasted" "$host_dir" "$effect_dir" "$document" >"$pasted/log" 2>&1 || status=$?
    if ((status != expected)); then
        echo "document \"$document\" pasted: exit status $status, expected $expected" >&2
        sed 's/^/    /' "$pasted/log" >&2
        faults=$((faults + 1))
    else
        echo "document \"$document\" pasted: exit status $status as expected;" \
            "$(grep -E "stopped|did not run|skipped:|promise" "$pasted/log" | tail -1 || true)"
    fi
done
((faults == 0))
