#!/usr/bin/env bash
# Checks the release archive that cpack makes, in two fresh builds of these
# sources: it holds exactly launcher.exe and DEPLOY.txt (plain text, CRLF
# line ends); two builds give the same bytes, whatever their files' times; a
# SHA256SUMS beside it verifies it, the same in both builds, and refuses it
# once a byte changes; a signed launcher-signed.exe of the build goes in as
# launcher.exe, and a rebuild drops that signature.
# usage: check-archive.sh SOURCE_DIR launcher.exe SIGNED_COPY ARCHIVE_NAME
set -euo pipefail
source_dir=$1 built=$2 signed=$3 archive=$4
scratch=$(mktemp -d /tmp/launcher-archive.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

build() {
    cmake -S "$source_dir" -B "$1" --toolchain "$source_dir/cmake/mingw-i686.cmake" >/dev/null
    cmake --build "$1" --target launcher >/dev/null
}
pack() { (cd "$1" && cpack -G ZIP >/dev/null); }
# SHA256SUMS beside the archive is one line for it and verifies it.
sums_verify() { (cd "$1" && grep -qxE "[0-9a-f]{64}  $archive" SHA256SUMS && sha256sum -c --strict SHA256SUMS >/dev/null 2>&1); }
packed_program() { (cd "$scratch" && rm -rf unpacked && mkdir unpacked && cd unpacked && cmake -E tar xf "$1/$archive"); }

echo "building and packing twice, in $scratch"
build "$scratch/a"
build "$scratch/b"
cmp -s "$scratch/a/launcher.exe" "$built" || fail "a fresh build's launcher.exe differs from $built"
pack "$scratch/a"
touch -d '2011-11-11 11:11' "$scratch/b/launcher.exe" "$scratch/b/DEPLOY.txt"
pack "$scratch/b"

listing=$(cmake -E tar tf "$scratch/a/$archive" | tr '\n' ' ')
[ "$listing" = "DEPLOY.txt launcher.exe " ] || fail "$archive holds, in this order: $listing"
cmp -s "$scratch/a/$archive" "$scratch/b/$archive" || fail "two builds give different archives"
sums_verify "$scratch/a" || fail "SHA256SUMS does not verify the archive"
cmp -s "$scratch/a/SHA256SUMS" "$scratch/b/SHA256SUMS" || fail "two builds give different SHA256SUMS"
mkdir "$scratch/changed" && cp "$scratch/a/$archive" "$scratch/a/SHA256SUMS" "$scratch/changed/"
printf '\xff' | dd of="$scratch/changed/$archive" bs=1 seek=100 conv=notrunc status=none
! sums_verify "$scratch/changed" || fail "SHA256SUMS still verifies an archive with one byte changed"
packed_program "$scratch/a"
cmp -s "$scratch/unpacked/launcher.exe" "$built" || fail "the archive's launcher.exe is not the build"
notes=$scratch/unpacked/DEPLOY.txt
grep -q "^Deploying on Windows"$'\r'"$" "$notes" || fail "DEPLOY.txt does not open with its plain title"
[ "$(grep -c $'\r$' "$notes")" -eq "$(wc -l <"$notes")" ] || fail "DEPLOY.txt has lines without CRLF"
! grep -qE '^#|`' "$notes" || fail "DEPLOY.txt still holds Markdown"

cp "$signed" "$scratch/a/launcher-signed.exe"
pack "$scratch/a"
packed_program "$scratch/a"
cmp -s "$scratch/unpacked/launcher.exe" "$signed" || fail "the signed launcher is not the one in the archive"
sums_verify "$scratch/a" || fail "SHA256SUMS was not made anew for the signed archive"

rm "$scratch/a/launcher.exe"
build "$scratch/a"
[ ! -e "$scratch/a/launcher-signed.exe" ] || fail "a rebuild kept the old build's signature"
pack "$scratch/a"
packed_program "$scratch/a"
cmp -s "$scratch/unpacked/launcher.exe" "$built" || fail "after a rebuild the archive's launcher.exe is not the build"

[ "$failures" -eq 0 ] && echo "$archive: DEPLOY.txt and launcher.exe, reproducible, checksummed, signed when signed"
[ "$failures" -eq 0 ]
