#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix gives the tool, its
# man page where `man` finds it, and its bash completion, which completes the
# installed tool's commands, options and choices.
#   install.sh BUILD_DIR MAN_PAGE_BUILT(0|1)
set -euo pipefail
build=$1 man_built=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 ||
  fail "install: $(cat "$prefix/install.log")"
[[ -x $prefix/bin/vendrola-cli ]] || fail "no vendrola-cli in bin/"

# Completion: the function the script registers, driven as bash drives it
completion=$prefix/share/bash-completion/completions/vendrola-cli
[[ -f $completion ]] || fail "no completion in share/bash-completion/completions"
cd "$prefix"
touch planet.pla
PATH=$prefix/bin:$PATH
# shellcheck source=/dev/null
source "$completion"
complete -p vendrola-cli | grep -q -- '-F _vendrola_cli' || fail "the completion is not registered"
completes() {  # completes EXPECTED WORD...: the last word completed offers EXPECTED
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _vendrola_cli
  [[ " ${COMPREPLY[*]} " == *" $expected "* ]] ||
    fail "'$*' completes to '${COMPREPLY[*]}', without $expected"
}
completes map vendrola-cli m
completes random vendrola-cli ""
completes --time vendrola-cli --t
completes height vendrola-cli map ""
completes normal vendrola-cli map --width 512 n
completes bmp vendrola-cli export ""
completes --projection vendrola-cli map height --pro
completes --subdivisions vendrola-cli mesh --
completes zstd vendrola-cli map height --compress ""
completes floor vendrola-cli mesh --sea f
completes planet.pla vendrola-cli map height pl
completes planet.pla vendrola-cli --time render pl

# The man page, found through MANPATH
if [[ $man_built != 1 ]]; then
  echo "SKIP: no man page was built (no help2man)"
  exit 77
fi
page=$prefix/share/man/man1/vendrola-cli.1
[[ -f $page ]] || fail "no man page in share/man/man1"
found=$(MANPATH=$prefix/share/man man -w vendrola-cli) || fail "man does not find the page"
[[ $found == "$page" ]] || fail "man finds $found, not $page"
text=$(MANPATH=$prefix/share/man MANWIDTH=100 man vendrola-cli 2> /dev/null)
for heading in NAME SYNOPSIS OPTIONS COMMANDS; do
  grep -qx "$heading" <<< "$text" || fail "the man page has no $heading"
done
grep -q -- '--projection' <<< "$text" || fail "the man page lacks the map command's options"
echo "tool, man page and completion installed"
