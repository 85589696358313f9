#!/usr/bin/env bash
# The floors of the sources, checked by path. A backend (support/platform/posix,
# support/platform/win32) includes no header of the runtime outside support/platform/; nothing
# above support/ (the programs, the driver, the conversion and the rename) reaches
# support/platform/ or a header of the system, directly or through the headers it includes.
#   layout_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0
while IFS= read -r line; do
    echo "the platform floor includes the runtime: $line"
    status=1
done < <(grep -rn '^#include "' support/platform | grep -v '#include "support/platform/' || true)

# Every project header that a file above support/ reaches, with the file that includes it.
declare -A via=()
queue=()
for file in driver/* convert/* rename/* programs/*; do queue+=("$file"); done
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while IFS= read -r header; do
        [ -n "$header" ] && [ -z "${via[$header]:-}" ] || continue
        via[$header]=$file
        queue+=("$header")
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" 2>/dev/null)
    while IFS= read -r system; do
        echo "$file, above support/ or reached from there, includes the system's <$system>"
        status=1
    done < <(sed -n 's/^#include <\(windows\.h\|unistd\.h\|fcntl\.h\|dirent\.h\|signal\.h\|termios\.h\|sys\/[^>]*\|attr\/[^>]*\|linux\/[^>]*\)>.*/\1/p' "$file")
done
for header in "${!via[@]}"; do
    case $header in support/platform/*)
        echo "${via[$header]} reaches the platform floor: $header"
        status=1 ;;
    esac
done
exit $status
