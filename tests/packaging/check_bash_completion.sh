#!/usr/bin/env bash
# check_bash_completion.sh SCRIPT: loads the generated completion into a plain bash and asks
# it what it offers after typical command lines.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch backup.par OLD.PAR firmware.bin touch.FW notes.txt panel.json
mkdir folder

# shellcheck source=/dev/null
source "$script" || { echo "cannot load $script" >&2; exit 1; }
complete -p touchctl | grep -q -- '-F _touchctl' || { echo "touchctl has no completion" >&2; exit 1; }

failures=0
# expect "WORDS TYPED" "EXPECTED REPLIES, sorted, blank-separated"
expect() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _touchctl 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$2" ]]; then
    echo "after '$1': expected [$2], got [$got]" >&2
    failures=$((failures + 1))
  fi
}

expect "touchctl de" "defaults descriptor detect"
expect "touchctl --sim flash.bin ch" "checksum"
expect "touchctl --s" "--sim --sim-devices"
# Each option once, --help too, before and after the command.
expect "touchctl --h" "--help"
expect "touchctl detect --" "--help --json"
expect "touchctl apply --mo" "--mode"
expect "touchctl apply --mode " "mouse touch"
expect "touchctl apply --display d" "down"
expect "touchctl show --view " "engineering user"
expect "touchctl reg " "read write"
expect "touchctl reg read " ""
expect "touchctl update --method " "copy overwrite"
expect "touchctl get Distance_lo" "Distance_long_Limit"
expect "touchctl get --view engineering SINGLE_TOUCH_THR_T" "SINGLE_TOUCH_THR_TH"
expect "touchctl get Sensi" "Sensitivity"
expect "touchctl set Distance_lo" "Distance_long_Limit="
expect "touchctl set Distance_long_Limit=" ""
# File arguments by type, any case, with folders to walk into.
expect "touchctl write " "OLD.PAR backup.par folder panel.json"
expect "touchctl show --json " "OLD.PAR backup.par folder panel.json"
expect "touchctl read -o " "OLD.PAR backup.par folder"
expect "touchctl generate " "folder touch.FW"
expect "touchctl generate touch.FW " "OLD.PAR backup.par folder"
expect "touchctl generate touch.FW backup.par -o " "firmware.bin folder"
expect "touchctl update " "firmware.bin folder"
expect "touchctl --sim " "firmware.bin folder"
expect "touchctl diff " "- OLD.PAR backup.par firmware.bin folder panel.json"
expect "touchctl export backup.par -o " "folder panel.json"
expect "touchctl import " "folder panel.json"
expect "touchctl import panel.json -o " "OLD.PAR backup.par folder"
expect "touchctl station --golden " "OLD.PAR backup.par folder panel.json"
expect "touchctl station --golden backup.par --firmware " "firmware.bin folder"
expect "touchctl station --" "--firmware --golden --help --log --pad --report"
expect "touchctl ex" "export"
exit $((failures > 0))
