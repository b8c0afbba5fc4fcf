#!/usr/bin/env bash
# Copies the sources into a folder at another path, builds the release there
# and packs it with its files' times changed, and checks that its test kit is
# byte for byte the given one: no build or source path, and no time, may
# reach the kit. The build stays in OTHER_DIR (sources, build, out) for
# release_archive, which checks the rest of the release on it.
# usage: check-kit-reproducible.sh SOURCE_DIR KIT_ZIP OTHER_DIR
set -euo pipefail
source_dir=$1 kit=$2 other=$(realpath -m "$3")

echo "copying the sources to $other/sources, building and packing the release there"
rm -rf "$other" && mkdir -p "$other/sources"
(cd "$source_dir" && tar cf - --exclude=./build --exclude=./.git .) | (cd "$other/sources" && tar xf -)
cmake -S "$other/sources" -B "$other/build" --toolchain "$other/sources/cmake/mingw-i686.cmake" >/dev/null
# The launcher, and the kit's notices, which need every program the kit holds.
cmake --build "$other/build" -j "$(nproc)" --target launcher third_party_notices >/dev/null
touch -d '2011-11-11 11:11' "$other/build/launcher.exe" "$other/build/DEPLOY.txt" "$other/build/launcher_tests.exe"
(cd "$other/build" && cpack -G ZIP -B "$other/out" >/dev/null)
if cmp "$kit" "$other/out/$(basename "$kit")"; then
    echo "identical: $(sha256sum <"$kit" | cut -c1-64)"
else
    echo "FAIL: the kit built from $other/sources differs from $kit"
    exit 1
fi
