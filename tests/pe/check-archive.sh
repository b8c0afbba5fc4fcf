#!/usr/bin/env bash
# Checks the release archive that cpack makes, in two builds of these
# sources: this project's, packed into PACKED_DIR (kit_packs), and one from a
# copy of the sources at another path, its files' times changed, packed into
# OTHER_DIR/out (kit_builds_reproducibly). The archive holds exactly
# launcher.exe, the project's LICENSE and DEPLOY.txt (plain ASCII text, CRLF line ends, at most 80
# columns, no Markdown, its title first, naming the key, the value and each
# box, and saying what each exit status means, each entry whole); the two
# builds give the same bytes, whatever their files' times, and so does the
# test kit beside it; a SHA256SUMS beside them verifies them, the same in both
# builds, and refuses the archive once a byte changes; signed by scripts/sign
# (with a throw-away certificate), the build's launcher-signed.exe goes in as
# launcher.exe, in the archive and its test kit alike, and every program of
# the kit goes in signed, each signature verifying, the same kit bytes from
# two signings at one signing time; a signed file of other bytes or an
# unsigned program in the launcher's place, or an unsigned program of the
# kit's, stops packing, and a rebuild drops the launcher's signature. These
# last act on the other build, packing it in place.
# usage: check-archive.sh SOURCE_DIR launcher.exe ARCHIVE_NAME PACKED_DIR OTHER_DIR
set -euo pipefail
source_dir=$1 built=$2 archive=$3 packed=$4 other=$5
kit=${archive%.zip}-tests.zip
scratch=$(mktemp -d /tmp/launcher-archive.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

build() {
    cmake --build "$1" -j "$(nproc)" --target launcher launcher_tests >/dev/null  # the suite places the kit's programs
}
pack() { (cd "$1" && cpack -G ZIP >/dev/null); }
# SHA256SUMS beside the archive is one line for it and verifies it.
sums_verify() { (cd "$1" && grep -qxE "[0-9a-f]{64}  $archive" SHA256SUMS && sha256sum -c --strict SHA256SUMS >/dev/null 2>&1); }
# Unpacks an archive into $scratch/unpacked.
unpack() { (cd "$scratch" && rm -rf unpacked && mkdir unpacked && cd unpacked && cmake -E tar xf "$1"); }
# Packing the other build must stop, with what it has, saying WHY.
refused() {
    local refusal
    if refusal=$( (cd "$other/build" && cpack -G ZIP 2>&1) ); then
        fail "packing shipped $1"
    else
        tr -s '\n ' '  ' <<<"$refusal" | grep -qF "$2" || fail "packing refused $1 without saying why"
    fi
}

cmp -s "$other/build/launcher.exe" "$built" || fail "a fresh build's launcher.exe differs from $built"
listing=$(cmake -E tar tf "$packed/$archive" | tr '\n' ' ')
[ "$listing" = "DEPLOY.txt LICENSE launcher.exe " ] || fail "$archive holds, in this order: $listing"
cmp -s "$packed/$archive" "$other/out/$archive" || fail "two builds give different archives"
cmp -s "$packed/$kit" "$other/out/$kit" || fail "two builds give different test kits"
sums_verify "$packed" || fail "SHA256SUMS does not verify the archive"
cmp -s "$packed/SHA256SUMS" "$other/out/SHA256SUMS" || fail "two builds give different SHA256SUMS"
mkdir "$scratch/changed" && cp "$packed/$archive" "$packed/$kit" "$packed/SHA256SUMS" "$scratch/changed/"
printf '\xff' | dd of="$scratch/changed/$archive" bs=1 seek=100 conv=notrunc status=none
! sums_verify "$scratch/changed" || fail "SHA256SUMS still verifies an archive with one byte changed"
unpack "$packed/$archive"
cmp -s "$scratch/unpacked/launcher.exe" "$built" || fail "the archive's launcher.exe is not the build"
cmp -s <(tr -d '\r' <"$scratch/unpacked/LICENSE") "$source_dir/LICENSE" || fail "the archive's LICENSE is not the project's"

# The notes read as plain text in any Notepad, word wrap on or off, and name
# what an administrator acts on.
notes=$scratch/unpacked/DEPLOY.txt
version=${archive#launcher-} version=${version%-win32.zip}
head -n 1 "$notes" | grep -qx "launcher.exe $version: notes for administrators"$'\r' || fail "DEPLOY.txt does not open with its title"
[ "$(grep -c $'\r$' "$notes")" -eq "$(wc -l <"$notes")" ] || fail "DEPLOY.txt has lines without CRLF"
! LC_ALL=C grep -q $'[^ -~\r]' "$notes" || fail "DEPLOY.txt holds more than printable ASCII"
wide=$(tr -d '\r' <"$notes" | awk 'length > 80 { print NR }' | tr '\n' ' ')
[ -z "$wide" ] || fail "DEPLOY.txt has lines over 80 columns: $wide"
! grep -qE '`|\*\*|\*[^ *][^*]*\*|^#|\]\(|__' "$notes" || fail "DEPLOY.txt still holds Markdown"
for named in 'HKEY_CURRENT_USER\TORB_EXTENSION_PATH' 'Extension path' 'reg delete HKCU\TORB_EXTENSION_PATH /f' \
             '"Failure createing registry key."' '"Failure getting current directory."' '"Failure waiting for process."'; do
    grep -qF "$named" "$notes" || fail "DEPLOY.txt does not name $named"
done
# Each exit status's entry, its indented lines joined: "N  what it means",
# compared whole, so that a sentence added to one shows.
statuses=$(tr -d '\r' <"$notes" | awk '
    /^  [0-9]  / { if (entry != "") print entry; entry = substr($0, 3); next }
    entry != "" && /^     [^ ]/ { sub(/^ +/, ""); entry = entry " " $0; next }
    { if (entry != "") print entry; entry = "" }')
expected_statuses=$(cat <<'MEANINGS'
0  The program was started and has ended. Its own exit status is not passed on.
1  Nothing was started: neither ovd-temp-pak-wx905.exe nor pakwx905.EXE could be run. It is missing, blocked by application control or quarantined by antivirus. Or the memory for the program's command line could not be had (LocalAlloc failed). No box is shown, so scripts should check for this status.
2  Waiting for the program failed.
MEANINGS
)
[ "$statuses" = "$expected_statuses" ] ||
    fail "DEPLOY.txt's exit statuses are not, entry for entry, what they mean:"$'\n'"$(diff <(echo "$expected_statuses") <(echo "$statuses"))"

# A signed release, and its test kit, which proves the very file released,
# each of its programs signed as well.
mkdir "$scratch/keys"
# shellcheck source=throw-away-signer.sh
. "$source_dir/tests/pe/throw-away-signer.sh" "$scratch/keys" >/dev/null
sign_and_pack() {
    SOURCE_DATE_EPOCH=1765000000 LAUNCHER_SIGN_PASSWORD=$password \
        "$source_dir/scripts/sign" --pkcs12 "$scratch/keys/signer.p12" --build "$other/build" >/dev/null
    pack "$other/build"
}
sign_and_pack
signed=$other/build/launcher-signed.exe
unpack "$other/build/$archive"
cmp -s "$scratch/unpacked/launcher.exe" "$signed" || fail "the signed launcher is not the one in the archive"
unpack "$other/build/$kit"
cmp -s "$scratch/unpacked/launcher.exe" "$signed" || fail "the signed release's test kit holds another launcher.exe than the signed one"
for program in "$scratch"/unpacked/*.exe; do
    osslsigncode verify -CAfile "$scratch/keys/ca.pem" -in "$program" >/dev/null 2>&1 ||
        fail "the signed release's test kit holds $(basename "$program") without a signature that verifies"
done
sums_verify "$other/build" || fail "SHA256SUMS was not made anew for the signed archive"
cp "$other/build/$kit" "$scratch/signed-kit.zip"
sign_and_pack
cmp -s "$other/build/$kit" "$scratch/signed-kit.zip" || fail "two signings at one signing time give different test kits"

# Nothing else goes in signed: neither a signed file of other bytes nor an
# unsigned program, as an interrupted signing may leave, as the launcher, nor
# an unsigned program in the kit of a signed release.
rm "$other/build/signed-kit/recording_child.exe"
refused "a signed release with an unsigned test kit" "a signed release signs its whole test kit"
printf '\x90' | dd of="$signed" bs=1 seek=1024 conv=notrunc status=none
refused "a signed file that is not this build's launcher as the signed launcher" "is not this build's launcher.exe signed"
cp "$other/build/recording_child.exe" "$signed"
refused "an unsigned program that is not the launcher as the signed launcher" "is not this build's launcher.exe signed"

rm "$other/build/launcher.exe"
build "$other/build"
[ ! -e "$other/build/launcher-signed.exe" ] || fail "a rebuild kept the old build's signature"
pack "$other/build"
unpack "$other/build/$archive"
cmp -s "$scratch/unpacked/launcher.exe" "$built" || fail "after a rebuild the archive's launcher.exe is not the build"

[ "$failures" -eq 0 ] && echo "$archive: DEPLOY.txt and launcher.exe, reproducible, checksummed, signed when signed"
[ "$failures" -eq 0 ]
