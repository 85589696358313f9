#!/usr/bin/env bash
# The manual pages as the build gives them out, English and Polish (UTF-8), format without a
# single warning, from groff and from mandoc's lint, each names the project's version in its
# footer, and no placeholder of their sources is left in them.
#   manual_pages_test.sh BUILD_DIR VERSION
set -euo pipefail
command -v mandoc >/dev/null || { echo "mandoc is missing (Debian package mandoc)" >&2; exit 1; }
version=$2
status=0
for page in "$1"/man/*.[17] "$1"/man/pl/*.[17]; do
    case $page in
    */pl/*) name_heading=NAZWA ;;
    *) name_heading=NAME ;;
    esac
    # groff takes a line that ends in ? or .* (and closing marks) as the end of a sentence and
    # puts two blanks after it; a wildcard there needs \& after it.
    warnings=$(
        groff -k -Tutf8 -ww -z -man "$page" 2>&1
        mandoc -T lint -W warning "$page" 2>&1
        grep -n '\(?\|\.\*\)[] )"'"'"'*]*$' "$page" | sed 's/$/: ends a sentence for groff; add \\\&/'
    ) || true
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
    # What man -l shows: the page must start with its name section.
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>&1 | grep -q "^$name_heading" || { echo "$page: man -l shows no $name_heading" >&2; status=1; }
    grep -q "^\.TH [A-Z]* [17] [0-9-]* \"eolkit $version\" " "$page" || { echo "$page: its footer does not name eolkit $version" >&2; status=1; }
    ! grep -n '@[A-Z_]*@' "$page" >&2 || { echo "$page: a placeholder is left" >&2; status=1; }
done
exit $status
