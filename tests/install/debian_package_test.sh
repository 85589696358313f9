#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg, runs an installed program and removes the
# package again. It changes the system, so it runs only as root and only where no eolkit package
# is installed already; otherwise it reports a skip (status 77).
#   debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ] || dpkg-query -W eolkit >/dev/null 2>&1; then
    echo "skipped: needs root and a system without an eolkit package"
    exit 77
fi
work=$(mktemp -d)
trap 'dpkg -r eolkit >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/eolkit_*.deb)
dpkg -i "$deb" >/dev/null
for program in eolplus eolminus dropcase; do
    [ -x /usr/bin/$program ] || { echo "dpkg -i did not install /usr/bin/$program" >&2; exit 1; }
    [ -f /usr/share/man/man1/$program.1.gz ] || { echo "no /usr/share/man/man1/$program.1.gz" >&2; exit 1; }
    [ -f /usr/share/man/pl/man1/$program.1.gz ] || { echo "no /usr/share/man/pl/man1/$program.1.gz" >&2; exit 1; }
done
[ -f /usr/share/man/man7/eolkit.7.gz ] && [ -f /usr/share/man/pl/man7/eolkit.7.gz ] || { echo "no eolkit(7)" >&2; exit 1; }
man -w eolkit >/dev/null || { echo "man eolkit finds no page" >&2; exit 1; }
# The users' news, where Debian keeps a program's own, beside the package's changelog.
zcat /usr/share/doc/eolkit/NEWS.gz | cmp -s - "$(dirname "$0")/../../NEWS" || { echo "no NEWS.gz as NEWS holds it" >&2; exit 1; }
cd "$work"
printf 'a\nb\n' >x.txt
eolplus x.txt >out
[ "$(od -An -c x.txt | tr -s ' ')" = " a \r \n b \r \n" ] || { echo "the installed eolplus did not convert" >&2; exit 1; }
dpkg -r eolkit >/dev/null
for file in /usr/bin/eolplus /usr/bin/eolminus /usr/bin/dropcase /usr/share/man/man1/eolplus.1.gz \
    /usr/share/man/pl/man1/eolplus.1.gz /usr/share/doc/eolkit/copyright /usr/share/doc/eolkit/NEWS.gz; do
    [ ! -e "$file" ] || { echo "dpkg -r left $file" >&2; exit 1; }
done
echo "the package installs, works and removes cleanly"
