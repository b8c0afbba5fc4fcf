#!/usr/bin/env bash
# Runs the test kit's run-in-sandbox.cmd as a user would, in a Wine
# environment made by wine-env.sh (64-bit), with sandbox-stand-in.sh as its
# Windows Sandbox: unzipped into a fresh folder whose name holds a blank, a
# "&", a "!" and a letter outside ASCII, run by Wine's own cmd. Passes when
# the stand-in took the configuration, run-in-sandbox.cmd printed the suite's
# summary and the results folder (beside the kit's) and exited with the
# suite's status (0, or not 0 with --launcher), the JUnit XML in the results
# folder is as SKIPS and FAILING say (kit-result.sh), the kit's own files are
# as they were, and the sandbox's prefix is gone with nothing of it running.
# usage: run-sandbox.sh [OPTION...] HELPER WINE_ENV_DIR KIT_ZIP SKIPS [ARGUMENT...]
#   HELPER           machine_in_use.exe: the stand-in's window, and how it runs the logon command
#   --launcher FILE  this file as the kit's launcher.exe: then the suite fails, and so must the command
#   --failing FILE   the rows that must fail, GROUP.ROW a line
#   --absent         no WindowsSandbox.exe: the command must say which Windows have it, and exit 3
#   --open NAME      a sandbox's process (HELPER's error box, as NAME) is running: the command
#                    must say so, and exit 4
#   --never-logs-on  the sandbox never runs the logon command: with no wait set, the command
#                    must stop once the sandbox has closed, saying so, and exit 8
#   --marker TEXT    the sandbox leaves TEXT ("empty": nothing) as the run's status: the command must say it cannot
#                    read it, and exit 9
#   --at-root        the kit at the root of drive K:, and the sandbox never runs the logon
#                    command: the configuration must be valid, K:\ mapped where a sandbox shows it
#   --not-elevated   the logon command runs not elevated: the run must say so, and fail, naming
#                    each row skipped for it
#   --on-the-host    sandbox_runner.exe --inside, run on the host: it must refuse, exit 10, and
#                    run and write nothing
# Where the command must stop before the suite runs, SKIPS is not read.
set -euo pipefail
launcher="" failing=/dev/null absent="" open_as="" never="" marker="" at_root="" not_elevated="" on_host=""
while [[ $1 == --* ]]; do
    case $1 in
        --launcher) launcher=$(realpath "$2") ;;
        --failing) failing=$(realpath "$2") ;;
        --open) open_as=$2 ;;
        --marker) marker=$2 ;;
        --absent) absent=1; shift; continue ;;
        --never-logs-on) never=1; shift; continue ;;
        --at-root) at_root=1 never=1; shift; continue ;;
        --not-elevated) not_elevated=1; shift; continue ;;
        --on-the-host) on_host=1; shift; continue ;;
        *) echo "run-sandbox: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
helper=$(realpath "$1") dir=$(realpath "$2") kit=$(realpath "$3") skips=$(realpath "$4")
shift 4
here=$(realpath "$(dirname "$0")")
name='sandbox kit & é!'
drive_c=$dir/prefix/drive_c
folder=$drive_c/$name
export STAND_IN_TOOLS=$here STAND_IN_HELPER=$helper STAND_IN_GUEST_DIR=$dir/sandbox STAND_IN_REPORT=$dir/stand-in.log
[ -z "$never" ] || export STAND_IN_NO_LOGON=1
[ -z "$marker" ] || export STAND_IN_MARKER=$marker
[ "$marker" != empty ] || export STAND_IN_MARKER=""
[ -z "$not_elevated" ] || export STAND_IN_NOT_ELEVATED=1
stand_in=$drive_c/windows/system32/WindowsSandbox.exe
root_drive=$dir/prefix/dosdevices/k:
cleanup() {
    "$here/wine-env.sh" stop "$STAND_IN_GUEST_DIR"
    [ -z "$open_as" ] || "$here/wine-env.sh" exec "$dir" wineserver -k 2>/dev/null || true
    rm -rf "$folder" "$stand_in" "$drive_c/open-sandbox" "$drive_c/inside-results" "$root_drive"
    find "$drive_c" -maxdepth 5 -type d -name 'launcher-sandbox-results-*' -prune -exec rm -rf {} +
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$folder" "$STAND_IN_REPORT" && mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$kit")
[ -z "$launcher" ] || cp "$launcher" "$folder/launcher.exe"
[ -n "$absent" ] || install -m 755 "$here/sandbox-stand-in.sh" "$stand_in"
if [ -n "$open_as" ]; then
    mkdir -p "$drive_c/open-sandbox"
    cp "$helper" "$drive_c/open-sandbox/$open_as"
    "$here/wine-env.sh" run "$dir" "C:\\open-sandbox\\$open_as" error-box </dev/null >/dev/null 2>&1 &
    # Running as a Windows process once Wine has named it so (its first 15 characters).
    for ((waited = 0; waited < 60; waited++)); do
        grep -qxF "${open_as:0:15}" /proc/[0-9]*/comm 2>/dev/null && break
        sleep 1
    done
fi
kit_files() { (cd "$folder" && find . -maxdepth 1 -type f -exec sha256sum {} + | sort); }
before=$(kit_files)
results_folders() { find "$drive_c" -maxdepth 5 -type d -name 'launcher-sandbox-results-*'; }
command=(cmd /c run-in-sandbox.cmd "$@")
if [ -n "$at_root" ]; then
    ln -s "$folder" "$root_drive"
    command=(cmd /c 'K:\run-in-sandbox.cmd' "$@")
fi
[ -z "$on_host" ] || { mkdir -p "$drive_c/inside-results" && command=(sandbox_runner.exe --inside 'C:\inside-results' "$@"); }

