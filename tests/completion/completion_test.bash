#!/usr/bin/env bash
# The bash completion, sourced in a plain bash: what COMPREPLY holds for
# partial command lines, against a control file whose area names hold
# characters the shell reads specially and bytes above 127.
# Usage: completion_test.bash VARNOCK_BINARY COMPLETION_SCRIPT
set -u
binary=$1
script=$2

export LC_ALL=C.UTF-8
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/bbs"
ln -s "$binary" "$tmp/bin/varnock"
PATH=$tmp/bin:$PATH
HOME=$tmp/bbs
cd "$tmp/bbs" || exit 1
printf 'MAXDIR=%s\\\r\nMAXVER=2\r\nFILECTL=FILEAREA.CTL\r\n' "$tmp/bbs" >VARNOCK.CFG
ln -s VARNOCK.CFG 'my cfg'
{
  printf 'Area FILES:NEW\r\nEnd Area\r\nArea FILES:NET\r\nEnd Area\r\n'
  printf 'Area STAR*\r\nEnd Area\r\nArea $HOME\r\nEnd Area\r\nArea B\\S\r\nEnd Area\r\n'
  printf 'FileDivisionBegin DIV  A division\r\nArea GR\xc3\x9c\xc3\x9fE\r\nEnd Area\r\nFileDivisionEnd\r\n'
} >FILEAREA.CTL
printf 'MsgArea ECHO:NET\nEnd MsgArea\nMsgArea ECHO*\nEnd MsgArea\nMsgArea LOCAL\nEnd MsgArea\n' >MSGAREA.CTL
printf 'MAXDIR=%s\\\r\nMAXVER=3\r\n' "$tmp/bbs" >THREE.CFG
touch 'my file*.ctl'
mkdir sub

# shellcheck source=/dev/null
source "$script" || exit 1

failures=0

