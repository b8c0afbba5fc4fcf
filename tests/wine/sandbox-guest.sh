# The sandbox of the Windows Sandbox stand-ins (sandbox-stand-in.sh for
# WindowsSandbox.exe, wsb-stand-in.sh for wsb), sourced by both: a
# configuration read as Windows Sandbox reads it, and a fresh 64-bit Wine
# prefix with its folders mapped, in which a command runs as the sandbox's
# user, thrown away at the end.
# Needs: STAND_IN_TOOLS, STAND_IN_HELPER, STAND_IN_GUEST_DIR, STAND_IN_REPORT,
# and a refuse function (prints why, ends the stand-in).
report() { echo "$*" >>"$STAND_IN_REPORT"; }
# A Windows path of the host prefix, which runs the stand-in, as winepath -u
# gives it (each drive a link in dosdevices), with no Windows program started.
host_path() {
    local path=${1//\\//}
    local drive=${path:0:1}
    echo "$WINEPREFIX/dosdevices/${drive,,}${path:1}"
}
guest=$STAND_IN_GUEST_DIR
in_guest() { "$STAND_IN_TOOLS/wine-env.sh" "$@" >>"$STAND_IN_REPORT" 2>&1; }

# A host folder on the network: a UNC path.
on_the_network() { [[ "$1" == \\\\* ]]; }

# Reads the configuration in FILE: well-formed XML with only the documented
# elements and values (windows-sandbox.xsd), every host folder there, on this
# machine, none mapped twice (one inside another), and each shown where a
# sandbox that ignores SandboxFolder shows it, on its user's desktop under the
# host folder's name. Sets hosts, windows_hosts, insides, read_only, folders, command.
read_configuration() {
    local configuration=$1 i
    xmllint --noout --schema "$STAND_IN_TOOLS/windows-sandbox.xsd" "$configuration" >>"$STAND_IN_REPORT" 2>&1 ||
        refuse "the configuration is invalid"
    value() { xmllint --xpath "string($1)" "$configuration"; }
    folders=$(xmllint --xpath 'count(/Configuration/MappedFolders/MappedFolder)' "$configuration")
    hosts=() windows_hosts=() insides=() read_only=()
    for ((i = 1; i <= folders; i++)); do
        local folder=/Configuration/MappedFolders/MappedFolder[$i]
        local host asked host_folder name inside
        host=$(value "$folder/HostFolder") asked=$(value "$folder/SandboxFolder")
        ! on_the_network "$host" || refuse "the host folder $host is on the network, which a sandbox does not map"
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
}

# Makes the sandbox: the prefix, with the folders mapped (read-only ones as a
# copy without write bits, writable ones as links to the host's), and, where
# STAND_IN_SMART_APP_CONTROL is set, Smart App Control in that state.
make_guest() {
    local i target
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
    [ -z "${STAND_IN_SMART_APP_CONTROL:-}" ] ||
        in_guest run "$guest" reg add 'HKLM\SYSTEM\CurrentControlSet\Control\CI\Policy' \
            /v VerifiedAndReputablePolicyState /t REG_DWORD /d "$STAND_IN_SMART_APP_CONTROL" /f
    mkdir -p "$drive_c/logon" && cp "$STAND_IN_HELPER" "$drive_c/logon/"
}

# Runs a command line in the sandbox as its user, elevated (not elevated
# where STAND_IN_NOT_ELEVATED is set), as a logon command is run: a command
# line, not a cmd script. Its status is the command's.
run_in_guest() {
    local logon=logon
    printf '%s' "$1" >"$guest/prefix/drive_c/logon/command.txt"
    [ -z "${STAND_IN_NOT_ELEVATED:-}" ] || logon=logon-limited
    USER=WDAGUtilityAccount "$STAND_IN_TOOLS/wine-env.sh" run "$guest" 'C:\logon\machine_in_use.exe' "$logon" \
        'C:\logon\command.txt' </dev/null >>"$STAND_IN_REPORT" 2>&1
}

throw_guest_away() { in_guest stop "$guest"; }
