#!/usr/bin/env bash
# The PE check fails, naming the fault, for a launcher.exe changed in each
# way it guards against, and names the file and what is wrong, without a
# traceback, for one it cannot read: cut short, or its PE header placed past
# its end. Each case is a copy of the built file, changed by pefile.
# usage: check-pe-refuses.sh launcher.exe win95-nt4-imports.txt optional-lookups.txt max-bytes
set -euo pipefail
built=$1 lists=("${@:2}")
scratch=$(mktemp -d /tmp/launcher-pe-refuses.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A copy of the built file with one change, made by pefile (PYTHON: the change to PE, the object `pe`).
changed() {
    /usr/bin/python3 - "$built" "$scratch/$1.exe" "$2" <<'PYTHON'
import sys, pefile
pe = pefile.PE(sys.argv[1])
exec(sys.argv[3])
pe.write(sys.argv[2])
PYTHON
}
cut_short() { head -c 3000 "$built" >"$scratch/cut-short.exe"; }
header_past_the_end() {
    cp "$built" "$scratch/header-past-the-end.exe"
    printf '\x00\x00\x10\x00' | dd of="$scratch/header-past-the-end.exe" bs=1 seek=60 conv=notrunc status=none
}

# The check of the file NAME fails, saying SAYS, and ends in no traceback.
refuses() {
    local name=$1 says=$2 output
    output=$("$(dirname "$0")/check-pe.sh" "$scratch/$name.exe" "${lists[@]}" 2>&1) && fail "$name: the check passed"
    grep -qF -- "$says" <<<"$output" || fail "$name: the check did not say \"$says\": $output"
    ! grep -q Traceback <<<"$output" || fail "$name: the check ended in a traceback: $output"
}

changed subsystem-5.1 'pe.OPTIONAL_HEADER.MajorSubsystemVersion = 5; pe.OPTIONAL_HEADER.MinorSubsystemVersion = 1'
refuses subsystem-5.1 "subsystem version is 5.1, not 4.0"
changed console 'pe.OPTIONAL_HEADER.Subsystem = 3'
refuses console "not a GUI subsystem program"
changed no-nx 'pe.OPTIONAL_HEADER.DllCharacteristics &= ~0x0100'
refuses no-nx "DllCharacteristics lacks NX_COMPAT"
changed writable-code 'pe.sections[0].Characteristics |= 0x80000000'
refuses writable-code "section .text is writable and executable"
cut_short
refuses cut-short "cut-short.exe: cut short"
header_past_the_end
refuses header-past-the-end "header-past-the-end.exe: not a PE file"

[ "$failures" -eq 0 ] && echo "check-pe.sh refuses each changed launcher.exe, naming the fault"
[ "$failures" -eq 0 ]
