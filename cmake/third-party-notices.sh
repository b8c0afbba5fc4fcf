#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the test kit: for each library the
# linker took into a kit program (its link map), the library's name, the
# Debian source package and version it was built from, the programs that
# carry it, and the parts of that package's copyright file that cover it
# (kit/third-party.txt), with CRLF line ends. An archive the list does not
# name is left out, and the kit's check names it.
# usage: third-party-notices.sh LIBRARY_LIST OUTPUT KIT_NAME PROGRAM=LINK_MAP...
set -euo pipefail
list=$1 output=$2 kit_name=$3
shift 3

# The archives a link map took members from, the program's own objects left out.
linked_archives() { grep -oE '^[^ (]+\.a\(' "$1" | sed 's/($//' | grep -v 'CMakeFiles/' | sort -u; }
# The Debian package an archive comes from, or, for one built here, the list's.
package_of() {
    local archive=$1 built_from=$2
    if [ -n "$built_from" ]; then echo "$built_from"; else dpkg -S "$(realpath "$archive")" | cut -d: -f1; fi
}
# The paragraphs of a machine-readable copyright file that PARTS select,
# then the licence paragraphs they name without the licence's text.
copyright_parts() {
    awk -v parts="$2" '
        # A paragraph is taken where one of its files lies in a folder asked
        # for and not in one left out; "*" takes the paragraph of the whole package.
        function selected(files,   n, f, i, p, taken) {
            if (files ~ /^[ \t]*\*[ \t]*$/) return whole
            n = split(files, f, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                taken = 0
                for (p in want) if (f[i] != "" && index(f[i], want[p]) == 1) taken = 1
                for (p in skip) if (index(f[i], skip[p]) == 1) taken = 0
                if (taken) return 1
            }
            return 0
        }
        BEGIN {
            RS = ""; FS = "\n"
            n = split(parts, all, " ")
            for (i = 1; i <= n; i++) {
                if (all[i] == "*") whole = 1
                else if (all[i] ~ /^!/) skip[i] = substr(all[i], 2)
                else want[i] = all[i]
            }
        }
        /^Files:/ {
            files = ""; license = ""; has_text = 0
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Files:/) { files = substr($i, 7); in_files = 1; continue }
                if ($i ~ /^[^ \t]/) in_files = 0
                if (in_files) files = files " " $i
                if ($i ~ /^License:/) { license = substr($i, 10); has_text = (i < NF && $(i + 1) ~ /^[ \t]/) }
            }
            if (!selected(files)) next
            print $0 "\n"
            if (!has_text) { k = split(license, names, / (and|or) /); for (j = 1; j <= k; j++) named[names[j]] = 1 }
            next
        }
        /^License:/ { licences[++count] = $0; names_of[count] = substr($1, 10) }
        END { for (i = 1; i <= count; i++) if (names_of[i] in named) print licences[i] "\n" }
    ' "$1"
}

declare -A programs_of packages_of
libraries=()
for pair in "$@"; do
    program=${pair%%=*} map=${pair#*=}
    while IFS= read -r archive; do
        entry=$(awk -F'|' -v a="$(basename "$archive")" '/^[^#]/ && $1 == a' "$list")
        [ -n "$entry" ] || { echo "third-party-notices: $program links $(basename "$archive"), which $(basename "$list") does not name" >&2; continue; }
        IFS='|' read -r _ library built_from parts <<<"$entry"
        [[ "$parts" != none:* ]] || continue
        [ -n "${programs_of[$library]:-}" ] || libraries+=("$library")
        programs_of[$library]+="$program "
        packages_of[$library]+="$(package_of "$archive" "$built_from") "
    done < <(linked_archives "$map")
done

{
    echo "Third-party notices for $kit_name"
    echo
    echo "The test kit's programs carry these libraries inside them. Each notice"
    echo "is taken from the copyright file of the Debian package the library was"
    echo "built from, the parts of it that cover the library. launcher.exe links"
    echo "no library; its licence is LICENSE."
    for library in "${libraries[@]}"; do
        read -ra packages <<<"$(tr ' ' '\n' <<<"${packages_of[$library]}" | sort -u | tr '\n' ' ')"
        read -ra programs <<<"$(tr ' ' '\n' <<<"${programs_of[$library]}" | sort -u | tr '\n' ' ')"
        parts=$(awk -F'|' -v l="$library" '/^[^#]/ && $2 == l { print $4; exit }' "$list")
        echo
        echo "========================================================================"
        echo "$library"
        echo "From Debian: $(dpkg-query -W -f '${source:Package} ${source:Version}' "${packages[0]}") (${packages[*]})"
        echo "Linked into: ${programs[*]}"
        echo "========================================================================"
        echo
        copyright_parts "/usr/share/doc/${packages[0]}/copyright" "$parts" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
    done
} | sed 's/[ \t]*$//; s/$/\r/' >"$output.new"
mv "$output.new" "$output"
