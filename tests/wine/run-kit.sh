#!/usr/bin/env bash
# Runs the test kit as a user would, in a Wine environment made by
# wine-env.sh: unzipped into a fresh folder whose name holds a blank, a
# letter outside ASCII and a "!" (or the name --kit-folder gives), and run by Wine's own cmd (cmd /c
# run-tests.cmd ARGUMENTS). Passes when run-tests.cmd exits 0, its JUnit XML
# lies beside it with no row failed, the rows skipped, with their reasons,
# are exactly those in SKIPS (lines "GROUP.ROW<tab>REASON", the reason being
# what the suite says after the skip's place in the source), and nothing of
# the run's is left running or lying in the prefix.
# usage: run-kit.sh [OPTION...] WINE_ENV_DIR KIT_ZIP SKIPS [ARGUMENT...]
#   --signed FILE         the signing test's copy, placed where the suite looks for a signed launcher
#   --planted FILE        the planted library, staged beside the suite, as only a Wine run can
#   --as-windows VERSION  the suite takes its Windows branch, and Wine tells it this is Windows
#                         VERSION (win7, win10)
#   --limited HELPER      run by a user who is not elevated, through machine_in_use.exe
#   --in-use BUILD_DIR    on a machine in use (machine-in-use.sh), with the kit's files read-only
#                         beside a stale read-only report, and cmd, its delayed expansion on,
#                         started as Task Scheduler starts it; afterwards the machine must be as it was
#   --launcher FILE       this file as the kit's launcher.exe: then run-tests.cmd must exit non-zero
#   --failing FILE        the rows that must fail, GROUP.ROW a line, named in the output and the XML
#   --says TEXT           the output must hold this text
#   --work-folder NAME    LAUNCHER_TEST_WORK_FOLDER names C:\NAME, where the run must work
#   --unstartable FILE    this file as the kit's recording_child.exe, which Windows will not start:
#                         the suite must stop before the first row, saying why, and exit non-zero
#   --started-as FORM     the command line cmd is told it was started with: explorer or runas
#                         (Explorer's "Run as administrator"), which must make run-tests.cmd wait
#                         for a key; scheduler, which must not; unattended, Explorer's form with
#                         LAUNCHER_TEST_NO_PAUSE=1, as a management tool starts it, which must not
#   --while-another-runs HANGING_LAUNCHER
#                         a first run goes on meanwhile (a copy of the kit whose launcher
#                         hangs): run-tests.cmd must say so, exit non-zero, and change nothing
#   --killed-while-holding
#                         the suite is killed once a row holds its child: nothing of the run
#                         may be left running; the next run must refuse, naming the stopped
#                         run's record, and run-tests.cmd --put-back put it back, leaving nothing
#   --killed-once-placed PATH
#                         the same, killed once a row has placed a program outside its work
#                         folder, at PATH (below drive C:); --put-back must remove it
#   --bystander           with --launcher: another program named launcher.exe (a copy of FILE,
#                         in C:\bystander) runs throughout, and must still run afterwards
#   --damaged-record      with --killed-*: the record is then cut short, as by a power cut
#                         while it was written: --put-back must refuse it and change nothing,
#                         and --set-aside-record set it aside, saying what stays
#   --key-filled HELPER   with --killed-*: then another program (HELPER, machine_in_use.exe) gives
#                         the launcher's key, which the run made, a value of its own:
#                         --put-back must leave the key as it is, saying why, and fail
#   --key-linked HELPER   the same, but HELPER replaces the key with a symbolic link to another
#                         key that lets nobody read it: the link and its target must stay
#   --put-back-refused REFUSER
#                         the key is there before the run, and REFUSER makes it refuse this
#                         user's writes once a row holds its child: the run must fail, saying
#                         so, and keep its record; once the key takes writes again,
#                         --put-back must put the value back and finish the work
#   --killed-before-the-box
#                         the same, killed as the row's launcher starts, which then shows a box
#                         that nobody will click
#   --report-refused      the suite is asked for its XML where it may not write (a folder named
#                         launcher-tests.xml in the way): it must write it in TEMP and say so
#   --kit-folder NAME     the kit unzipped into C:\NAME instead
#   --planted-record LIMITER
#                         another program has written an elevated run's record, naming a folder,
#                         a file and a key that are no run's: run-tests.cmd --put-back, not
#                         elevated (through LIMITER, machine_in_use.exe), must say it needs
#                         elevation, and elevated refuse the record, naming each; all stays
#   --key-appears         the launcher's key is made by another program once the run has begun
#                         its record: the rows must leave it as it is
#   --swapped HELPER      then, instead, another program puts HELPER (machine_in_use.exe, a
#                         launcher that hangs) in the kit's folder in place of every program the
#                         kit ships: the rows, starting the run's own copies, must pass
#   --swapped-before NAME HELPER
#                         HELPER in the kit's folder as NAME before the run: the elevated run must
#                         not use it, naming it, and the rows that need it fail (FAILING says which)
#   --refusing-key HELPER the launcher's key is there and refuses this user's writes (HELPER,
#                         machine_in_use.exe, makes it so): the run must stop before any row
#   --debugger NAME       Image File Execution Options give NAME a Debugger (by 64-bit reg, in a
#                         64-bit prefix): the rows that would start it must skip
#   --home-is-a-link      the elevated runs' folder is a link to another folder: the run must
#                         refuse it and write nothing there
#   --user-set-folders    LAUNCHER_TEST_WORK_FOLDER and TEMP set, in HKCU\Environment, as any
#                         program of the user may, to a folder of the user's, which holds an
#                         elevated run's record naming a folder there: the elevated
#                         --put-back and run must neither use nor remove either, and say
#                         the variable is not used
#   --on-the-users-path STRANGER
#                         STRANGER (machine_in_use.exe, which leaves a mark if started) as a
#                         program of the first child's name in a folder the user's PATH names,
#                         in HKCU\Environment: the elevated rows must neither start it nor skip
#                         for it
#   --rewritten           once the suite runs, another program writes over run-tests.cmd's text
#                         after the line that starts it, in place: what it wrote must not run,
#                         and run-tests.cmd must end as the suite's run says
#   --users-test-settings GoogleTest's variables (a filter choosing no row, shards, a repeat, the
#                         files it writes, empties or reports to), TESTBRIDGE_TEST_ONLY, __COMPAT_LAYER
#                         and LAUNCHER_TEST_REPORT_FOLDER set in HKCU\Environment, as setx sets them,
#                         the files named there holding the user's own text: the run must name each
#                         GoogleTest variable as not used and leave those files as they were;
#                         elevated, it must create nothing, even for a moment, in the kit's folder or
#                         the report folder named (an inotify watch), a second run choosing no row
#                         on its command line must fail, saying so, and the list of rows go beside
#                         the record; not elevated, its report is there
#   --without-suite       the kit's launcher_tests.exe left out, as Explorer extracts only the
#                         script from a zip opened in it: run-tests.cmd must say to extract the
#                         whole zip, and exit non-zero
set -euo pipefail
test_settings="" swapped_before="" swapped_helper="" users_path="" user_folders="" key_changed="" key_changed_helper="" rewritten="" signed="" planted="" windows_version="" kit_folder="" planted_record="" key_appears="" swapped="" refusing_key="" debugger="" home_link="" limited="" in_use="" launcher="" failing=/dev/null started_as="" without_suite="" hanging="" says="" work_folder="" unstartable="" killed="" report_refused="" damaged="" refuser="" placed="" bystander=""
while [[ $1 == --* ]]; do
    case $1 in
        --signed) signed=$(realpath "$2") ;;
        --planted) planted=$(realpath "$2") ;;
        --as-windows) windows_version=$2 ;;
        --limited) limited=$(realpath "$2") ;;
        --in-use) in_use=$(realpath "$2") started_as=scheduler ;;
        --launcher) launcher=$(realpath "$2") ;;
        --failing) failing=$(realpath "$2") ;;
        --says) says=$2 ;;
        --work-folder) work_folder=$2 ;;
        --unstartable) unstartable=$(realpath "$2") ;;
        --started-as) started_as=$2 ;;
        --without-suite) without_suite=1; shift; continue ;;
        --users-test-settings) test_settings=1; shift; continue ;;
        --rewritten) rewritten=1; shift; continue ;;
        --user-set-folders) user_folders=1; shift; continue ;;
        --on-the-users-path) users_path=$(realpath "$2") ;;
        --killed-while-holding) killed=holding; shift; continue ;;
        --killed-before-the-box) killed=box; shift; continue ;;
        --damaged-record) damaged=1; shift; continue ;;
        --key-filled) key_changed=fill key_changed_helper=$(realpath "$2") ;;
        --key-linked) key_changed=link key_changed_helper=$(realpath "$2") ;;
        --killed-once-placed) killed=placed placed=$2 ;;
        --bystander) bystander=1; shift; continue ;;
        --put-back-refused) refuser=$(realpath "$2") ;;
        --report-refused) report_refused=1; shift; continue ;;
        --while-another-runs) hanging=$(realpath "$2") ;;
        --kit-folder) kit_folder=$2 ;;
        --planted-record) planted_record=$(realpath "$2") ;;
        --key-appears) key_appears=1; shift; continue ;;
        --swapped) swapped=$(realpath "$2") ;;
        --swapped-before) swapped_before=$2 swapped_helper=$(realpath "$3"); shift ;;
        --refusing-key) refusing_key=$(realpath "$2") ;;
        --debugger) debugger=$2 ;;
        --home-is-a-link) home_link=1; shift; continue ;;
        *) echo "run-kit: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
