#!/usr/bin/env bash
# Builds launcher.exe once more from the same sources in a fresh build folder
# at another path, and checks that it is byte for byte the given one: no time
# stamp and no build path may reach the file.
# usage: check-reproducible.sh SOURCE_DIR launcher.exe
set -euo pipefail
source_dir=$1 built=$2
other=$(mktemp -d /tmp/launcher-rebuild.XXXXXX)
trap 'rm -rf "$other"' EXIT

echo "rebuilding launcher.exe in $other"
cmake -S "$source_dir" -B "$other" --toolchain "$source_dir/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$other" --target launcher >/dev/null
if cmp "$built" "$other/launcher.exe"; then
    echo "identical: $(sha256sum <"$built" | cut -c1-64)"
else
    echo "FAIL: a second clean build differs from $built"
    exit 1
fi
