# bash completion for zuzozav-cli: its options, the values of those that take a word, and
# files and folders for the PATHs and for the options that name a file.

_zuzozav_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "=" is a word break: "--output=fi" arrives as "--output" "=" "fi".
    if [[ $cur == "=" ]]; then
        cur=
    elif [[ $prev == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]:-}
    fi

    # Everything after "--" is a PATH.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == "--" ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
    done

    case $prev in
    -o | --output | --settings | --log | --library-file | -[!-]*o)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --media-type)
        mapfile -t COMPREPLY < <(compgen -W "CD DAT DLT JAZ ZIP" -- "$cur")
        return
        ;;
    --format)
        mapfile -t COMPREPLY < <(compgen -W "text jsonl csv" -- "$cur")
        return
        ;;
    --type)
        mapfile -t COMPREPLY < <(compgen -W "file folder symlink fifo socket char-device
            block-device" -- "$cur")
        return
        ;;
    -j | --jobs | --media-number | --archive-number | -[!-]*j)
        return # a number
        ;;
    --find | --glob | --in | --min-size | --max-size | --newer | --older | \
        --rename-catalogue | --forget-catalogue)
        return # a pattern, a catalogue, a size, a date or a number
        ;;
    esac

    if [[ $cur == -* ]]; then
        local options="-o --output --settings --log --format -j --jobs -q --quiet -h --help
            --version --listing --report --tab --padded --thousands --no-thousands --hidden
            --no-hidden --subfolders --no-subfolders --directories-only --with-files
            --exclude-empty --include-empty --media-type --media-number --archive-number
            --multiple --single --library --library-file --import --find --glob --in --type
            --min-size --max-size --newer --older --list-catalogues --rename-catalogue
            --forget-catalogue"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _zuzozav_cli zuzozav-cli
