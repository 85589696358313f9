#!/usr/bin/env bash
# Shows, under wine, that the Win32 programs split their command line as they should: a quoted
# stretch inside a word, and a program started through a quoted path with a blank in it.
# Needs the cross build (scripts/build win32). Prints each case and fails on the first wrong one.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$PWD/build-win32/bin
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-/tmp/eolkit-wine-$(id -u)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir "my dir"
cp "$bin/eolplus.exe" "my dir/"

# expect LINE FILE: the program started with LINE converts FILE and ends with status 0.
expect() {
    local line=$1 file=$2
    printf 'one\ntwo\n' > "$file"
    printf '%s' "$line" > line
    echo "launcher: $line"
    wine "$bin/launcher.exe" @line > out
    tr -d '\r' < out | sed 's/^/    /'
    if [ "$(od -An -c "$file" | tr -s ' ')" != " o n e \r \n t w o \r \n" ]; then
        echo "FAILED: $file was not converted" >&2
        exit 1
    fi
    rm "$file"
}

expect 'eolplus.exe x"a b"y' 'xa by'
expect '"my dir\eolplus.exe" "quoted name.txt"' 'quoted name.txt'
echo "the command lines arrived as intended"
