#!/usr/bin/env bash
# Checks every place that states what the launcher promises against its one
# home, docs/promises.txt: the product's constants and its exit statuses,
# the host tests, the kit's own copies of the names and the pictures' helper,
# the README, deploying.md and DEPLOY.txt's source. A place that disagrees is named, with the fact; a
# status found in any place is looked for in all of them.
# usage: check-promises.sh PROJECT_DIR
set -euo pipefail
cd "$1"
home=docs/promises.txt
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The home's facts: "KIND<tab>NAME<tab>TEXT" a line.
facts=$(grep -v '^#' "$home" | grep .)
fact() { awk -F '\t' -v kind="$1" -v name="$2" '$1 == kind && $2 == name { print $3 }' <<<"$facts"; }
texts() { awk -F '\t' -v kind="$1" '$1 == kind { print $3 }' <<<"$facts"; }
named() { awk -F '\t' -v kind="$1" '$1 == kind { print $2 }' <<<"$facts"; }
numbers() { grep -oE '[0-9]+' | sort -un; }
# A C string constant NAME of FILES: "FILE<tab>TEXT", its escapes as written.
constant() {
    grep -HoE "const char $1\[\] = \"([^\"\\\\]|\\\\.)*\";" "${@:2}" |
        sed -E 's/^([^:]*):.*\] = "(.*)";$/\1\t\2/' || true
}

# Step 1: the exit statuses, in the code, the host tests' table and each page.
readme_statuses=$(tr '\n' ' ' <README.md | grep -oE 'exit status [0-9][^.]*\.' | head -n 1 | numbers)
declare -A statuses=(
    [$home]=$(named status | numbers)
    [src/child_run/child_run.h]=$(awk '/^enum ChildRunStatus/,/^};/' src/child_run/child_run.h | grep -oE '= *[0-9]+' | numbers)
    [tests/host/run_sequence_test.cpp]=$(grep -oE 'StatusCase\{.*, ([0-9]+)\}' tests/host/run_sequence_test.cpp | grep -oE '[0-9]+\}$' | numbers)
    [README.md]=$readme_statuses
    [docs/deploying.md]=$(awk '/^## Exit status/,/^## [^E]/' docs/deploying.md | grep -oE '^\| [0-9]+ \|' | numbers)
    [docs/DEPLOY.txt.in]=$(awk '/^EXIT STATUS/,/^[A-Z][A-Z ]+$/ && !/^EXIT STATUS/' docs/DEPLOY.txt.in | grep -oE '^  [0-9]+  ' | numbers)
)
every_status=$(printf '%s\n' "${statuses[@]}" | numbers)
for place in "${!statuses[@]}"; do
    for status in $every_status; do
        grep -qx "$status" <<<"${statuses[$place]}" || fail "$place lacks exit status $status"
    done
