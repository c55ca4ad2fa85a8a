# Sourced by the peak-memory scripts (map_memory.sh, globe_memory.sh) after
# `set -euo pipefail` with the headless tool as $1: sets `cli` (its full
# path), shifts it off, checks for GNU time, and moves into a fresh folder
# (removed on exit) holding the start planet as p.pla.
cli=$(realpath "$1")
shift
[ -x /usr/bin/time ] || { echo "install the Debian package time" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$cli" new p.pla
