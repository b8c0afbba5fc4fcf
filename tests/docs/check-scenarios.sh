#!/usr/bin/env bash
# Checks that the list of the Wine runs' scenarios in docs/contributing.md is
# made from the scenarios as they are: one line each, its file, its prefixes
# and its first comment, the fault it catches; and that its map of what shows
# each behaviour names only tests, rows and scenarios that are there. With
# --write, writes the list there instead.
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
# Step 3: the map's host tests and rows (GROUP, GROUP.ROW, or .ROW of the
# group before) are tests of tests/host or kit/rows; its scenarios are files.
tests=$(grep -hoE '^TEST(_F|_P)?\([A-Za-z0-9]+, *[A-Za-z0-9]+' tests/host/*.cpp kit/rows/*.cpp |
    sed -E 's/^TEST(_F|_P)?\(//; s/, */./')
map=$(awk '/^## What shows each behaviour/ { inside = 1; next } /^## / { inside = 0 } inside && /^\| [^-]/' "$page" | tail -n +2)
[ -n "$map" ] || { echo "FAIL: $page has no map of what shows each behaviour"; exit 1; }
unknown=$(while IFS='|' read -r _ _ host rows scenarios _; do
    for name in $(grep -oE '`[A-Z][A-Za-z0-9]*(\.[A-Za-z0-9]+)?`|`\.[A-Za-z0-9]+`' <<<"$host$rows" | tr -d '`'); do
        case $name in
            .*) grep -qE "\\$name\$" <<<"$tests" || echo "$name" ;;
            *.*) grep -qxF "$name" <<<"$tests" || echo "$name" ;;
            *) grep -q "^$name\." <<<"$tests" || echo "$name" ;;
        esac
    done
    for name in $(grep -oE '`[a-z][a-z0-9_]*(CASE)?`' <<<"$scenarios" | tr -d '`' | grep -vxE 'win32[b-d]?|win64|in_use|sandbox[b-e]?'); do
        compgen -G "tests/wine/scenarios/*/$name.bats" >/dev/null || echo "$name"
    done
done <<<"$map")
[ -z "$unknown" ] || { echo "FAIL: $page's map names what is not there: $(echo $unknown)"; exit 1; }

listed=$(awk -v begin="$begin" -v end="$end" '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1 }' "$page")
[ "$listed" = "$list" ] || {
    echo "FAIL: $page's list of the scenarios is not made from them (tests/docs/check-scenarios.sh . --write):"
    diff <(echo "$list") <(echo "$listed") || true
    exit 1
}
echo "$page: the list names each of the $(grep -c . <<<"$list") scenarios with its first comment, the map what is there"