done
# DEPLOY.txt's entries, their indented lines joined, are the home's meanings word for word.
deploy_meanings=$(awk '
    /^  [0-9]+  / { if (entry != "") print entry; entry = substr($0, 3); next }
    entry != "" && /^     [^ ]/ { sub(/^ +/, ""); entry = entry " " $0; next }
    { if (entry != "") print entry; entry = "" }' docs/DEPLOY.txt.in)
while IFS=$'\t' read -r _ status meaning; do
    grep -qxF "$status  $meaning" <<<"$deploy_meanings" ||
        fail "docs/DEPLOY.txt.in does not say what exit status $status means as $home does: $meaning"
done < <(grep -P '^status\t' <<<"$facts")

# Step 2: each text in the product's constant that holds it; the boxes' texts
# without the line feeds after the registry ones.
sources=(src/*/*.cpp)
for kind in box title key value class; do
    while read -r name; do
        want=$(fact "$kind" "$name")
        found=$(constant "$name" "${sources[@]}")
        if [ -z "$found" ]; then
            fail "no constant $name in src/ holds the $kind \"$want\" of $home"
            continue
        fi
        file=${found%%$'\t'*} text=${found#*$'\t'} text=${text%%\\n*}
        [ "$text" = "$want" ] || fail "$file: $name is \"$text\", $home says \"$want\""
    done < <(named "$kind")
done
# A box text in the product that the home does not name.
while IFS=$'\t' read -r file text; do
    text=${text%%\\n*}
    grep -qxF "$text" <(texts box) || fail "$file: the box text \"$text\" is not in $home"
done < <(constant '[A-Za-z]+FailureText' "${sources[@]}")
switch=$(fact switch -)
for name in PrimaryCommand FallbackCommand; do
    want="$(fact child "$name") $switch" found=$(constant "$name" "${sources[@]}")
    [ "${found#*$'\t'}" = "$want" ] || fail "src/child_run/child_run.cpp: $name is not \"$want\", the child's name in $home and the switch"
done

# Step 3: the host tests and the kit use the same texts and names.
for text in "$(texts box)" "$(texts key)" "$(texts value)" "$(texts class)" "$(texts child)"; do
    while read -r one; do
        # Whole: the text closed, or followed by the line feeds or by the switch.
        grep -qF -e "\"$one\"" -e "\"$one\\n" -e "\"$one $switch" tests/host/*.cpp ||
            fail "tests/host: no test names \"$one\" of $home"
    done <<<"$text"
done
# "FILE CONSTANT KIND HOME'S NAME": the kit's own copies, each in a program of its own.
for copy in "kit/rules/the_launcher.h PrimaryName child PrimaryCommand" \
            "kit/rules/the_launcher.h FallbackName child FallbackCommand" \
            "kit/rules/the_launcher.h ExtrasKey key ExtrasKeyName" \
            "kit/placed/value_reader.cpp ExtrasKey key ExtrasKeyName" \
            "kit/placed/value_reader.cpp ValueName value ExtrasValueName"; do
    read -r file name kind homes_name <<<"$copy"
    found=$(constant "$name" "$file")
    [ "${found#*$'\t'}" = "$(fact "$kind" "$homes_name")" ] ||
        fail "$file: $name is not \"$(fact "$kind" "$homes_name")\" of $home"
done
for text in "$(texts key)" "$(texts class)"; do
    grep -qF "\"$text\"" scripts/refuse_extras_key.cpp || fail "scripts/refuse_extras_key.cpp does not name \"$text\" of $home"
done

# Step 4: the pages name each box, word for word, and the key, value and class.
readme_boxes=$(grep -oE '^- \*\*"[^"]*"\*\*' README.md | sed -E 's/^- \*\*"(.*)"\*\*$/\1/' | sort)
deploy_boxes=$(awk '/^ERROR BOXES/,/^[A-Z][A-Z ]+$/ && !/^ERROR BOXES/' docs/DEPLOY.txt.in |
    grep -oE '^  "[^"]*"$' | tr -d '"' | sed 's/^  //' | sort)
for place in README.md docs/DEPLOY.txt.in; do
    boxes=$readme_boxes
    [ "$place" = README.md ] || boxes=$deploy_boxes
    [ "$boxes" = "$(texts box | sort)" ] ||
        fail "$place does not list the boxes of $home:"$'\n'"$(diff <(texts box | sort) <(echo "$boxes") || true)"
    for text in "HKEY_CURRENT_USER\\$(texts key)" "$(texts value)" "$(texts class)" "$(texts child)"; do
        while read -r one; do
            grep -qF "$one" "$place" || fail "$place does not name \"$one\" of $home"
        done <<<"$text"
    done
done
grep -qF "\"$(fact title ErrorBoxTitle)\"" README.md || fail "README.md does not name the boxes' title of $home"

[ "$failures" -eq 0 ] && echo "$home: the code, the host tests, the kit and the pages agree with it"
[ "$failures" -eq 0 ]