dir=$(realpath "$1") kit=$(realpath "$2") skips=$(realpath "$3")
shift 3
here=$(realpath "$(dirname "$0")")
wine_env=$here/wine-env.sh
name=${kit_folder:-'launcher kit é!'}
folder=$dir/prefix/drive_c/$name
suite_settings='HKCU\Software\Wine\AppDefaults\launcher_tests.exe'
extras_key='HKCU\TORB_EXTENSION_PATH'
helper='C:\machine-in-use\machine_in_use.exe'
in_env() { "$wine_env" run "$dir" "$@"; }
first=$dir/prefix/drive_c/first-run
# Where a Wine run, always elevated, keeps its record (the user's SID is Wine's own).
home=$dir/prefix/drive_c/ProgramData/launcher-tests-elevated
elevated_record=$home/record-S-1-5-21-0-0-0-1000.txt
debugger_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
earlier_report='an earlier report'
cleanup() {
    rm -rf "$folder" "$first"
    [ -z "$home_link$planted_record" ] || rm -rf "$home" "$dir/prefix/drive_c/elsewhere" "$dir/prefix/drive_c/planted-"*
    [ -z "$debugger" ] || in_env reg delete "$debugger_key\\$debugger" /f >/dev/null 2>&1 || true
    [ -z "$work_folder" ] || rm -rf "${dir:?}/prefix/drive_c/$work_folder"
    [ -z "$windows_version" ] || in_env reg delete "$suite_settings" /f >/dev/null 2>&1 || true
    if [ -n "$users_path" ]; then
        in_env reg delete "$environment_key" /v PATH /f >/dev/null 2>&1 || true
        rm -rf "$users_path_folder"
    fi
    if [ -n "$test_settings" ]; then
        [ -z "${watcher:-}" ] || kill "$watcher" 2>/dev/null || true
        for setting in "${users_test_settings[@]}"; do
            in_env reg delete "$environment_key" /v "${setting%%=*}" /f >/dev/null 2>&1 || true
        done
        rm -rf "$settings_folder"
    fi
    if [ -n "$user_folders" ]; then
        in_env reg delete "$environment_key" /v LAUNCHER_TEST_WORK_FOLDER /f >/dev/null 2>&1 || true
        in_env reg add "$environment_key" /v TEMP /t "$(head -1 <<<"$temp_before")" /d "$(tail -1 <<<"$temp_before")" \
            /f >/dev/null 2>&1 || true
        rm -rf "$users_own"
    fi
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The helper where programs of the prefix can run it.
place_helper() { mkdir -p "$dir/prefix/drive_c/machine-in-use" && cp "$1" "$dir/prefix/drive_c/machine-in-use/"; }
# The launcher's key as another program left it, before the run.
stage_key() { in_env reg add "$extras_key" /v 'Extension path' /d 'C:\before the run' /f >/dev/null; }
# A pause of 10 ms that starts no process: a read, timing out, of a pipe nobody writes.
exec {never}<> <(:)
pause() { read -r -t 0.01 -u "$never" || true; }
in_prefix() { grep -qzxF "WINEPREFIX=$dir/prefix" "$1/environ" 2>/dev/null; }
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
    local name=$1
    for pid in $(pgrep -x "${name:0:15}"); do
        if in_prefix "/proc/$pid"; then echo "$pid"; fi
    done
}
suite_pids() { prefix_pids launcher_tests.exe; }
# Every program the kit ships for the suite to start or place.
kit_programs="launcher.exe launcher_system_codepage.exe recording_child.exe recording_child_x64.exe
              relocating_loader.exe value_reader_x64.exe"
