#!/usr/bin/env bash
# Stages a Windows machine in use in a Wine environment made by wine-env.sh,
# before the test kit runs there, and checks afterwards that the run left it
# as it found it.
#   machine-in-use.sh stage DIR BUILD_DIR
#   machine-in-use.sh note-work-folders DIR   (while the run is held where it
#                                             has just made its work folder)
#   machine-in-use.sh check DIR KIT_FOLDER
# Staged, with machine_in_use.exe playing the rest of the machine:
# - the launcher's key as a deployment and other software leave it (its
#   class, the launcher's value, values of every other type, an access list
#   of its own, owned by SYSTEM, and a subkey the user may read but not
#   delete), and Wine's settings for launcher.exe;
# - an installation in C:\Program Files (x86)\Torb Launcher;
# - programs of both child names where the launcher's search finds them, in
#   the system folder (SysWOW64, as the 32-bit launcher sees it) and in a PATH
#   folder named outside the system's code page, and one in the native
#   System32, which leave a mark if started;
# - another program's box titled "Error", open throughout, and a program of
#   the user's own under a child's name, started from its installation and
#   running throughout;
# - TEMP under a long user name with letters outside ASCII, and
#   NoDefaultCurrentDirectoryInExePath set.
# - a watch, all through the run, of the key's access lists; the work
#   folder's (in the elevated runs' folder: a Wine run is elevated) noted
#   where the run is held at its making.
# Checked: both keys as they were (owner, group, access list, class, values,
# subkeys), every file and folder of drive C: as it was (the kit's own
# folder aside), so no mark, no work folder and no record; the other
# program's box still open, the user's program still running; and the work folder was seen, and no access
# list granting Everyone anything.
set -euo pipefail
command=$1 dir=$(realpath "$2")
wine_env=$(realpath "$(dirname "$0")")/wine-env.sh
drive=$dir/prefix/drive_c
user='Ωμέγα Παπαδοπούλου-Χατζηγεωργίου Αλεξανδρόπουλος'
tools=Εργαλεία
keys=(TORB_EXTENSION_PATH 'Software\Wine\AppDefaults')
in_env() { "$wine_env" run "$dir" "$@"; }
helper='C:\machine-in-use\machine_in_use.exe'

# Every folder, and every file with its SHA-256, on drive C: but the
# helper's own folder and the one given.
snapshot() {
    (cd "$drive" && find . \( -path ./machine-in-use -o -path "./${1:-}" \) -prune \
        -o -type d -print -o -type f -exec sha256sum {} + | sort)
}
describe_keys() {
    for key in "${keys[@]}"; do
        in_env "$helper" describe-key "$key" 'C:\machine-in-use\key.txt'
        cat "$drive/machine-in-use/key.txt"
    done
}

case $command in
stage)
    build=$(realpath "$3")
    echo "machine-in-use: staging a machine in use in $dir"
    mkdir -p "$drive/machine-in-use" "$drive/$tools" "$drive/Program Files (x86)/Torb Launcher"
    cp "$build/machine_in_use.exe" "$drive/machine-in-use/"
    # The box first: its process keeps the Wine server, and with it the
    # keys' access lists, which Wine keeps only while it runs.
    in_env "$helper" error-box </dev/null >"$dir/error-box.log" 2>&1 &
    echo $! >"$dir/error-box.pid"
    box_shown() { grep -q '"Error"' < <("$wine_env" exec "$dir" xwininfo -root -tree); }
    for _ in $(seq 150); do
        box_shown && break
        sleep 0.2
    done
    box_shown || { echo "machine-in-use: the other program's box did not open" >&2; exit 1; }

    in_env "$helper" stage-key
    in_env reg add 'HKCU\Software\Wine\AppDefaults\launcher.exe' /v Version /d win10 /f >/dev/null
    in_env reg add 'HKCU\Software\Wine\AppDefaults\launcher.exe\DllOverrides' /v comctl32 /d builtin /f >/dev/null
    cp "$build/launcher.exe" "$drive/Program Files (x86)/Torb Launcher/"
    cp "$build/machine_in_use.exe" "$drive/Program Files (x86)/Torb Launcher/ovd-temp-pak-wx905.exe"
    in_env 'C:\Program Files (x86)\Torb Launcher\ovd-temp-pak-wx905.exe' keep-running </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/users-program.pid"
    cp "$build/machine_in_use.exe" "$drive/windows/syswow64/ovd-temp-pak-wx905.exe"
    cp "$build/machine_in_use.exe" "$drive/windows/system32/ovd-temp-pak-wx905.exe"
    cp "$build/machine_in_use.exe" "$drive/$tools/pakwx905.EXE"
    temp="C:\\users\\$user\\AppData\\Local\\Temp"
    in_env cmd /c mkdir "$temp"
    for variable in TEMP TMP; do
        in_env reg add 'HKCU\Environment' /v "$variable" /d "$temp" /f >/dev/null
    done
    in_env reg add 'HKCU\Environment' /v PATH /d "C:\\$tools" /f >/dev/null
    in_env reg add 'HKCU\Environment' /v NoDefaultCurrentDirectoryInExePath /d 1 /f >/dev/null

    describe_keys >"$dir/keys-before.txt"
    snapshot >"$dir/files-before.txt"
    in_env "$helper" watch TORB_EXTENSION_PATH 'C:\machine-in-use\watch.txt' </dev/null >"$dir/watch.log" 2>&1 &
    echo $! >"$dir/watch.pid"
    ;;
note-work-folders)
    in_env "$helper" note-work-folders 'C:\ProgramData\launcher-tests-elevated' 'C:\machine-in-use\work-folders.txt'
    ;;
check)
    kit=${3#"$drive"/}
    failures=0
    fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
    describe_keys >"$dir/keys-after.txt"
    diff "$dir/keys-before.txt" "$dir/keys-after.txt" || fail "the keys are not as they were"
    snapshot "$kit" >"$dir/files-after.txt"
    diff "$dir/files-before.txt" "$dir/files-after.txt" || fail "drive C: is not as it was"
    marks=$(find "$drive" -name '*.started')
    [ -z "$marks" ] || fail "a program the suite did not place was started: $marks"
    kill -0 "$(cat "$dir/error-box.pid")" 2>/dev/null || fail "the other program's box was closed"
    kill -0 "$(cat "$dir/users-program.pid")" 2>/dev/null ||
        fail "the user's own program of a child's name, which the run did not start, was ended"
    : >"$drive/machine-in-use/stop-watch"
    for _ in $(seq 300); do
        kill -0 "$(cat "$dir/watch.pid")" 2>/dev/null || break
        sleep 0.2
    done
    watched=$(cat "$drive/machine-in-use/watch.txt" "$drive/machine-in-use/work-folders.txt" 2>/dev/null || true)
    grep -q '^saw work folder launcher-tests-' <<<"$watched" || fail "the run's work folder was never seen:"$'\n'"$watched"
    ! grep -q '^grants Everyone' <<<"$watched" || fail "an access list granted Everyone access during the run:"$'\n'"$watched"
    [ "$failures" -eq 0 ] && echo "machine-in-use: as it was: keys, files and folders, no stranger started, the box open"
    [ "$failures" -eq 0 ]
    ;;
*)
    echo "usage: machine-in-use.sh stage DIR BUILD_DIR | note-work-folders DIR | check DIR KIT_FOLDER" >&2
    exit 2
    ;;
esac
