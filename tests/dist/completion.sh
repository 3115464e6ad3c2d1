#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion offers for --stamp exactly the names the stamp command
# accepts: read from a library the program itself wrote (names with quotes,
# a backslash, a colon, umlauts; dated built-ins without their date), and
# the built-in names before any library exists. Also the options and the
# positions.
# Usage: completion.sh MARKWELL COMPLETION.bash
set -uo pipefail
markwell=$1 completion=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home/home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1
compopt() { :; } # only valid while readline completes

# COMPREPLY for the command line typed so far, one entry per line.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  eval "COMP_WORDS=($1)"
  [[ $1 == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _markwell markwell "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
}
# The names the stamp command lists when asked for one it lacks; dated
# built-ins are taken by their name without the date.
program_names() {
  "$markwell" stamp --stamp "kein solcher Stempel" in.pdf -o out.pdf 2>&1 >/dev/null \
    | sed -n 's/^.*Vorhanden: \(.*\)\.$/\1/p' | sed 's/, /\n/g' \
    | sed -E 's/^(Eingegangen am|Erledigt am): [0-9]{2}\.[0-9]{2}\.[0-9]{4}$/\1/' | sort
}
failed=0
expect() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf '%s:\nexpected:\n%s\nactual:\n%s\n\n' "$1" "$2" "$3"
    failed=1
  fi
}

mkdir "$home/work" && cd "$home/work" || exit 1 # no files to offer beside the names
before=$(complete_line "markwell stamp --stamp ")
expect "built-in names before the library exists" "$(program_names)" "$before"
[ -f "$XDG_DATA_HOME/Markwell/stamp-library.json" ] || { echo "the program wrote no library"; exit 1; }

# Imported entries with awkward names, added to the file the program wrote
# (one member per line, as the program writes it); the last one has no
# image, so the program skips it.
library=$XDG_DATA_HOME/Markwell/stamp-library.json
{
  head -n -2 "$library"
  echo '  },'
  n=0
  for name in 'Sagt \"ja\"' 'Pfad\\Name' 'Frist: 01.02.2027' 'Übertrag geprüft' 'Konto {4711}' 'Ohne Bild'; do
    ((n++)) && echo '  },'
    printf '  {\n    "createdAt" : "2026-01-01T00:00:00Z",\n    "displayName" : "%s",\n' "$name"
    printf '    "fileName" : "0B9D5A0E-0000-4000-8000-00000000000%d.png",\n' "$n"
    printf '    "id" : "0B9D5A0E-0000-4000-8000-00000000000%d"\n' "$n"
    [ "$name" = 'Ohne Bild' ] || : >"$XDG_DATA_HOME/Markwell/Stamps/0B9D5A0E-0000-4000-8000-00000000000$n.png"
  done
  printf '  }\n]'
} >"$library.new" && mv "$library.new" "$library" || exit 1
expect "names from the library" "$(program_names)" "$(complete_line "markwell stamp --stamp ")"
expect "names by prefix" "$(printf '%s\n' 'Eingegangen am' 'Erledigt' 'Erledigt am' | sort)" \
  "$(complete_line "markwell stamp --stamp E")"
expect "positions" "$(printf '%s\n' top-left top-right | sort)" "$(complete_line "markwell stamp --position to")"
expect "subcommand" "stamp" "$(complete_line "markwell st")"
expect "main options" "$(printf '%s\n' --help --last --version)" "$(complete_line "markwell --")"
expect "stamp options after a stamp" "$(printf '%s\n' --output --output-dir)" \
  "$(complete_line "markwell stamp --stamp Geprüft --outp")"
((failed)) || echo "completion offers what the program accepts"
exit $failed
