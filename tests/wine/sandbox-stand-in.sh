#!/usr/bin/env bash
# Stands in for Windows Sandbox in the Wine runs: installed as
# WindowsSandbox.exe in the host prefix, which Wine runs as the Linux program
# it is. It reads the configuration as Windows Sandbox would: well-formed XML
# with only the documented elements and values (windows-sandbox.xsd), every
# host folder there. Then it makes a fresh 64-bit prefix, the sandbox, maps
# the folders into it (read-only ones as a copy without write bits, writable
# ones as links to the host's), runs the logon command there, and throws the
# prefix away. Each step goes to STAND_IN_REPORT: "refused: WHY" or "closed".
# usage: WindowsSandbox.exe CONFIGURATION.wsb
# environment: STAND_IN_TOOLS (wine-env.sh, windows-sandbox.xsd),
#              STAND_IN_GUEST_DIR (the sandbox's Wine environment), STAND_IN_REPORT
set -uo pipefail
report() { echo "$*" >>"$STAND_IN_REPORT"; }
refuse() { report "refused: $*"; exit 1; }
host_path() { wine winepath -u "$1" 2>/dev/null; }  # in the host prefix, which runs this
guest=$STAND_IN_GUEST_DIR
in_guest() { "$STAND_IN_TOOLS/wine-env.sh" "$@" >>"$STAND_IN_REPORT" 2>&1; }

report "WindowsSandbox.exe $*"
configuration=$(host_path "$1")
[ -f "$configuration" ] || refuse "no configuration file $1"
xmllint --noout --schema "$STAND_IN_TOOLS/windows-sandbox.xsd" "$configuration" >>"$STAND_IN_REPORT" 2>&1 ||
    refuse "the configuration is invalid"
value() { xmllint --xpath "string($1)" "$configuration"; }

in_guest start "$guest" win64 || refuse "no prefix for the sandbox"
drive_c=$guest/prefix/drive_c
folders=$(xmllint --xpath 'count(/Configuration/MappedFolders/MappedFolder)' "$configuration")
for ((i = 1; i <= folders; i++)); do
    folder=/Configuration/MappedFolders/MappedFolder[$i]
    host=$(value "$folder/HostFolder") inside=$(value "$folder/SandboxFolder")
    host_folder=$(host_path "$host")
    [ -d "$host_folder" ] || { in_guest stop "$guest"; refuse "no host folder $host"; }
    [ -n "$inside" ] || inside="C:\\Users\\WDAGUtilityAccount\\Desktop\\${host##*\\}"
    target=$drive_c/$(tr '\\' / <<<"${inside#[Cc]:\\}")
    mkdir -p "$(dirname "$target")"
    if [ "$(value "$folder/ReadOnly")" = true ]; then
        cp -a "$host_folder" "$target" && chmod -R a-w "$target"
    else
        ln -s "$host_folder" "$target"
    fi
    report "mapped $host to $inside"
done
command=$(value /Configuration/LogonCommand/Command)
report "logon command: $command"
[ -z "$command" ] || in_guest run "$guest" cmd /c "$command"
in_guest stop "$guest"
report closed
