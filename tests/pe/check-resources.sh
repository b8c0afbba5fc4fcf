#!/usr/bin/env bash
# Checks launcher.exe's resources: the version resource carries the project's
# version and names, the publisher's names exactly as given (CompanyName left
# out when none is given), and the embedded manifest asks for what the program
# relies on. Read by pefile (pe-read), the strings decoded from their UTF-16.
# usage: check-resources.sh launcher.exe VERSION [COMPANY_NAME LEGAL_COPYRIGHT]
set -euo pipefail
exe=$1 version=$2 company=${3:-} copyright=${4:-}
reader=$(dirname "$0")/pe-read
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
resources=$("$reader" version "$exe") || { echo "FAIL: $exe has no version resource this check can read"; exit 1; }
manifest=$("$reader" manifest "$exe") || { echo "FAIL: $exe has no manifest this check can read"; exit 1; }
# One line of the version resource, exactly.
expect() { grep -qxF -- "$2" <<<"$resources" || { fail "$1 (no '$2')"; }; }
# A line of the manifest, as it stands.
expect_in_manifest() { grep -qF -- "$2" <<<"$manifest" || fail "$1 (no '$2')"; }

IFS=. read -r major minor patch <<<"$version"
expect "file version" "FILEVERSION $major, $minor, $patch, 0"
expect "product version" "PRODUCTVERSION $major, $minor, $patch, 0"
expect "file version text" "FileVersion=$version"
expect "original file name" "OriginalFilename=launcher.exe"
expect "file description" "FileDescription=Launcher for ovd-temp-pak-wx905"
expect "internal name" "InternalName=launcher"

# A publisher's name: its text byte for byte, or no such key where none was given.
publisher_name() {
    local key=$1 text=$2
    if [ -z "$text" ]; then
        ! grep -q "^$key=" <<<"$resources" || fail "$key is there though none was given"
    else
        expect "$key" "$key=$text"
    fi
}
publisher_name CompanyName "$company"
publisher_name LegalCopyright "$copyright"
expect_in_manifest "runs as the invoker" '<requestedExecutionLevel level="asInvoker"'
expect_in_manifest "common controls 6" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
expect_in_manifest "DPI awareness" "PerMonitorV2"
expect_in_manifest "UTF-8 as the ANSI code page" \
    '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'
# Old manifest parsers (Windows XP SP2, Server 2003) want plain namespace
# declarations: asm.v3 on the application element, no second prefix.
expect_in_manifest "asm.v3 declared on the application element" \
    '<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>'
if grep -qE '<assembly [^>]*xmlns:|<[a-zA-Z0-9]+:' <<<"$manifest"; then
    fail "the manifest uses a namespace prefix"
fi
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
          4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
          8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect_in_manifest "supported OS" "<supportedOS Id=\"{$os}\"/>"
done

[ "$failures" -eq 0 ] && echo "$exe: version $version and manifest in place"
[ "$failures" -eq 0 ]
