#!/usr/bin/env bash
# help2man makes a page of each program from its --help and --version, as packagers of GNU-style
# tools do: the page takes the version line for its source and the usage text for its body.
#   help2man_test.sh BUILD_DIR VERSION
set -euo pipefail
command -v help2man >/dev/null || { echo "help2man is missing (Debian package help2man)" >&2; exit 1; }
status=0
for program in eolplus eolminus dropcase; do
    if ! page=$(help2man --no-info "$1/bin/$program" 2>&1); then
        echo "$program: help2man failed: $page" >&2
        status=1
        continue
    fi
    # The version line gives the page's source (every line of the programs ends in CR LF, and
    # help2man keeps the CR there), and the usage text its body.
    grep -q "^\.TH ${program^^} \"1\" .* \"eolkit $2"$'\r'"\?\"" <<<"$page" || { echo "$program: no eolkit $2 in the page's header" >&2; status=1; }
    grep -qi "^${program}\b.*plik" <<<"$page" || { echo "$program: the usage text is not in the page" >&2; status=1; }
done
exit $status