# The programs of this prefix running from the kit's folder or a work folder.
running_of_the_run() {
    for process in $(prefix_processes); do
        cat "/proc/$process/maps" 2>/dev/null
    done | awk '{ print $6 }' | grep -F "$dir/prefix/drive_c/" | grep -F -e "/$name/" -e '/launcher-tests-' | sort -u || true
}

[ -z "$in_use" ] || "$here/machine-in-use.sh" stage "$dir" "$in_use"
# What the rows may place in the Windows folder and Program Files, which must be as before the run.
system_files() {
    find "$dir/prefix/drive_c/windows" "$dir/prefix/drive_c/"Program\ Files* -maxdepth 2 \
        \( -iname 'ovd-temp-pak-wx905.exe' -o -iname 'pakwx905.exe' -o -name 'launcher-tests-*' \) 2>/dev/null | sort
}
system_before=$(system_files)
rm -rf "$folder" && mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$kit")
[ -z "$signed" ] || { mkdir "$folder/signing-test" && cp "$signed" "$folder/signing-test/"; }
[ -z "$planted" ] || cp "$planted" "$folder/"
[ -z "$launcher" ] || cp "$launcher" "$folder/launcher.exe"
[ -z "$without_suite" ] || rm "$folder/launcher_tests.exe"
[ -z "$unstartable" ] || cp "$unstartable" "$folder/recording_child.exe"
[ -z "$refuser" ] || cp "$refuser" "$folder/launcher.exe"  # one that hangs, holding the row
[ -z "$swapped_before" ] || { mkdir -p "$(dirname "$folder/$swapped_before")" && cp "$swapped_helper" "$folder/$swapped_before"; }
# Not elevated, through the helper: an elevated run starts no program of the
# kit's that is not the one built, such as a launcher staged to hang.
as_run=()
[ -z "$limited" ] || { place_helper "$limited" && as_run=("$helper" limited); }
if [ -n "$work_folder" ]; then
    mkdir -p "$dir/prefix/drive_c/$work_folder"
    export LAUNCHER_TEST_WORK_FOLDER="C:\\$work_folder"
    says="Working in C:\\$work_folder\\launcher-tests-"
fi
if [ -n "$hanging" ]; then
    rm -rf "$first" && mkdir -p "$first" && (cd "$first" && cmake -E tar xf "$kit") && cp "$hanging" "$first/launcher.exe"
    (cd "$first" && LAUNCHER_TEST_HANG_GUARD_SECONDS=30 "$wine_env" run "$dir" ${as_run[@]+"${as_run[@]}"} launcher_tests.exe \
        --gtest_filter=PlacedLauncher.NewKey* </dev/null >"$dir/first-run.log" 2>&1) &
    first_run=$!
    for ((waited = 0; waited < 120; waited++)); do
        grep -q '^Working in ' "$dir/first-run.log" 2>/dev/null && break
        sleep 1
    done
    work_folders=$(find "$dir/prefix/drive_c" -name 'launcher-tests-*' | sort)
    echo "$earlier_report" >"$folder/launcher-tests.xml"
fi
if [ -n "$refusing_key" ]; then
    stage_key && place_helper "$refusing_key" && in_env "$helper" refuse-key 'C:\changed by another program'
fi
[ -z "$debugger" ] || in_env reg add "$debugger_key\\$debugger" /v Debugger /d 'C:\nowhere\debugger.exe' /f >/dev/null
if [ -n "$home_link" ]; then
    mkdir -p "$dir/prefix/drive_c/elsewhere" && ln -s ../elsewhere "$home"
fi
users_own=$dir/prefix/drive_c/users-own
environment_key='HKCU\Environment'
if [ -n "$user_folders" ]; then
    mkdir -p "$users_own/launcher-tests-7" "$users_own/launcher-tests-elevated"
    echo kept >"$users_own/launcher-tests-7/kept.txt"
    printf 'launcher-tests record 1\r\nfolder\tC:\\users-own\\launcher-tests-7\r\nend\r\n' \
        >"$users_own/launcher-tests-elevated/record-S-1-5-21-0-0-0-1000.txt"
    users_own_before=$(find "$users_own" | sort)
    temp_before=$(in_env reg query "$environment_key" /v TEMP | tr -d '\r' | awk '$1 == "TEMP" { print $2; $1 = $2 = ""; print substr($0, 3) }')
    for variable in LAUNCHER_TEST_WORK_FOLDER TEMP; do
        in_env reg add "$environment_key" /v "$variable" /d 'C:\users-own' /f >/dev/null
    done
