#!/usr/bin/env bash
# Makes the release archive with cpack and checks that it holds exactly the
# built launcher.exe and the deployment notes.
# usage: check-archive.sh BUILD_DIR ARCHIVE_NAME
set -euo pipefail
build=$1 archive=$2
cd "$build"
cpack -G ZIP >/dev/null
listing=$(cmake -E tar tf "$archive" | sort | tr '\n' ' ')
if [ "$listing" != "DEPLOY.txt launcher.exe " ]; then
    echo "FAIL: $archive holds: $listing"
    exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$build/$archive")
cmp launcher.exe "$unpacked/launcher.exe"
grep -q "^## Deploying on Windows" "$unpacked/DEPLOY.txt"
echo "$archive: launcher.exe and DEPLOY.txt"