# check LINE REPLACED EXPECTED...: completes LINE with the cursor at its
# end, or at the | in it; REPLACED is the text bash hands over as $2 (the
# word's part after its last COMP_WORDBREAKS character, or after an open
# quote), EXPECTED the entries COMPREPLY must hold, in any order.
check() {
  local line=$1 replaced=$2
  shift 2
  if [[ $line == *'|'* ]]; then
    COMP_POINT=${line%%|*}
    COMP_POINT=${#COMP_POINT}
    line=${line/|/}
  else
    COMP_POINT=${#line}
  fi
  COMP_LINE=$line
  COMPREPLY=()
  _varnock varnock "$replaced" "" 2>>"$tmp/stderr"
  local got expected
  got=$(printf '[%s] \n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '[%s] \n' "$@" | sort)
  if [[ $got != "$expected" ]]; then
    printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$line" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

# The commands and options.
check 'varnock s' 's' 'set'
check 'varnock ' '' add list check set remove areas msg
check 'varnock --v' '--v' '--version'
check 'varnock list --co' '--co' --colour --color --config
check 'varnock set X --d' '--d' --desc --download --dry-run
check 'varnock list --colour=a' 'a' always auto
check 'varnock list --colour n' 'n' never
check 'varnock bogus --' '--'
check 'varnock msg ' '' add list check set remove areas
check 'varnock msg s' 's' set
check 'varnock msg -' '-' --help
check 'varnock msg set X --r' '--r' --renum-max --renum-days
check 'varnock msg add --name A --p' '--p' --path
check 'varnock msg list --co' '--co' --colour --color --config
check 'varnock msg bogus --' '--'
check 'varnock areas --j' '--j' --json

# Area names, from the settings the line names, quoted as they go in.
cfg='--config VARNOCK.CFG'
check "varnock set $cfg F" 'F' 'FILES:NEW' 'FILES:NET'
check "varnock set $cfg FILES:NE" 'NE' 'NEW' 'NET'
check "varnock remove $cfg S" 'S' 'STAR\*'
check "varnock set $cfg \\\$" '\$' '\$HOME'
check "varnock set $cfg B" 'B' 'B\\S'
check "varnock set $cfg DIV.G" 'DIV.G' $'DIV.GR\xc3\x9c\xc3\x9fE'
check "varnock set $cfg 'S" 'S' 'STAR*'
check "varnock set $cfg \"\\\$" '\$' '\$HOME'
check "varnock set $cfg 'B" 'B' 'B\S'
check "varnock set $cfg \"B" 'B' 'B\\S'
check "varnock set --config=VARNOCK.CFG ST" 'ST' 'STAR\*'
check "varnock set --config 'my cfg' ST" 'ST' 'STAR\*'
check "varnock set --config ~/VARNOCK.CFG ST" 'ST' 'STAR\*'
check "varnock set ST| $cfg --desc x" 'ST' 'STAR\*'
check "varnock set $cfg STAR\\* " ''
check "varnock set $cfg --desc S" 'S'
check "varnock list $cfg S" 'S'
check "varnock set --config missing.cfg S" 'S'

# Message area names, from `varnock msg areas` with the settings given.
check "varnock msg set --config THREE.CFG E" 'E' 'ECHO:NET' 'ECHO\*'
check "varnock msg remove --config=THREE.CFG 'L" 'L' 'LOCAL'
check "varnock msg set --file MSGAREA.CTL --config THREE.CFG E" 'E' 'ECHO:NET' 'ECHO\*'
# MAXVER 2: msg areas refuses, so there is no name to offer.
check "varnock msg set --config VARNOCK.CFG E" 'E'
check "varnock msg check --config THREE.CFG E" 'E'

# The words of a Style line, one after another in one value.
check 'varnock msg add --style Sq' 'Sq' 'Squish'
check "varnock msg add --style 'Squish E" 'Squish E' 'Squish Echo'
check 'varnock msg set X --style=Squish\ Pu' 'Squish\ Pu' 'Squish\ Pub'
check "varnock msg set X --style '*" '*' '*.MSG'

# Files.
check 'varnock check F' 'F' 'FILEAREA.CTL'
check 'varnock check m' 'm' 'my\ file\*.ctl' 'my\ cfg'
check 'varnock check s' 's' 'sub/'
check 'varnock add --download s' 's' 'sub/'
check 'varnock check -' '-' --strict --config --file --help
check 'varnock list s' 's' 'sub/'
check 'varnock areas F' 'F' 'FILEAREA.CTL'
check 'varnock msg areas M' 'M' 'MSGAREA.CTL'
check 'varnock msg check -' '-' --strict --config --file --help
check 'varnock msg add --path s' 's' 'sub/'
check 'varnock list --file F' 'F' 'FILEAREA.CTL'

# The lists hold every command that --help describes (those after "msg"
# too) and every option of each one's usage line.
commands=$(varnock --help | sed -n 's/^  varnock \([a-z][a-z]*\).*/\1/p' | sort -u)
if [[ $commands != "$(printf '%s\n' "${_varnock_commands[@]}" | sort)" ]]; then
  printf 'FAIL: --help describes the commands: %s\n' "$(echo $commands)"
  failures=$((failures + 1))
fi
msg_commands=$(varnock --help | sed -n 's/^  varnock msg \([a-z][a-z]*\).*/\1/p' | sort -u)
if [[ $msg_commands != "$(printf '%s\n' "${_varnock_msg_commands[@]}" | sort)" ]]; then
  printf 'FAIL: --help describes the msg commands: %s\n' "$(echo $msg_commands)"
  failures=$((failures + 1))
fi
while read -r command; do
  # shellcheck disable=SC2086
  for option in $(varnock $command --help | grep -o -- '--[a-z-]*' | sort -u); do
    if [[ " ${_varnock_options[$command]-} " != *" $option "* ]]; then
      printf 'FAIL: %s takes %s, which the completion does not offer\n' "$command" "$option"
      failures=$((failures + 1))
    fi
  done
done < <(printf '%s\n' $commands; printf 'msg %s\n' $msg_commands)

# --config and --file go on to `varnock areas` as they were given.
varnock() { printf '%s\n' "$@" >"$tmp/args"; }
check "varnock set --file 'a b' --config=c.cfg x" 'x'
expected=$(printf '%s\n' areas --file 'a b' --config c.cfg)
if [[ $(<"$tmp/args") != "$expected" ]]; then
  printf 'FAIL: varnock areas was run as: %s\n' "$(<"$tmp/args")"
  failures=$((failures + 1))
fi
check "varnock msg remove --config=c.cfg x" 'x'
expected=$(printf '%s\n' msg areas --config c.cfg)
if [[ $(<"$tmp/args") != "$expected" ]]; then
  printf 'FAIL: varnock msg areas was run as: %s\n' "$(<"$tmp/args")"
  failures=$((failures + 1))
fi
unset -f varnock

# Nothing of a failed `varnock areas` or look-up reaches the terminal.
if [[ -s $tmp/stderr ]]; then
  printf 'FAIL: the completion wrote to standard error:\n%s\n' "$(<"$tmp/stderr")"
  failures=$((failures + 1))
fi

exit $((failures > 0))