log=$dir/run-sandbox.log
echo "run-sandbox: ${command[*]} in C:\\$name, Windows Sandbox ${absent:+not }stood in for${open_as:+, one open already}"
if [ -n "$absent$open_as$never$marker$on_host" ]; then
    # Into a file: a Wine server this starts would hold a pipe open for as long as it runs.
    status=0
    (cd "$folder" && "$here/wine-env.sh" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 || status=$?
    output=$(cat "$log")
    echo "$output"
    if [ -n "$absent" ]; then
        expected=3 saying="Windows Sandbox is not on this machine"
    elif [ -n "$open_as" ]; then
        expected=4 saying="A Windows Sandbox is open already"
    elif [ -n "$never" ]; then
        expected=8 saying="Windows Sandbox closed before the kit's run in it ended"
    elif [ -n "$marker" ]; then
        expected=9 saying="cannot be read: taken as a failure"
    else
        expected=10 saying="--inside is the sandbox's logon command, and this is no sandbox"
    fi
    [ "$status" -eq "$expected" ] || fail "the command exited with status $status, not $expected"
    grep -qF -- "$saying" <<<"$output" || fail "the command did not say: $saying"
    if [ -n "$absent$open_as$on_host" ]; then
        [ ! -e "$STAND_IN_REPORT" ] || fail "a sandbox was started"
        [ -z "$(results_folders)" ] || fail "a results folder was made"
        [ -z "$(ls -A "$drive_c/inside-results" 2>/dev/null)" ] || fail "--inside on the host wrote in its results folder"
    else
        # The sandbox, ending on its own, is gone before the next run.
        for ((waited = 0; waited < 60; waited++)); do
            grep -q -e '^closed$' -e '^refused' "$STAND_IN_REPORT" 2>/dev/null && break
            sleep 1
        done
        echo "run-sandbox: the stand-in's report:"
        cat "$STAND_IN_REPORT"
        ! grep -q '^refused' "$STAND_IN_REPORT" || fail "the stand-in refused the configuration"
        ! grep -qF 'Results (' <<<"$output" || fail "the command named results where there are none"
    fi
    [ -z "$at_root" ] || grep -qxF 'would map K:\ to C:\Users\WDAGUtilityAccount\Desktop\K' "$STAND_IN_REPORT" ||
        fail "the kit at the root of K: was not mapped as K:\\"
    [ "$(kit_files)" = "$before" ] && [ -z "$(find "$folder" -mindepth 1 -type d)" ] ||
        fail "the kit's folder is not as it was"
    [ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
    exit "$failures"
fi
(cd "$folder" && "$here/wine-env.sh" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
run=$!
# A refused configuration never starts a sandbox: say so at once rather than
# wait out run-in-sandbox.cmd's bound.
while kill -0 "$run" 2>/dev/null; do
    if grep -q '^refused' "$STAND_IN_REPORT" 2>/dev/null; then
        "$here/wine-env.sh" exec "$dir" wineserver -k
        break
    fi
    sleep 2
done
status=0
wait "$run" || status=$?
# The sandbox closes once its logon command has written the results.
for ((waited = 0; waited < 300; waited += 2)); do
    grep -q -e '^closed$' -e '^refused' "$STAND_IN_REPORT" 2>/dev/null && break
    sleep 2
done
cat "$log"
echo "run-sandbox: the stand-in's report:"
cat "$STAND_IN_REPORT" 2>/dev/null || true
grep -q '^closed$' "$STAND_IN_REPORT" 2>/dev/null || fail "the stand-in did not run the sandbox to its end: $(grep -m1 '^refused' "$STAND_IN_REPORT" 2>/dev/null)"

results=$(find "$drive_c" -maxdepth 1 -type d -name 'launcher-sandbox-results-*')
marker_file=$results/complete.txt
if [ -z "$results" ] || [ ! -f "$marker_file" ]; then
    fail "no results folder with its marker beside C:\\$name"
else
    suite_status=$(tr -d '\r\n' <"$marker_file")
    [ "$status" = "$suite_status" ] || fail "run-in-sandbox.cmd exited with status $status, the run with $suite_status"
    if [ -n "$not_elevated" ]; then
        [ "$status" -ne 0 ] || fail "run-in-sandbox.cmd exited with status 0 though rows skipped for want of elevation"
        grep -q '^Elevated: no' "$log" || fail "the run did not say it is not elevated"
        grep -q '^Fails the run: Wow64\.InProgramFilesX86ItRecordsAValueThatA64BitReaderSeesInBothViews was skipped' "$log" ||
            fail "the run did not name the row skipped for want of elevation"
    else
        grep -q '^Elevated: yes' "$log" || fail "the run did not say it is elevated"
        if [ -z "$launcher" ]; then
            [ "$status" -eq 0 ] || fail "run-in-sandbox.cmd exited with status $status"
        else
            [ "$status" -ne 0 ] || fail "run-in-sandbox.cmd exited with status 0 though $(basename "$launcher") is no launcher"
        fi
        "$here/kit-result.sh" "$results/launcher-tests.xml" "$skips" "$failing" "$results/console.txt" ||
            fail "the JUnit XML is not as expected"
    fi
    total=$(grep -m1 '^total: ' "$results/console.txt" | tr -d '\r')
    [ -n "$total" ] && grep -qxF "$total" <(tr -d '\r' <"$log") || fail "run-in-sandbox.cmd did not print the suite's total ($total)"
    grep -qF "$(basename "$results")" "$log" || fail "run-in-sandbox.cmd did not name the results folder"
fi
[ "$(kit_files)" = "$before" ] || fail "the kit's files are not as they were"
[ ! -e "$STAND_IN_GUEST_DIR" ] || fail "the sandbox's prefix was not thrown away"

[ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
[ "$failures" -eq 0 ]
