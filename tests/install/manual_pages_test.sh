#!/usr/bin/env bash
# The manual pages format without a single warning.
#   manual_pages_test.sh SOURCE_DIR
set -euo pipefail
status=0
for page in "$1"/man/*.1; do
    warnings=$(groff -ww -z -man "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
    # What man -l shows: the page must start with its name section.
    MANWIDTH=80 man -l "$page" 2>&1 | grep -q '^NAME' || { echo "$page: man -l shows no NAME" >&2; status=1; }
done
exit $status
