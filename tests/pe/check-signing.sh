#!/usr/bin/env bash
# The signing round trip with a throw-away CA and code-signing certificate made
# here (nothing secret is kept): scripts/sign makes a SHA-256 signature that
# verifies against that CA and fails once a byte changes, repeats byte for
# byte at a fixed signing time, leaves the unsigned file alone, and removing
# it gives back the unsigned build. By both password routes the password
# reaches osslsigncode only in a file, never among its arguments, where any
# local user could read it; a password given in the environment goes through
# a private file (mode 600) that is gone afterwards. It signs only the build's
# own launcher.exe and refuses a file named instead. The signed copy stays in
# OUT_DIR for the Wine suite to run.
# usage: check-signing.sh SOURCE_DIR launcher.exe OUT_DIR
set -euo pipefail
source_dir=$1 built=$2 out=$3
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=throw-away-signer.sh
. "$source_dir/tests/pe/throw-away-signer.sh" "$keys"

rm -rf "$out" && mkdir -p "$out"
cp "$built" "$out/launcher.exe"
export SOURCE_DATE_EPOCH=1765000000
# osslsigncode as scripts/sign runs it, through a stand-in that writes down how.
REAL_OSSLSIGNCODE=$(command -v osslsigncode)
export REAL_OSSLSIGNCODE SIGNING_CALLS=$keys/calls
mkdir "$keys/bin" && ln -s "$source_dir/tests/pe/recording-osslsigncode" "$keys/bin/osslsigncode"
export PATH=$keys/bin:$PATH
printf '%s' "$password" >"$keys/password"
# Every later check reads what the signing made, so a failed signing ends the check here.
sign_the_copy() {
    "$source_dir/scripts/sign" --pkcs12 "$keys/signer.p12" --build "$out" ||
        { echo "FAIL: scripts/sign did not sign $out/launcher.exe with the password $1"; exit 1; }
}
LAUNCHER_SIGN_PASSWORD_FILE=$keys/password sign_the_copy "in a file"
cp "$out/launcher-signed.exe" "$keys/first-signing.exe"
LAUNCHER_SIGN_PASSWORD=$password sign_the_copy "in the environment"
signed=$out/launcher-signed.exe
export PATH=${PATH#"$keys/bin:"}

[ "$(grep -c '^call$' "$SIGNING_CALLS")" -eq 2 ] || fail "osslsigncode was not run once for each signing"
! grep -qF -- "$password" "$SIGNING_CALLS" || fail "the password was among osslsigncode's arguments"
[ "$(grep -c '^argument -readpass$' "$SIGNING_CALLS")" -eq 2 ] || fail "osslsigncode was not given the password as a file"
grep -qx "password file $keys/password mode [0-7]*" "$SIGNING_CALLS" || fail "the password file given was not passed on"
private=$(awk '/^password file / && $3 != "'"$keys/password"'" { print $3, $5 }' "$SIGNING_CALLS")
if [ -z "$private" ]; then
    fail "the password from the environment did not reach osslsigncode in a file"
else
    [ "${private#* }" = 600 ] || fail "the password from the environment went through a file of mode ${private#* }, not 600"
    [ ! -e "${private% *}" ] || fail "the password from the environment was left in ${private% *}"
fi

# Only the build's own launcher.exe is signed: a file named instead is refused.
cp "$signed" "$keys/signed.exe"
if refusal=$(LAUNCHER_SIGN_PASSWORD=$password "$source_dir/scripts/sign" --pkcs12 "$keys/signer.p12" \
                 --build "$out" "$built" 2>&1); then
    fail "scripts/sign signed a file it was given"
    cp "$keys/signed.exe" "$signed"  # the checks below are of the signing above
else
    grep -q "signs only the build's own launcher.exe" <<<"$refusal" || fail "scripts/sign refused without saying why: $refusal"
    cmp -s "$signed" "$keys/signed.exe" || fail "a refused signing changed launcher-signed.exe"
fi

cmp -s "$signed" "$keys/first-signing.exe" || fail "two signings at one signing time differ"
cmp -s "$built" "$out/launcher.exe" || fail "signing changed the unsigned file"
verified=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$signed" 2>&1) || fail "the signed file does not verify: $verified"
grep -q "Message digest algorithm *: SHA256" <<<"$verified" || fail "the signature's digest is not SHA-256"
# The signature's place: the certificate table, last in the signed file, to its very end; none unsigned.
read -r offset length _ total < <(sed -n 's/^certificate-table //p' < <("$source_dir/tests/pe/pe-read" headers "$signed"))
[ "$length" -gt 0 ] && [ $((offset + length)) -eq "$total" ] ||
    fail "the signed file's certificate table (at $offset, $length bytes) does not end the file ($total bytes)"
[ "$("$source_dir/tests/pe/pe-read" headers "$built" | sed -n 's/^certificate-table //p')" = "0 0 of $(stat -c %s "$built")" ] ||
    fail "the unsigned build has a certificate table"

tampered=$keys/tampered.exe
cp "$signed" "$tampered"
printf '\x90' | dd of="$tampered" bs=1 seek=1024 conv=notrunc status=none  # a byte of code
if osslsigncode verify -CAfile "$keys/ca.pem" -in "$tampered" >/dev/null 2>&1; then
    fail "a copy with one byte changed still verifies"
fi

osslsigncode remove-signature -in "$signed" -out "$keys/unsigned-again.exe" >/dev/null
cmp -s "$keys/unsigned-again.exe" "$built" || fail "removing the signature does not give back the unsigned build"

[ "$failures" -eq 0 ] && echo "$signed: $(stat -c %s "$signed") bytes, signed, verified, round trip exact"
[ "$failures" -eq 0 ]
