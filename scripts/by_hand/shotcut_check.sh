#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# By hand, not in the test command, like scripts/by_hand/kdenlive_check.sh for Kdenlive:
# installs the package, starts Shotcut under Xvfb with a temporary home on a
# sample picture, checks from its log that it added both filter folders to its
# list, adds Dravik to the picture through the Filters panel (search, pick)
# and saves a screenshot of the filter panel to docs/shotcut_effects.png; then
# purges the package. Shotcut 22.12 logs neither QML errors nor warnings of a
# filter panel (a panel referring to a control it lacks logs nothing), so look
# at the screenshot: every control must show the effect's default. Needs root,
# and the Debian packages shotcut, xvfb, xdotool and imagemagick.
# Usage: scripts/by_hand/shotcut_check.sh [dist/yc-filters_<version>_amd64.deb]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deb=$(realpath "${1:-$(ls "$root"/dist/yc-filters_*_amd64.deb | head -n 1)}")
work=$(mktemp -d)
display=:96
cleanup() {
    if [[ -n "${app-}" ]]; then
        # Shotcut asks whether to save the modified clip, or crashes; either
        # way it is killed for good after a few seconds.
        kill "$app" 2>/dev/null || true
        for _ in 1 2 3 4 5; do kill -0 "$app" 2>/dev/null || break; sleep 1; done
        kill -9 "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    [[ -n "${xvfb-}" ]] && kill "$xvfb" 2>/dev/null || true
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq yc-filters >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
sleep 2

mkdir -p "$work/home"
# Shotcut writes its log to standard output as it goes (and to
# ~/.local/share/Meltytech/Shotcut/shotcut-log.txt when it quits).
(cd "$work" && exec env HOME="$work/home" DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" \
    shotcut --noupgrade "$root/samples/anime_concert.png" >"$work/shotcut.log" 2>&1) &
app=$!
sleep 20
for name in "Dravik line sharpener" "Velloran edge smoother"; do
    grep -aq "added filter \"$name\"" "$work/shotcut.log" ||
        { echo "Shotcut did not add \"$name\" to its filters" >&2; exit 1; }
done
echo "Shotcut $(dpkg-query -W -f='${Version}' shotcut) added both filters"

export DISPLAY=$display
window=$(xdotool search --name Shotcut | tail -n 1)
xdotool windowsize "$window" 1600 1000
sleep 2
xdotool mousemove 795 52 click 1   # the Filters button of the toolbar
sleep 3
xdotool mousemove 21 288 click 1   # the panel's + button, which opens the list
sleep 3
xdotool type --delay 100 dravik    # into the list's search field
sleep 2
xdotool mousemove 127 206 click 1  # the one filter found
sleep 5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 1270x720+0+0 +repage "$root/docs/shotcut_effects.png"
echo "screenshot: $root/docs/shotcut_effects.png"
