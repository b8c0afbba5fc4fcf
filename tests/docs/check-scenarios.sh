#!/usr/bin/env bash
# Checks that the list of the Wine runs' scenarios in docs/contributing.md is
# made from the scenarios as they are: one line each, its file, its prefixes
# and its first comment, the fault it catches. With --write, writes the list
# there instead.
# usage: check-scenarios.sh PROJECT_DIR [--write]
set -euo pipefail
cd "$1"
page=docs/contributing.md
begin='<!-- The scenarios, made by tests/docs/check-scenarios.sh --write: -->'
end='<!-- End of the scenarios. -->'

# Step 1: the list, from each scenario's first comment and its prefix= line.
list=$(for scenario in tests/wine/scenarios/*/*.bats; do
    comment=$(awk 'NR > 1 && /^# / { sub(/^# /, ""); printf "%s%s", sep, $0; sep = " "; next } NR > 1 { exit }' "$scenario")
    prefixes=$(grep -m1 -E '^prefix=' "$scenario" | sed -E 's/^prefix="?([^"]*)"?$/\1/; s/ /`, `/g')
    [ -n "$comment" ] || { echo "FAIL: $scenario opens with no comment saying what it catches" >&2; exit 1; }
    echo "- \`${scenario#tests/wine/scenarios/}\` (\`$prefixes\`): $comment"
done)

# Step 2: the page's list, between its two markers.
grep -qxF "$begin" "$page" && grep -qxF "$end" "$page" || { echo "FAIL: $page lacks the scenarios' markers"; exit 1; }
if [ "${2:-}" = --write ]; then
    awk -v begin="$begin" -v end="$end" -v list="$list" '
        $0 == end { print list; skip = 0 } !skip { print } $0 == begin { skip = 1 }' "$page" >"$page.new"
    mv "$page.new" "$page"
    echo "$page: the scenarios' list written"
    exit 0
fi
listed=$(awk -v begin="$begin" -v end="$end" '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1 }' "$page")
[ "$listed" = "$list" ] || {
    echo "FAIL: $page's list of the scenarios is not made from them (tests/docs/check-scenarios.sh . --write):"
    diff <(echo "$list") <(echo "$listed") || true
    exit 1
}
echo "$page: the list names each of the $(grep -c . <<<"$list") scenarios with its first comment"
