#!/usr/bin/env bash
# Stands in for wsb, Windows Sandbox's command line (Windows 11 24H2 and
# later), in the Wine runs, for wsb.exe in a folder on the host prefix's PATH
# (stand_in_relay.exe, which runs it and waits for it). It takes the
# documented commands and flags it is given by the kit, and answers as --raw
# documents, in JSON:
#   wsb --version
#   wsb list --raw                       {"WindowsSandboxEnvironments":[{"Id":ID},...]}
#   wsb start --config XML --raw         {"Id":ID}: the configuration read as
#                                        Windows Sandbox reads it (sandbox-guest.sh),
#                                        the sandbox made, no logon command run
#   wsb connect --id ID                  the sandbox's window, which logs its user on
#   wsb exec --id ID -c COMMAND -r ExistingLogin --raw
#                                        {"ExitCode":N}: COMMAND run to its end as
#                                        the sandbox's user, once connected
#   wsb stop --id ID                     the sandbox thrown away
# Each call goes to STAND_IN_REPORT. State between calls: STAND_IN_GUEST_DIR.
# environment: as sandbox-stand-in.sh, and, to stand in for a wsb that goes wrong:
#              STAND_IN_EXEC_SAYS=N   exec answers N whatever the command's status
#              STAND_IN_LIST_SAYS=TEXT  list answers TEXT
set -uo pipefail
# shellcheck source=sandbox-guest.sh
. "$STAND_IN_TOOLS/sandbox-guest.sh"
refuse() { report "refused: $*"; echo "$*"; exit 1; }
id_file=$STAND_IN_GUEST_DIR.id
running_id() { cat "$id_file" 2>/dev/null; }
option() {  # the value after FLAG in the arguments
    local flag=$1; shift
    while [ $# -gt 1 ]; do [ "$1" = "$flag" ] && { printf '%s' "$2"; return; }; shift; done
}

report "wsb $*"
case ${1:-} in
    --version) echo "0.1.0-stand-in" ;;
    list)
        if [ -n "${STAND_IN_LIST_SAYS+set}" ]; then
            printf '%s\n' "$STAND_IN_LIST_SAYS"
        elif [ -n "$(running_id)" ]; then
            printf '{"WindowsSandboxEnvironments":[{"Id":"%s","Status":"Running"}]}\n' "$(running_id)"
        else
            echo '{"WindowsSandboxEnvironments":[]}'
        fi ;;
    start)
        [ -z "$(running_id)" ] || refuse "a sandbox runs already"
        configuration=$STAND_IN_GUEST_DIR.wsb
        option --config "$@" >"$configuration"
        read_configuration "$configuration"
        [ -z "$command" ] || refuse "a logon command, which wsb exec is for"
        make_guest
        id=$(cat /proc/sys/kernel/random/uuid)
        echo "$id" >"$id_file"
        printf '{"Id":"%s"}\n' "$id" ;;
    connect)
        [ "$(option --id "$@")" = "$(running_id)" ] || refuse "no sandbox $(option --id "$@")"
        touch "$STAND_IN_GUEST_DIR.connected" ;;
    exec)
        [ "$(option --id "$@")" = "$(running_id)" ] || refuse "no sandbox $(option --id "$@")"
        [ "$(option -r "$@")" = ExistingLogin ] || refuse "runs as $(option -r "$@"), not the user logged on"
        [ -e "$STAND_IN_GUEST_DIR.connected" ] || { echo "No user is logged on."; exit 1; }
        command=$(option -c "$@")
        report "exec: $command"
        status=0
        run_in_guest "$command" || status=$?
        printf '{"ExitCode":%s}\n' "${STAND_IN_EXEC_SAYS:-$status}" ;;
    stop)
        [ "$(option --id "$@")" = "$(running_id)" ] || refuse "no sandbox $(option --id "$@")"
        throw_guest_away
        rm -f "$id_file" "$STAND_IN_GUEST_DIR.connected" "$STAND_IN_GUEST_DIR.wsb"
        report stopped ;;
    *) refuse "unknown command $*" ;;
esac
