#!/usr/bin/env bash
# Checks the hosted runners' workflow: valid for the CI service, by its
# schema (action-validator, which scripts/install-deps installs from the npm
# registry into build/tools); using no action but the service's own for
# checkout and artifacts, so nothing else is downloaded at run time; and
# naming only skip lists that are there. Every skip list in kit/results
# names only reasons the suite gives (a skip message opens with its name).
# usage: check-workflow.sh WORKFLOW VALIDATOR
set -euo pipefail
workflow=$1 validator=$2
results=$(dirname "$0")/../../kit/results
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -x "$validator" ] || { echo "FAIL: no $validator: run scripts/install-deps"; exit 1; }
"$validator" "$workflow" || fail "$(basename "$workflow") is not a valid workflow"
others=$(grep -oE 'uses: *[^ ]+' "$workflow" | sed 's/uses: *//' |
    grep -vE '^actions/(checkout|upload-artifact|download-artifact)@v[0-9]+$' || true)
[ -z "$others" ] || fail "actions other than the service's own: $others"
for list in $(grep -oE 'kit-skips-[a-z0-9-]+\.txt' "$workflow" | sort -u); do
    [ -f "$results/$list" ] || fail "$list, named in the workflow, is not in kit/results"
done
reasons=$(grep -rhoE '"[a-z0-9-]+: ' "$results"/../{rules,fixture,rows,suite} --include='*.cpp' | tr -d '"' | sed 's/: $//' | sort -u)
for list in "$results"/kit-skips-*.txt; do
    for reason in $(tr -d '\r' <"$list" | cut -f 2 | sort -u); do
        grep -qxF "$reason" <<<"$reasons" || fail "$(basename "$list") names $reason, a reason the suite does not give"
    done
done

[ "$failures" -eq 0 ] && echo "$(basename "$workflow"): valid, the service's own actions only, its skip lists there, by the suite's reasons"
[ "$failures" -eq 0 ]
