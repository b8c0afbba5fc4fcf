#!/usr/bin/env bash
# Packs the release as cpack does, into OUT_DIR, and checks the test kit made
# beside the archive: its files, in name order; its launcher.exe the very
# bytes of the archive's; its own line in SHA256SUMS, which verifies both;
# every program's imports on the list for the oldest Windows it runs on, and
# its manifest asking to run as the invoker, so that Windows neither takes it
# for an installer to elevate nor virtualizes what it writes; and that the
# scripts expand no variable but their own folder, kit, and their
# arguments: any other's value, which another program may set, cmd would
# parse as part of the line.
# The kit's programs come from its list (kit/programs.txt): those it ships,
# and launcher.exe. Every library the linker took into a program it ships
# (the program's link map) must be on the kit's list of libraries
# (kit/third-party.txt), and one that asks for a notice must have its
# notice in THIRD-PARTY-NOTICES.txt, naming the program and the version
# Debian has installed.
# usage: check-kit.sh BUILD_DIR OUT_DIR VERSION IMPORT_LIST PROGRAM_LIST LIBRARY_LIST
set -euo pipefail
build=$1 out=$(realpath -m "$2") version=$3 allowed=$4 programs=$5 libraries=$6
archive=launcher-$version-win32.zip kit=launcher-$version-win32-tests.zip
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "packing the release and the test kit into $out"
rm -rf "$out" && mkdir -p "$out"
(cd "$build" && cpack -G ZIP -B "$out" >/dev/null)
unpacked=$out/unpacked
mkdir -p "$unpacked/archive" "$unpacked/kit"
(cd "$unpacked/archive" && cmake -E tar xf "$out/$archive")
(cd "$unpacked/kit" && cmake -E tar xf "$out/$kit")

listing=$(cmake -E tar tf "$out/$kit" | tr '\n' ' ')
expected=$( (awk -F'|' '/^[^#]/ && $3 != "staged" { print $1 }' "$programs"; printf '%s\n' LICENSE THIRD-PARTY-NOTICES.txt run-tests.cmd run-in-sandbox.cmd) |
    LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "$expected" ] || fail "$kit holds, in this order: $listing"
cmp -s "$unpacked/kit/launcher.exe" "$unpacked/archive/launcher.exe" ||
    fail "the kit's launcher.exe is not the archive's"
cmp -s "$unpacked/kit/LICENSE" "$unpacked/archive/LICENSE" || fail "the kit's LICENSE is not the archive's"
for text in run-tests.cmd run-in-sandbox.cmd LICENSE THIRD-PARTY-NOTICES.txt; do
    [ "$(grep -c $'\r$' "$unpacked/kit/$text")" -eq "$(wc -l <"$unpacked/kit/$text")" ] ||
        fail "$text has lines without CRLF"
done
for script in run-tests.cmd run-in-sandbox.cmd; do
    expanded=$(grep -oE '%[^%]*%|%~?[0-9a-z]*[0-9*]' "$unpacked/kit/$script" | grep -vxE '%kit%|%~dp0|%\*' | sort -u | tr '\n' ' ' || true)
    [ -z "$expanded" ] || fail "$script expands $expanded"
done
grep -qxE "[0-9a-f]{64}  $kit" "$out/SHA256SUMS" || fail "SHA256SUMS has no line for $kit"
(cd "$out" && sha256sum -c --strict SHA256SUMS >/dev/null 2>&1) || fail "SHA256SUMS does not verify both archives"

# The notice's header for a library: its Debian source and version, and the programs that carry it.
notices=$(tr -d '\r' <"$unpacked/kit/THIRD-PARTY-NOTICES.txt")
notice_line() { awk -v l="$1" -v f="$2" '$0 == l { found = 1; next } found && index($0, f) == 1 { print; exit }' <<<"$notices"; }
# The notice itself: what stands below the library's header, to the next one.
notice_body() {
    awk -v l="$1" '$0 == l { found = 1; next } found == 1 && /^=+$/ { found = 2; next }
        found == 2 && /^=+$/ { exit } found == 2 { print }' <<<"$notices"
}
while IFS='|' read -r file target how _; do
    map=$build/link-maps/$target.map
    [ -f "$map" ] || { fail "$file has no link map ($map)"; continue; }
    while IFS= read -r archive; do
        entry=$(awk -F'|' -v a="$(basename "$archive")" '/^[^#]/ && $1 == a' "$libraries")
        [ -n "$entry" ] || { fail "$file links $(basename "$archive") ($archive), which $(basename "$libraries") does not name: no notice for it"; continue; }
        IFS='|' read -r _ library built_from parts <<<"$entry"
        [[ "$parts" != none:* ]] || continue
        package=$built_from
        [ -n "$package" ] || package=$(dpkg -S "$(realpath "$archive")" | cut -d: -f1)
        from=$(dpkg-query -W -f '${source:Package} ${source:Version}' "$package")
        [[ " $(notice_line "$library" 'Linked into: ') " == *" $file "* ]] ||
            fail "$file carries $library ($(basename "$archive")) with no notice for it in THIRD-PARTY-NOTICES.txt"
        [[ "$(notice_line "$library" 'From Debian: ')" == "From Debian: $from "* ]] ||
            fail "THIRD-PARTY-NOTICES.txt's notice for $library is not from Debian's $from"
        body=$(notice_body "$library")
        grep -q '^Copyright: ' <<<"$body" && grep -q '^License: ' <<<"$body" ||
            fail "THIRD-PARTY-NOTICES.txt's notice for $library holds no Copyright: and License: lines from Debian's copyright file"
    done < <(grep -oE '^[^ (]+\.a\(' "$map" | sed 's/($//' | grep -v 'CMakeFiles/' | sort -u)
done < <(awk -F'|' '/^[^#]/ && ($3 == "placed" || $3 == "runs")' "$programs")

# launcher.exe has checks of its own, for Windows 95 and NT 4.0.
for program in "$unpacked"/kit/*.exe; do
    [ "$(basename "$program")" != launcher.exe ] || continue
    manifest=$("$(dirname "$0")/pe-read" manifest "$program") || fail "$(basename "$program") cannot be read"
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" ||
        fail "$(basename "$program") has no manifest asking to run as the invoker"
    imports=$("$(dirname "$0")/pe-read" imports "$program") || fail "$(basename "$program") cannot be read"
    [ -n "$imports" ] || fail "$(basename "$program"): no imports found"
    while IFS= read -r import; do
        grep -qxF "$import" "$allowed" || fail "$(basename "$program") imports $import, not on $(basename "$allowed")"
    done <<<"$imports"
done

[ "$failures" -eq 0 ] && echo "$kit: $(wc -w <<<"$listing") files, launcher.exe as released, checksummed, imports for Windows 7, run as the invoker, a notice for each library linked"
[ "$failures" -eq 0 ]
