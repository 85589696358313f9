#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs each installed program once, as a user would
# after `cmake --install build --prefix PREFIX`.
#   installed_programs_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
# Each page with its section and a heading that its Polish form shows: the programs' pages, and
# the family's page, to which the programs' hint "Sprobuj EOLKIT -h" leads (man eolkit).
for entry in "eolplus 1 DIAGNOSTYKA" "eolminus 1 DIAGNOSTYKA" "dropcase 1 DIAGNOSTYKA" "eolkit 7 OSTRZEŻENIE"; do
    read -r page section heading <<<"$entry"
    [ -f "$prefix/share/man/man$section/$page.$section.gz" ] || { echo "no manual page $page.$section.gz" >&2; exit 1; }
    # man finds the Polish page for Polish and the English one otherwise, and shows each.
    for language in pl en; do
        expected=$prefix/share/man/man$section/$page.$section.gz
        [ "$language" = pl ] && expected=$prefix/share/man/pl/man$section/$page.$section.gz
        found=$(MANPATH=$prefix/share/man man -L "$language" -w "$page")
        [ "$found" = "$expected" ] || { echo "man -L $language -w $page finds $found, not $expected" >&2; exit 1; }
    done
    MANPATH=$prefix/share/man MANWIDTH=80 LC_ALL=C.UTF-8 man -L pl "$page" 2>&1 | grep -q "^$heading" ||
        { echo "man -L pl $page shows no $heading" >&2; exit 1; }
done

cd "$work"
printf 'one\ntwo\n' >notes.txt
"$prefix/bin/eolplus" notes.txt >out
[ "$(od -An -c notes.txt | tr -s ' ')" = " o n e \r \n t w o \r \n" ] || { echo "eolplus did not convert" >&2; exit 1; }
"$prefix/bin/eolminus" notes.txt >out
[ "$(cat notes.txt)" = "$(printf 'one\ntwo')" ] || { echo "eolminus did not convert" >&2; exit 1; }
"$prefix/bin/dropcase" notes.txt >out
mv notes.txt NOTES.TXT
"$prefix/bin/dropcase" '*.TXT' >out
[ -f notes.txt ] && [ ! -e NOTES.TXT ] || { echo "dropcase did not rename" >&2; exit 1; }
echo "the installed programs work"
