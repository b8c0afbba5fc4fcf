#!/usr/bin/env bash
# Checks the JUnit XML of a kit run: the rows failed are exactly those in
# FAILING (GROUP.ROW a line), each named in the run's output where LOG is
# given, and counted so in the XML; the rows skipped, with their reasons, are
# exactly those in SKIPS (lines "GROUP.ROW<tab>REASON", the reason being the
# short name the suite's skip message opens with, "REASON: its sentence"), so
# a sentence reworded in the suite changes no list. Used by the Wine runs
# and, in Git Bash, by the hosted Windows runners; CRLF lists are fine.
# usage: kit-result.sh XML SKIPS [FAILING [LOG]]
set -euo pipefail
xml=$1 skips=$2 failing=${3:-/dev/null} log=${4:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
lines() { tr -d '\r' <"$1" | grep . | sort || true; }

grep -q '<testsuites ' "$xml" 2>/dev/null || { fail "no JUnit XML from the suite at $xml"; exit 1; }
# "GROUP.ROW" for every row failed, and "GROUP.ROW<tab>REASON<tab>MESSAGE" for
# every row skipped, sorted; a message without a name is its own reason.
rows() {
    tr -d '\r' <"$xml" | awk -v want="$1" '
        function attribute(name,   found) {
            if (match($0, " " name "=\"[^\"]*\"")) { found = substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4); return found }
            return ""
        }
        function unescape(text) {
            gsub(/&#x0A;/, "\n", text); gsub(/&#x0D;/, "", text); gsub(/&apos;/, "\047", text); gsub(/&quot;/, "\"", text)
            gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
            return text
        }
        /<testcase / { row = attribute("classname") "." attribute("name"); skip = (attribute("result") == "skipped"); failed = 0 }
        want == "failed" && /<failure / && !failed { print row; failed = 1 }
        want == "skipped" && skip && /<skipped message=/ { message = unescape(attribute("message")); sub(/^[^\n]*\n/, "", message)
            reason = match(message, /^[a-z0-9-]+: /) ? substr(message, 1, RLENGTH - 2) : message
            print row "\t" reason "\t" message; skip = 0
        }
    ' | sort
}
failed=$(rows failed)
expected_failed=$(lines "$failing")
[ "$failed" = "$expected_failed" ] || fail "the rows failed are not those expected:"$'\n'"$failed"
count=$(grep -c . <<<"$expected_failed" || true)
grep -qE "<testsuites tests=\"[1-9][0-9]*\" failures=\"$count\" disabled=\"0\" errors=\"0\"" "$xml" ||
    fail "the XML does not count $count failed rows: $(grep -m1 '<testsuites ' "$xml")"
if [ -n "$log" ]; then
    while read -r row; do
        [ -z "$row" ] || grep -qF "[  FAILED  ] $row" "$log" || fail "the output does not name $row as failed"
    done <<<"$expected_failed"
fi
skipped=$(rows skipped)
# Those skipped for a reason the list does not give them, each with what the suite said.
unexpected=$(awk -F '\t' 'NR == FNR { expected[$0]; next } NF && !(($1 FS $2) in expected) { print $1 "\t" $3 }' \
    <(lines "$skips") <(echo "$skipped"))
missing=$(comm -13 <(cut -f 1,2 <<<"$skipped" | sort) <(lines "$skips"))
[ -z "$unexpected" ] || fail "skipped, or for another reason, beyond $(basename "$skips"):"$'\n'"$unexpected"
[ -z "$missing" ] || fail "not skipped as $(basename "$skips") says:"$'\n'"$missing"

[ "$failures" -eq 0 ] && echo "kit-result: $count rows failed and $(grep -c . <<<"$(lines "$skips")" || true) skipped, as expected"
[ "$failures" -eq 0 ]
