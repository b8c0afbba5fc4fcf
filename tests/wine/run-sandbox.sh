#!/usr/bin/env bash
# Runs the test kit's run-in-sandbox.cmd as a user would, in a Wine
# environment made by wine-env.sh (64-bit), with sandbox-stand-in.sh as its
# Windows Sandbox: unzipped into a fresh folder whose name holds a blank, a
# "&", a "!" and a letter outside ASCII, run by Wine's own cmd. Passes when
# the stand-in took the configuration, run-in-sandbox.cmd printed the suite's
# summary and the results folder and exited with the suite's status (0, or
# not 0 with --launcher), the JUnit XML in the results folder is as SKIPS and
# FAILING say (kit-result.sh), the kit's own files are as they were, and the
# sandbox's prefix is gone with nothing of it running.
# usage: run-sandbox.sh [OPTION...] WINE_ENV_DIR KIT_ZIP SKIPS [ARGUMENT...]
#   --launcher FILE  this file as the kit's launcher.exe: then the suite fails, and so must the command
#   --failing FILE   the rows that must fail, GROUP.ROW a line
#   --absent         no WindowsSandbox.exe: the command must say which Windows have it, and exit 3
#   --open HELPER    a sandbox's window process (HELPER's error box, as WindowsSandboxClient.exe)
#                    is running: the command must say so, and exit 4
# With --absent or --open nothing may be started or made, and SKIPS is not read.
set -euo pipefail
launcher="" failing=/dev/null absent="" open_helper=
while [[ $1 == --* ]]; do
    case $1 in
        --launcher) launcher=$(realpath "$2") ;;
        --failing) failing=$(realpath "$2") ;;
        --absent) absent=1; shift; continue ;;
        --open) open_helper=$(realpath "$2") ;;
        *) echo "run-sandbox: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
dir=$(realpath "$1") kit=$(realpath "$2") skips=$(realpath "$3")
shift 3
here=$(realpath "$(dirname "$0")")
name='sandbox kit & é!'
folder=$dir/prefix/drive_c/$name
export STAND_IN_TOOLS=$here STAND_IN_GUEST_DIR=$dir/sandbox STAND_IN_REPORT=$dir/stand-in.log
stand_in=$dir/prefix/drive_c/windows/system32/WindowsSandbox.exe
cleanup() {
    "$here/wine-env.sh" stop "$STAND_IN_GUEST_DIR"
    [ -z "$open_helper" ] || "$here/wine-env.sh" exec "$dir" wineserver -k 2>/dev/null || true
    rm -rf "$folder" "$stand_in" "$dir/prefix/drive_c/open-sandbox"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$folder" "$STAND_IN_REPORT" && mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$kit")
[ -z "$launcher" ] || cp "$launcher" "$folder/launcher.exe"
[ -n "$absent" ] || install -m 755 "$here/sandbox-stand-in.sh" "$stand_in"
if [ -n "$open_helper" ]; then
    mkdir -p "$dir/prefix/drive_c/open-sandbox"
    cp "$open_helper" "$dir/prefix/drive_c/open-sandbox/WindowsSandboxClient.exe"
    "$here/wine-env.sh" run "$dir" 'C:\open-sandbox\WindowsSandboxClient.exe' error-box </dev/null >/dev/null 2>&1 &
    # Running as a Windows process once Wine has named it so (its first 15 characters).
    for ((waited = 0; waited < 60; waited++)); do
        grep -qx 'WindowsSandboxC' /proc/[0-9]*/comm 2>/dev/null && break
        sleep 1
    done
fi
kit_files() { (cd "$folder" && find . -maxdepth 1 -type f -exec sha256sum {} + | sort); }
before=$(kit_files)

log=$dir/run-sandbox.log
echo "run-sandbox: cmd /c run-in-sandbox.cmd $* in C:\\$name, Windows Sandbox ${absent:+not }stood in for${open_helper:+, one open already}"
if [ -n "$absent$open_helper" ]; then
    # Into a file: a Wine server this starts would hold a pipe open for as long as it runs.
    status=0
    (cd "$folder" && "$here/wine-env.sh" run "$dir" cmd /c run-in-sandbox.cmd "$@" </dev/null) >"$log" 2>&1 || status=$?
    output=$(cat "$log")
    echo "$output"
    if [ -n "$absent" ]; then
        expected=3 saying="Windows Sandbox is not on this machine"
    else
        expected=4 saying="A Windows Sandbox is open already"
    fi
    [ "$status" -eq "$expected" ] || fail "run-in-sandbox.cmd exited with status $status, not $expected"
    grep -qF "$saying" <<<"$output" || fail "run-in-sandbox.cmd did not say: $saying"
    [ ! -e "$STAND_IN_REPORT" ] || fail "a sandbox was started"
    [ "$(kit_files)" = "$before" ] && [ -z "$(find "$folder" -mindepth 1 -type d)" ] ||
        fail "the kit's folder is not as it was"
    [ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
    exit "$failures"
fi
(cd "$folder" && "$here/wine-env.sh" run "$dir" cmd /c run-in-sandbox.cmd "$@" </dev/null) >"$log" 2>&1 &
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

results=$(find "$folder" -maxdepth 1 -type d -name 'sandbox-results-*')
marker=$results/complete.txt
if [ -z "$results" ] || [ ! -f "$marker" ]; then
    fail "no results folder with its marker in C:\\$name"
else
    suite_status=$(tr -d '\r\n' <"$marker")
    [ "$status" = "$suite_status" ] || fail "run-in-sandbox.cmd exited with status $status, the suite with $suite_status"
    if [ -z "$launcher" ]; then
        [ "$status" -eq 0 ] || fail "run-in-sandbox.cmd exited with status $status"
    else
        [ "$status" -ne 0 ] || fail "run-in-sandbox.cmd exited with status 0 though $(basename "$launcher") is no launcher"
    fi
    total=$(grep -m1 '^total: ' "$results/console.txt" | tr -d '\r')
    [ -n "$total" ] && grep -qxF "$total" <(tr -d '\r' <"$log") || fail "run-in-sandbox.cmd did not print the suite's total ($total)"
    grep -qF "$(basename "$results")" "$log" || fail "run-in-sandbox.cmd did not name the results folder"
    "$here/kit-result.sh" "$results/launcher-tests.xml" "$skips" "$failing" "$results/console.txt" ||
        fail "the JUnit XML is not as expected"
fi
[ "$(kit_files)" = "$before" ] || fail "the kit's files are not as they were"
[ ! -e "$STAND_IN_GUEST_DIR" ] || fail "the sandbox's prefix was not thrown away"

[ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
[ "$failures" -eq 0 ]
