# What the Wine runs' scenarios share (scenarios/kit/*.bats, run-tests.cmd
# as a user runs it; scenarios/sandbox/*.bats, run-in-sandbox.cmd with the
# stand-ins for Windows Sandbox): the prefix and its processes, the kit
# unzipped, the machine as found, the run and its report, a moment waited for.
# CTest gives each scenario its prefix's Wine environment (WINE_DIR, made by
# wine-env.sh), the kit's zip (KIT), the build folder (BUILD: the signed copy and
# the programs of these runs only) and, for a table's row, its case (CASE).
bats_require_minimum_version 1.5.0
bats_load_library bats-support
bats_load_library bats-assert

tools=$(realpath "$BATS_TEST_DIRNAME/../..")  # tests/wine
kit_results=$(realpath "$tools/../../kit/results")  # the kit's own reader of a run's report
wine_env=$tools/wine-env.sh
dir=$WINE_DIR
drive_c=$dir/prefix/drive_c
kit_zip=$KIT
machine_in_use=$BUILD/machine_in_use.exe
planted_library=$BUILD/planted_library.dll
signed_launcher=$BUILD/signing-test/launcher-signed.exe
stand_in_relay=$BUILD/stand_in_relay.exe
moment_hold=$BUILD/moment_hold
# machine_in_use.exe where the prefix's programs can run it.
helper='C:\machine-in-use\machine_in_use.exe'
extras_key='HKCU\TORB_EXTENSION_PATH'
environment_key='HKCU\Environment'
machine_environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
# Where an elevated run keeps its record and report (the user's SID is Wine's own).
home=$drive_c/ProgramData/launcher-tests-elevated
elevated_record=$home/record-S-1-5-21-0-0-0-1000.txt
elevated_report=$home/report-S-1-5-21-0-0-0-1000.xml
# The kit's folder, its name holding a blank, a letter outside ASCII and a
# "!"; for the sandbox's runs, whose configuration must quote it, also a "&",
# an apostrophe and parentheses; unless the scenario names another before loading this.
if [ "${BATS_TEST_DIRNAME##*/}" = sandbox ]; then
    folder=$drive_c/${kit_folder:-"Kit & Co's (ü) é!"}
else
    folder=$drive_c/${kit_folder:-launcher kit é!}
fi
log=$dir/run.log

# --- The prefix ---------------------------------------------------------------