fi
# What a developer may have set for their own work: every variable GoogleTest
# reads, and a compatibility layer (Windows 95's, which would make the
# launchers poll).
settings_folder=$dir/prefix/drive_c/users-settings
users_test_settings=(GTEST_FILTER='NoSuchRow.*' GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=3 GTEST_REPEAT=2 GTEST_BRIEF=1
    'TESTBRIDGE_TEST_ONLY=NoSuchRow.*' 'TEST_PREMATURE_EXIT_FILE=C:\users-settings\premature-exit.txt'
    'GTEST_SHARD_STATUS_FILE=C:\users-settings\shard-status.txt' 'XML_OUTPUT_FILE=C:\users-settings\xml-output.xml'
    'GTEST_OUTPUT=xml:C:\users-settings\gtest-output.xml' __COMPAT_LAYER=WIN95
    'LAUNCHER_TEST_REPORT_FOLDER=C:\users-settings\')
users_files="premature-exit.txt shard-status.txt"
if [ -n "$test_settings" ]; then
    mkdir -p "$settings_folder"
    for file in $users_files; do
        echo "the user's own" >"$settings_folder/$file"
    done
    for setting in "${users_test_settings[@]}"; do
        in_env reg add "$environment_key" /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null
    done
    if [ -z "$limited" ]; then
        # Every file made there from now on, however briefly; the watches
        # are set up once it says so.
        inotifywait -m -r -e create -e moved_to --format '%w%f' "$folder" "$settings_folder" \
            >"$dir/created.txt" 2>"$dir/watch.log" &
        watcher=$!
        until grep -q 'Watches established' "$dir/watch.log" || ! kill -0 "$watcher" 2>/dev/null; do pause; done
    fi
fi
users_path_folder=$dir/prefix/drive_c/users-path
if [ -n "$users_path" ]; then
    mkdir -p "$users_path_folder" && cp "$users_path" "$users_path_folder/ovd-temp-pak-wx905.exe"
    in_env reg add "$environment_key" /v PATH /d 'C:\users-path' /f >/dev/null
fi
if [ -n "$planted_record" ]; then
    # Another program's work: a folder, a file and a key of its own, and a
    # record that names them, well formed, with the file's true hash; and
    # what only a check of each entry's place tells from a run's: folders
    # of a run's name in a public folder, one level below where runs work,
    # and by a relative path (from the kit's folder, where the suite runs),
    # and a user's installed program of the fallback name.
    drive_c=$dir/prefix/drive_c
    planted_places=("$drive_c/planted-folder" "$drive_c/users/Public/launcher-tests-5"
                    "$home/launcher-tests-3/launcher-tests-4" "$folder/launcher-tests-7" "$drive_c/planted-program")
    mkdir -p "${planted_places[@]}"
    cp "$planted_record" "$drive_c/planted-file.exe"
    cp "$planted_record" "$drive_c/planted-program/pakwx905.EXE"
    in_env reg add 'HKCU\Planted' /v kept /d yes /f >/dev/null
    hash=$(sha256sum <"$planted_record" | cut -d' ' -f1)
    printf '%s\r\n' 'launcher-tests record 1' 'folder	C:\planted-folder' "file	C:\\planted-file.exe	$hash" \
        'absent-key	Planted' 'folder	C:\users\Public\launcher-tests-5' \
        'folder	C:\ProgramData\launcher-tests-elevated\launcher-tests-3\launcher-tests-4' 'folder	launcher-tests-7' \
        "file	C:\\planted-program\\pakwx905.EXE	$hash" end >"$elevated_record"
    cp "$elevated_record" "$dir/planted-record.txt"
    place_helper "$planted_record"
fi
if [ -n "$windows_version" ]; then
    export LAUNCHER_TEST_AS_WINDOWS=1
    in_env reg add "$suite_settings" /v Version /d "$windows_version" /f >/dev/null
fi
command=(cmd /c run-tests.cmd "$@")
if [ -n "$in_use" ]; then
    echo stale >"$folder/launcher-tests.xml"
    find "$folder" -type f -exec chmod a-w {} +  # what Wine shows as read-only
    command=(cmd /v:on /c run-tests.cmd "$@")
fi
if [ -n "$report_refused" ]; then
    mkdir "$folder/launcher-tests.xml"
    command=(launcher_tests.exe "--gtest_output=xml:C:\\$name\\launcher-tests.xml" "$@")
    fallback=$(find "$dir/prefix/drive_c/users" -maxdepth 3 -iname temp -type d | head -1)/launcher-tests.xml
    says="JUnit XML: C:\\users\\"
fi
[ -z "$limited" ] || command=("${as_run[@]}" "${command[@]}")
[ -z "$planted_record" ] || command=("$helper" limited cmd /c run-tests.cmd --put-back)
case $started_as in
    explorer | unattended) export cmdcmdline="C:\\WINDOWS\\system32\\cmd.exe /c \"\"C:\\$name\\run-tests.cmd\" \"" ;;
    runas) export cmdcmdline="C:\\WINDOWS\\System32\\cmd.exe /C \"C:\\$name\\run-tests.cmd\" " ;;
    scheduler) export cmdcmdline="C:\\windows\\system32\\cmd.exe /c \"\"C:\\$name\\run-tests.cmd\"\"" ;;
esac

[ "$started_as" != unattended ] || export LAUNCHER_TEST_NO_PAUSE=1
if [ -n "$bystander" ]; then
    mkdir -p "$dir/prefix/drive_c/bystander" && cp "$launcher" "$dir/prefix/drive_c/bystander/launcher.exe"
    in_env 'C:\bystander\launcher.exe' </dev/null >/dev/null 2>&1 &
    bystander_pid() {
        for process in $(prefix_processes); do
            grep -q '/bystander/launcher.exe' "/proc/$process/maps" 2>/dev/null && echo "$process"
        done
    }
    for ((waited = 0; waited < 300; waited++)); do
        [ -z "$(bystander_pid)" ] || break
        sleep 0.2
    done
    [ -n "$(bystander_pid)" ] || fail "the other launcher.exe did not start"
