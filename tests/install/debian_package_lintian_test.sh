#!/usr/bin/env bash
# Builds the Debian package under the strictest usual umask (077, which leaves new directories
# 0700) and checks it with lintian: no error (E) and no warning (W) tag.
# The informational, pedantic and experimental tags are shown for the log; they do not fail the
# test. Without lintian it reports a skip (status 77).
#   debian_package_lintian_test.sh BUILD_DIR
set -euo pipefail
if ! command -v lintian >/dev/null; then
    echo "skipped: lintian is missing (Debian package lintian)"
    exit 77
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 077 && cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/eolkit_*.deb)
# lintian warns on its standard error stream when it runs as root (as CI does); that is no tag.
lintian -I -E --pedantic --fail-on error,warning "$deb" 2> >(grep -v '^running with root privileges is not recommended!$' >&2)
echo "lintian finds no error or warning in $(basename "$deb")"
