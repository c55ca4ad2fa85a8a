#!/usr/bin/env bash
# Writes the help blocks of docs/cli.md afresh from the tool's own --help:
# every block between "<!-- help: COMMAND -->" and "<!-- end help -->" (an
# empty COMMAND is the tool's own help), and, before the line
# "<!-- commands without a section -->", a section for each command that
# `vendrola-cli --help` lists and the document has no block for yet.
#   scripts/make-cli-doc.sh [--check] [CLI]
# CLI defaults to build/release/cli/vendrola-cli. With --check nothing is
# written: the status is 1, with the difference, when the document is not
# what the tool says (the CTest docs.cli_help runs that).
set -euo pipefail
check=0
if [[ ${1-} == --check ]]; then
  check=1
  shift
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath -m -- "${1:-$top/build/release/cli/vendrola-cli}")
cd "$top"
doc=docs/cli.md
[[ -x $cli ]] || { echo "make-cli-doc.sh: no tool at $cli (build it first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One help block, without the blank lines that end the help
help_block() {
  echo '```text'
  if [[ -n $1 ]]; then "$cli" "$1" --help; else "$cli" --help; fi |
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
  echo '```'
}

"$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' > "$work/commands"
documented=()
{
  skipping=0
  while IFS= read -r line; do
    if ((skipping)); then
      [[ $line == '<!-- end help -->' ]] || continue
      skipping=0
    fi
    if [[ $line =~ ^\<\!--\ help:\ ?([a-z0-9-]*)\ --\>$ ]]; then
      command=${BASH_REMATCH[1]}
      if [[ -n $command ]] && ! grep -qx -- "$command" "$work/commands"; then
        echo "make-cli-doc.sh: $doc has a block for '$command', which the tool no longer has" >&2
        exit 1
      fi
      documented+=("$command")
      echo "$line"
      help_block "$command"
      skipping=1
      continue
    fi
    if [[ $line == '<!-- commands without a section -->' ]]; then
      while read -r command; do
        [[ " ${documented[*]} " == *" $command "* ]] && continue
        printf '## %s\n\n<!-- help: %s -->\n' "$command" "$command"
        help_block "$command"
        printf '<!-- end help -->\n\n'
      done < "$work/commands"
    fi
    echo "$line"
  done < "$doc"
} > "$work/cli.md"
if ((skipping)); then
  echo "make-cli-doc.sh: $doc has a help block without its '<!-- end help -->'" >&2
  exit 1
fi

if ((check)); then
  if ! diff -u "$doc" "$work/cli.md"; then
    echo "FAIL: $doc differs from the tool's --help; bash scripts/make-cli-doc.sh writes it afresh" >&2
    exit 1
  fi
  echo "$doc matches the tool's --help"
else
  cp "$work/cli.md" "$doc"
fi
