#!/usr/bin/env bash
# Two builds of one commit give the same packages, byte for byte: the .deb and the Windows zip
# are built twice, from two copies of the checkout at paths of different lengths, once with
# SOURCE_DATE_EPOCH set to the last commit's time under a umask of 022, and once without it
# under 077, and compared. The copies
# are clones of the checkout with its present files over them (tracked or new), so what is
# tested is what is there. Without a git checkout, or for the zip without the Windows toolchain, it reports a
# skip (status 77).
#   reproducible_packages_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
jobs=${EOLKIT_JOBS:-2}
if ! git -C "$source" rev-parse --verify -q HEAD >/dev/null; then
    echo "skipped: $source is no git checkout with a commit, whose time the packages would carry"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
epoch=$(git -C "$source" log -1 --format=%ct)
windows=yes
command -v i686-w64-mingw32-g++ >/dev/null || windows=no

# build COPY_DIR ENV...: the checkout copied to COPY_DIR, built and packed with the environment
# given, the packages left in COPY_DIR/packages.
build() {
    local copy=$1
    shift
    git clone -q --shared "$source" "$copy" || return 1
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -C "$copy" -xf - || return 1
    mkdir "$copy/packages"
    env "$@" cmake -S "$copy" -B "$copy/build" -DBUILD_TESTING=OFF >"$copy/log" 2>&1 &&
        env "$@" cmake --build "$copy/build" -j "$jobs" >>"$copy/log" 2>&1 &&
        (cd "$copy/packages" && env "$@" cpack -G DEB --config "$copy/build/CPackConfig.cmake" >>"$copy/log" 2>&1) ||
        return 1
    [ "$windows" = yes ] || return 0
    env "$@" cmake -S "$copy" -B "$copy/build-win32" -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64-i686.cmake" >>"$copy/log" 2>&1 &&
        env "$@" cmake --build "$copy/build-win32" -j "$jobs" >>"$copy/log" 2>&1 &&
        (cd "$copy/packages" && env "$@" cpack -G ZIP --config "$copy/build-win32/CPackConfig.cmake" >>"$copy/log" 2>&1) &&
        mv "$copy"/build-win32/eolkit-*-win32.zip "$copy/packages/"
}

first=$work/a/eolkit
second=$work/a-longer-path/to/another/eolkit-copy
(umask 022 && build "$first" SOURCE_DATE_EPOCH="$epoch") || { cat "$first/log" >&2; exit 1; }
(umask 077 && build "$second" -u SOURCE_DATE_EPOCH) || { cat "$second/log" >&2; exit 1; }

status=0
compare() {
    local name=$1
    if ! cmp "$first/packages/$name" "$second/packages/$name"; then
        echo "$name differs between $first and $second" >&2
        status=1
    fi
}
deb=$(cd "$first/packages" && ls eolkit_*.deb)
compare "$deb"
# What the time stamp is: the last commit's, also in the build without SOURCE_DATE_EPOCH.
stamp=$(cd "$second/packages" && TZ=UTC ar tv "$deb" | awk 'NR == 1 { print $4, $5, $6, $7 }')
[ "$stamp" = "$(TZ=UTC LC_ALL=C date -d "@$epoch" '+%b %e %H:%M %Y' | tr -s ' ')" ] ||
    { echo "$deb carries the time $stamp, not the last commit's" >&2; status=1; }
if [ "$windows" = no ]; then
    [ "$status" -eq 0 ] || exit "$status"
    echo "skipped: the zip, as the Windows toolchain (i686-w64-mingw32-g++) is missing; $deb is the same from both builds"
    exit 77
fi
zip=$(cd "$first/packages" && ls eolkit-*-win32.zip)
compare "$zip"
[ "$status" -eq 0 ] && echo "$deb and $zip are the same, byte for byte, from two builds at different paths, with and without SOURCE_DATE_EPOCH, under umasks 022 and 077"
exit $status
