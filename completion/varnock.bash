# Bash completion for varnock: its commands (and the message areas' ones
# after "msg"), their options and values, and the area names that set and
# remove take, read from `varnock areas` (`varnock msg areas`) with the
# settings the command line names. Nothing is evaluated: words are taken
# apart here, and whatever is offered is quoted for the shell.

# The commands and the options of each. A new command adds its name to the
# first list (or to the second, after "msg") and a line to the third.
declare -ga _varnock_commands=(add list check set remove areas msg)
declare -ga _varnock_msg_commands=(add list check set remove areas)
declare -gA _varnock_options=(
  [add]="--name --access --desc --download --upload --dry-run --force --mkdir --config --file --help"
  [set]="--name --access --desc --download --upload --dry-run --force --mkdir --config --file --help"
  [list]="--colour --color --config --file --help"
  [check]="--strict --config --file --help"
  [remove]="--dry-run --config --file --help"
  [areas]="--json --config --file --help"
  [msg]="--help"
  [msg add]="--name --access --desc --path --style --tag --origin --renum-max --renum-days --dry-run --force --mkdir --config --file --help"
  [msg set]="--name --access --desc --path --style --tag --origin --renum-max --renum-days --dry-run --force --mkdir --config --file --help"
  [msg list]="--colour --color --config --file --help"
  [msg check]="--strict --config --file --help"
  [msg remove]="--dry-run --config --file --help"
  [msg areas]="--json --config --file --help"
)
declare -g _varnock_program_options="--help --version"

# The options that take a value, and what completes it: file, dir, none,
# style (the words of a Style line, one after another in the value), or
# the list of the values it takes.
declare -gA _varnock_values=(
  [--name]=none [--access]=none [--desc]=none
  [--download]=dir [--upload]=dir [--path]=file
  [--style]=style [--tag]=none [--origin]=none [--renum-max]=none [--renum-days]=none
  [--config]=file [--file]=file
  [--colour]="auto always never" [--color]="auto always never"
)

# The words of a message area's Style line.
declare -ga _varnock_style_words=(Squish '*.MSG' Pvt Pub ReadOnly HiBit Net Echo Conf Loc Anon
  NoNameKludge RealName Alias Audit Hidden Attach NoMailCheck)

# What each command's first operand is: area (a name from `varnock areas`),
# file (a control file, or - for standard input), or nothing.
declare -gA _varnock_operands=([set]=area [remove]=area [check]=file [list]=file [areas]=file
  [msg set]=area [msg remove]=area [msg check]=file [msg list]=file [msg areas]=file)

# The options that choose the settings and control file; given on the
# command line, they are passed on to `varnock areas`.
declare -ga _varnock_settings=(--config --file)

