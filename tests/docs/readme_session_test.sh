#!/usr/bin/env bash
# Runs the example sessions of the README exactly as a user types them, from the root of the
# checkout, and compares what every command prints with what the README shows after it, so that
# the examples stay what a user sees. It fails too when a session changes a file of the
# checkout: the examples must never touch the sources they sit in.
#
# A session is an indented block whose first line starts with "$ "; its commands run one after
# another in one shell, so that a `cd` or a variable holds for the rest of the session, with
# mktemp making its directories in a directory of the test's own. Sessions that start `wine` are
# the Windows ones, run only when asked for. The README shows a terminal, where a CR before an LF
# shows nothing, so CRs are not compared; and a block cannot show the blank lines that end its
# last output.
#   readme_session_test.sh SOURCE_DIR BUILD_DIR [native|wine]
# It reports a skip (status 77) where the programs that the sessions name are not the ones of
# BUILD_DIR, or for wine where wine or the Windows build is missing.
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
kind=${3:-native}
readme=$source/README.md
if [ "$kind" = native ] && [ "$build" != "$source/build" ]; then
    echo "skipped: the README's sessions run the programs of $source/build, not of $build"
    exit 77
fi
if [ "$kind" = wine ] && { ! command -v wine >/dev/null || [ ! -x "$source/build-win32/bin/eolplus.exe" ]; }; then
    echo "skipped: wine or the Windows build in $source/build-win32 is missing"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the session could change in the checkout: the contents of every tracked file, and every
# file that is neither tracked nor ignored (the build trees are ignored).
checkout_state() {
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z | xargs -0 sha256sum 2>&1; git status --porcelain --untracked-files=all)
    else
        (cd "$source" && find . -path './build*' -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
    fi
}

sessions=0
status=0
commands=() # the commands of the session being read
shown=()    # what the README shows after each of them

run_session() {
    [ ${#commands[@]} -gt 0 ] || return 0
    local is_wine=native i printed all marker
    for i in "${commands[@]}"; do
        [[ $i == wine\ * ]] && is_wine=wine
    done
    if [ "$is_wine" != "$kind" ]; then
        commands=()
        shown=()
        return 0
    fi
    sessions=$((sessions + 1))
    marker="@@readme-session-$sessions-command-"
    # The commands as typed, each followed by a marker that cuts the output apart.
    {
        echo 'exec 2>&1'
        for i in "${!commands[@]}"; do
            printf '%s\n' "${commands[$i]}"
            printf "printf '%%s' '%s%d@@'\n" "$marker" "$i"
        done
    } >"$work/session$sessions.sh"
    local before after
    before=$(checkout_state)
    # The dot keeps the output's last newlines from the command substitution.
    all=$(cd "$source" && TMPDIR=$work LC_ALL=C bash --norc --noprofile "$work/session$sessions.sh" </dev/null | tr -d '\r'; echo .)
    after=$(checkout_state)
    if [ "$before" != "$after" ]; then
        echo "README session $sessions changed the checkout:" >&2
        diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
        status=1
    fi
    for i in "${!commands[@]}"; do
        printed=${all%%"$marker$i@@"*}
        all=${all#*"$marker$i@@"}
        if [ "$i" -eq $((${#commands[@]} - 1)) ]; then
            while [[ $printed == *$'\n\n' ]]; do printed=${printed%$'\n'}; done
        fi
        if [ "$printed" != "${shown[$i]}" ]; then
            echo "README session $sessions: \$ ${commands[$i]}" >&2
            diff <(printf '%s' "${shown[$i]}") <(printf '%s' "$printed") | sed 's/^</README:/; s/^>/printed:/' >&2 || true
            status=1
        fi
    done
    commands=()
    shown=()
}

block=none # none, other (an indented block that is no session) or session
blank_lines=0
while IFS= read -r line || [ -n "$line" ]; do
    if [ -z "$line" ]; then
        blank_lines=$((blank_lines + 1))
        continue
    fi
    if [[ $line != "    "* ]]; then
        run_session
        block=none
    elif [ "$block" = none ]; then
        if [ "$blank_lines" -gt 0 ] && [[ $line == '    $ '* ]]; then
            block=session
        elif [ "$blank_lines" -gt 0 ]; then
            block=other
        fi
    fi
    if [ "$block" = session ]; then
        text=${line#    }
        if [ ${#commands[@]} -gt 0 ]; then
            for ((; blank_lines > 0; blank_lines--)); do shown[-1]+=$'\n'; done
        fi
        if [[ $text == '$ '* ]]; then
            commands+=("${text#\$ }")
            shown+=("")
        else
            shown[-1]+=$text$'\n'
        fi
    fi
    blank_lines=0
done <"$readme"
run_session

[ "$sessions" -gt 0 ] || { echo "$readme shows no $kind example session" >&2; exit 1; }
[ "$status" -eq 0 ] && echo "the $sessions $kind example session(s) of the README print what it shows and leave the checkout as it was"
exit $status
