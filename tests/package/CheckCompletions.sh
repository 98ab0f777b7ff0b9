#!/usr/bin/env bash
# Checks the shell completions of zuzozav-cli: each offers exactly the options that
# `zuzozav-cli --help` lists, and the bash and fish ones complete values and files as they
# should. The zsh and fish files are also parsed by their shells where these are installed.
# Usage: CheckCompletions.sh PROGRAM COMPLETION_DIR
set -euo pipefail
# Made absolute: the behaviour checks run in a folder of their own.
program=$(realpath "$1")
dir=$(realpath "$2")
status=0

options_in() {
    grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]//' | sort -u
}
compare() { # name, options it offers
    local missing extra
    missing=$(comm -23 <(echo "$from_help") <(echo "$2"))
    extra=$(comm -13 <(echo "$from_help") <(echo "$2"))
    if [ -n "$missing$extra" ]; then
        echo "$1: missing:" $missing "; not in --help:" $extra
        status=1
    fi
}

from_help=$(LC_ALL=C "$program" --help | grep -E '^ +-' | options_in)
# bash: the word list of options.
compare bash "$(sed -n '/local options=/,/"$/p' "$dir/zuzozav-cli.bash" | options_in)"
# zsh: the specs of _arguments and the pairs, one per line starting with a quote or a brace.
compare zsh "$(grep -E "^ +['{]" "$dir/_zuzozav-cli" | options_in)"
# fish: -s X and -l NAME.
compare fish "$( (grep -oE -- ' -s [[:alnum:]]' "$dir/zuzozav-cli.fish" | sed 's/ -s /-/'
                  grep -oE -- ' -l [[:alnum:]-]+' "$dir/zuzozav-cli.fish" | sed 's/ -l /--/') |
                 sort -u)"

# bash behaviour: what a Tab after these words offers (the last word is the one completed).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Music folder"
touch "$work/notes.txt"
cd "$work"
set +e # compopt fails outside a real completion, as the completion function expects
# shellcheck source=/dev/null
source "$dir/zuzozav-cli.bash"
expect() { # expected offer, words...
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _zuzozav_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    if [ "$got" != "$want" ]; then
        echo "bash: after '$*' offers '$got', not '$want'"
        status=1
    fi
}
expect "CD DAT DLT JAZ ZIP" zuzozav-cli --media-type ""
expect "DAT DLT" zuzozav-cli --media-type D
expect "JAZ" zuzozav-cli --media-type = J
expect "csv jsonl text" zuzozav-cli --format ""
expect "--media-number --media-type" zuzozav-cli --med
expect "--no-hidden --no-subfolders --no-thousands" zuzozav-cli --no
expect "notes.txt" zuzozav-cli -o n
expect "notes.txt" zuzozav-cli -qo n
expect "notes.txt" zuzozav-cli --output = n
expect "notes.txt" zuzozav-cli --log n
expect "Music folder" zuzozav-cli --padded M
expect "Music folder notes.txt" zuzozav-cli ""
expect "" zuzozav-cli -j ""
expect "" zuzozav-cli --media-number ""
expect "" zuzozav-cli -- --pad

if command -v zsh >/dev/null 2>&1; then
    zsh -n "$dir/_zuzozav-cli" || status=1
fi
if command -v fish >/dev/null 2>&1; then
    fish --no-execute "$dir/zuzozav-cli.fish" || status=1
    # fish behaviour, in a home of its own so that no user's configuration or history counts.
    fish_expect() { # expected offer, command line
        local got
        got=$(HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local" \
            fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$dir/zuzozav-cli.fish" "$2" |
            cut -f1 | sort | paste -sd' ')
        if [ "$got" != "$1" ]; then
            echo "fish: after '$2' offers '$got', not '$1'"
            status=1
        fi
    }
    fish_expect "csv jsonl text" "zuzozav-cli --format "
    fish_expect "CD DAT DLT JAZ ZIP" "zuzozav-cli --media-type "
    fish_expect "--media-number --media-type" "zuzozav-cli --med"
    fish_expect "--no-hidden --no-subfolders --no-thousands" "zuzozav-cli --no"
    fish_expect "notes.txt" "zuzozav-cli -o n"
    fish_expect "--output=notes.txt" "zuzozav-cli --output=n"
    fish_expect "Music folder/" "zuzozav-cli M"
    fish_expect "" "zuzozav-cli -j "
fi
exit $status
