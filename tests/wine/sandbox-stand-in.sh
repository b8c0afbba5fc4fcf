#!/usr/bin/env bash
# Stands in for Windows Sandbox in the Wine runs: installed as
# WindowsSandbox.exe in the host prefix, which Wine runs as the Linux program
# it is. It reads the configuration as Windows Sandbox would: well-formed XML
# with only the documented elements and values (windows-sandbox.xsd), every
# host folder there, none mapped twice (one inside another), and each shown
# where a sandbox that ignores SandboxFolder shows it, on its user's desktop
# under the host folder's name. While it runs, a Windows program named as the
# sandbox's window (WindowsSandboxRemoteSession.exe) runs in the host prefix.
# It makes a fresh 64-bit prefix, the sandbox, maps the folders into it
# (read-only ones as a copy without write bits, writable ones as links to the
# host's), runs the logon command there as the sandbox's user, elevated, and
# throws the prefix away. Each step goes to STAND_IN_REPORT: "refused: WHY"
# or "closed".
# usage: WindowsSandbox.exe CONFIGURATION.wsb
# environment: STAND_IN_TOOLS (wine-env.sh, windows-sandbox.xsd),
#              STAND_IN_HELPER (machine_in_use.exe: the window, and how the
#              logon command is run), STAND_IN_GUEST_DIR (the sandbox's Wine
#              environment), STAND_IN_REPORT, and, to stand in for a sandbox
#              that goes wrong:
#              STAND_IN_NO_LOGON=1     it never runs the logon command (it
#                                      failed to start, or was closed)
#              STAND_IN_MARKER=TEXT    instead, TEXT is found as the marker
#              STAND_IN_NOT_ELEVATED=1 the logon command runs not elevated
set -uo pipefail
report() { echo "$*" >>"$STAND_IN_REPORT"; }
host_path() { wine winepath -u "$1" 2>/dev/null; }  # in the host prefix, which runs this
guest=$STAND_IN_GUEST_DIR
in_guest() { "$STAND_IN_TOOLS/wine-env.sh" "$@" >>"$STAND_IN_REPORT" 2>&1; }
window_folder=$(host_path 'C:\sandbox-window')
window=""
close() {
    [ -z "$window" ] || kill -KILL "$window" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$window_folder"
}
refuse() { report "refused: $*"; close; exit 1; }

report "WindowsSandbox.exe $*"
configuration=$(host_path "$1")
[ -f "$configuration" ] || refuse "no configuration file $1"
xmllint --noout --schema "$STAND_IN_TOOLS/windows-sandbox.xsd" "$configuration" >>"$STAND_IN_REPORT" 2>&1 ||
    refuse "the configuration is invalid"
value() { xmllint --xpath "string($1)" "$configuration"; }

mkdir -p "$window_folder" && cp "$STAND_IN_HELPER" "$window_folder/WindowsSandboxRemoteSession.exe"
wine 'C:\sandbox-window\WindowsSandboxRemoteSession.exe' keep-running </dev/null >/dev/null 2>&1 &
window=$!

folders=$(xmllint --xpath 'count(/Configuration/MappedFolders/MappedFolder)' "$configuration")
hosts=() windows_hosts=() insides=() read_only=()
for ((i = 1; i <= folders; i++)); do
    folder=/Configuration/MappedFolders/MappedFolder[$i]
    host=$(value "$folder/HostFolder") asked=$(value "$folder/SandboxFolder")
    host_folder=$(realpath -m "$(host_path "$host")")
    [ -d "$host_folder" ] || refuse "no host folder $host"
    for mapped in "${hosts[@]}"; do
        [[ "$host_folder/" != "$mapped/"* && "$mapped/" != "$host_folder/"* ]] ||
            refuse "the host folder $host is mapped twice, inside another mapped folder or holding one"
    done
    name=${host%\\}
    name=${name##*\\}
    [[ "$host" != ?:\\ ]] || name=${host:0:1}
    inside="C:\\Users\\WDAGUtilityAccount\\Desktop\\$name"
    [ -z "$asked" ] || [ "$asked" = "$inside" ] ||
        refuse "SandboxFolder $asked is not where a sandbox that ignores it shows $host: $inside"
    report "would map $host to $inside"
    hosts+=("$host_folder") windows_hosts+=("$host") insides+=("$inside") read_only+=("$(value "$folder/ReadOnly")")
done
command=$(value /Configuration/LogonCommand/Command)

if [ -n "${STAND_IN_NO_LOGON:-}" ]; then
    sleep 5
    report "never ran the logon command"
elif [ -n "${STAND_IN_MARKER+set}" ]; then
    for ((i = 0; i < folders; i++)); do
        [ "${read_only[$i]}" = true ] || printf '%s' "$STAND_IN_MARKER" >"${hosts[$i]}/complete.txt"
    done
    sleep 5
    report "left the marker \"$STAND_IN_MARKER\""
else
    in_guest start "$guest" win64 || refuse "no prefix for the sandbox"
    drive_c=$guest/prefix/drive_c
    for ((i = 0; i < folders; i++)); do
        target=$drive_c/$(tr '\\' / <<<"${insides[$i]#[Cc]:\\}")
        mkdir -p "$(dirname "$target")"
        if [ "${read_only[$i]}" = true ]; then
            cp -a "${hosts[$i]}" "$target" && chmod -R a-w "$target"
        else
            ln -s "${hosts[$i]}" "$target"
        fi
        report "mapped ${windows_hosts[$i]} to ${insides[$i]}"
    done
    report "logon command: $command"
    # Run as a logon command is: a command line, not a cmd script.
    mkdir -p "$drive_c/logon" && cp "$STAND_IN_HELPER" "$drive_c/logon/" && printf '%s' "$command" >"$drive_c/logon/command.txt"
    logon=logon
    [ -z "${STAND_IN_NOT_ELEVATED:-}" ] || logon=logon-limited
    [ -z "$command" ] || USER=WDAGUtilityAccount in_guest run "$guest" 'C:\logon\machine_in_use.exe' "$logon" 'C:\logon\command.txt'
    in_guest stop "$guest"
fi
close
report closed