# What the shell makes of word, without expanding or running anything but a
# leading ~: sets _varnock_value to it with quotes and backslashes taken out,
# _varnock_quote to the quote left open at its end (', " or $'; empty for
# none) and _varnock_before to the length of the value before that quote.
_varnock_dequote() {
  local word=$1 value= quote= c i n=${#1} seq
  _varnock_before=0
  for ((i = 0; i < n; i++)); do
    c=${word:i:1}
    case $quote in
      "'")
        if [[ $c == "'" ]]; then quote=; else value+=$c; fi
        ;;
      '"')
        if [[ $c == '"' ]]; then
          quote=
        elif [[ $c == '\' && ${word:i+1:1} == [\$\`\"\\] ]]; then
          value+=${word:i+1:1}
          ((i++))
        else
          value+=$c
        fi
        ;;
      "\$'")
        if [[ $c == "'" ]]; then
          quote=
        elif [[ $c == '\' ]]; then
          # One escape: \xHH, \NNN in octal, or a letter such as \n.
          seq=${word:i+1:1}
          if [[ $seq == x ]]; then
            [[ ${word:i+2:2} =~ ^[0-9A-Fa-f]{1,2} ]] && seq+=${BASH_REMATCH[0]}
          elif [[ $seq == [0-7] ]]; then
            [[ ${word:i+1:3} =~ ^[0-7]{1,3} ]] && seq=${BASH_REMATCH[0]}
          fi
          ((i += ${#seq}))
          if [[ $seq == [\'\"\\?] ]]; then value+=$seq; else printf -v seq '%b' "\\$seq"; value+=$seq; fi
        else
          value+=$c
        fi
        ;;
      *)
        case $c in
          '\')
            value+=${word:i+1:1}
            ((i++))
            ;;
          "'" | '"')
            quote=$c
            _varnock_before=${#value}
            ;;
          '$')
            if [[ ${word:i+1:1} == "'" ]]; then
              quote="\$'"
              _varnock_before=${#value}
              ((i++))
            else
              value+=$c
            fi
            ;;
          *) value+=$c ;;
        esac
        ;;
    esac
  done
  if [[ $word == '~' || $word == '~/'* ]]; then
    value=$HOME${value:1}
    ((_varnock_before > 0)) && ((_varnock_before += ${#HOME} - 1))
  fi
  _varnock_value=$value
  _varnock_quote=$quote
}

# text as it goes into a word at quote (', " or $'; empty outside quotes)
# and stays the same text: sets _varnock_quoted. Outside quotes a
# character the shell reads specially gets a backslash and a control goes
# as $'\xHH'; bytes above 127 stay as they are.
_varnock_quote_text() {
  local text=$1 quote=$2 out= c i hex
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ $c == [[:cntrl:]] && $c == [[:ascii:]] ]]; then
      printf -v hex '\\x%02x' "'$c"
      case $quote in
        "\$'") out+=$hex ;;
        '') out+="\$'$hex'" ;;
        *) out+="$quote\$'$hex'$quote" ;;
      esac
      continue
    fi
    case $quote in
      "'") [[ $c == "'" ]] && out+="'\\''" || out+=$c ;;
      '"')
        case $c in
          [\$\`\"\\]) out+="\\$c" ;;
          '!') out+="\"'!'\"" ;;  # history expansion reaches into double quotes
          *) out+=$c ;;
        esac
        ;;
      "\$'") [[ $c == [\'\\] ]] && out+="\\$c" || out+=$c ;;
      *) [[ $c == [[:ascii:]] && $c != [[:alnum:]._/,+@%:=-] ]] && out+="\\$c" || out+=$c ;;
    esac
  done
  _varnock_quoted=$out
}

# The words of the command line: _varnock_words holds each one's value and
# _varnock_cword the index of the one under the cursor, and _varnock_typed
# is that word as typed up to the cursor. Words end at blanks outside
# quotes.
_varnock_split() {
  local line=$1 point=$2 i n=${#1} c quote= start=-1 cut=
  _varnock_words=() _varnock_cword=-1 _varnock_typed=
  for ((i = 0; i <= n; i++)); do
    c=${line:i:1}
    if ((i == point && _varnock_cword < 0 && start < 0)); then
      _varnock_cword=${#_varnock_words[@]}
    fi
    if ((i == n)) || [[ -z $quote && $c == [[:blank:]] ]]; then
      if ((start >= 0)); then
        if ((start <= point && point <= i && _varnock_cword < 0)); then
          _varnock_cword=${#_varnock_words[@]}
          _varnock_typed=${line:start:point-start}
          cut=1
        fi
        _varnock_dequote "${line:start:i-start}"
        _varnock_words+=("$_varnock_value")
        start=-1
      fi
      continue
    fi
    ((start < 0)) && start=$i
    case $quote in
      '')
        case $c in
          '\') ((i++)) ;;
          "'" | '"') quote=$c ;;
          '$') [[ ${line:i+1:1} == "'" ]] && quote="\$'" && ((i++)) ;;
        esac
        ;;
      "'") [[ $c == "'" ]] && quote= ;;
      *)
        if [[ $c == '\' ]]; then
          ((i++))
        elif [[ $c == "${quote: -1}" ]]; then
          quote=
        fi
        ;;
    esac
  done
  # The cursor after a blank begins a new word.
  if [[ -z $cut ]]; then
    ((_varnock_cword < 0)) && _varnock_cword=${#_varnock_words[@]}
    _varnock_words=("${_varnock_words[@]:0:_varnock_cword}" "" "${_varnock_words[@]:_varnock_cword}")
  fi
}

# The area names of the control file the command line's settings name, one
# an entry of _varnock_names: the second column of `varnock areas` (for a
# command after "msg", of `varnock msg areas`), its escapes (\t, \n, \r,
# \\, \xHH) undone.
_varnock_area_names() {
  local program=$1 command=$2 i word option args=() name areas=(areas)
  [[ $command == 'msg '* ]] && areas=(msg areas)
  _varnock_names=()
  for ((i = 2; i < ${#_varnock_words[@]}; i++)); do
    ((i == _varnock_cword)) && continue
    word=${_varnock_words[i]}
    [[ $word == -- ]] && break
    for option in "${_varnock_settings[@]}"; do
      if [[ $word == "$option" ]] && ((i + 1 < ${#_varnock_words[@]} && i + 1 != _varnock_cword)); then
        args+=("$option" "${_varnock_words[i + 1]}")
      elif [[ $word == "$option="* ]]; then
        args+=("$option" "${word#*=}")
      fi
    done
  done
  while IFS=$'\t' read -r _ name _; do
    printf -v name '%b' "$name"
    _varnock_names+=("$name")
  done < <("$program" "${areas[@]}" "${args[@]}" 2>/dev/null)
}

# Fills _varnock_found with the files or (kind dir) directories whose names
# begin with prefix, a directory with a / after it.
_varnock_files() {
  local prefix=$1 kind=$2 path
  _varnock_found=()
  while IFS= read -r path; do
    [[ -d $path ]] && path+=/
    _varnock_found+=("$path")
  done < <(if [[ $kind == dir ]]; then compgen -d -- "$prefix"; else compgen -f -- "$prefix"; fi 2>/dev/null)
}

# Fills _varnock_found with the values of a Style option that begin with
# value: its words so far, then one more Style word.
_varnock_style() {
  local value=$1 head= word
  [[ $value == *[[:blank:]]* ]] && head=${value%[[:blank:]]*} && head+=${value:${#head}:1}
  _varnock_found=()
  for word in "${_varnock_style_words[@]}"; do
    _varnock_found+=("$head$word")
  done
}

_varnock() {
  local cur command i word kind= operand=0 options_end= candidates=() prefix= first=2
  _varnock_split "$COMP_LINE" "$COMP_POINT"
  cur=${_varnock_words[_varnock_cword]}
  command=${_varnock_words[1]-}
  # A message areas' command is named by its two words.
  if [[ $command == msg ]] && ((_varnock_cword > 2)); then
    command="msg ${_varnock_words[2]-}"
    first=3
  fi
  COMPREPLY=()

  if ((_varnock_cword == 1)); then
    if [[ $cur == -* ]]; then
      candidates=($_varnock_program_options)
    else
      candidates=("${_varnock_commands[@]}")
    fi
  elif [[ $command == msg ]] && ((_varnock_cword == 2)); then
    if [[ $cur == -* ]]; then
      candidates=(${_varnock_options[msg]})
    else
      candidates=("${_varnock_msg_commands[@]}")
    fi
  elif [[ -n $command && $command != msg && -n ${_varnock_options[$command]+set} ]]; then
    # Which operand the word would be, or which option's value.
    for ((i = first; i < _varnock_cword; i++)); do
      word=${_varnock_words[i]}
      if [[ -n $options_end || $word != -* || $word == - ]]; then
        ((operand++))
      elif [[ $word == -- ]]; then
        options_end=1
      elif [[ $word != *=* && -n ${_varnock_values[$word]+set} ]]; then
        ((i++))
      fi
    done
    word=${_varnock_words[_varnock_cword - 1]}
    if [[ -z $options_end && $word == -* && $word != *=* && -n ${_varnock_values[$word]+set} &&
          " ${_varnock_options[$command]} " == *" $word "* ]]; then
      kind=${_varnock_values[$word]}
    elif [[ -z $options_end && $cur == --*=* ]]; then
      kind=${_varnock_values[${cur%%=*}]-}
      prefix=${cur%%=*}=
      cur=${cur#*=}
    elif [[ -z $options_end && $cur == -* ]]; then
      candidates=(${_varnock_options[$command]})
    elif ((operand == 0)); then
      kind=${_varnock_operands[$command]-}
      [[ $kind == file ]] && candidates=(-)
    fi
    case $kind in
      '' | none) ;;
      area)
        _varnock_area_names "${_varnock_words[0]}" "$command"
        candidates=("${_varnock_names[@]}")
        ;;
      style)
        _varnock_style "$cur"
        candidates=("${_varnock_found[@]}")
        ;;
      file | dir)
        _varnock_files "$cur" "$kind"
        candidates+=("${_varnock_found[@]}")
        ;;
      *) candidates=($kind) ;;
    esac
  fi

  # What is offered replaces the text bash gives as $2: the part of the word
  # after its last break character (COMP_WORDBREAKS, ':' and '=' among
  # them), or the part after an open quote.
  local typed=$_varnock_typed replaced=${2-} quote kept
  _varnock_dequote "$typed"
  quote=$_varnock_quote
  if [[ -n $quote ]]; then
    kept=$_varnock_before
  elif [[ $typed == *"$replaced" ]]; then
    _varnock_dequote "${typed:0:${#typed}-${#replaced}}"
    kept=${#_varnock_value}
  else
    kept=0
  fi
  local candidate nospace=
  for candidate in "${candidates[@]}"; do
    [[ $candidate == "$cur"* ]] || continue
    candidate=$prefix$candidate
    [[ $candidate == */ ]] && nospace=1
    _varnock_quote_text "${candidate:kept}" "$quote"
    COMPREPLY+=("$_varnock_quoted")
  done
  [[ -n $nospace ]] && compopt -o nospace 2>/dev/null
  return 0
}

complete -F _varnock varnock
