#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every option that "markwell --help" and "markwell stamp --help" list must
# be in the manual page, and every stamp option in each shell completion:
# an option added to the help alone fails here.
# Usage: options_documented.sh MARKWELL MANPAGE.scd COMPLETION...
set -uo pipefail
markwell=$1 manpage=$2
shift 2
completions=("$@")

# The options of a help text: the first column of the lines that start
# with an option ("  -o, --output DATEI   ..."), without the values.
options_of() {
  sed -n 's/^ \{1,4\}\(-[^ ].*\)$/\1/p' | sed 's/  .*$//' \
    | grep -oE '(^|[ ,|])--?[[:alnum:]][[:alnum:]-]*' | sed 's/^[ ,|]//' | sort -u
}
# The option as a word of its own: "--output" is not found in "--output-dir".
mentions() {
  grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" "$2"
}

main_help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$markwell" --help) || { echo "markwell --help failed"; exit 1; }
stamp_help=$("$markwell" stamp --help) || { echo "markwell stamp --help failed"; exit 1; }
main_options=$(options_of <<<"$main_help")
stamp_options=$(options_of <<<"$stamp_help")
if [ -z "$stamp_options" ] || [ -z "$main_options" ]; then
  echo "no options found in the help texts; has their layout changed?"
  exit 1
fi

missing=0
for option in $main_options $stamp_options; do
  if ! mentions "$option" "$manpage"; then
    echo "not in the manual page ($manpage): $option"
    missing=1
  fi
done
for completion in "${completions[@]}"; do
  for option in $stamp_options; do
    if ! mentions "$option" "$completion"; then
      echo "not in the shell completion ($completion): $option"
      missing=1
    fi
  done
done
((missing)) || echo "documented: $(echo $main_options $stamp_options | tr '\n' ' ')"
exit $missing
