#!/usr/bin/env bash
# Stands in for Windows Sandbox in the Wine runs, for WindowsSandbox.exe in
# the host prefix (stand_in_relay.exe, which runs it and waits for it). It reads the configuration as Windows Sandbox would
# (sandbox-guest.sh), refusing a folder on the network. While it runs, a
# Windows program named as the sandbox's window
# (WindowsSandboxRemoteSession.exe) runs in the host prefix. It makes the
# sandbox, runs the logon command there as the sandbox's user, elevated, and
# throws it away. Each step goes to STAND_IN_REPORT: "refused: WHY" or
# "closed".
# usage: WindowsSandbox.exe CONFIGURATION.wsb
# environment: STAND_IN_TOOLS (wine-env.sh, windows-sandbox.xsd,
#              sandbox-guest.sh), STAND_IN_HELPER (machine_in_use.exe: the
#              window, and how the logon command is run), STAND_IN_GUEST_DIR
#              (the sandbox's Wine environment), STAND_IN_REPORT, and, to
#              stand in for a sandbox that goes wrong or as Windows 11 24H2's does:
#              STAND_IN_NO_LOGON=1     it never runs the logon command (it
#                                      failed to start, or was closed)
#              STAND_IN_MARKER=TEXT    instead, TEXT is found as the marker
#              STAND_IN_NOT_ELEVATED=1 the logon command runs not elevated
#              STAND_IN_NO_SANDBOX=1   it stays open and no sandbox comes up
#              STAND_IN_ERROR_BOX=1    its window is an error box that stays
#                                      open, and the logon command never runs
#              STAND_IN_HAND_OVER=1    it ends at once, handing the sandbox
#                                      over to another process
#              STAND_IN_WINDOW_STAYS=1 its window outlives the run inside
#              STAND_IN_SMART_APP_CONTROL=STATE  Smart App Control's state there
set -uo pipefail
# shellcheck source=sandbox-guest.sh
. "$STAND_IN_TOOLS/sandbox-guest.sh"
window_folder=$(host_path 'C:\sandbox-window')
window=""
close() {
    [ -z "$window" ] || [ -n "${STAND_IN_WINDOW_STAYS:-}" ] || kill -KILL "$window" 2>/dev/null
    [ -n "${STAND_IN_WINDOW_STAYS:-}" ] || { wait 2>/dev/null; rm -rf "$window_folder"; }
}
refuse() { report "refused: $*"; close; exit 1; }
# Its window runs as a Windows program of this prefix (Linux names it by the
# first 15 characters of its file name).
window_runs() {
    local pid
    for pid in $(pgrep -x WindowsSandboxR); do
        grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
    done
    return 1
}

report "WindowsSandbox.exe $*"
if [ -n "${STAND_IN_HAND_OVER:-}" ] && [ -z "${STAND_IN_HANDED_OVER:-}" ]; then
    STAND_IN_HANDED_OVER=1 setsid "$0" "$@" </dev/null >/dev/null 2>&1 &
    report "handed over"
    exit 0
fi
if [ -n "${STAND_IN_NO_SANDBOX:-}" ]; then
    report "brings no sandbox up"
    while :; do sleep 1; done
fi
# Its window first, so that it is up early in the command's start time.
mkdir -p "$window_folder" && cp "$STAND_IN_HELPER" "$window_folder/WindowsSandboxRemoteSession.exe"
verb=keep-running
[ -z "${STAND_IN_ERROR_BOX:-}" ] || verb=error-box
wine 'C:\sandbox-window\WindowsSandboxRemoteSession.exe' "$verb" </dev/null >/dev/null 2>&1 &
window=$!
configuration=$(host_path "$1")
[ -f "$configuration" ] || refuse "no configuration file $1"
read_configuration "$configuration"

if [ -n "${STAND_IN_ERROR_BOX:-}" ]; then
    # Said once its window runs as the Windows program the command looks for.
    until window_runs || ! kill -0 "$window" 2>/dev/null; do sleep 0.1; done
    report "shows an error and never runs the logon command"
    wait "$window"
elif [ -n "${STAND_IN_NO_LOGON:-}" ]; then
    sleep 5
    report "never ran the logon command"
elif [ -n "${STAND_IN_MARKER+set}" ]; then
    for ((i = 0; i < folders; i++)); do
        [ "${read_only[$i]}" = true ] || printf '%s' "$STAND_IN_MARKER" >"${hosts[$i]}/complete.txt"
    done
    sleep 5
    report "left the marker \"$STAND_IN_MARKER\""
else
    make_guest
    report "logon command: $command"
    [ -z "$command" ] || run_in_guest "$command"
    throw_guest_away
fi
close
report closed
