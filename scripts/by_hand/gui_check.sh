#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# By hand, not in the test command: installs the package, starts Kdenlive
# under Xvfb with a temporary home on a project that applies both effects,
# checks its log for the effect descriptions it parsed and refused, selects
# the first clip and saves a screenshot of the effect panel to
# docs/kdenlive_effects.png; then purges the package. Needs root, and the
# Debian packages kdenlive, xvfb, xdotool, imagemagick and dbus.
# Usage: scripts/by_hand/gui_check.sh [dist/yc-filters_<version>_amd64.deb]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deb=$(realpath "${1:-$(ls "$root"/dist/yc-filters_*_amd64.deb | head -n 1)}")
work=$(mktemp -d)
display=:97
cleanup() {
    [[ -n "${app-}" ]] && kill "$app" 2>/dev/null || true
    [[ -n "${xvfb-}" ]] && kill "$xvfb" 2>/dev/null || true
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq yc-filters >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
sleep 2

# The test project, with clips long enough to click.
sed -e "s|@SAMPLES@|$root/samples|" \
    -e 's|out="00:00:00.000">|out="00:00:04.960">|' \
    -e 's|<tractor id="tractor0" in="00:00:00.000" out="00:00:00.040">|<tractor id="tractor0" in="00:00:00.000" out="00:00:09.960">|' \
    "$root/tests/frei0r_effects/effects_project.kdenlive" >"$work/project.kdenlive"
mkdir -p "$work/home"
(cd "$work" && exec env HOME="$work/home" DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" \
    QT_LOGGING_RULES="qt.*=false;org.kde.multimedia.kdenlive*=true" \
    dbus-run-session kdenlive "$work/project.kdenlive" >"$work/kdenlive.log" 2>&1) &
app=$!
sleep 40
for effect in dravik velloran; do
    grep -q "XML parsing of  \"frei0r.$effect\"" "$work/kdenlive.log" ||
        { echo "Kdenlive parsed no description of frei0r.$effect" >&2; exit 1; }
    if grep -q "plugin not available: \"frei0r.$effect\"" "$work/kdenlive.log"; then
        echo "Kdenlive refused frei0r.$effect" >&2
        exit 1
    fi
done
echo "Kdenlive $(dpkg-query -W -f='${Version}' kdenlive) loaded both effect descriptions"
DISPLAY=$display xdotool mousemove 200 553 click 1
sleep 3
DISPLAY=$display xdotool mousemove 805 711 click 1
sleep 3
DISPLAY=$display import -window root "$work/screen.png"
convert "$work/screen.png" -crop 1045x760+0+0 +repage "$root/docs/kdenlive_effects.png"
echo "screenshot: $root/docs/kdenlive_effects.png"
