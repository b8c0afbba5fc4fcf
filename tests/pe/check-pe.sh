#!/usr/bin/env bash
# Checks that a built launcher.exe can load on a bare Windows 95 and NT 4.0:
# a PE32 GUI program for subsystem 4.0, hardened for today's Windows (ASLR
# with relocations, NX, no SEH, terminal-server aware, no writable code), no
# larger than its bound, importing only functions that both systems export
# from KERNEL32 and ADVAPI32. USER32 is mapped at run time, only when a box or
# a poll needs it; the functions looked up there must be on the list as well,
# or on the list of optional look-ups, whose absence the launcher handles.
# usage: check-pe.sh launcher.exe win95-nt4-imports.txt optional-lookups.txt max-bytes
set -euo pipefail
exe=$1 allowed=$2 optional=$3 max_bytes=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# What pefile reads of it (pe-read); a file it cannot read is named with what is wrong.
headers=$("$(dirname "$0")/pe-read" headers "$exe") || { echo "FAIL: $exe is not a PE file this check can read"; exit 1; }
header() { awk -v key="$1" '$1 == key { print $2 }' <<<"$headers"; }

[ "$(header magic)" = 0x10b ] || fail "not a PE32 image"
[ "$(header subsystem)" = 2 ] || fail "not a GUI subsystem program"
[ "$(header subsystem-version)" = 4.0 ] || fail "subsystem version is $(header subsystem-version), not 4.0"

# Hardening today's Windows expects (the older systems ignore these bits).
characteristics=$(($(header dll-characteristics)))
for bit in 0x0040:DYNAMIC_BASE 0x0100:NX_COMPAT 0x0400:NO_SEH 0x8000:TERMINAL_SERVER_AWARE; do
    (( characteristics & ${bit%%:*} )) || fail "DllCharacteristics lacks ${bit#*:}"
done
(( $(header relocations-size) > 0 )) || fail "no base relocations, so it cannot load at another base"
# No section may be both writable and executable (IMAGE_SCN_MEM_EXECUTE
# 0x20000000, IMAGE_SCN_MEM_WRITE 0x80000000).
while read -r _ name flags; do
    if (( (flags & 0x20000000) && (flags & 0x80000000) )); then fail "section $name is writable and executable"; fi
done < <(grep '^section ' <<<"$headers")

size=$(stat -c %s "$exe")
[ "$size" -le "$max_bytes" ] || fail "$size bytes, more than $max_bytes"

imports=$("$(dirname "$0")/pe-read" imports "$exe")
[ -n "$imports" ] || fail "no imports found"
while IFS= read -r import; do
    case ${import%%:*} in
        KERNEL32.DLL | ADVAPI32.DLL) ;;
        *) fail "imports from ${import%%:*}, which is neither KERNEL32 nor ADVAPI32" ;;
    esac
    grep -qxF "$import" "$allowed" || fail "$import is not exported by both Windows 95 and NT 4.0"
done <<<"$imports"

# Each optional look-up names the Windows that have it and what happens without it.
optional_entries=$(grep -v '^#' "$optional")
while IFS= read -r entry; do
    grep -qE '^[A-Z0-9]+\.DLL:[A-Za-z0-9]+  [^ ].*\. Without it[^:]*: .+$' <<<"$entry" ||
        fail "optional look-up without its Windows and what happens without it: $entry"
done <<<"$optional_entries"

# Functions are looked up by name at run time, past the import table: every
# function-like name in the file must be on one of the two lists.
strings=${STRINGS:-i686-w64-mingw32-strings}
looked_up=$("$strings" -a -n 4 "$exe" | grep -xE '[A-Za-z_]*[a-z][A-Z][A-Za-z0-9]*' | sort -u)
while IFS= read -r name; do
    grep -qE ":$name\$" "$allowed" || grep -qE "^[A-Z0-9]+\.DLL:$name " <<<"$optional_entries" ||
        fail "$name is named in the file but neither exported by both Windows 95 and NT 4.0 nor an optional look-up"
done <<<"$looked_up"

echo "$exe: $size bytes, $(wc -l <<<"$imports") imports, $(wc -l <<<"$looked_up") function names"
[ "$failures" -eq 0 ]
