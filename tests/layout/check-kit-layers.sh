#!/usr/bin/env bash
# Checks that the test kit's code is built in layers whose includes point one
# way, down, with no loop: a newcomer reads any folder with only those below
# it. A file's layer is its folder's, and an include names the folder:
#   1 windows/         Windows helpers, which know nothing of tests
#   2 rules/           the run's rules: its journal and the put-back, the
#                      search for strangers, what this machine is and the
#                      skip reasons, the work folder
#   3 fixture/         the fixture
#   4 rows/            the rows
#   5 suite/           the suite's driver: its entry, and the run around the rows
#   sandbox_runner/    a program of its own, on the Windows helpers alone
#   placed/            the programs the rows place, which stand alone
# usage: check-kit-layers.sh KIT_SOURCE_DIR
set -euo pipefail
kit=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
layer_of() {
    case $1 in
        windows) echo 1 ;;
        rules) echo 2 ;;
        fixture) echo 3 ;;
        rows) echo 4 ;;
        suite) echo 5 ;;
    esac
}
# Whether a file of folder FROM may include one of folder TO.
may_include() {
    local from=$1 to=$2
    [ "$from" != "$to" ] || return 0
    case $from in
        placed) return 1 ;;
        sandbox_runner) [ "$to" = windows ] ;;
        *) [ -n "$(layer_of "$to")" ] && [ "$(layer_of "$to")" -lt "$(layer_of "$from")" ] ;;
    esac
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    name=${file#"$kit"/}
    folder=${name%%/*}
    if [ "$folder" = "$name" ] || { [ -z "$(layer_of "$folder")" ] && [ "$folder" != sandbox_runner ] && [ "$folder" != placed ]; }; then
        fail "$name is in no layer's folder: put it in windows/, rules/, fixture/, rows/, suite/, sandbox_runner/ or placed/"
        continue
    fi
    while IFS= read -r included; do
        [ -n "$included" ] || continue
        to=${included%%/*}
        if [ "$to" = "$included" ]; then
            fail "$name includes $included.h without its folder"
        elif ! may_include "$folder" "$to"; then
            fail "$name ($folder/) includes $included.h, which $folder/ may not include"
        fi
        [ "$included" = "${name%.*}" ] || echo "$included ${name%.*}" >>"$edges"
    done < <(sed -n 's/^#include "\(.*\)\.h"$/\1/p' "$file")
done < <(find "$kit" -name '*.cpp' -o -name '*.h' | sort)
loop=$(tsort <"$edges" 2>&1 >/dev/null | grep -v '^tsort: -: input contains a loop:$' | sed 's/^tsort: //' || true)
[ -z "$loop" ] || fail "the includes run in a loop through: $(echo $loop)"
[ "$failures" -eq 0 ] && echo "kit layers: $(sort -u "$edges" | wc -l) includes between files, each pointing down, no loop"
[ "$failures" -eq 0 ]
