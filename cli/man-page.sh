#!/usr/bin/env bash
# Writes the man page of vendrola-cli with help2man: name, synopsis, options
# and the list of commands from `vendrola-cli --help`, then a section COMMANDS
# with the help of every command that list names, so the page says what the
# tool's own help says and needs no edit when a command or option changes.
#   man-page.sh CLI HELP2MAN VERSION OUT
set -euo pipefail
cli=$1 help2man=$2 version=$3 out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# roff of one command's help: "Positionals:"/"Options:" as headings, each
# entry "  NAME TYPE   description" (or the description alone on the next
# line) as a tagged paragraph, other lines as paragraphs
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" | awk '
    function flush() { if (tag != "") { print ".TP"; print "\\fB" tag "\\fR"; tag = "" } }
    /^[A-Za-z]+:$/ { flush(); print ".PP"; print "\\fI" $0 "\\fR"; next }
    /^  [^ ]/ {
      flush()
      line = substr($0, 3)
      split_at = match(line, /   +/)
      if (split_at) {
        print ".TP"; print "\\fB" substr(line, 1, split_at - 1) "\\fR"
        print substr(line, split_at + RLENGTH)
      } else {
        tag = line
      }
      next
    }
    /^ +[^ ]/ { sub(/^ +/, ""); if (tag != "") { flush() } print; next }
    /^$/ { flush(); next }
    { flush(); print ".PP"; print }
    END { flush() }'
}

{
  echo "[COMMANDS]"
  "$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' |
    while read -r command; do
      echo ".SS \"$command\""
      "$cli" "$command" --help | roff
    done
  echo "[SEE ALSO]"
  echo "The manual of every command, with examples: docs/cli.md in the Vendrola sources;"
  echo "whole\\-planet maps: docs/maps.md; globes: docs/globe.md."
  echo "[COPYRIGHT]"
  echo "Copyright 2027 The Vendrola developers. MIT licence (the file LICENSE)."
} > "$work/include"

"$help2man" --no-info --no-discard-stderr --version-string="$version" \
  --name="imaginary planets from layered noise, without a window" \
  --include="$work/include" --output="$work/page.1" "$cli"
mv "$work/page.1" "$out"