fi
echo "run-kit: ${command[*]} in C:\\$name${started_as:+, started as $started_as starts it}"
log=$dir/run-kit.log
status=0
if [ -n "$key_appears$swapped" ]; then
    # Before the run's first row, which makes its folder first, frozen
    # meanwhile: a key appears once the run has begun its record (noting
    # which keys are there); the kit is swapped once the run has copied its
    # programs (the last, value_reader_x64.exe, is there). Where that moment
    # was missed, the run is tried again.
    reached() {
        if [ -n "$swapped" ]; then compgen -G "$home/launcher-tests-*/programs/value_reader_x64.exe" >/dev/null; else [ -e "$elevated_record" ]; fi
    }
    caught=""
    for attempt in 1 2 3; do
        (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
        run=$!
        # The suite found first, so that it is frozen the moment its record is there.
        frozen=""
        until [ -n "$frozen" ] || ! kill -0 "$run" 2>/dev/null; do sleep 0.05; frozen=$(suite_pids); done
        until reached || ! kill -0 "$run" 2>/dev/null; do pause; done
        [ -z "$frozen" ] || kill -STOP $frozen 2>/dev/null || frozen=""
        [ -z "$frozen" ] || [ -n "$(find "$home" -mindepth 2 -maxdepth 2 -type d -name '*.*')" ] || caught=1
        if [ -n "$caught" ]; then
            [ -z "$key_appears" ] || stage_key
            for program in ${swapped:+$kit_programs}; do
                cp "$swapped" "$folder/$program"
            done
        fi
        [ -z "$frozen" ] || kill -CONT $frozen
        status=0
        wait "$run" || status=$?
        [ -z "$caught" ] || break
        echo "run-kit: the run was not caught before its first row (attempt $attempt)"
    done
    [ -n "$caught" ] || fail "the run was never caught before its first row"
    if [ -n "$key_appears" ]; then
        in_env reg query "$extras_key" /v 'Extension path' | grep -qF 'C:\before the run' ||
            fail "the key made by another program during the run is not as it left it"
        in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    fi
elif [ -n "$refuser" ]; then
    stage_key && place_helper "$refuser"
    (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
    run=$!
    # Once a row has placed its launcher (one that hangs, so the moment
    # lasts), the record being begun by then: the value set as the
    # launcher sets it, to the row's folder.
    row_launcher=""
    until [ -n "$row_launcher" ] || ! kill -0 "$run" 2>/dev/null; do
        sleep 0.2
        row_launcher=$(find "$dir/prefix/drive_c" -path '*launcher-tests-[0-9]*/*.*/launcher.exe' | head -1)
    done
    row_folder=$(dirname "${row_launcher#"$dir/prefix/drive_c/"}")
    in_env "$helper" refuse-key "C:\\${row_folder//\//\\}"
    wait "$run" || status=$?
elif [ -n "$killed" ]; then
    # The moment the suite is killed at. Holding: the child has written its
    # record in a row's folder (not the run's own record), and holds the row
    # for a hang guard. Box: the row's launcher shows its box on the display
    # (which the suite would dismiss, before it starts the child). It is
    # looked for without a pause once the launcher has loaded the display
    # driver, which it does only to show the box, until the box is there or
    # the launcher has ended; the suite is not frozen before, as a launcher
    # still making its box has been seen to wait for the suite. Placed: the
    # program is there, which lasts until the row's end. The others are
    # looked for every 50 ms, which leaves the other runs on the machine
    # their processor. Once the suite is frozen, the moment is checked to
    # hold still (the frozen suite cannot dismiss the box), and where it was
    # missed, the run is tried again.
    display=:$(cat "$dir/display")
    shown() { DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -qF '"Error": ("launcher.exe"'; }
    moment() {
        case $killed in
            holding) [ -n "$(find "$dir/prefix/drive_c" -path "$dir/prefix/drive_c/windows" -prune -o \
                                   -path '*launcher-tests-[0-9]*/*' -name record.txt -print)" ] ;;
            box) for pid in $(prefix_pids launcher.exe); do
                     grep -q '/winex11\.drv' "/proc/$pid/maps" 2>/dev/null || continue
                     while kill -0 "$pid" 2>/dev/null; do shown && return 0; done
                 done
                 return 1 ;;
            placed) [ -e "$dir/prefix/drive_c/$placed" ] ;;
        esac
    }
    holds() {
        if [ "$killed" = box ]; then shown; else moment; fi
    }
    caught=""
    for attempt in 1 2 3; do
        (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
        run=$!
        until moment || ! kill -0 "$run" 2>/dev/null; do sleep 0.05; done
        suite=$(suite_pids)
        [ -z "$suite" ] || kill -STOP $suite 2>/dev/null || suite=""
        if [ -n "$suite" ] && holds; then
            caught=1
            kill -KILL $suite
        else
            [ -z "$suite" ] || kill -CONT $suite 2>/dev/null || true
        fi
        status=0
        wait "$run" || status=$?
        [ -z "$caught" ] || break
        echo "run-kit: the run was not caught at its moment (attempt $attempt)"
    done
    [ -n "$caught" ] || fail "the run was never caught at its moment ($killed)"
    # The held child sees the suite end, then the launcher its child.
    for ((waited = 0; waited < 600; waited++)); do
        [ -n "$(running_of_the_run)" ] || break
        sleep 0.1
    done
    [ -z "$placed" ] || [ -e "$dir/prefix/drive_c/$placed" ] || fail "the run was not stopped while $placed was placed"
elif [ -n "$user_folders" ]; then
    put_back=0
    (cd "$folder" && "$wine_env" run "$dir" cmd /c run-tests.cmd --put-back </dev/null) >"$dir/put-back.log" 2>&1 ||
        put_back=$?
    cat "$dir/put-back.log"
    [ "$put_back" -eq 0 ] && grep -q 'No run was stopped' "$dir/put-back.log" ||
        fail "run-tests.cmd --put-back, elevated, took a record from the folder the user's variables name"
    grep -q 'Elevated, this run does not use LAUNCHER_TEST_WORK_FOLDER' "$dir/put-back.log" ||
        fail "run-tests.cmd --put-back, elevated, did not say it does not use LAUNCHER_TEST_WORK_FOLDER"
    (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 || status=$?
    says='Working in C:\ProgramData\launcher-tests-elevated\launcher-tests-'
    grep -q 'Elevated, this run does not use LAUNCHER_TEST_WORK_FOLDER' "$log" ||
        fail "the elevated run did not say it does not use LAUNCHER_TEST_WORK_FOLDER"
    [ "$(find "$users_own" | sort)" = "$users_own_before" ] ||
        fail "the elevated runs changed the folder the user's variables name:"$'\n'"$(find "$users_own" | sort)"
    rm -rf "$users_own"
elif [ -n "$rewritten" ]; then
    (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 &
    run=$!
    until [ -n "$(suite_pids)" ] || ! kill -0 "$run" 2>/dev/null; do sleep 0.1; done
    # Byte for byte as long as what it replaces, so cmd finds its place in the file as before.
    script=$folder/run-tests.cmd
    after=$(grep -bo 'launcher_tests.exe" %\* "%output%"'$'\r' "$script" | cut -d: -f1)
    after=$((after + $(grep -o 'launcher_tests.exe" %\* "%output%"'$'\r' "$script" | wc -c)))
    overwrite=$'\r\necho rewritten>"%~dp0rewritten.txt"\r\nexit /b 0\r\n'
    padding=$(($(stat -c %s "$script") - after - ${#overwrite}))
    { printf '%s' "$overwrite"; printf 'rem%*s\r\n' "$((padding - 5))" ''; } |
        dd of="$script" bs=1 seek="$after" conv=notrunc status=none
    [ "$(stat -c %s "$script")" -eq $((after + padding + ${#overwrite})) ] || fail "run-tests.cmd was not written over in place"
    wait "$run" || status=$?
    [ ! -e "$folder/rewritten.txt" ] || fail "run-tests.cmd ran what was written into it while the suite ran"
    [ -z "$(suite_pids)" ] || fail "the suite was not over when run-tests.cmd ended"
else
    (cd "$folder" && "$wine_env" run "$dir" "${command[@]}" </dev/null) >"$log" 2>&1 || status=$?
fi
cat "$log"
# The run's report: an elevated run's beside its record, taken out of the
# prefix so that the prefix is as before; else where run-tests.cmd asked.
report=$folder/launcher-tests.xml
if [ -e "$home/report-S-1-5-21-0-0-0-1000.xml" ]; then
    report=$dir/report.xml
    mv "$home/report-S-1-5-21-0-0-0-1000.xml" "$report"
    rmdir "$home" 2>/dev/null || true
fi
[ -z "$test_settings" ] || [ -z "$limited" ] || report=$settings_folder/launcher-tests.xml
if [ -n "$test_settings" ]; then
    for file in $users_files; do
        [ "$(cat "$settings_folder/$file" 2>/dev/null)" = "the user's own" ] ||
            fail "the run changed $file, which the user's variables name"
    done
    grep -qF "Not used: GTEST_BRIEF, GTEST_FILTER, GTEST_OUTPUT, GTEST_REPEAT, GTEST_SHARD_INDEX, GTEST_SHARD_STATUS_FILE, GTEST_TOTAL_SHARDS, TESTBRIDGE_TEST_ONLY, TEST_PREMATURE_EXIT_FILE, XML_OUTPUT_FILE." "$log" ||
        fail "the run did not name each GoogleTest variable it did not use"
    if [ -z "$limited" ]; then
        no_row=0
        (cd "$folder" && "$wine_env" run "$dir" cmd /c run-tests.cmd --gtest_filter=NoSuchRow.* </dev/null) \
            >"$dir/no-row.log" 2>&1 || no_row=$?
        [ "$no_row" -ne 0 ] && grep -q "No row ran: the command line chose none of the suite's" "$dir/no-row.log" ||
            fail "a run choosing no row was taken for a pass: $(cat "$dir/no-row.log")"
        rm -f "$home/report-S-1-5-21-0-0-0-1000.xml"
        (cd "$folder" && "$wine_env" run "$dir" cmd /c run-tests.cmd --gtest_list_tests </dev/null) \
            >"$dir/list.log" 2>&1 || fail "run-tests.cmd --gtest_list_tests failed: $(cat "$dir/list.log")"
        [ -e "$home/report-S-1-5-21-0-0-0-1000.xml" ] ||
            fail "the elevated list of rows was not written beside the record: $(cat "$dir/list.log")"
        rm -f "$home/report-S-1-5-21-0-0-0-1000.xml" && rmdir "$home" 2>/dev/null || true
        kill "$watcher" && wait "$watcher" 2>/dev/null || true
        [ ! -s "$dir/created.txt" ] ||
            fail "the elevated runs created, in the kit's folder or the report folder named:"$'\n'"$(cat "$dir/created.txt")"
    fi
fi
if [ -n "$report_refused" ]; then
    grep -q '<testsuites ' "$fallback" 2>/dev/null || fail "no JUnit XML in TEMP, at $fallback"
    rm -f "$fallback"
elif [ -n "$killed$refuser" ]; then
    run_kit_command() { (cd "$folder" && "$wine_env" run "$dir" ${as_run[@]+"${as_run[@]}"} cmd /c run-tests.cmd "$@" </dev/null); }
    record=$(find "$dir/prefix/drive_c" -path '*/launcher-tests-record/record.txt' -o -path "$elevated_record")
    [ -n "$record" ] || fail "the run left no record of what it changed"
    [ -n "$refuser" ] || [ -n "$(find "$dir/prefix/drive_c" -name 'launcher-tests-[0-9]*' -not -path "$folder/*")" ] ||
        fail "the killed run left no work folder to find"
    if [ -n "$refuser" ]; then
        [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though the key refused to be put back"
        grep -q 'the run did not put back all it changed: not put back: the value "Extension path"' "$log" ||
            fail "the run did not say what it could not put back"
        in_env "$helper" open-key
    fi
    echo "$earlier_report" >"$folder/launcher-tests.xml"
    refused=0
    run_kit_command --gtest_filter=ThisMachine.* >"$dir/next-run.log" 2>&1 || refused=$?
    [ "$refused" -ne 0 ] && grep -q 'A run that was stopped left its record' "$dir/next-run.log" ||
        fail "the next run did not refuse, naming the stopped run's record: $(cat "$dir/next-run.log")"
    if [ -n "$damaged" ]; then
        sed -i '$d' "$record"  # its last line, "end", never written
        cp "$record" "$dir/damaged-record.txt"
        put_back=0
        run_kit_command --put-back >"$dir/put-back.log" 2>&1 || put_back=$?
        [ "$put_back" -ne 0 ] && grep -q 'is not a whole record of a run' "$dir/put-back.log" ||
            fail "run-tests.cmd --put-back did not refuse a record cut short: $(cat "$dir/put-back.log")"
        cmp -s "$record" "$dir/damaged-record.txt" || fail "run-tests.cmd --put-back changed the damaged record"
        [ -n "$(find "$dir/prefix/drive_c" -name 'launcher-tests-[0-9]*' -not -path "$folder/*")" ] ||
            fail "run-tests.cmd --put-back removed the work folder of a record it could not read"
        run_kit_command --set-aside-record >"$dir/set-aside.log" 2>&1 ||
            fail "run-tests.cmd --set-aside-record failed: $(cat "$dir/set-aside.log")"
        grep -q "Set the stopped run's record aside as .*; what it names stays as that run left it" \
            "$dir/set-aside.log" && grep -q '  the folder .*launcher-tests-[0-9]*, which the run made' "$dir/set-aside.log" ||
            fail "run-tests.cmd --set-aside-record did not say what stays: $(cat "$dir/set-aside.log")"
        [ ! -e "$record" ] || fail "the record was not set aside"
        # Put back by hand, as the user would.
        find "$dir/prefix/drive_c" -name 'launcher-tests-*' -not -path "$folder/*" -prune -exec rm -rf {} +
        in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    elif [ -n "$key_changed" ]; then
        # Another program has the launcher's key, which the stopped run made,
        # by now. A program kept running keeps the Wine server, and with it
        # the keys' access lists, which Wine keeps only while it runs.
        place_helper "$key_changed_helper"
        in_env "$helper" keep-running </dev/null >/dev/null 2>&1 &
        in_env "$helper" "$key_changed-key" || fail "the key could not be changed"
        put_back=0
        run_kit_command --put-back >"$dir/put-back.log" 2>&1 || put_back=$?
        cat "$dir/put-back.log"
        case $key_changed in
            fill) left='it holds the value "Installed by", which is not as a row leaves it, so it is left alone' ;;
            link) left='it cannot be opened as itself (error 5), so it cannot be told from a link to another key' ;;
        esac
        [ "$put_back" -ne 0 ] && grep -qF "the key HKEY_CURRENT_USER\TORB_EXTENSION_PATH, which the run made: $left" \
            "$dir/put-back.log" || fail "run-tests.cmd --put-back did not leave the key, saying: $left"
        if [ "$key_changed" = fill ]; then
            in_env reg query "$extras_key" /v 'Installed by' >/dev/null 2>&1 || fail "run-tests.cmd --put-back removed the filled key"
            in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
        else
            in_env reg query 'HKCU\Software\Link target' /v kept >/dev/null 2>&1 ||
                fail "run-tests.cmd --put-back removed the key the link leads to"
            in_env "$helper" unlink-key || fail "run-tests.cmd --put-back removed the link"
        fi
        # The program itself: the job started in the background is only the shell that started it.
        kill -KILL $(prefix_pids machine_in_use.exe) 2>/dev/null || true
        run_kit_command --set-aside-record >"$dir/set-aside.log" 2>&1 ||
            fail "run-tests.cmd --set-aside-record failed: $(cat "$dir/set-aside.log")"
        # The record set aside, and the rest put back by hand, as the user would.
        find "$dir/prefix/drive_c" -name 'launcher-tests-*' -not -path "$folder/*" -prune -exec rm -rf {} +
    else
        run_kit_command --put-back >"$dir/put-back.log" 2>&1 ||
            fail "run-tests.cmd --put-back failed: $(cat "$dir/put-back.log")"
        grep -q 'Put back all the stopped run changed, and removed its work folder' "$dir/put-back.log" ||
            fail "run-tests.cmd --put-back did not put the stopped run back: $(cat "$dir/put-back.log")"
    fi
    [ "$(cat "$folder/launcher-tests.xml")" = "$earlier_report" ] ||
        fail "the refused run, --put-back or --set-aside-record changed the earlier report"
    if [ -n "$refuser" ]; then
        in_env reg query "$extras_key" /v 'Extension path' | grep -qF 'C:\before the run' ||
            fail "run-tests.cmd --put-back did not put the value back as it was before the run"
        in_env reg delete "$extras_key" /f >/dev/null
    fi
elif [ -n "$planted_record" ]; then
    [ "$status" -ne 0 ] && grep -q 'The stopped run was elevated: put it back' "$log" ||
        fail "run-tests.cmd --put-back, not elevated, did not say it needs elevation"
    put_back=0
    (cd "$folder" && "$wine_env" run "$dir" cmd /c run-tests.cmd --put-back </dev/null) >"$dir/put-back.log" 2>&1 || put_back=$?
    cat "$dir/put-back.log"
    [ "$put_back" -ne 0 ] && grep -q 'names what no run of these tests changes, so nothing was put back' "$dir/put-back.log" ||
        fail "run-tests.cmd --put-back did not refuse a record naming what is no run's"
    for named in 'the folder C:\planted-folder' 'the file C:\planted-file.exe' 'the key HKEY_CURRENT_USER\Planted' \
                 'the folder C:\users\Public\launcher-tests-5' 'the folder launcher-tests-7' \
                 'the folder C:\ProgramData\launcher-tests-elevated\launcher-tests-3\launcher-tests-4' \
                 'the file C:\planted-program\pakwx905.EXE'; do
        grep -qF "$named" "$dir/put-back.log" || fail "run-tests.cmd --put-back did not name $named"
    done
    for place in "${planted_places[@]}" "$drive_c/planted-file.exe" "$drive_c/planted-program/pakwx905.EXE"; do
        [ -e "$place" ] || fail "run-tests.cmd --put-back removed ${place#"$drive_c/"}, which is no run's"
    done
    rm -rf "$drive_c/users/Public/launcher-tests-5" "$folder/launcher-tests-7"
    in_env reg query 'HKCU\Planted' /v kept >/dev/null 2>&1 || fail "run-tests.cmd --put-back removed a key that is no run's"
    in_env reg delete 'HKCU\Planted' /f >/dev/null 2>&1 || true
    cmp -s "$elevated_record" "$dir/planted-record.txt" || fail "run-tests.cmd --put-back changed the planted record"
    rm -rf "$home" "$dir/prefix/drive_c/planted-"*
elif [ -n "$refusing_key" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though the launcher's key refuses this user's writes"
    ! grep -q '^\[ RUN' "$log" || fail "rows ran though the launcher's key refuses this user's writes"
    in_env "$helper" open-key && in_env reg delete "$extras_key" /f >/dev/null
elif [ -n "$home_link" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though the elevated runs' folder is a link"
    [ -z "$(ls -A "$dir/prefix/drive_c/elsewhere")" ] || fail "the run wrote where the link leads"
    rm -rf "$home" "$dir/prefix/drive_c/elsewhere"
elif [ -n "$unstartable" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though Windows starts no program the suite places"
elif [ -n "$hanging" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 while another run went on"
    grep -q 'Another run of these tests is going on' "$log" || fail "run-tests.cmd did not say another run goes on"
    [ "$(find "$dir/prefix/drive_c" -name 'launcher-tests-*' | sort)" = "$work_folders" ] ||
        fail "the second run changed the work folders"
    [ "$(cat "$folder/launcher-tests.xml")" = "$earlier_report" ] || fail "the second run changed the earlier report"
    wait "$first_run" || true
elif [ -n "$without_suite" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 without its suite"
    grep -q 'extract the whole zip' "$log" || fail "run-tests.cmd did not say to extract the whole zip"
elif [ -n "$launcher" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though $(basename "$launcher") is no launcher"
elif [ -n "$swapped_before" ]; then
    [ "$status" -ne 0 ] || fail "run-tests.cmd exited with status 0 though $swapped_before is not the program built"
else
    [ "$status" -eq 0 ] || fail "run-tests.cmd exited with status $status"
fi
[ -z "$says" ] || grep -qF "$says" "$log" || fail "the output does not say: $says"
[ -z "$swapped_before" ] || grep -qF "$(basename "$swapped_before") is not the program this kit was built with, so an elevated run does not use it: the rows that need it fail" "$log" ||
    fail "the run did not name $swapped_before, which it did not use"
marks=$(find "$dir/prefix/drive_c" -name '*.started' 2>/dev/null)
[ -z "$marks" ] || fail "a program the suite did not place was started: $marks"
[ -z "$users_path" ] || [ -z "$(find "$users_path_folder" -name '*.started')" ] ||
    fail "an elevated row started the program on the user's PATH: $(cat "$users_path_folder"/*.started)"
if [ -n "$bystander" ]; then
    [ -n "$(bystander_pid)" ] || fail "the run ended another program named launcher.exe, which it did not start"
    kill -KILL $(bystander_pid) 2>/dev/null || true
    rm -rf "$dir/prefix/drive_c/bystander"
fi
case $started_as in
    explorer | runas) grep -q 'Press any key' "$log" || fail "run-tests.cmd did not wait for a key, started as $started_as starts it" ;;
    scheduler | unattended) ! grep -q 'Press any key' "$log" || fail "run-tests.cmd waited for a key, started as $started_as starts it" ;;
esac
# Nothing of the run's is left: no program of the run running (one being
# ended is given a minute to go), and no work folder or record.
for ((waited = 0; waited < 60; waited++)); do
    [ -n "$(running_of_the_run)" ] || break
    sleep 1
done
left_running=$(running_of_the_run)
[ -z "$left_running" ] || fail "programs of the run are left running:"$'\n'"$left_running"
[ "$(system_files)" = "$system_before" ] ||
    fail "the Windows folder or Program Files is not as it was:"$'\n'"$(diff <(echo "$system_before") <(system_files))"
left_behind=$(find "$dir/prefix/drive_c" -name 'launcher-tests-*' -not -path "$folder/*")
[ -z "$left_behind" ] || fail "the run left behind:"$'\n'"$left_behind"
[ -z "$in_use" ] || "$here/machine-in-use.sh" check "$dir" "$name" || fail "the machine in use is not as it was"
if [ -n "$without_suite$hanging$unstartable$killed$report_refused$refuser$planted_record$refusing_key$home_link" ]; then
    [ "$failures" -eq 0 ] && echo "run-kit: status $status, as expected"
    exit "$failures"
fi

[ -n "$limited" ] || [ "$report" = "$dir/report.xml" ] ||
    fail "the elevated run wrote no report beside its record (run-tests.cmd asked for $folder/launcher-tests.xml)"
"$here/kit-result.sh" "$report" "$skips" "$failing" "$log" || fail "the JUnit XML is not as expected"

[ "$failures" -eq 0 ] && echo "run-kit: status $status, as expected"
[ "$failures" -eq 0 ]
