#!/usr/bin/env bash
# Compares the outputs of golden-outputs with the pinned files in
# tests/golden/files, byte for byte, and names every file that moved, is
# missing or is new. Usage: check.sh GOLDEN_OUTPUTS_PROGRAM
set -euo pipefail
program="$1"
pinned="$(cd "$(dirname "$0")" && pwd)/files"
fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT
"$program" "$fresh" >/dev/null
status=0
for f in "$fresh"/*; do
  name="$(basename "$f")"
  if [ ! -f "$pinned/$name" ]; then
    echo "new output not pinned: $name (scripts/update-golden.sh pins it)"
    status=1
  elif ! cmp -s "$f" "$pinned/$name"; then
    echo "pinned output moved: tests/golden/files/$name ($(cmp "$f" "$pinned/$name" 2>&1 | sed 's/.*: //'))"
    status=1
  fi
done
for f in "$pinned"/*; do
  name="$(basename "$f")"
  [ -f "$fresh/$name" ] || { echo "pinned output no longer written: $name"; status=1; }
done
[ "$status" -eq 0 ] && echo "all $(ls "$pinned" | wc -l) pinned outputs unchanged"
exit "$status"
