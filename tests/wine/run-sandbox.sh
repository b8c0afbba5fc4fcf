#!/usr/bin/env bash
# Runs the test kit's run-in-sandbox.cmd as a user would, in a Wine
# environment made by wine-env.sh (64-bit), with sandbox-stand-in.sh as its
# Windows Sandbox: unzipped into a fresh folder whose name holds blanks, a
# "&", an apostrophe, parentheses, a "!" and letters outside ASCII, run by
# Wine's own cmd, not elevated, as the sandbox needs no elevation (through
# HELPER's limited token). Passes when the stand-in took the configuration,
# run-in-sandbox.cmd printed the suite's summary and the results folder
# (beside the kit's) and exited with the suite's status (0, or not 0 with --launcher), the JUnit XML in the results
# folder is as SKIPS and FAILING say (kit-result.sh), the kit's own files are
# as they were, and the sandbox's prefix is gone with nothing of it running.
# usage: run-sandbox.sh [OPTION...] HELPER RELAY WINE_ENV_DIR KIT_ZIP SKIPS [ARGUMENT...]
#   HELPER           machine_in_use.exe: the stand-in's window, and how it runs the logon command
#   RELAY            stand_in_relay.exe: WindowsSandbox.exe, and wsb.exe where there is one, each
#                    relayed to its stand-in script, as a Windows program cannot wait for a Linux one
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
#   --no-sandbox     WindowsSandbox.exe stays open and no sandbox comes up: the command must say
#                    so once its start time (here a minute) has passed, and exit 7
#   --error-box      the sandbox's window is an error box that stays, and the logon command
#                    never runs: the command must say a sandbox is open but never began the
#                    run once its start time has passed, and exit 11
#   --refused HOW    the kit where a sandbox cannot be given it, HOW being unc
#                    (\\stand-in-server\kit share), percent (a % in its
#                    folder's name; the host half started as run-in-sandbox.cmd starts it, since
#                    Wine's cmd drops a % from %~dp0), no-mapping or no-writing (group policy):
#                    the command must say why and exit 12, starting and making nothing
#   --hand-over      WindowsSandbox.exe ends at once, handing the sandbox over to another process
#   --window-stays   the sandbox's window outlives the run inside
#   --elevated       the command run elevated: it must say the sandbox needs no elevation and
#                    exit 14, starting and making nothing
#   --wsb            wsb (wsb-stand-in.sh) on the PATH: the command must run the kit with wsb,
#                    starting no WindowsSandbox.exe, not be stopped by the stopped sandbox wsb
#                    list shows, and stop the sandbox it started
#   --exec-says N    with --wsb: wsb exec answers N whatever the run's status: the command
#                    must fail where that and the run's marker disagree, saying both
#   --exec-runs-nothing N
#                    with --wsb: wsb exec answers N at once, and the run leaves no marker: with
#                    no wait set, the command must end within minutes of that answer, saying
#                    no status came, exit 13, and stop the sandbox
#   --start-says TEXT
#                    with --wsb: wsb start makes the sandbox and answers TEXT, which no reader
#                    knows: the command must say so, stop that sandbox, start nothing else,
#                    and exit 6
#   --exec-refused   with --wsb: wsb exec answers as it might where application control
#                    refuses the kit's runner (0x800711C7): the command must not try again, but
#                    say to use a signed release's kit, exit 11, and stop the sandbox
#   --interrupted    with --wsb: Ctrl+C (SIGINT, which Wine delivers as CTRL_C_EVENT) once wsb
#                    exec runs the kit: the command must stop the sandbox, saying so, and fail
#   --list-says TEXT with --wsb: wsb list answers TEXT, which no reader knows: the command
#                    must say so and exit 6, starting and making nothing, whatever else runs
# Where the command must stop before the suite runs, SKIPS is not read.
set -euo pipefail
launcher="" failing=/dev/null absent="" open_as="" never="" marker="" at_root="" not_elevated="" on_host=""
no_sandbox="" error_box="" refused="" hand_over="" window_stays="" wsb="" elevated="" exec_says="" list_says=""
exec_runs_nothing="" start_says="" interrupted="" exec_refused=""
while [[ $1 == --* ]]; do
    case $1 in
        --launcher) launcher=$(realpath "$2") ;;
        --failing) failing=$(realpath "$2") ;;
        --open) open_as=$2 ;;
        --marker) marker=$2 ;;
        --refused) refused=$2 ;;
        --exec-says) exec_says=$2 ;;
        --list-says) list_says=$2 ;;
        --exec-runs-nothing) exec_runs_nothing=$2 ;;
        --start-says) start_says=$2 ;;
        --interrupted) interrupted=1; shift; continue ;;
        --exec-refused) exec_refused=1; shift; continue ;;
        --elevated) elevated=1; shift; continue ;;
        --no-sandbox) no_sandbox=1; shift; continue ;;
        --error-box) error_box=1; shift; continue ;;
        --hand-over) hand_over=1; shift; continue ;;
        --window-stays) window_stays=1; shift; continue ;;
        --wsb) wsb=1; shift; continue ;;
        --absent) absent=1; shift; continue ;;
        --never-logs-on) never=1; shift; continue ;;
        --at-root) at_root=1 never=1; shift; continue ;;
        --not-elevated) not_elevated=1; shift; continue ;;
        --on-the-host) on_host=1; shift; continue ;;
        *) echo "run-sandbox: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
