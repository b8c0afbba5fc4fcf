#!/usr/bin/env bash
# Runs the test kit as a user would, in a Wine environment made by wine-env.sh:
# unzipped into a fresh folder whose name holds a blank and a letter outside
# ASCII, and run through Wine's own cmd (cmd /c run-tests.cmd). Passes when
# run-tests.cmd exits 0, its JUnit XML lies beside it with no row failed, and
# the rows skipped, with their reasons, are exactly those in SKIPS: lines
# "GROUP.ROW<tab>REASON", the reason being what the suite says after the
# skip's place in the source. For the signed row the signing test's copy is
# placed where the suite looks for it.
# usage: run-kit.sh WINE_ENV_DIR KIT_ZIP SKIPS SIGNED_COPY
set -euo pipefail
dir=$(realpath "$1") kit=$(realpath "$2") skips=$(realpath "$3") signed=$(realpath "$4")
wine_env=$(realpath "$(dirname "$0")")/wine-env.sh
folder="$dir/prefix/drive_c/launcher kit é"
rm -rf "$folder" && mkdir -p "$folder/signing-test"
trap 'rm -rf "$folder"' EXIT
(cd "$folder" && cmake -E tar xf "$kit")
cp "$signed" "$folder/signing-test/"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "run-kit: cmd /c run-tests.cmd in C:\\$(basename "$folder")"
status=0
(cd "$folder" && "$wine_env" run "$dir" cmd /c run-tests.cmd </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "run-tests.cmd exited with status $status"

xml=$folder/launcher-tests.xml
[ -s "$xml" ] || { fail "no JUnit XML beside run-tests.cmd"; exit 1; }
grep -qE '<testsuites tests="[1-9][0-9]*" failures="0" disabled="0" errors="0"' "$xml" ||
    fail "the XML does not say every row that ran passed: $(grep -m1 '<testsuites ' "$xml")"
# "GROUP.ROW<tab>REASON" for every row skipped, sorted.
skipped=$(awk '
    function attribute(name,   found) {
        if (match($0, " " name "=\"[^\"]*\"")) { found = substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4); return found }
        return ""
    }
    function unescape(text) {
        gsub(/&#x0A;/, "\n", text); gsub(/&apos;/, "\047", text); gsub(/&quot;/, "\"", text)
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
        return text
    }
    /<testcase / { row = attribute("classname") "." attribute("name"); skip = (attribute("result") == "skipped") }
    skip && /<skipped message=/ { message = unescape(attribute("message")); sub(/^[^\n]*\n/, "", message); print row "\t" message; skip = 0 }
' "$xml" | sort)
unexpected=$(comm -23 <(echo "$skipped") <(sort "$skips"))
missing=$(comm -13 <(echo "$skipped") <(sort "$skips"))
[ -z "$unexpected" ] || fail "skipped, or for another reason, beyond $(basename "$skips"):"$'\n'"$unexpected"
[ -z "$missing" ] || fail "not skipped as $(basename "$skips") says:"$'\n'"$missing"

[ "$failures" -eq 0 ] && echo "run-kit: status 0, every row that ran passed, $(grep -c . "$skips") skipped as expected"
[ "$failures" -eq 0 ]
