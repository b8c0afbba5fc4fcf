#!/usr/bin/env bash
# A Wine environment of the test run's own: a fresh prefix and an Xvfb display,
# never the user's ~/.wine or screen.
#   wine-env.sh start DIR [win32|win64]   make DIR/prefix, 32-bit unless win64 is
#                                         asked for, and start Xvfb (DIR/display, DIR/xvfb.pid);
#                                         with WINE_ENV_TEMPLATES set, a copy of a prefix of that
#                                         kind made there once
#   wine-env.sh run DIR PROGRAM [ARGS...]   run a Windows program there, the prefix's one
#                                           server started first where none runs
#   wine-env.sh exec DIR COMMAND [ARGS...]  run any command with the environment set
#                                           (wineserver, strace wine PROGRAM, ...)
#   wine-env.sh stop DIR         stop every process of the prefix and Xvfb, remove DIR
# In a 64-bit prefix 32-bit programs run under WOW64, as on 64-bit Windows.
set -euo pipefail
command=$1 dir=$(realpath -m "$2")
shift 2

export WINEPREFIX=$dir/prefix WINEDEBUG=${WINEDEBUG:--all}
# Wine takes a process's ANSI code page from its Linux locale: code page 1252
# and UTF-8 file names, unless the caller chooses another (ja_JP.UTF-8: 932).
export LC_ALL=${LC_ALL:-C.UTF-8}
# No Mono or Gecko installer prompts: nothing here needs them. No debugger
# either: a program that crashes ends at once instead of waiting on one. No
# desktop menu entries, whose builder is one more emulated program a start.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d;winemenubuilder.exe=d"

use_display() {
    export DISPLAY=:$(cat "$dir/display")
}

# One server for the prefix, kept between programs, with Wine's own services
# started once: a server that a program starts ends a few seconds after the
# last program, and each new one starts the services again, which under
# emulation costs more than most programs do. They hold nothing of the
# caller's open, output or any other descriptor: a pipe they held would never close.
serve() {
    (
        for descriptor in /proc/$BASHPID/fd/*; do
            descriptor=${descriptor##*/}
            [ "$descriptor" -le 2 ] || eval "exec $descriptor>&-" 2>/dev/null
        done
        if wineserver -p </dev/null >/dev/null 2>&1; then
            wine 'C:\windows\system32\cmd.exe' /c exit </dev/null >/dev/null 2>&1 || true
        fi
    )
}

# The program to give wine: one of Wine's own named bare (cmd, reg) by its
# path in system32, which Wine starts in the process it has; for a bare name
# it starts one more emulated process, which finds the program and starts it.
system_program() {
    program=$1
    if [[ $program != *[/\\]* ]] && [ -f "$WINEPREFIX/drive_c/windows/system32/${program%.exe}.exe" ]; then
        program="C:\\windows\\system32\\${program%.exe}.exe"
    fi
}

# A fresh prefix of the kind given in WINEPREFIX, its server ended.
make_prefix() {
    echo "wine-env: making a fresh $1 prefix in $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    case $1 in
        win32) WINEARCH=win32 wineboot --init >/dev/null 2>&1 ;;
        # A 64-bit prefix is made by the 64-bit loader, which the wine64
        # package installs off PATH; plain wine then runs either kind in it.
        win64) WINEARCH=win64 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 ;;
        *) echo "wine-env: no prefix of kind $1" >&2; exit 2 ;;
    esac
    # Without SDL the game-controller bus driver blocks rather than polling
    # every millisecond: 4 % of a core for as long as the prefix's server runs.
    wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1
    wineserver -w
}

case $command in
start)
    "$0" stop "$dir"
    mkdir -p "$dir"
    echo "wine-env: starting Xvfb on a free display"
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1024x768x24 >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    read -r -t 30 -u "$displayfd" display
    echo "$display" >"$dir/display"
    use_display
    # A server started before the display would fail every message box.
    architecture=${1:-win32}
    if [ -n "${WINE_ENV_TEMPLATES:-}" ]; then
        # Made once for each kind, by the first run to need it, and copied:
        # a copy costs less than wineboot, and each prefix is still its own.
        template=$WINE_ENV_TEMPLATES/$architecture
        mkdir -p "$WINE_ENV_TEMPLATES"
        (
            flock 9
            [ -d "$template/prefix" ] || WINEPREFIX=$template/prefix.new make_prefix "$architecture"
            [ -d "$template/prefix" ] || mv "$template/prefix.new" "$template/prefix"
        ) 9>"$WINE_ENV_TEMPLATES/$architecture.lock"
        echo "wine-env: copying the $architecture prefix made in $template into $WINEPREFIX"
        cp -a "$template/prefix" "$WINEPREFIX"
    else
        make_prefix "$architecture"
    fi
    serve
    echo "wine-env: ready on display :$display"
    ;;
run)
    use_display
    serve
    system_program "$1"
    shift
    exec wine "$program" "$@"
    ;;
exec)
    use_display
    exec "$@"
    ;;
stop)
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    # And any program of the prefix that outlived its server (Wine's own
    # services have been seen to), found by the prefix it was started in.
    for environment in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
        process=${environment#/proc/} && process=${process%/environ}
        [ "$process" = $$ ] || kill -KILL "$process" 2>/dev/null || true
    done
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    fi
    # A folder mapped read-only has no write bits; as anyone but root, its
    # entries could not be removed without them.
    [ ! -d "$dir" ] || chmod -R u+w "$dir"
    rm -rf "$dir"
    ;;
*)
    echo "usage: wine-env.sh start DIR [win32|win64] | run|exec DIR COMMAND [ARGS...] | stop DIR" >&2
    exit 2
    ;;
esac
