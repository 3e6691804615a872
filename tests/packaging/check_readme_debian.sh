#!/usr/bin/env bash
# check_readme_debian.sh README TOUCHCTL [TOUCH_UTILITY]: runs the example commands of
# README.Debian (its indented lines that start with touchctl or touch-utility) against the
# built programs, in a scratch HOME. The window is asked to draw its views offscreen and end
# (--screenshot), which it does only after taking the rest of the line as written.
set -euo pipefail
readme=$(realpath "$1")
touchctl=$(realpath "$2")
touch_utility=${3:+$(realpath "$3")}
fail() { echo "$readme: $*" >&2; exit 1; }

HOME=$(mktemp -d)
export HOME QT_QPA_PLATFORM=offscreen
trap 'rm -rf "$HOME"' EXIT
cd "$HOME"

ran=0
while IFS= read -r line; do
  command=${line#"    "}
  case $command in
    "touchctl "*) program=$touchctl extra="" ;;
    "touch-utility "*)
      [ -n "$touch_utility" ] || continue
      program=$touch_utility extra=" --screenshot $HOME/shots" ;;
    *) continue ;;
  esac
  echo "\$ $command"
  # The rest of the line as a shell would take it (~ expanded), after the built program.
  rest=${command#* }
  sh -c "\"$program\" $rest$extra" </dev/null || fail "exit $? from: $command"
  ran=$((ran + 1))
done < <(grep -E '^    (touchctl|touch-utility) ' "$readme")
[ "$ran" -gt 0 ] || fail "no example command found"
echo "ran $ran example commands"
