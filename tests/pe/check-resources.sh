#!/usr/bin/env bash
# Checks launcher.exe's resources: the version resource carries the project's
# version and names, the publisher's names exactly when given (else none), and
# the embedded manifest asks for what the program relies on.
# usage: check-resources.sh launcher.exe VERSION [COMPANY_NAME LEGAL_COPYRIGHT]
set -euo pipefail
exe=$1 version=$2 company=${3:-} copyright=${4:-}
windres=${WINDRES:-i686-w64-mingw32-windres}
# windres writes the resources back as a script; long strings come split in
# quoted pieces, which are joined here (doubled quotes go with them).
resources=$("$windres" --input-format=coff -O rc -i "$exe" | tr -d '\n' | sed 's/"[[:space:]]*"//g')
failures=0
expect() {
    grep -qF -- "$2" <<<"$resources" || { echo "FAIL: $1 (no '$2')"; failures=$((failures + 1)); }
}

IFS=. read -r major minor patch <<<"$version"
expect "file version" "FILEVERSION $major, $minor, $patch, 0"
expect "product version" "PRODUCTVERSION $major, $minor, $patch, 0"
expect "file version text" "VALUE \"FileVersion\", \"$version\""
expect "original file name" "VALUE \"OriginalFilename\", \"launcher.exe\""
expect "file description" "VALUE \"FileDescription\", \"Launcher"
expect "internal name" "VALUE \"InternalName\", \"launcher\""

# A publisher's name: its key in the resource, and its text there byte for byte
# (UTF-16, with its terminator), or neither when it was not given.
hex() { od -An -tx1 -v | tr -d ' \n'; }
file_hex=$(hex <"$exe")
publisher_name() {
    local key=$1 text=$2
    if [ -z "$text" ]; then
        ! grep -qF "VALUE \"$key\"" <<<"$resources" || { echo "FAIL: $key is there though none was given"; failures=$((failures + 1)); }
        return 0
    fi
    expect "$key" "VALUE \"$key\""
    local text_hex
    text_hex=$( (printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE; printf '\0\0') | hex)
    [[ $file_hex == *"$text_hex"* ]] || { echo "FAIL: $key is not \"$text\""; failures=$((failures + 1)); }
}
publisher_name CompanyName "$company"
publisher_name LegalCopyright "$copyright"
expect "manifest resource" "1 24 /* RT_MANIFEST */"
expect "runs as the invoker" "requestedExecutionLevel level=asInvoker"
expect "common controls 6" "name=Microsoft.Windows.Common-Controls version=6.0.0.0"
expect "DPI awareness" "PerMonitorV2"
expect "UTF-8 as the ANSI code page" \
    "<activeCodePage xmlns=http://schemas.microsoft.com/SMI/2019/WindowsSettings>UTF-8</activeCodePage>"
# Old manifest parsers (Windows XP SP2, Server 2003) want plain namespace
# declarations: asm.v3 on the application element, no second prefix.
expect "asm.v3 declared on the application element" "<application xmlns=urn:schemas-microsoft-com:asm.v3><windowsSettings>"
if grep -qE '<assembly [^>]*xmlns:|<[a-zA-Z0-9]+:' <<<"$resources"; then
    echo "FAIL: the manifest uses a namespace prefix"
    failures=$((failures + 1))
fi
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
          4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
          8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "supported OS" "supportedOS Id={$os}"
done

[ "$failures" -eq 0 ] && echo "$exe: version $version and manifest in place"
[ "$failures" -eq 0 ]
