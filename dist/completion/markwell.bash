# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for markwell: the subcommand, the options of
# "markwell stamp", the stamp library's names for --stamp (read straight
# from the library file, without starting the program), and files.

# The library's names as the stamp command accepts them, one per line: the
# entries whose image is there; a dated built-in without its date (it
# always takes today's).
_markwell_stamp_names()
{
    local folder="${XDG_DATA_HOME:-$HOME/.local/share}/Markwell"
    if [[ ! -r $folder/stamp-library.json ]]; then
        # Not made yet: the first run creates the five built-in stamps.
        printf '%s\n' "Eingegangen am" "Erledigt" "Erledigt am" "Archiviert" "Geprüft"
        return
    fi
    # The program writes one member per line; plain patterns rather than
    # regular expressions keep a library of a thousand entries quick.
    local line name file builtin
    local re_dated='^(.*): [0-9]{2}\.[0-9]{2}\.[0-9]{4}$'
    while IFS= read -r line; do
        case $line in
            *'"displayName"'*)
                name=${line#*'"displayName"'*:*'"'}
                name=${name%'"'*}
                ;;
            *'"fileName"'*)
                file=${line#*'"fileName"'*:*'"'}
                file=${file%'"'*}
                ;;
            *'"builtinKey"'*) builtin=1 ;;
            *'{') name= file= builtin=0 ;;
            *'}' | *'},')
                [[ -n $name && -f $folder/Stamps/$file ]] || continue
                name=${name//\\\"/\"}
                name=${name//\\\\/\\}
                if ((builtin)) && [[ $name =~ $re_dated ]]; then
                    name=${BASH_REMATCH[1]}
                fi
                printf '%s\n' "$name"
                ;;
        esac
    done <"$folder/stamp-library.json"
}

_markwell()
{
    local cur prev words cword
    # A stamp's name may hold a colon ("Frist: 01.02.2027").
    _init_completion -n =: || return

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version --last' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'stamp' -- "$cur"))
            _filedir pdf
        fi
        return
    fi
    [[ ${words[1]} == stamp ]] || return

    local split=false
    _split_longopt && split=true

    case $prev in
        --stamp)
            # The word as typed may open with a quote; match what is inside.
            local typed=$cur
            [[ $typed == [\"\']* ]] && typed=${typed:1}
            typed=${typed//\\/}
            local name names=()
            while IFS= read -r name; do
                [[ $name == "$typed"* ]] && names+=("$name")
            done < <(_markwell_stamp_names)
            _filedir png
            COMPREPLY+=("${names[@]}")
            __ltrim_colon_completions "$cur"
            compopt -o filenames
            return
            ;;
        --position)
            COMPREPLY=($(compgen -W 'top-left top-right bottom-left bottom-right center' -- "$cur"))
            return
            ;;
        --blend)
            COMPREPLY=($(compgen -W 'normal multiply' -- "$cur"))
            return
            ;;
        --pages | --margin | --width | --opacity | --rotate)
            return
            ;;
        -o | --output)
            _filedir pdf
            return
            ;;
        --output-dir)
            _filedir -d
            return
            ;;
        --files-from | --password-file)
            _filedir
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--stamp --text --field --pages --position --margin --width --opacity --blend --rotate
            -o --output --output-dir
            --files-from -0 --null --password-file --no-clobber --as-annotation -n --dry-run --json -q --quiet -h --help' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir pdf
}
complete -F _markwell markwell
