#!/usr/bin/env bash
# A release built with the publisher's names: two clean builds at different
# paths with the same names are byte-identical, and the version resource
# carries both names exactly, each with quotes and backslashes, inside and at
# the end, which the resource compiler would otherwise read as escapes ("\n"
# as a line break, "\"" as a quote), and the copyright with a character
# outside ASCII.
# usage: check-publisher.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1 version=$2
scratch=$(mktemp -d /tmp/launcher-publisher.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
company='Torb "Games" C:\new Ltd\'
copyright='© 2026 "Torb" Games Ltd\'

for build in a b; do
    echo "building launcher.exe with the publisher's names in $scratch/$build"
    cmake -S "$source_dir" -B "$scratch/$build" --toolchain "$source_dir/cmake/mingw-i686.cmake" \
        -DLAUNCHER_COMPANY_NAME="$company" -DLAUNCHER_LEGAL_COPYRIGHT="$copyright" >/dev/null
    cmake --build "$scratch/$build" --target launcher >"$scratch/build.log" 2>&1 ||
        { echo "FAIL: launcher.exe does not build with these names:"; grep -i 'launcher.rc' "$scratch/build.log"; exit 1; }
done
status=0
cmp "$scratch/a/launcher.exe" "$scratch/b/launcher.exe" || { echo "FAIL: two builds with the same names differ"; status=1; }
"$source_dir/tests/pe/check-resources.sh" "$scratch/a/launcher.exe" "$version" "$company" "$copyright" || status=1
exit "$status"
