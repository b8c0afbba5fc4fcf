#!/usr/bin/env bash
# Checks that the test kit's suite is built in layers whose includes point
# one way, down, with no loop: a newcomer reads any room with only those
# below it. A room is a .h and its .cpp. Each room must be given its layer
# here; the programs the kit places stand alone and include none.
#   1 Windows helpers, which know nothing of tests
#   2 the run's rules: the record and its put-back, the search for strangers,
#     what this machine is and the skip reasons, the work folder
#   3 the fixture
#   4 the rows and the suite's entry; and the sandbox runner, a program of
#     its own on the Windows helpers
# usage: check-kit-layers.sh KIT_SOURCE_DIR
set -euo pipefail
kit=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
layer_of() {
    case $1 in
        text | files | registry | processes | kit_settings | console_window) echo 1 ;;
        the_launcher | hang_guard | kit_programs | record_file | record_home | run_reach | run_record | suite_environment | this_machine | strangers | work_folder) echo 2 ;;
        placed_launcher | placed_launcher_runs | launcher_key) echo 3 ;;
        *_test | suite_main | sandbox_runner | sandbox_host | sandbox_file | sandbox_wsb | sandbox_inside) echo 4 ;;
    esac
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in "$kit"/*.cpp "$kit"/*.h; do
    room=$(basename "${file%.*}")
    includes=$(sed -n 's/^#include "\(.*\)\.h"$/\1/p' "$file")
    [ -n "$includes" ] || [ -n "$(layer_of "$room")" ] || continue  # a program the kit places
    layer=$(layer_of "$room")
    [ -n "$layer" ] || { fail "$(basename "$file") is in no layer: give its room one in $(basename "$0")"; continue; }
    for included in $includes; do
        [ "$included" != "$room" ] || continue
        below=$(layer_of "$included")
        if [ -z "$below" ]; then
            fail "$(basename "$file") includes $included.h, which is in no layer"
        elif [ "$below" -gt "$layer" ]; then
            fail "$(basename "$file") (layer $layer) includes $included.h, of layer $below above it"
        fi
        echo "$included $room" >>"$edges"
    done
done
loop=$(tsort <"$edges" 2>&1 >/dev/null | grep -v '^tsort: -: input contains a loop:$' | sed 's/^tsort: //' || true)
[ -z "$loop" ] || fail "the includes run in a loop through: $(echo $loop)"
[ "$failures" -eq 0 ] && echo "kit layers: $(sort -u "$edges" | wc -l) includes between rooms, each pointing down, no loop"
[ "$failures" -eq 0 ]
