#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# By hand, not in the test command: drives Kdenlive under Xvfb as a user
# would, with the effects of a build (the descriptions in a temporary home,
# the frei0r effects through FREI0R_PATH). On a project of two clips of a
# sample picture it
#   1. applies Dravik to the first clip and Velloran to the second from the
#      Effects panel, and checks that every control shows the effect's own
#      default;
#   2. types a value into every control, and saves the project;
#   3. checks that the project stores each value as the fraction the effect
#      takes;
#   4. reopens the project in a new Kdenlive, reads every number field back
#      (through the clipboard) and compares it with what was typed; turns
#      Dravik's adjustment mode on for a screenshot of the filtered preview
#      and the effect panel (docs/kdenlive_effects.png) and off again; saves
#      the project again and checks the values it stores once more;
#   5. renders the project saved after reopening with melt and compares
#      each clip's first frame, byte for byte, with filter-host run on the
#      same frame with the typed values.
# The positions clicked are those of Kdenlive 22.12's default layout in a
# 1600×1000 window. Needs the Debian packages kdenlive, xvfb, xdotool,
# xclip, imagemagick, dbus, melt and ffmpeg.
# Usage: scripts/by_hand/kdenlive_check.sh [BUILD_DIR]   (default build/native)
# The last run is kept in docs/kdenlive_check.log:
#   bash scripts/by_hand/kdenlive_check.sh | tee docs/kdenlive_check.log
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/native}")
host=$build/filter_host/filter-host
for f in "$host" "$build/frei0r/dravik.so" "$build/plugins/kerbastel.so"; do
    [[ -f "$f" ]] || { echo "no $f: build first (cmake --build --preset native)" >&2; exit 1; }
done
work=$(mktemp -d)
# The first display number that no X server holds.
display=90
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=:$display
# A failed run keeps its screenshots and Kdenlive's log for a look.
cleanup() {
    local status=$?
    stop_kdenlive
    [[ -n "${xvfb-}" ]] && kill "$xvfb" 2>/dev/null || true
    if ((status == 0)); then rm -rf "$work"; else echo "screenshots and log kept in $work" >&2; fi
}
trap cleanup EXIT

say() { printf '%s\n' "$*"; }
fail() { say "FAILED: $*" >&2; exit 1; }


# Two clips of five seconds each, no effects.
project=$work/check.kdenlive
sed -e "s|@SAMPLES@|$root/samples|" -e '/<filter /,/<\/filter>/d' \
    -e 's|out="00:00:00.000">|out="00:00:04.960">|' \
    -e 's|<tractor id="tractor0" in="00:00:00.000" out="00:00:00.040">|<tractor id="tractor0" in="00:00:00.000" out="00:00:09.960">|' \
    "$root/tests/frei0r_effects/effects_project.kdenlive" >"$project"

Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
sleep 2