helper=$(realpath "$1") relay=$(realpath "$2") dir=$(realpath "$3") kit=$(realpath "$4") skips=$(realpath "$5")
shift 5
here=$(realpath "$(dirname "$0")")
name="Kit & Co's (ü) é!"
[ "$refused" != percent ] || name="Kit & Co's 100% (ü) é!"
drive_c=$dir/prefix/drive_c
folder=$drive_c/$name
export STAND_IN_TOOLS=$here STAND_IN_HELPER=$helper STAND_IN_GUEST_DIR=$dir/sandbox STAND_IN_REPORT=$dir/stand-in.log
[ -z "$never" ] || export STAND_IN_NO_LOGON=1
[ -z "$marker" ] || export STAND_IN_MARKER=$marker
[ "$marker" != empty ] || export STAND_IN_MARKER=""
[ -z "$not_elevated" ] || export STAND_IN_NOT_ELEVATED=1
[ -z "$no_sandbox" ] || export STAND_IN_NO_SANDBOX=1
[ -z "$error_box" ] || export STAND_IN_ERROR_BOX=1
[ -z "$hand_over" ] || export STAND_IN_HAND_OVER=1
[ -z "$window_stays" ] || export STAND_IN_WINDOW_STAYS=1
[ -z "$exec_says" ] || export STAND_IN_EXEC_SAYS=$exec_says
[ -z "$list_says" ] || export STAND_IN_LIST_SAYS=$list_says
[ -z "$exec_runs_nothing" ] || export STAND_IN_EXEC_RUNS_NOTHING=$exec_runs_nothing
[ -z "$start_says" ] || export STAND_IN_START_SAYS=$start_says
[ -z "$exec_refused" ] || export STAND_IN_EXEC_REFUSED=1
# A minute to come up and begin the run, and three for all, where it will
# not: long enough to tell one wait from the other.
[ -z "$no_sandbox$error_box$refused" ] || export LAUNCHER_SANDBOX_START_MINUTES=1 LAUNCHER_SANDBOX_WAIT_MINUTES=3
# Smart App Control in evaluation in the sandbox, which the run must report.
export STAND_IN_SMART_APP_CONTROL=2
stand_in=$drive_c/windows/system32/WindowsSandbox.exe
root_drive=$dir/prefix/dosdevices/k:
unc_share=$dir/prefix/dosdevices/unc/stand-in-server
wsb_folder=$drive_c/wsb-on-path
relay_folder=$drive_c/stand-in-relay
relay_pid=""
policy_key='HKLM\SOFTWARE\Policies\Microsoft\Windows\Sandbox'
# This prefix's stand-ins: another prefix may run its own meanwhile.
stand_ins() {
    for pid in $(pgrep -f -- "$here/sandbox-stand-in.sh"); do
        grep -qzxF "WINEPREFIX=$dir/prefix" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}
