#!/usr/bin/env bash
# check_man_page.sh PAGE PROGRAM: the page formats without a warning from man, lexgrog finds
# its NAME line, and it names every command and option that PROGRAM's --help lists (and, for
# a program with commands, every option of each command's --help).
set -euo pipefail
page=$1
program=$2
fail() { echo "$page: $*" >&2; exit 1; }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
  fail "man could not format it"
[ -z "$warnings" ] || fail "man warns: $warnings"
lexgrog "$page" | grep -q ' - ' || fail "lexgrog finds no NAME line"

# The roff source with its escaped hyphens as plain ones.
text=$(sed 's/\\-/-/g' "$page")
options_of() { "$@" --help | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u; }
commands_of() { "$@" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'; }

missing=()
for option in $(options_of "$program"); do
  grep -qF -- "$option" <<<"$text" || missing+=("$option")
done
for command in $(commands_of "$program"); do
  # A command is described where it is set in bold at the start of a line.
  grep -qE -- "^\.B[IR]? \"?$command( |\"|\$)" <<<"$text" || missing+=("$command")
  for option in $(options_of "$program" "$command"); do
    grep -qF -- "$option" <<<"$text" || missing+=("$command $option")
  done
  for sub in $(commands_of "$program" "$command"); do
    grep -qF -- "$command $sub" <<<"$text" || missing+=("$command $sub")
  done
done
[ ${#missing[@]} -eq 0 ] || fail "does not describe: ${missing[*]}"
echo "$page: formats cleanly and describes every command and option"
