# Bash completion of vendrola-cli: commands, their options, the choices of
# an option or a positional that has a fixed set, and file names elsewhere.
# Everything is read from the tool's own --help when a word is completed, so
# a command or option added to the tool completes with no change here:
#   Subcommands:            "  NAME   description" lines
#   Positionals:, Options:  "  [-x,]--name TYPE" (TYPE only when it takes a
#                           value; "TEXT:{a,b,c}" lists its choices)
# Installed as share/bash-completion/completions/vendrola-cli; for a build
# tree, `source cli/completion/vendrola-cli.bash` in the shell.

# The help of the tool named by $1 (the command word as typed), for the
# subcommand $2 when it is given; nothing when the tool cannot be run.
_vendrola_cli_help() {
  local tool
  tool=$(type -P -- "$1") || return 0
  if [[ -n ${2-} ]]; then
    "$tool" "$2" --help 2>/dev/null
  else
    "$tool" --help 2>/dev/null
  fi
}

_vendrola_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local tool=${COMP_WORDS[0]}
  COMPREPLY=()

  # The tool's commands, and the command on the line (the first word of that list)
  local commands sub="" i word
  commands=$(_vendrola_cli_help "$tool" | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word != -* ]] && grep -qx -- "$word" <<<"$commands"; then
      sub=$word
      break
    fi
  done
  if [[ -z $sub ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --time" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return 0
  fi

  # The command's options: "--name" alone is a flag, "--name TYPE" takes a value
  local help options="" option type line
  help=$(_vendrola_cli_help "$tool" "$sub")
  local -A types=()
  while IFS= read -r line; do
    [[ $line =~ ^\ \ (-[a-zA-Z],)?(--[a-z0-9-]+)(\ ([^ ]+))? ]] || continue
    option=${BASH_REMATCH[2]}
    options+="$option "
    types[$option]=${BASH_REMATCH[4]}
  done <<<"$help"

  # The value of an option: its choices; file names for a FILE or PATH;
  # nothing to offer for a number or a free text
  if [[ $prev == --* && -n ${types[$prev]+set} && -n ${types[$prev]} ]]; then
    type=${types[$prev]}
    if [[ $type == *:\{*\} ]]; then
      local choices=${type#*:\{}
      choices=${choices%\}}
      mapfile -t COMPREPLY < <(compgen -W "${choices//,/ }" -- "$cur")
    elif [[ $type == *FILE* || $type == *PATH* ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      compopt -o filenames 2>/dev/null || true
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
  fi

  # A positional: the first one may have choices (export's format, map's
  # kind); the others are files
  local positional=0
  for ((i = i + 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == --* ]]; then
      [[ -n ${types[$word]-} ]] && i=$((i + 1))
    elif [[ $word != -* ]]; then
      positional=$((positional + 1))
    fi
  done
  local first
  first=$(sed -n '/^Positionals:/{n;p;}' <<<"$help")
  if ((positional == 0)) && [[ $first =~ ^\ \ [a-z]+\ [A-Z]+:\{([^}]*)\} ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${BASH_REMATCH[1]//,/ }" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null || true
  fi
  return 0
}

complete -F _vendrola_cli vendrola-cli