results_folders() { find "$drive_c" -maxdepth 5 -type d -name 'launcher-sandbox-results-*' "$@"; }
cleanup() {
    [ -z "$relay_pid" ] || kill -KILL "$relay_pid" 2>/dev/null || true
    "$here/wine-env.sh" stop "$STAND_IN_GUEST_DIR"
    rm -f "$STAND_IN_GUEST_DIR".*
    kill -KILL $(stand_ins) 2>/dev/null || true
    [ -z "$open_as$window_stays$error_box$no_sandbox" ] || "$here/wine-env.sh" exec "$dir" wineserver -k 2>/dev/null || true
    case $refused in
        no-mapping | no-writing) "$here/wine-env.sh" run "$dir" reg delete "$policy_key" /f >/dev/null 2>&1 || true ;;
    esac
    rm -rf "$folder" "$stand_in" "$drive_c/open-sandbox" "$drive_c/inside-results" "$root_drive" "$unc_share" \
        "$wsb_folder" "$relay_folder" "$drive_c/sandbox-window"
    results_folders -prune -exec rm -rf {} +
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$folder" "$STAND_IN_REPORT" && mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$kit")
[ -z "$launcher" ] || cp "$launcher" "$folder/launcher.exe"
# Each request of the relayed programs', run as it comes, beside the others,
# by the stand-in script of the program's name.
relay() {
    while :; do
        for request in "$relay_folder"/*.ready; do
            [ -e "$request" ] || continue
            base=${request%.ready}
            mv "$request" "$base.taken"
            (
                mapfile -t arguments <"$base.taken"
                script=$here/sandbox-stand-in.sh
                [ "${arguments[0]}" != wsb.exe ] || script=$here/wsb-stand-in.sh
                status=0
                "$here/wine-env.sh" exec "$dir" "$script" "${arguments[@]:1}" >"$base.out" 2>&1 || status=$?
                echo "$status" >"$base.partial" && mv "$base.partial" "$base.status"
            ) &
        done
        sleep 0.2
    done
}
mkdir -p "$relay_folder"
relay &
relay_pid=$!
[ -n "$absent" ] || cp "$relay" "$stand_in"
if [ -n "$wsb" ]; then
    mkdir -p "$wsb_folder" && cp "$relay" "$wsb_folder/wsb.exe"
    export WINEPATH='C:\wsb-on-path'
fi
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
command=(cmd /c run-in-sandbox.cmd "$@")
if [ -n "$at_root" ]; then
    ln -s "$folder" "$root_drive"
    command=(cmd /c 'K:\run-in-sandbox.cmd' "$@")
fi
[ -z "$on_host" ] || { mkdir -p "$drive_c/inside-results" && command=("C:\\$name\\sandbox_runner.exe" --inside 'C:\inside-results' "$@"); }
case $refused in
    unc)
        mkdir -p "$unc_share" && ln -s "$folder" "$unc_share/kit share"
        command=('\\stand-in-server\kit share\sandbox_runner.exe' "$@") saying='is a network path' ;;
    percent) command=("C:\\$name\\sandbox_runner.exe" "$@") saying='holds a %, which the sandbox reads as the start of' ;;
    no-mapping | no-writing)
        policy=AllowMappedFolders
        [ "$refused" = no-mapping ] || policy=AllowWriteToMappedFolders
        "$here/wine-env.sh" run "$dir" reg add "$policy_key" /v "$policy" /t REG_DWORD /d 0 /f >/dev/null
        saying="Group policy forbids it ($policy is 0" ;;
esac
[ -n "$elevated" ] || command=("$helper" limited "${command[@]}")

log=$dir/run-sandbox.log
echo "run-sandbox: ${command[*]} in C:\\$name, Windows Sandbox ${absent:+not }stood in for${open_as:+, one open already}"
if [ -n "$exec_runs_nothing$interrupted$exec_refused" ]; then
    (cd "$folder" && "$here/wine-env.sh" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
    run=$!
    until grep -q '^exec: ' "$STAND_IN_REPORT" 2>/dev/null || ! kill -0 "$run" 2>/dev/null; do sleep 0.2; done
    if [ -n "$interrupted" ]; then
        for pid in $(pgrep -x 'sandbox_runner.'); do
            grep -qzxF "WINEPREFIX=$dir/prefix" "/proc/$pid/environ" 2>/dev/null && kill -INT "$pid"
        done
    fi
    # Answered, or interrupted, the command ends within minutes, not at the end of the hour.
    for ((waited = 0; waited < 300; waited++)); do
        kill -0 "$run" 2>/dev/null || break
        sleep 1
    done
    if kill -0 "$run" 2>/dev/null; then
        fail "the command was still waiting 5 minutes after wsb exec ${interrupted:+began, and Ctrl+C}${exec_runs_nothing:+answered}${exec_refused:+was refused}"
        "$here/wine-env.sh" exec "$dir" wineserver -k
    fi
    status=0
    wait "$run" || status=$?
    cat "$log"
    echo "run-sandbox: the stand-in's report:"
    cat "$STAND_IN_REPORT"
    grep -q '^stopped$' "$STAND_IN_REPORT" || fail "the sandbox wsb started was not stopped"
    if [ -n "$interrupted" ]; then
        [ "$status" -ne 0 ] || fail "the command exited with status 0 though it was interrupted"
        grep -q '^Stopped Windows Sandbox .*, as this run was ended' "$log" ||
            fail "the command did not say it stopped the sandbox as the run was ended"
    elif [ -n "$exec_refused" ]; then
        [ "$status" -eq 11 ] || fail "the command exited with status $status, not 11"
        [ "$(grep -c '^exec: ' "$STAND_IN_REPORT")" -eq 1 ] || fail "the command tried wsb exec again after a refusal"
        grep -qF "use a signed release's kit, or turn networking on for the reputation check" "$log" ||
            fail "the command did not say what to do about application control"
    else
        [ "$status" -eq 13 ] || fail "the command exited with status $status, not 13"
        grep -qF "wsb exec answered that the run in the sandbox ended with $exec_runs_nothing, but it left no status" "$log" ||
            fail "the command did not say wsb exec answered and no status came"
    fi
    [ "$(kit_files)" = "$before" ] || fail "the kit's files are not as they were"
    [ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
    exit "$failures"
fi
if [ -n "$absent$open_as$never$marker$on_host$no_sandbox$error_box$refused$elevated$list_says$start_says" ]; then
    # Into a file: a Wine server this starts would hold a pipe open for as long as it runs.
    # With the error box, its window must run before the command's start time
    # is out: where the stand-in had not seen it run by the command's end,
    # that moment was missed, and the command is run again.
    for attempt in 1 2 3; do
        status=0
        (cd "$folder" && "$here/wine-env.sh" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 || status=$?
        [ -n "$error_box" ] && ! grep -qs '^shows an error' "$STAND_IN_REPORT" || break
        echo "run-sandbox: the stand-in's window did not run before the command ended (attempt $attempt)"
        kill -KILL $(stand_ins) 2>/dev/null || true
        "$here/wine-env.sh" exec "$dir" wineserver -k 2>/dev/null || true
        results_folders -prune -exec rm -rf {} +
        rm -f "$STAND_IN_REPORT"
    done
    output=$(cat "$log")
    echo "$output"
    if [ -n "$list_says" ]; then
        expected=6 saying="wsb list answered \"$list_says\", which this does not read, so it cannot tell whether a sandbox runs"
    elif [ -n "$start_says" ]; then
        expected=6 saying="wsb start answered \"$start_says\" with status 0, not the sandbox's id"
    elif [ -n "$absent" ]; then
        expected=3 saying="Windows Sandbox is not on this machine"
    elif [ -n "$open_as" ]; then
        expected=4 saying="A Windows Sandbox is open already"
    elif [ -n "$never" ]; then
        expected=8 saying="Windows Sandbox closed before the kit's run in it ended"
    elif [ -n "$marker" ]; then
        expected=9 saying="cannot be read: taken as a failure"
    elif [ -n "$no_sandbox" ]; then
        expected=7 saying="No Windows Sandbox came up within 1 minute"
    elif [ -n "$error_box" ]; then
        expected=11 saying="A Windows Sandbox is open, but it has not begun the kit's run within 1 minute"
    elif [ -n "$refused" ]; then
        expected=12
    elif [ -n "$elevated" ]; then
        expected=14 saying="Windows Sandbox needs no elevation, and the run inside it is elevated whatever this prompt is"
    else
        expected=10 saying="--inside is the sandbox's logon command, and this is no sandbox"
    fi
    [ "$status" -eq "$expected" ] || fail "the command exited with status $status, not $expected"
    grep -qF -- "$saying" <<<"$output" || fail "the command did not say: $saying"
    if [ -n "$start_says" ]; then
        grep -q '^stopped$' "$STAND_IN_REPORT" || fail "the command left running the sandbox wsb start made"
        ! grep -qs '^WindowsSandbox\.exe ' "$STAND_IN_REPORT" || fail "WindowsSandbox.exe was started, though wsb is there"
        [ -z "$(results_folders)" ] || fail "a results folder was left"
    elif [ -n "$absent$open_as$on_host$refused$elevated$list_says" ]; then
        ! grep -qs -e '^WindowsSandbox\.exe ' -e '^wsb start ' "$STAND_IN_REPORT" || fail "a sandbox was started"
        [ -z "$(results_folders)" ] || fail "a results folder was made"
        [ -z "$(ls -A "$drive_c/inside-results" 2>/dev/null)" ] || fail "--inside on the host wrote in its results folder"
    else
        # The sandbox, ending on its own, is gone before the next run.
        [ -z "$no_sandbox$error_box" ] || { kill -KILL $(stand_ins) && echo closed >>"$STAND_IN_REPORT"; }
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
# The sandbox closes once its logon command has written the results; with
# wsb, the command stops it.
end=closed
[ -z "$wsb" ] || end=stopped
for ((waited = 0; waited < 300; waited += 2)); do
    grep -q -e "^$end\$" -e '^refused' "$STAND_IN_REPORT" 2>/dev/null && break
    sleep 2
done
cat "$log"
echo "run-sandbox: the stand-in's report:"
cat "$STAND_IN_REPORT" 2>/dev/null || true
grep -q "^$end\$" "$STAND_IN_REPORT" 2>/dev/null || fail "the stand-in did not run the sandbox to its end: $(grep -m1 '^refused' "$STAND_IN_REPORT" 2>/dev/null)"
if [ -n "$wsb" ]; then
    grep -q '^wsb start ' "$STAND_IN_REPORT" && grep -q '^exec: ' "$STAND_IN_REPORT" ||
        fail "the command did not run the kit with wsb start and wsb exec"
    ! grep -q '^WindowsSandbox.exe ' "$STAND_IN_REPORT" || fail "the command started WindowsSandbox.exe, though wsb is there"
    grep -q '^Stopped Windows Sandbox ' "$log" || fail "the command did not say it stopped the sandbox"
fi
grep -q '^Smart App Control: evaluation' "$log" || fail "the run did not say Smart App Control is in evaluation"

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
    if [ -n "$exec_says" ]; then
        grep -qF "The run's marker says it ended with status $suite_status, but wsb exec says $exec_says: the two must agree" "$log" ||
            fail "the command did not fail saying both the marker's status and wsb exec's"
    else
        total=$(grep -m1 '^total: ' "$results/console.txt" | tr -d '\r')
        [ -n "$total" ] && grep -qxF "$total" <(tr -d '\r' <"$log") || fail "run-in-sandbox.cmd did not print the suite's total ($total)"
        partial=$(grep -m1 '^Not a whole run: ' "$results/console.txt" | tr -d '\r' || true)
        [ -z "$partial" ] || grep -qxF "$partial" <(tr -d '\r' <"$log") ||
            fail "run-in-sandbox.cmd did not say the run was not whole ($partial)"
        grep -qF "$(basename "$results")" "$log" || fail "run-in-sandbox.cmd did not name the results folder"
    fi
fi
[ "$(kit_files)" = "$before" ] || fail "the kit's files are not as they were"
[ ! -e "$STAND_IN_GUEST_DIR" ] || fail "the sandbox's prefix was not thrown away"

[ "$failures" -eq 0 ] && echo "run-sandbox: status $status, as expected"
[ "$failures" -eq 0 ]
