#!/usr/bin/env bash
# Checks the links between the README and the pages in docs/: each one to a
# file of the project leads to a file that is there, and each one to a
# heading (#anchor) to a heading of that page, named as the hosting service
# names it: lower case, blanks made hyphens, other punctuation dropped.
# Links to the web are left alone.
# usage: check-links.sh PROJECT_DIR
set -euo pipefail
cd "$1"
pages=(README.md docs/*.md)

# "PAGE<tab>ANCHOR" for every heading; a repeated heading gets -1, -2, ...
anchors=$(LC_ALL=C awk '
    FNR == 1 { fenced = 0; delete seen }
    /^```/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
        text = $0; sub(/^#+ +/, "", text); sub(/[ #]+$/, "", text)
        text = tolower(text); anchor = ""
        for (i = 1; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (c == " ") anchor = anchor "-"
            else if (index("abcdefghijklmnopqrstuvwxyz0123456789-_", c) || c > "\177") anchor = anchor c
        }
        n = seen[anchor]++
        print FILENAME "\t" anchor (n ? "-" n : "")
    }' "${pages[@]}")

# "PAGE<tab>LINE<tab>TARGET" for every link outside code.
links=$(LC_ALL=C awk '
    FNR == 1 { fenced = 0 }
    /^```/ { fenced = !fenced; next }
    fenced { next }
    {
        line = $0; gsub(/`[^`]*`/, "", line)
        while (match(line, /\]\([^) ]+\)/)) {
            print FILENAME "\t" FNR "\t" substr(line, RSTART + 2, RLENGTH - 3)
            line = substr(line, RSTART + RLENGTH)
        }
    }' "${pages[@]}")

failures=0 count=0
while IFS=$'\t' read -r page line target; do
    [ -n "$page" ] || continue
    case $target in http://* | https://* | mailto:*) continue ;; esac
    count=$((count + 1))
    file=${target%%#*} anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    if [ -z "$file" ]; then
        file=$page
    else
        file=$(realpath -m --relative-to=. "$(dirname "$page")/$file")
    fi
    if [ ! -e "$file" ]; then
        echo "FAIL: $page:$line: the link to $target leads to $file, which is not there"
        failures=$((failures + 1))
    elif [ -n "$anchor" ] && ! grep -qxF "$file"$'\t'"$anchor" <<<"$anchors"; then
        echo "FAIL: $page:$line: the link to $target names a heading $file does not have"
        failures=$((failures + 1))
    fi
done <<<"$links"

[ "$failures" -eq 0 ] && echo "docs: $count links in ${#pages[@]} pages, each to a file and heading that are there"
[ "$failures" -eq 0 ]
