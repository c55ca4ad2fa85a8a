#!/bin/bash
# A test build with one kind of map more, "constant" (CMake option
# VENDROLA_CONSTANT_KIND: one entry of the kinds' table and its sampler, no
# other edit), and what it shows: the kind in the tool's help and choices, in
# the Python module's kinds with a map written, and in the window's dialog
# (its tests go through every kind of the table).
#   bash scripts/constant-kind.sh [BUILD_DIR]    (default build/constant)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/constant}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDROLA_BENCH=OFF \
  -DVENDROLA_CONSTANT_KIND=ON >/dev/null
cmake --build "$build" --target vendrola-cli _vendrola MapExportDialogTest -- -j3

fail() { echo "FAIL: $*" >&2; exit 1; }
cli=$build/cli/vendrola-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$cli" map --help >help.txt
grep -q "constant (one band of 0.5 everywhere" help.txt || fail "the tool's help names no constant kind"
grep -q "constants (tif)" help.txt || fail "the map command's summary names no constant maps"
"$cli" new p.pla
"$cli" map constant p.pla c.tif --projection equirect --width 512
if "$cli" map constant p.pla c.tif --projection equirect --width 512 --relief 2>err.txt; then
  fail "--relief taken for a constant map"
fi
grep -q -- "--relief applies to color maps only" err.txt || fail "wrong refusal: $(cat err.txt)"

# The Python the module is built for (the one CMake picks: Debian's, with NumPy)
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
PYTHONPATH=$build/python "${python:-python3}" - <<'PY'
import vendrola
assert "constant" in vendrola.MAP_KINDS, vendrola.MAP_KINDS
vendrola.write_map(vendrola.Planet(), "py.tif", "constant", "equirect", 512)
PY
cmp c.tif py.tif || fail "Python's constant map is not the tool's"
if command -v gdalinfo >/dev/null; then
  gdalinfo -stats c.tif | grep -q "Minimum=0.500, Maximum=0.500" || fail "the cells are not 0.5"
fi
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$build/tests/ui/MapExportDialogTest" >dialog.txt ||
  { cat dialog.txt; fail "the dialog's tests with the constant kind"; }
echo "constant kind: in the tool's help, Python's kinds and the dialog"
