#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Tests the Debian package as a user meets it: installs it, uses everything in
# it the way a user would, with no environment variable pointing anywhere,
# purges it and checks that nothing of it is left.
#
# All of that happens in an isolated root (isolated_root.sh: a private mount
# namespace over an overlay of this machine), so a package of the same name
# that the user installed stays as it was, and so does everything else. Where
# the kernel offers no such root, the test runs on the machine itself only
# when that leaves it as it was (the package is not installed and installing
# it would bring nothing else); otherwise it is skipped, saying why. Either
# way the script fails if the machine's own package changed. Needs root; as
# anyone else, and when skipped, it says why and exits with status 77.
# Usage: test_package.sh PACKAGE.deb VERSION
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
where=machine
if [[ "${1-}" == --run ]]; then
    where=$2
    shift 2
fi
deb=$(realpath "$1") version=$2
name=$(dpkg-deb -f "$deb" Package)

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() { echo "package test: $*" >&2; exit 1; }
check() { echo "  ok: $*"; }
source "$here/package_manager.sh"

[[ $(id -u) -eq 0 ]] || skip "installing $name needs root; run the test command as root"

if [[ $where == machine ]]; then
    # The package as this machine has it: "ii 0.1.0", "rc 0.1.0" or nothing.
    state() { dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$name" 2>/dev/null || true; }
    before=$(state)
    status=0
    if reason=$(bash "$here/isolated_root.sh" --probe); then
        # The copy must not catch dpkg's database in the middle of a change.
        wait_for_package_manager "package test"
        echo "testing $name in an isolated root: this machine's packages stay as they are"
        bash "$here/isolated_root.sh" "$BASH" "$here/test_package.sh" --run isolated "$deb" "$version" ||
            status=$?
    else
        [[ -z "$before" ]] ||
            skip "$name ($before) is installed on this machine and the test would replace and purge it;" \
                "it runs only in an isolated root, and there is $reason"
        extra=$(apt-get -s install "$deb" 2>/dev/null | awk -v name="$name" '$1 == "Inst" && $2 != name { print $2 }')
        [[ -z "$extra" ]] ||
            skip "installing $name here would also install $(tr '\n' ' ' <<<"$extra")and there is $reason"
        echo "testing $name on this machine, which holds no package of that name ($reason)"
        bash "$here/test_package.sh" --run here "$deb" "$version" || status=$?
    fi
    after=$(state)
    [[ "$after" == "$before" ]] ||
        fail "the package test changed this machine's $name: \"$before\" before, \"$after\" after"
    exit "$status"
fi

work=$(mktemp -d)
purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$name" >/dev/null 2>&1 || true; }
trap 'purge; rm -rf "$work"' EXIT

# A package of the same name goes first (in the isolated root, the user's;
# here, none is installed); then what of its files exists without it (shared
# folders such as /usr/lib) is noted.
purge
dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$work/contents"
while read -r path; do
    [[ -e "$path" ]] || echo "$path"
done <"$work/contents" >"$work/new_paths"

echo "installing $deb"
wait_for_package_manager "package test"
apt_get "package test" install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install failed"; }

# Everything below runs as a user starting a program by name would: a fresh
# home, the standard PATH, and none of the variables that point at plug-ins.
mkdir -p "$work/home" "$work/run"
cd "$work/run"
user_env=(env -i HOME="$work/home" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
          LANG=C.UTF-8)

version_text=$("${user_env[@]}" filter-host --version)
[[ $(head -n 1 <<<"$version_text") == "filter-host $version" ]] ||
    fail "filter-host --version does not say $version: $version_text"
grep -q "GPL-2.0-or-later" <<<"$version_text" || fail "filter-host --version names no licence: $version_text"
check "filter-host --version: filter-host $version, GPL-2.0-or-later"

info=$("${user_env[@]}" filter-host info Dravik)
grep -q "file: /usr/lib/filter-host/kerbastel.so" <<<"$info" ||
    fail "filter-host info Dravik did not load the installed plug-in: $info"
grep -q "明度閾値 (brightness threshold)" <<<"$info" || fail "info lists no English names: $info"
check "filter-host info Dravik finds /usr/lib/filter-host/kerbastel.so"

"${user_env[@]}" ffmpeg -v error -nostdin -f lavfi -i testsrc=size=96x64 -frames:v 1 -pix_fmt rgb24 in.png
"${user_env[@]}" filter-host run -q dravik in.png host.png --track "brightness threshold=200" \
    --check "adjustment mode=on"
"${user_env[@]}" filter-host run -q velloran in.png smoothed.png --track passes=8
cmp -s in.png host.png && fail "filter-host dravik changed nothing"
check "filter-host run dravik and velloran by name, controls by English name"

# A video file with sound, read and written by the installed host through the
# FFmpeg libraries the package depends on.
"${user_env[@]}" ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=96x64:rate=24:duration=0.5 \
    -f lavfi -i sine=duration=0.5 -c:v libx264 -c:a aac -shortest clip.mp4
"${user_env[@]}" filter-host run -q velloran clip.mp4 clip_smoothed.mp4
streams=$("${user_env[@]}" ffprobe -v error -show_entries stream=codec_type -of csv=p=0 clip_smoothed.mp4 | tr '\n' ' ')
[[ "$streams" == "video audio " ]] || fail "filter-host run velloran clip.mp4 wrote the streams: $streams"
check "filter-host run velloran on an .mp4 with sound (depends: $(dpkg-deb -f "$deb" Depends | grep -o 'libav[a-z]*[0-9]*' | paste -sd ' '))"

# ffmpeg's frei0r filter finds the effect by name; 0.2 (200 in thousandths)
# and the check on are the settings given to filter-host above.
"${user_env[@]}" ffmpeg -v error -nostdin -i in.png \
    -vf "frei0r=filter_name=dravik:filter_params=0.2|0.06|0.01|0.064|0.128|0.5|y" ffmpeg.png
for f in host.png ffmpeg.png; do
    "${user_env[@]}" ffmpeg -v error -nostdin -i "$f" -f rawvideo -pix_fmt rgb24 "$f.rgb"
done
cmp -s host.png.rgb ffmpeg.png.rgb || fail "ffmpeg -vf frei0r=dravik differs from filter-host"
check "ffmpeg -vf frei0r=dravik gives filter-host's pixels"

# melt: the effect by name, and every other frei0r effect still there.
"${user_env[@]}" melt -quiet in.png out=0 -filter frei0r.velloran passes=0.008 \
    -consumer avformat:melt%03d.png vcodec=png </dev/null >/dev/null 2>&1 || fail "melt failed"
[[ -s melt001.png ]] || fail "melt wrote no picture with frei0r.velloran"
"${user_env[@]}" melt -query filter=frei0r.velloran 2>/dev/null | grep -q "identifier: frei0r.velloran" ||
    fail "melt does not describe frei0r.velloran"
effects=$("${user_env[@]}" melt -query filters 2>/dev/null | grep -c 'frei0r\.' || true)
check "melt -filter frei0r.velloran ($effects frei0r effects listed)"

"${user_env[@]}" gst-inspect-1.0 frei0r-filter-dravik >gst.txt 2>&1 || fail "$(cat gst.txt)"
grep -q "brightness-threshold" gst.txt || fail "gst-inspect-1.0 shows no brightness-threshold"
check "gst-inspect-1.0 frei0r-filter-dravik"

[[ $("${user_env[@]}" man -w filter-host) == /usr/share/man/man1/filter-host.1.gz ]] ||
    fail "man -w filter-host finds no gzipped manual page"
"${user_env[@]}" MANWIDTH=80 man filter-host 2>/dev/null | grep -q "FILTER_HOST_PLUGIN_PATH" ||
    fail "the manual page does not describe the plug-in search"
man_text=$("${user_env[@]}" MANWIDTH=80 man filter-host 2>/dev/null)
for control in 回数 調整モード; do
    grep -qF -- "$control" <<<"$man_text" || fail "man filter-host does not show the control name $control"
done
check "man -w filter-host; man filter-host shows 回数 and 調整モード"

# Completion of a control name after --track, from the installed file.
completion=$("${user_env[@]}" bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/filter-host
    COMP_WORDS=(filter-host run Dravik in.png out.png --track bright)
    COMP_CWORD=6 COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
    _filter_host
    printf "%s\n" "${COMPREPLY[@]}"')
[[ "$completion" == *'brightness\ threshold='* && "$completion" == *'bright\ gain='* ]] ||
    fail "completion of --track bright offered: $completion"
check "bash completion: --track bright → $(tr '\n' ' ' <<<"$completion")"

for file in /usr/share/kdenlive/effects/dravik.xml /usr/share/kdenlive/effects/velloran.xml \
    /usr/share/shotcut/qml/filters/dravik/meta.qml /usr/share/shotcut/qml/filters/velloran/ui.qml \
    /usr/share/doc/"$name"/readme_en.txt /usr/share/doc/"$name"/copyright; do
    [[ -s "$file" ]] || fail "$file is missing"
done
check "Kdenlive and Shotcut descriptions, the readmes and the licence are in place"

cd /
echo "purging $name"
wait_for_package_manager "package test"
apt_get "package test" purge -y -qq "$name" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q installed; then
    fail "$name is still installed"
fi
left=$(while read -r path; do [[ -e "$path" ]] && echo "$path"; done <"$work/new_paths" || true)
[[ -z "$left" ]] || fail "left after purge: $left"
check "purged; none of its $(wc -l <"$work/new_paths") new files and folders is left"
echo "package test passed"
