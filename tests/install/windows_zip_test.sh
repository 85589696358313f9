#!/usr/bin/env bash
# Packs the Windows programs of the cross build into their zip and checks what it holds: the
# three programs without debugging sections, each still running under wine as the program of
# the build does, a README.txt, NEWS.txt and LICENSE.txt whose every line ends in CR LF, and the
# manual as HTML. The zip and CPack's work files are made in the build tree, never in the
# directory cpack is started from.
#   windows_zip_test.sh WIN32_BUILD_DIR WINEPREFIX
set -euo pipefail
build=$(cd "$1" && pwd)
export WINEPREFIX=$2 WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/started-here"
rm -f "$build"/eolkit-*-win32.zip
(cd "$work/started-here" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null)
left=$(ls -A "$work/started-here")
[ -z "$left" ] || { echo "cpack left files where it was started: $left" >&2; exit 1; }
zip=$(ls "$build"/eolkit-*-win32.zip 2>/dev/null) || { echo "no zip in the build tree" >&2; exit 1; }
unzip -q "$zip" -d "$work/unpacked"
for file in eolplus.exe eolminus.exe dropcase.exe README.txt NEWS.txt LICENSE.txt; do
    [ -f "$work/unpacked/$file" ] || { echo "$zip holds no $file" >&2; exit 1; }
done
# The manual, a page of HTML for each program and for the family in both languages, each with
# the section that explains the messages (the family's page: its warning); mandoc writes the
# letters beyond ASCII as references.
for page in en/eolplus:DIAGNOSTICS en/eolminus:DIAGNOSTICS en/dropcase:DIAGNOSTICS en/eolkit:WARNING \
    pl/eolplus:DIAGNOSTYKA pl/eolminus:DIAGNOSTYKA pl/dropcase:DIAGNOSTYKA 'pl/eolkit:OSTRZE&#x017B;ENIE'; do
    file=$work/unpacked/manual/${page%%:*}.html
    grep -q ">${page#*:}</a></h1>" "$file" 2>/dev/null || { echo "$zip holds no manual/${page%%:*}.html with ${page#*:}" >&2; exit 1; }
done
# usage_of PROGRAM FILE: the program's usage text under wine and its exit status, into the file.
# Through a file, not a pipe: the services that the first wine program of a server starts inherit
# its output and, under a server that stays up, would hold a pipe open for good.
usage_of() {
    local status=0
    (cd "$work" && wine "$1" -h) >"$2" 2>&1 || status=$?
    echo "status $status" >>"$2"
}
for program in eolplus eolminus dropcase; do
    sections=$(i686-w64-mingw32-objdump -h "$work/unpacked/$program.exe" | awk '$2 ~ /^\.debug/ { print $2 }')
    [ -z "$sections" ] || { echo "$program.exe holds debugging sections:" $sections >&2; exit 1; }
    usage_of "unpacked/$program.exe" "$work/packed.out"
    usage_of "$build/bin/$program.exe" "$work/built.out"
    cmp -s "$work/packed.out" "$work/built.out" \
        || { echo "$program.exe from the zip runs unlike the built one: $(cat "$work/packed.out")" >&2; exit 1; }
done
for text in README.txt NEWS.txt LICENSE.txt; do
    lines=$(grep -c '' "$work/unpacked/$text")
    crlf_lines=$(grep -c $'\r$' "$work/unpacked/$text")
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf_lines" ] || { echo "$text is not in CR LF form" >&2; exit 1; }
done
echo "$(basename "$zip") holds the three programs stripped, README.txt and LICENSE.txt in CR LF form"
