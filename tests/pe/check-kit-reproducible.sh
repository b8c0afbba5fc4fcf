#!/usr/bin/env bash
# Copies the sources into a folder at another path, builds and packs the
# release there, and checks that its test kit is byte for byte the given
# one: no build or source path, and no time, may reach the kit.
# usage: check-kit-reproducible.sh SOURCE_DIR KIT_ZIP
set -euo pipefail
source_dir=$1 kit=$2
other=$(mktemp -d /tmp/launcher-kit-elsewhere.XXXXXX)
trap 'rm -rf "$other"' EXIT

echo "copying the sources to $other/sources, building and packing the release there"
mkdir "$other/sources"
(cd "$source_dir" && tar cf - --exclude=./build --exclude=./.git .) | (cd "$other/sources" && tar xf -)
cmake -S "$other/sources" -B "$other/build" --toolchain "$other/sources/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$other/build" -j "$(nproc)" >/dev/null
(cd "$other/build" && cpack -G ZIP -B "$other/out" >/dev/null)
if cmp "$kit" "$other/out/$(basename "$kit")"; then
    echo "identical: $(sha256sum <"$kit" | cut -c1-64)"
else
    echo "FAIL: the kit built from $other/sources differs from $kit"
    exit 1
fi