# Each start gets a new home with only the effect descriptions in it, so
# that Kdenlive lays its window out the same way every time.
app=
starts=0
start_kdenlive() {
    starts=$((starts + 1))
    local home=$work/home$starts
    mkdir -p "$home/.local/share/kdenlive/effects" "$work/run$starts"
    chmod 700 "$work/run$starts"
    cp "$root"/packaging/kdenlive/*.xml "$home/.local/share/kdenlive/effects/"
    (cd "$work" && exec env HOME="$home" XDG_RUNTIME_DIR="$work/run$starts" \
        FREI0R_PATH="$build/frei0r" dbus-run-session kdenlive "$project" >>"$work/kdenlive.log" 2>&1) &
    app=$!
    local window= i
    for ((i = 0; i < 120; i++)); do
        # The main window is the one whose title ends in "Kdenlive".
        for window in $(xdotool search --onlyvisible --class kdenlive 2>/dev/null || true); do
            [[ "$(xdotool getwindowname "$window")" == *Kdenlive ]] && break 2
        done
        window=
        sleep 1
    done
    [[ -n "$window" ]] || fail "Kdenlive showed no window (log: $(tail -n 5 "$work/kdenlive.log"))"
    sleep 8
    xdotool windowsize "$window" 1600 1000
    sleep 3
}
# Quits as a user does (a Kdenlive that was killed offers to recover the
# project the next time), and ends it for good if it does not quit. Kdenlive
# runs as the child of dbus-run-session.
stop_kdenlive() {
    [[ -n "${app-}" ]] || return 0
    local pids
    xdotool key ctrl+q 2>/dev/null || true
    for _ in $(seq 15); do kill -0 "$app" 2>/dev/null || break; sleep 1; done
    pids="$(pgrep -P "$app" || true) $app"
    kill $pids 2>/dev/null || true
    for _ in 1 2 3 4 5; do kill -0 $pids 2>/dev/null || break; sleep 1; done
    kill -9 $pids 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
# A number field of the effect panel: double-click opens it for typing.
type_number() {
    xdotool mousemove "$1" "$2" click --repeat 2 --delay 60 1
    sleep 0.4
    xdotool key ctrl+a
    xdotool type --delay 40 -- "$3"
    xdotool key Return
    sleep 1
}
# Copies the field's text through the clipboard (emptied first; xclip stays
# behind to serve it until Kdenlive takes the clipboard over), then leaves
# the field with Return, which sets the value it shows.
read_number() {
    xclip -selection clipboard -i /dev/null >/dev/null 2>&1
    xdotool mousemove "$1" "$2" click --repeat 2 --delay 60 1
    sleep 0.4
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null || true
    xdotool key Return
    sleep 0.5
}
# A list: open it and type the start of an entry.
choose() {
    click "$1" "$2"
    xdotool type --delay 60 -- "$3"
    sleep 0.5
    xdotool key Return
    sleep 1
}
shot() { import -window root "$work/$1.png"; }

# Where Kdenlive 22.12 puts things in a 1600×1000 window.
clip1=(199 575) clip2=(260 575) effects_tab=(213 392) search=(230 77) first_result=(79 117)
list_row=(1498 480) check_row=(1416 502)
number_rows=(604 634 664 694 723) number_x=1567
ruler=(190 486)

apply_effect() {
    click "${effects_tab[@]}"
    click "${search[@]}" 0.5
    xdotool key ctrl+a
    xdotool type --delay 50 "$1"
    sleep 1.5
    xdotool mousemove "${first_result[@]}" click --repeat 2 --delay 80 1
    sleep 3
}

# The numbers each panel shows, top to bottom.
read_numbers() {
    local count=$1 i
    for ((i = 0; i < count; i++)); do
        read_number "$number_x" "${number_rows[i]}"
        echo
    done
}
expect_numbers() {
    local what=$1 count=$2
    shift 2
    local shown
    shown=$(read_numbers "$count" | tr '\n' ' ' | sed 's/ $//')
    say "  $what shows: $shown"
    [[ "$shown" == "$*" ]] || fail "$what shows $shown, expected $*"
}

# Dravik: the thresholds, gains and offset typed; Velloran: passes and
# coefficient typed, the mode chosen, luminance only turned off. 220 and 29
# are values whose fractions of 255 and 100 do not come back exactly.
dravik_typed=(220 70 12 100 200)
dravik_offset=-20
velloran_typed=(8 29)

say "$(date -u '+%Y-%m-%d %H:%M UTC'): Kdenlive $(dpkg-query -W -f='${Version}' kdenlive), melt $(dpkg-query -W -f='${Version}' melt)"
say "1. apply both effects to a new project"
start_kdenlive
click "${clip1[@]}"
apply_effect Dravik
shot applied_dravik
expect_numbers "a new Dravik" 5 160 60 10 64 128
click "${clip2[@]}"
apply_effect Velloran
shot applied_velloran
expect_numbers "a new Velloran" 2 4 20

say "2. type values and save"
click "${clip1[@]}"
for i in 0 1 2 3 4; do type_number "$number_x" "${number_rows[i]}" "${dravik_typed[i]}"; done
choose "${list_row[@]}" "$dravik_offset"
expect_numbers "Dravik as typed" 5 "${dravik_typed[@]}"
click "${clip2[@]}"
for i in 0 1; do type_number "$number_x" "${number_rows[i]}" "${velloran_typed[i]}"; done
choose "${list_row[@]}" "Full"
click "${check_row[@]}"
expect_numbers "Velloran as typed" 2 "${velloran_typed[@]}"
shot typed
xdotool key ctrl+s
sleep 4
stop_kdenlive

# The values a saved project stores, as the fractions the effects take.
check_stored() {
    python3 - "$project" <<'EOF'
import sys
import xml.etree.ElementTree as ET

# service: (property, stored fraction expected, value it stands for)
expected = {
    "frei0r.dravik": [("brightness threshold", 0.22, 220), ("colour-difference threshold", 0.07, 70),
                      ("difference threshold", 0.012, 12), ("bright gain", 0.1, 100),
                      ("dark gain", 0.2, 200), ("offset", 0.48, -20), ("adjustment mode", 0, "off")],
    "frei0r.velloran": [("passes", 0.008, 8), ("coefficient", 0.029, 29), ("mode", 0.002, 2),
                        ("luminance only", 0, "off")],
}
found = {}
for f in ET.parse(sys.argv[1]).getroot().iter("filter"):
    props = {p.get("name"): (p.text or "") for p in f.findall("property")}
    if props.get("mlt_service") in expected:
        found[props["mlt_service"]] = props
for service, rows in expected.items():
    if service not in found:
        sys.exit(f"FAILED: the saved project has no {service}")
    for name, fraction, value in rows:
        text = found[service].get(name)
        if text is None:
            sys.exit(f"FAILED: {service} stores no {name}")
        stored = text.split("=")[-1]  # keyframes are stored as time=value
        if float(stored) != fraction:
            sys.exit(f"FAILED: {service} stores {name} = {text}, expected {fraction} ({value})")
        print(f"  {service}: {name} = {text} ({value})")
EOF
}

say "3. the values the project stores"
check_stored

say "4. reopen: every field shows what was typed"
sleep 1
touch "$work/first_save"
start_kdenlive
shot reopened
click "${clip1[@]}"
expect_numbers "the reopened Dravik" 5 "${dravik_typed[@]}"
shot reopened_dravik
# The filtered preview: adjustment mode paints the line pixels found.
click "${check_row[@]}"
click "${ruler[@]}" 3
shot preview
convert "$work/preview.png" -crop 648x722+952+28 +repage "$root/docs/kdenlive_effects.png"
say "  screenshot: docs/kdenlive_effects.png (adjustment mode on for it)"
click "${check_row[@]}"
click "${clip2[@]}"
expect_numbers "the reopened Velloran" 2 "${velloran_typed[@]}"
# Saved again as the reopened Kdenlive holds it (adjustment mode off again):
# the lists and check boxes came back too, and melt renders this project.
xdotool key ctrl+s
sleep 4
stop_kdenlive
[[ "$project" -nt "$work/first_save" ]] || fail "the reopened Kdenlive did not save the project"
say "  saved again:"
check_stored

say "5. melt renders the project saved again as filter-host filters the frame"
render() {
    FREI0R_PATH=$build/frei0r XDG_RUNTIME_DIR=$work/run1 melt -quiet "$1" out=125 \
        -consumer "avformat:$2%03d.png" vcodec=png mlt_image_format=rgba pix_fmt=rgba </dev/null
}
render "$project" "$work/project"
sed -e '/<filter /,/<\/filter>/d' "$project" >"$work/plain.kdenlive"
render "$work/plain.kdenlive" "$work/input"
compare_frame() {
    local frame=$1 plugin=$2
    shift 2
    "$host" run -q "$build/plugins/$plugin.so" "$work/input$frame.png" "$work/host$frame.png" "$@"
    for f in "$work/project$frame.png" "$work/host$frame.png" "$work/input$frame.png"; do
        ffmpeg -v error -nostdin -y -i "$f" -f rawvideo -pix_fmt rgba "$f.rgba"
    done
    cmp -s "$work/input$frame.png.rgba" "$work/project$frame.png.rgba" &&
        fail "melt's frame $frame shows no effect"
    cmp -s "$work/project$frame.png.rgba" "$work/host$frame.png.rgba" ||
        fail "melt's frame $frame differs from filter-host $plugin $*"
    say "  frame $frame identical to filter-host run $plugin $*"
}
compare_frame 001 kerbastel --track "brightness threshold=220" --track "colour-difference threshold=70" \
    --track "difference threshold=12" --track "bright gain=100" --track "dark gain=200" \
    --track offset=-20 --check "adjustment mode=off"
compare_frame 126 velloran --track passes=8 --track coefficient=29 --track mode=2 \
    --check "luminance only=off"
say "Kdenlive shows, stores, reopens and renders the values typed"