# A program here may start one that outlives it (a window's desktop): none holds the
# checks' output (fds 3 and 4 in bats).
in_env() { "$wine_env" run "$dir" "$@" 3>&- 4>&-; }
place_helper() { mkdir -p "$drive_c/machine-in-use" && cp "$machine_in_use" "$drive_c/machine-in-use/"; }
# The launcher's key as another program left it, before the run.
stage_key() { in_env reg add "$extras_key" /v 'Extension path' /d 'C:\before the run' /f >/dev/null; }
# A variable set for every later program of the user, as setx sets it.
set_for_the_user() { in_env reg add "$environment_key" /v "$1" /d "$2" /f >/dev/null; }
unset_for_the_user() { in_env reg delete "$environment_key" /v "$1" /f >/dev/null 2>&1 || true; }
# A pause of 10 ms that starts no process: a read, timing out, of a pipe nobody writes.
exec {never}<> <(:)
pause() { read -r -t 0.01 -u "$never" || true; }
# The processes of this prefix: one grep reads every process's environment.
prefix_processes() {
    local environment
    for environment in $(grep -lzxF "WINEPREFIX=$dir/prefix" /proc/[0-9]*/environ 2>/dev/null); do
        environment=${environment#/proc/} && echo "${environment%/environ}"
    done
}
# The processes of a program in this prefix (Linux names them by the first
# 15 characters of the program's file name).
prefix_pids() {
    local name=$1 pid
    for pid in $(pgrep -x "${name:0:15}"); do
        grep -qzxF "WINEPREFIX=$dir/prefix" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
    return 0
}

# --- The kit and its run ------------------------------------------------------

suite_pids() { prefix_pids launcher_tests.exe; }
# What the rows may place in the Windows folder and Program Files, which must be as before the run.
system_files() {
    find "$drive_c/windows" "$drive_c/"Program\ Files* -maxdepth 2 \
        \( -iname 'ovd-temp-pak-wx905.exe' -o -iname 'pakwx905.exe' -o -name 'launcher-tests-*' \) 2>/dev/null | sort
}
# The kit unzipped into a fresh folder, the machine's system folders noted as found.
unzip_kit() {
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && cmake -E tar xf "$kit_zip")
    system_files >"$dir/system-before.txt"
}
# The kit as a user of a signed release unzips it: the signing test's copy
# where the suite looks for a signed launcher; and the helper placed,
# through which the scenario's user starts it.
stage_kit() {
    unzip_kit
    mkdir "$folder/signing-test" && cp "$signed_launcher" "$folder/signing-test/"
    place_helper
}
# Wine tells the suite it runs on Windows 10 version 1903 (build 18362),
# which takes its Windows branch where LAUNCHER_TEST_AS_WINDOWS=1.
suite_settings='HKCU\Software\Wine\AppDefaults\launcher_tests.exe'
stage_windows_10() { in_env reg add "$suite_settings" /v Version /d win10 /f >/dev/null; }
remove_windows_10() { in_env reg delete "$suite_settings" /f >/dev/null 2>&1 || true; }
# The planted library beside the suite, as only a Wine run can stage it.
stage_planted_library() { cp "$planted_library" "$folder/"; }
# run-tests.cmd, elevated, as "Run as administrator" starts it, or by a user
# who is not where the scenario declares user=limited: machine_in_use.exe
# takes the token asked for, whichever Wine gives (elevated, or as Windows
# does, limited).
run_tests=("$helper" elevated cmd /c run-tests.cmd)
[ "${user:-}" != limited ] || run_tests=("$helper" limited cmd /c run-tests.cmd)
# The kit's settings an administrator made for the machine (setx /m), the
# only ones an elevated run reads, NAME=VALUE: set for in_kit's command alone.
machine_settings=()
# Runs a Windows command in the kit's folder, what it prints into the run's
# log (or the file --into names), its status in kit_status, exported for the checks.
in_kit() {
    local into=$log setting
    [ "$1" != --into ] || { into=$2 && shift 2; }
    export kit_status=0
    for setting in "${machine_settings[@]}"; do
        in_env reg add "$machine_environment_key" /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null
    done
    (cd "$folder" && "$wine_env" run "$dir" "${opened[@]}" "$@" </dev/null) >"$into" 2>&1 3>&- 4>&- || kit_status=$?
    for setting in "${machine_settings[@]}"; do
        in_env reg delete "$machine_environment_key" /v "${setting%%=*}" /f >/dev/null
    done
}
# The same in the background, its process in run; held where catch_the_run holds it.
holding=()
start_in_kit() {
    (cd "$folder" && "${holding[@]}" "$wine_env" run "$dir" "$@" </dev/null) >"$log" 2>&1 3>&- 4>&- &
    run=$!
}
# The run's report: an elevated run's beside its record, taken out of the
# prefix so that the prefix is as before; else where run-tests.cmd asked.
take_report() {
    report=$folder/launcher-tests.xml
    if [ -e "$elevated_report" ]; then
        report=$dir/report.xml
        mv "$elevated_report" "$report"
        rmdir "$home" 2>/dev/null || true
    fi
    export report
}
# The names whose look-up holds a caught run's programs: the run's own
# folders, unless the scenario names others.
held_names='*/launcher-tests-*'
# Catches the run at a moment: the run started in the background (a
# Windows command) held by moment_hold, so that each of its programs stops
# as it is about to look up a name in held_names (the name in
# looked_up, the program's process in looked_up_by), while MOMENT is looked
# for; there, where HOLDS holds too, ACT is done before that program goes on
# (kill: the suite killed; anything else is run). A Wine program looks a
# name up before its server makes the file, so the run cannot go past a
# moment between two looks, however fast the machine. caught says whether
# it was caught. While a look waits for its answer every program of the run
# waits, so an act that waits on one of them would wait for ever: a run not
# past its moment and acted on within catch_bound seconds is ended there.
catch_bound=300
catch_the_run() {
    local moment=$1 holds=$2 act=$3 ask answer holding=("$moment_hold" "$dir/ask" "$dir/answer" "$held_names")
    local bound=$dir/past-the-bound watchdog acted=0
    shift 3
    export caught="" looked_up="" looked_up_by=""
    rm -f "$dir/ask" "$dir/answer" "$bound" && mkfifo "$dir/ask" "$dir/answer"
    exec {ask}<>"$dir/ask" {answer}<>"$dir/answer"
    # The prefix's server and services first, outside the hold: started by
    # the held run, the server would be held with it, and the prefix with it.
    in_env cmd /c exit </dev/null >/dev/null 2>&1
    start_in_kit "$@"
    (read -r -t "$catch_bound" -u "$never" || { : >"$bound" && end_the_held_run; }) 3>&- 4>&- &
    watchdog=$!
    until [ -n "$caught" ] || [ -e "$bound" ]; do
        if ! read -r -t 0.1 -u "$ask" _ looked_up_by looked_up; then
            if kill -0 "$run" 2>/dev/null; then continue; else break; fi
        fi
        if "$moment"; then
            ! "$holds" || caught=1
            [ -z "$caught" ] || if [ "$act" = kill ]; then kill -KILL $(suite_pids); else "$act" || acted=$?; fi
            break
        fi
        echo go >&"$answer"
    done
    kill "$watchdog" 2>/dev/null || true
    echo done >&"$answer"
    exec {ask}>&- {answer}>&-
    export kit_status=0
    wait "$run" || kit_status=$?
    if [ -e "$bound" ]; then
        caught=""
        echo "# the run went past catch_the_run's bound of $catch_bound s held for $moment, and was ended;" \
            "its last look: $looked_up, by $(cat "/proc/$looked_up_by/comm" 2>/dev/null || echo "process $looked_up_by")" >&3
    fi
    [ -n "$caught" ] || echo "# the run was not caught at its moment" >&3
    grep '^moment_hold: ' "$log" >&3 || true
    return "$acted"
}
# Every program of the held run, at any depth: those of the prefix under one
# more seccomp filter (the hold's) than this shell.
end_the_held_run() {
    local process filters
    filters=$(awk '/^Seccomp_filters:/ { print $2 }' /proc/$BASHPID/status)
    for process in $(prefix_processes); do
        [ "$(awk '/^Seccomp_filters:/ { print $2 }' "/proc/$process/status" 2>/dev/null)" != $((filters + 1)) ] ||
            kill -KILL "$process" 2>/dev/null || true
    done
}
# The suite killed at MOMENT, once HOLDS still holds (as catch_the_run), and
# the run's programs given their time to follow it.
kill_the_suite_at() {
    catch_the_run "$1" "$2" kill "${@:3}"
    show_log
    await_the_runs_end
}
# A row holds its child: the child, which the row keeps until it lets it go,
# is putting its received.txt in place in a row's folder, where the suite
# only looks for it.
a_row_holds_its_child() {
    [[ $looked_up == */launcher-tests-[0-9]*/*/received.txt ]] &&
        [[ $(cat "/proc/$looked_up_by/comm" 2>/dev/null) != launcher_tests* ]]
}
# Before the run's first row, which makes its folder first.
before_the_first_row() { [ -z "$(find "$home" -mindepth 2 -maxdepth 2 -type d -name '*.*')" ]; }
# The programs of this prefix running from the kit's folder or a work folder.
running_of_the_run() {
    local process
    for process in $(prefix_processes); do
        cat "/proc/$process/maps" 2>/dev/null
    done | awk '{ print $6 }' | grep -F "$drive_c/" | grep -F -e "/$(basename "$folder")/" -e '/launcher-tests-' |
        sort -u || true
}
# What a run leaves, none of which it may: a program of it running (one being
# ended is given a minute to go), a program it did not place started (each
# leaves a mark), a program or folder in the system's folders that was not
# there, a work folder or record.
assert_nothing_of_the_run_left() {
    await_the_runs_end
    assert_equal "$(running_of_the_run)" ""
    assert_equal "$(find "$drive_c" -name '*.started' 2>/dev/null)" ""
    assert_equal "$(system_files)" "$(cat "$dir/system-before.txt")"
    assert_equal "$(find "$drive_c" -name 'launcher-tests-*' -not -path "$folder/*")" ""
}
# The report's rows: those failed exactly FAILING's (GROUP.ROW a line, each
# named in the log), those skipped exactly SKIPS' with their reasons' names
# (files in kit/results; /dev/null: none).
assert_report() {
    local skips=$1 failing=${2:-/dev/null}
    [ "$skips" = /dev/null ] || skips=$kit_results/$skips
    [ "$failing" = /dev/null ] || failing=$kit_results/$failing
    "$kit_results/kit-result.sh" "$report" "$skips" "$failing" "$log"
}
# The same for an elevated run, whose report must lie beside its record,
# wherever run-tests.cmd asked.
assert_elevated_report() {
    assert_equal "$report" "$dir/report.xml"
    assert_report "$@"
}
# A run that is no pass for a change made during it: its verdict says
# "No pass: ", then the change, names each row given, and says to run again.
assert_no_pass_for_a_change() {
    local change=$1 verdict row
    shift
    verdict=$(grep '^No pass: ' "$log" | tr -d '\r')
    [[ $verdict == "No pass: $change"* ]] || fail "no verdict naming the change: $verdict"
    for row in "$@"; do
        [[ $verdict == *"$row"* ]] || fail "the verdict does not name $row: $verdict"
    done
    [[ $verdict == *"run again." ]] || fail "the verdict does not say to run again: $verdict"
    refute_log_says 'Every row that ran passed.'
}
assert_log_says() { grep -qF -- "$1" "${2:-$log}" || fail "the output does not say: $1"$'\n'"$(cat "${2:-$log}")"; }
refute_log_says() { ! grep -qF -- "$1" "${2:-$log}" || fail "the output says: $1"; }
# Opened as Explorer opens it, or by "Run as administrator": in a console
# window of its own, where a user presses a key each time one is asked for
# (run-tests.cmd then waits for one); or unattended: the same with
# LAUNCHER_TEST_NO_PAUSE=1 (for the machine too, where an elevated run
# reads it), as a management tool starts it (it must not wait); or from a
# prompt: the same window, kept by the prompt's cmd (it never waits).
# in_kit then starts its command so.
opened=()
started_as() {
    place_helper
    opened=("$helper" opened)
    case $1 in
        unattended) export LAUNCHER_TEST_NO_PAUSE=1 && machine_settings+=(LAUNCHER_TEST_NO_PAUSE=1) ;;
        prompt) opened+=(cmd /c) ;;
    esac
}
# The run's output, shown with the checks'.
show_log() { awk '{ print "# " $0 }' "${1:-$log}" >&3; }
# Once the suite has ended, its programs follow: the held child sees the
# suite end, then the launcher its child. A minute at most.
await_the_runs_end() {
    local waited
    for ((waited = 0; waited < 600; waited++)); do
        [ -n "$(running_of_the_run)" ] || break
        sleep 0.1
    done
}

# --- A stopped run ------------------------------------------------------------
# Its work folders and record found, and put back by hand, as the user would.
remove_by_hand() { find "$drive_c" -name 'launcher-tests-*' -not -path "$folder/*" -prune -exec rm -rf {} +; }

# A killed run leaves its record of what it changed, and its work folder.
assert_stopped_run_left() {
    [ -n "$(find "$drive_c" -path '*/launcher-tests-record/record.txt' -o -path "$elevated_record")" ] ||
        fail "the run left no record of what it changed"
    [ -n "$(find "$drive_c" -name 'launcher-tests-[0-9]*' -not -path "$folder/*")" ] ||
        fail "the killed run left no work folder to find"
}
earlier_report='an earlier report'
# The next run refuses, naming the stopped run's record, with an earlier report beside the kit.
assert_next_run_refuses() {
    echo "$earlier_report" >"$folder/launcher-tests.xml"
    in_kit --into "$dir/next-run.log" "${run_tests[@]}" '--gtest_filter=ThisMachine.*'
    [ "$kit_status" -ne 0 ] || fail "the next run exited with status 0"
    assert_log_says 'A run that was stopped left its record' "$dir/next-run.log"
}
# --put-back puts back all the stopped run changed, leaving an earlier report as it was.
assert_put_back() {
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    assert_equal "$kit_status" 0
    assert_log_says 'Put back all the stopped run changed, and removed its work folder' "$dir/put-back.log"
    assert_earlier_report_kept
}
# The refused run, --put-back and --set-aside-record leave an earlier report as it was.
assert_earlier_report_kept() { assert_equal "$(cat "$folder/launcher-tests.xml")" "$earlier_report"; }

# --- The user's test settings -------------------------------------------------
# What a developer may have set for their own work, in HKCU\Environment as
# setx sets it: every variable GoogleTest reads (a filter choosing no row,
# shards, a repeat, the files it writes, empties or reports to), and a
# compatibility layer (Windows 95's, which would make the launchers poll),
# a report folder, an ERRORLEVEL that would hide cmd's own, and look-alikes
# of two names (a full-width first letter, U+FF27 and U+FF34), which the C
# runtime's 8-bit copy, made with the code page's best fit, holds as the
# names themselves; the files named there hold the user's own text.
# Injecting, the report folder and LAUNCHER_TEST_NO_PAUSE are commands
# instead, each ending the quotes that a script expanding it would put
# around it: run, it makes its file in that folder.
settings_folder=$drive_c/users-settings
users_test_settings=(GTEST_FILTER='NoSuchRow.*' GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=3 GTEST_REPEAT=2 GTEST_BRIEF=1
    'TESTBRIDGE_TEST_ONLY=NoSuchRow.*' 'TEST_PREMATURE_EXIT_FILE=C:\users-settings\premature-exit.txt'
    'GTEST_SHARD_STATUS_FILE=C:\users-settings\shard-status.txt' 'XML_OUTPUT_FILE=C:\users-settings\xml-output.xml'
    'GTEST_OUTPUT=xml:C:\users-settings\gtest-output.xml' __COMPAT_LAYER=WIN95
    'LAUNCHER_TEST_REPORT_FOLDER=C:\users-settings\' ERRORLEVEL=0
    'ＧTEST_SHARD_STATUS_FILE=C:\users-settings\look-alike-shard-status.txt'
    'ＴEST_PREMATURE_EXIT_FILE=C:\users-settings\look-alike-premature-exit.txt')
injecting_settings=(
    'LAUNCHER_TEST_REPORT_FOLDER=C:\users-settings\" & echo injected>C:\users-settings\injected-report.txt & rem "'
    'LAUNCHER_TEST_NO_PAUSE=" == "" echo injected>C:\users-settings\injected-nopause.txt & rem "')
users_files="premature-exit.txt shard-status.txt look-alike-shard-status.txt look-alike-premature-exit.txt"
stage_users_test_settings() {
    local file setting
    mkdir -p "$settings_folder"
    for file in $users_files; do
        echo "the user's own" >"$settings_folder/$file"
    done
    [ "${1:-}" != injecting ] || users_test_settings+=("${injecting_settings[@]}")
    for setting in "${users_test_settings[@]}"; do
        set_for_the_user "${setting%%=*}" "${setting#*=}"
    done
}
remove_users_test_settings() {
    local setting
    for setting in "${users_test_settings[@]}" "${injecting_settings[@]}"; do
        unset_for_the_user "${setting%%=*}"
    done
    rm -rf "$settings_folder"
}
assert_users_files_kept() {
    local file
    for file in $users_files; do
        [ "$(cat "$settings_folder/$file" 2>/dev/null)" = "the user's own" ] ||
            fail "the run changed $file, which the user's variables name"
    done
}
assert_no_setting_run() {
    assert_equal "$(find "$settings_folder" -name 'injected-*')" ""
}
assert_googletests_variables_named() {
    assert_log_says "Not used: GTEST_BRIEF, GTEST_FILTER, GTEST_OUTPUT, GTEST_REPEAT, GTEST_SHARD_INDEX, GTEST_SHARD_STATUS_FILE, GTEST_SHARD_STATUS_FILE (set as <U+FF27>TEST_SHARD_STATUS_FILE), GTEST_TOTAL_SHARDS, TESTBRIDGE_TEST_ONLY, TEST_PREMATURE_EXIT_FILE, TEST_PREMATURE_EXIT_FILE (set as <U+FF34>EST_PREMATURE_EXIT_FILE), XML_OUTPUT_FILE."
}

# --- The sandbox's runs -------------------------------------------------------
# run-in-sandbox.cmd with sandbox-stand-in.sh as Windows Sandbox, and
# wsb-stand-in.sh as wsb where the scenario puts it in System32; the
# sandbox they share runs in a second, fresh 64-bit prefix. Their switches
# (STAND_IN_*) are the scenario's to export.

export STAND_IN_TOOLS=$tools STAND_IN_HELPER=$machine_in_use STAND_IN_GUEST_DIR=$dir/sandbox
export STAND_IN_REPORT=$dir/stand-in.log
# Smart App Control in evaluation in the sandbox, which the run must report.
export STAND_IN_SMART_APP_CONTROL=2
stand_in=$drive_c/windows/system32/WindowsSandbox.exe
relay_folder=$drive_c/stand-in-relay
wsb=$drive_c/windows/system32/wsb.exe
# Not elevated, as the sandbox needs no elevation.
run_in_sandbox=("$helper" limited cmd /c run-in-sandbox.cmd)
results_folders() { find "$drive_c" -maxdepth 5 -type d -name 'launcher-sandbox-results-*' "$@"; }
# This prefix's stand-ins: another prefix may run its own meanwhile.
stand_ins() {
    local pid
    for pid in $(pgrep -f -- "$tools/sandbox-stand-in.sh"); do
        grep -qzxF "WINEPREFIX=$dir/prefix" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
    return 0
}
kit_files() { (cd "$folder" && find . -maxdepth 1 -type f -exec sha256sum {} + | sort); }
# Each request of the relayed programs', run as it comes, beside the others,
# by the stand-in script of the program's name: a Windows program cannot
# wait for a Linux one, so stand_in_relay.exe, in each one's place, waits for
# this. It ends with the scenario, however that ends.
relay() {
    local request base scenario=$$
    while kill -0 "$scenario" 2>/dev/null; do
        for request in "$relay_folder"/*.ready; do
            [ -e "$request" ] || continue
            base=${request%.ready}
            mv "$request" "$base.taken"
            (
                mapfile -t arguments <"$base.taken"
                script=$tools/sandbox-stand-in.sh
                [ "${arguments[0]}" != wsb.exe ] || script=$tools/wsb-stand-in.sh
                status=0
                "$wine_env" exec "$dir" "$script" "${arguments[@]:1}" >"$base.out" 2>&1 || status=$?
                echo "$status" >"$base.partial" && mv "$base.partial" "$base.status"
            ) &
        done
        sleep 0.2
    done
}
# The host as the sandbox's runs find it: the kit unzipped, the relay
# running, Windows Sandbox stood in for.
stage_sandbox_host() {
    unzip_kit
    place_helper
    rm -f "$STAND_IN_REPORT"
    mkdir -p "$relay_folder"
    relay </dev/null >/dev/null 2>&1 3>&- 4>&- &
    export relay_pid=$!
    cp "$stand_in_relay" "$stand_in"
}
# wsb in the system folder, where Windows keeps it.
stage_wsb() { cp "$stand_in_relay" "$wsb"; }
# A sandbox open already: a program named as a sandbox's process
# (machine_in_use.exe's error box, as NAME), up once its box is on the
# display (its window named for the program, in lower case), not merely once
# its Linux process bears the name: under load, a run started then was seen
# to find no sandbox open.
stage_an_open_sandbox() {
    local name=$1 waited
    mkdir -p "$drive_c/open-sandbox"
    cp "$machine_in_use" "$drive_c/open-sandbox/$name"
    in_env "C:\\open-sandbox\\$name" error-box </dev/null >/dev/null 2>&1 3>&- 4>&- &
    for ((waited = 0; waited < 300; waited++)); do
        DISPLAY=:$(cat "$dir/display") xwininfo -root -tree 2>/dev/null | grep -qF "\"Error\": (\"${name,,}\"" && break
        sleep 0.2
    done
}
# Everything the host's staging made, and the sandbox's prefix, gone.
remove_sandbox_host() {
    [ -z "${relay_pid:-}" ] || kill -KILL "$relay_pid" 2>/dev/null || true
    "$wine_env" stop "$STAND_IN_GUEST_DIR"
    rm -f "$STAND_IN_GUEST_DIR".*
    kill -KILL $(stand_ins) 2>/dev/null || true
    rm -rf "$folder" "$stand_in" "$drive_c/open-sandbox" "$drive_c/inside-results" "$wsb" "$relay_folder" \
        "$drive_c/sandbox-window"
    results_folders -prune -exec rm -rf {} +
}
# Programs left running in the host prefix (a stand-in's window, a sandbox's
# process staged as open) ended with its server.
end_the_hosts_programs() { "$wine_env" exec "$dir" wineserver -k 2>/dev/null || true; }
# Each way to run the command notes the kit's files first, as staged.
# The command run in the kit's folder to its end (its status in kit_status),
# the stand-in's report shown after its output.
run_sandbox() {
    kit_files >"$dir/kit-files-before.txt"
    in_kit "$@"
    show_log
    show_log "$STAND_IN_REPORT" 2>/dev/null || true
}
# The stand-in's report says this, a line of its own (a grep pattern).
stand_in_said() { grep -q -- "$1" "$STAND_IN_REPORT" 2>/dev/null; }
# The command started in the background, and wsb exec awaited.
start_sandbox_until_exec() {
    kit_files >"$dir/kit-files-before.txt"
    start_in_kit "$@"
    until stand_in_said '^exec: ' || ! kill -0 "$run" 2>/dev/null; do sleep 0.2; done
}
# Then the command given five minutes to end, as once exec has answered it
# must end within minutes, not at the end of the hour: ended_in_time says
# whether it did (the host's programs are ended where not).
await_the_commands_end() {
    local waited
    for ((waited = 0; waited < 300; waited++)); do
        kill -0 "$run" 2>/dev/null || break
        sleep 1
    done
    export ended_in_time=1
    kill -0 "$run" 2>/dev/null && { ended_in_time="" && end_the_hosts_programs; }
    export kit_status=0
    wait "$run" || kit_status=$?
    show_log
    show_log "$STAND_IN_REPORT"
}
# The command run to its end, the sandbox after it: a refused configuration
# never starts a sandbox, so it ends the command at once rather than wait out
# its bound; then the stand-in's END (closed: the sandbox closed as its logon
# command wrote the results; stopped: wsb stopped it) awaited, five minutes at most.
run_sandbox_to_its_end() {
    local end=$1 waited
    shift
    kit_files >"$dir/kit-files-before.txt"
    start_in_kit "$@"
    while kill -0 "$run" 2>/dev/null; do
        if stand_in_said '^refused'; then
            end_the_hosts_programs
            break
        fi
        sleep 2
    done
    export kit_status=0
    wait "$run" || kit_status=$?
    for ((waited = 0; waited < 300; waited += 2)); do
        stand_in_said "^$end\$" || stand_in_said '^refused' && break
        sleep 2
    done
    show_log
    show_log "$STAND_IN_REPORT" 2>/dev/null || true
    export results
    results=$(find "$drive_c" -maxdepth 1 -type d -name 'launcher-sandbox-results-*')
}
# What the sandbox's runs expect.
assert_no_sandbox_started() {
    ! stand_in_said '^WindowsSandbox\.exe ' && ! stand_in_said '^wsb start ' || fail "a sandbox was started"
    assert_equal "$(results_folders)" ""
}
assert_kit_files_kept() { assert_equal "$(kit_files)" "$(cat "$dir/kit-files-before.txt")"; }
assert_the_kits_folder_kept() {
    assert_kit_files_kept
    assert_equal "$(find "$folder" -mindepth 1 -type d)" ""
}
# The run's marker (its status, as the suite ended, then the word the
# command gave the run) in the results folder beside the kit.
marker_status() { tr -d '\r\n' <"$results/complete.txt" | cut -d ' ' -f 1; }
assert_results_with_marker() {
    [ -n "$results" ] && [ -f "$results/complete.txt" ] || fail "no results folder with its marker beside $folder"
    grep -qE $'^[0-9]+ [0-9a-f]{32}\r$' "$results/complete.txt" ||
        fail "the marker holds no status and word: $(cat "$results/complete.txt")"
}
# The command printed the suite's total, that it was not a whole run where
# the suite said so, and the results folder.
assert_summary_shown() {
    local total partial
    total=$(grep -m1 '^total: ' "$results/console.txt" | tr -d '\r')
    [ -n "$total" ] && grep -qxF "$total" <(tr -d '\r' <"$log") || fail "the command did not print the suite's total ($total)"
    partial=$(grep -m1 '^Not a whole run: ' "$results/console.txt" | tr -d '\r' || true)
    [ -z "$partial" ] || grep -qxF "$partial" <(tr -d '\r' <"$log") || fail "the command did not say: $partial"
    assert_log_says "$(basename "$results")"
}
# The stand-in ran the sandbox to its END (closed, or stopped by wsb), and
# the sandbox's prefix is thrown away.
assert_sandbox_ended() {
    stand_in_said "^$1\$" || fail "the stand-in did not run the sandbox to its end: $(grep -m1 '^refused' "$STAND_IN_REPORT")"
    [ ! -e "$STAND_IN_GUEST_DIR" ] || fail "the sandbox's prefix was not thrown away"
}
# The command exits with the status the run's marker holds, which is STATUS
# (0, or "non-zero").
assert_status_is_the_markers() {
    assert_results_with_marker
    assert_equal "$kit_status" "$(marker_status)"
    if [ "$1" = non-zero ]; then [ "$kit_status" -ne 0 ]; else assert_equal "$kit_status" "$1"; fi
}
# The report in the results folder, as assert_report reads it, the log being the run's console there.
assert_sandbox_report() { report=$results/launcher-tests.xml log=$results/console.txt assert_report "$@"; }
# A sandbox that ends on its own is gone before the next run, the command
# having named no results, as there are none.
assert_sandbox_closed_without_results() {
    local waited
    for ((waited = 0; waited < 60; waited++)); do
        stand_in_said '^closed$' || stand_in_said '^refused' && break
        sleep 1
    done
    ! stand_in_said '^refused' || fail "the stand-in refused the configuration"
    refute_log_says 'Results ('
}
# The run inside says whether it is elevated (yes, or no) and what Smart App Control does there.
assert_inside_said() {
    assert_log_says "Elevated: $1"
    assert_log_says 'Smart App Control: evaluation'
}
# The kit ran with wsb start and wsb exec, not WindowsSandbox.exe, and the command said it stopped the sandbox.
assert_run_by_wsb() {
    stand_in_said '^wsb start ' && stand_in_said '^exec: ' || fail "the kit did not run with wsb start and wsb exec"
    ! stand_in_said '^WindowsSandbox\.exe ' || fail "WindowsSandbox.exe was started, though wsb is there"
    assert_log_says 'Stopped Windows Sandbox '
}
