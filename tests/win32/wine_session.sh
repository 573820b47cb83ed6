#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Wine session that the Win32 tests share.
#   start <test host>: makes sure the prefix in the build folder exists (a new
#     one takes a while to create, later runs reuse it) and starts one
#     wineserver for the whole test run, so that each test's Wine start costs
#     a fraction of a second instead of seconds. The server stays at most two
#     minutes after its last client, even if "stop" never comes.
#   stop: ends that server and the Windows processes of the prefix.
# WINEPREFIX names the prefix; CTest bounds each call in time.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"

case "${1:-}" in
    start)
        mkdir -p "$WINEPREFIX"
        # Status 2: a server for this prefix is already running; reuse it.
        wineserver -p120 </dev/null >/dev/null 2>&1 || (($? == 2))
        # Wine's own processes (services, devices) outlive this call with the
        # server; they must not hold CTest's output pipe open until then.
        log=$(mktemp)
        trap 'rm -f "$log"' EXIT
        status=0
        wine "$2" --version </dev/null >"$log" 2>&1 || status=$?
        cat "$log"
        exit "$status"
        ;;
    stop)
        wineserver -k 2>/dev/null || true
        ;;
    *)
        echo "usage: wine_session.sh start <test host> | stop" >&2
        exit 2
        ;;
esac
