#!/usr/bin/env bash
# Stands in for wsb, Windows Sandbox's command line (Windows 11 24H2 and
# later), in the Wine runs, for wsb.exe in the host prefix's System32
# (stand_in_relay.exe, which runs it and waits for it). It takes the
# commands and flags Microsoft documents that the kit gives it; its --raw
# answers are JSON of the shapes seen in others' scripts, which Microsoft
# does not document:
#   wsb --version
#   wsb list --raw                       {"WindowsSandboxEnvironments":[{"Id":ID,"Status":S},...]}:
#                                        the user's sandboxes running or stopped, as
#                                        documented, so one stopped earlier is always there
#   wsb start --id ID --config XML --raw {"Id":ID}: the configuration read as
#                                        Windows Sandbox reads it (sandbox-guest.sh),
#                                        the sandbox made, no logon command run
#   wsb connect --id ID                  the sandbox's window, which logs its user on
#   wsb exec --id ID -c COMMAND -r ExistingLogin --raw
#                                        {"ExitCode":N}: COMMAND run to its end as
#                                        the sandbox's user, once connected; as
#                                        documented, it returns the command's exit code
#   wsb stop --id ID                     the sandbox thrown away
# Ids are compared without their case, as GUIDs are. Each call goes to
# STAND_IN_REPORT. State between calls: STAND_IN_GUEST_DIR.
# environment: as sandbox-stand-in.sh, and, to stand in for a wsb that goes wrong:
#              STAND_IN_EXEC_SAYS=N         exec answers N whatever the command's status
#              STAND_IN_EXEC_RUNS_NOTHING=N exec answers N at once, running nothing
#              STAND_IN_EXEC_REFUSED=1      exec answers as it might where application control
#                                           refuses the command: a guess, as nothing documents it
#              STAND_IN_LIST_SAYS=TEXT      list answers TEXT
#              STAND_IN_LIST_STATE=STATE    list shows the sandbox that runs in STATE, not Running
#              STAND_IN_STOP_FAILS=1        stop answers an error and leaves the sandbox running
#              STAND_IN_START_SAYS=TEXT     start makes the sandbox and answers TEXT
#              STAND_IN_START_HELD=1        start, once it has said "starting", makes
#                                           the sandbox only once STAND_IN_GUEST_DIR.start-let-go exists
set -uo pipefail
# shellcheck source=sandbox-guest.sh
. "$STAND_IN_TOOLS/sandbox-guest.sh"
refuse() { report "refused: $*"; echo "$*"; exit 1; }
id_file=$STAND_IN_GUEST_DIR.id
earlier=0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b  # a sandbox of an earlier day, stopped
running_id() { cat "$id_file" 2>/dev/null; }
option() {  # the value after FLAG in the arguments
    local flag=$1; shift
    while [ $# -gt 1 ]; do [ "$1" = "$flag" ] && { printf '%s' "$2"; return; }; shift; done
}
# The sandbox the call names runs.
names_running() { [ -n "$(running_id)" ] && [ "${1,,}" = "$(running_id | tr '[:upper:]' '[:lower:]')" ]; }

report "wsb $*"
case ${1:-} in
    --version) echo "0.1.0-stand-in" ;;
    list)
        if [ -n "${STAND_IN_LIST_SAYS+set}" ]; then
            printf '%s\n' "$STAND_IN_LIST_SAYS"
        elif [ -n "$(running_id)" ]; then
            printf '{"WindowsSandboxEnvironments":[{"Id":"%s","Status":"Stopped"},{"Id":"%s","Status":"%s"}]}\n' \
                "$earlier" "$(running_id)" "${STAND_IN_LIST_STATE:-Running}"
        else
            printf '{"WindowsSandboxEnvironments":[{"Id":"%s","Status":"Stopped"}]}\n' "$earlier"
        fi ;;
    start)
        [ -z "$(running_id)" ] || refuse "a sandbox runs already"
        id=$(option --id "$@")
        [ -n "$id" ] || id=$(cat /proc/sys/kernel/random/uuid)
        configuration=$STAND_IN_GUEST_DIR.wsb
        option --config "$@" >"$configuration"
        read_configuration "$configuration"
        [ -z "$command" ] || refuse "a logon command, which wsb exec is for"
        if [ -n "${STAND_IN_START_HELD:-}" ]; then
            report starting
            until [ -e "$STAND_IN_GUEST_DIR.start-let-go" ]; do sleep 0.2; done
        fi
        make_guest
        echo "$id" >"$id_file"
        report "started $id"
        if [ -n "${STAND_IN_START_SAYS+set}" ]; then
            printf '%s\n' "$STAND_IN_START_SAYS"
        else
            printf '{"Id":"%s"}\n' "$id"
        fi ;;
    connect)
        names_running "$(option --id "$@")" || refuse "no sandbox $(option --id "$@")"
        touch "$STAND_IN_GUEST_DIR.connected" ;;
    exec)
        names_running "$(option --id "$@")" || refuse "no sandbox $(option --id "$@")"
        [ "$(option -r "$@")" = ExistingLogin ] || refuse "runs as $(option -r "$@"), not the user logged on"
        [ -e "$STAND_IN_GUEST_DIR.connected" ] || { echo "No user is logged on."; exit 1; }
        command=$(option -c "$@")
        report "exec: $command"
        if [ -n "${STAND_IN_EXEC_REFUSED:-}" ]; then
            echo "Failed to execute the command: 0x800711C7"
            exit 1
        fi
        if [ -n "${STAND_IN_EXEC_RUNS_NOTHING:-}" ]; then
            printf '{"ExitCode":%s}\n' "$STAND_IN_EXEC_RUNS_NOTHING"
            exit 0
        fi
        status=0
        run_in_guest "$command" || status=$?
        printf '{"ExitCode":%s}\n' "${STAND_IN_EXEC_SAYS:-$status}" ;;
    stop)
        names_running "$(option --id "$@")" || { echo "No sandbox $(option --id "$@") runs."; exit 1; }
        [ -z "${STAND_IN_STOP_FAILS:-}" ] || { report "stop failed"; echo "Failed to stop the sandbox."; exit 1; }
        throw_guest_away
        rm -f "$id_file" "$STAND_IN_GUEST_DIR.connected" "$STAND_IN_GUEST_DIR.wsb"
        report stopped ;;
    *) refuse "unknown command $*" ;;
esac
