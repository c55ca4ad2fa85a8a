#!/usr/bin/env bash
# The planet's own erosion (its keys after the classic lines of the planet
# file) on map, mesh and water: a planet file with the keys gives what the
# classic file gives with the same flags; a flag replaces one of its values,
# --erosion 0 turns it off; a bad value refuses the file in one line naming
# it, nothing written.
#   planet_erosion.sh CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

command -v gdal_translate >/dev/null || { echo "SKIP: no gdal_translate"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# same NAME A B: the two files have the same bytes
same() { cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"; }
# pixels NAME A B: the two rasters have the same cells (their metadata
# carries each planet's own file)
cells() { gdal_translate -q -of ENVI "$1" "$1.bin" && echo "$1.bin"; }
pixels() { cmp -s "$(cells "$2")" "$(cells "$3")" || fail "$1: the cells of $2 and $3 differ"; }

"$cli" new p.pla >/dev/null
keys() { cat p.pla; printf '%s\r\n' "$@" ""; }
keys $'Erosion: \t2' $'ErosionK: \t2e-06' $'Hebung: \t0.0001' >e.pla
flags=(--erosion 2 --erosion-k 2e-6 --uplift 1e-4)
cube=(--projection cube --width 256 --grid 64)

# --- maps: the planet's erosion, a flag over it, switched off
"$cli" map height e.pla a.tif "${cube[@]}" 2>err.txt || fail "map: $(cat err.txt)"
"$cli" map height p.pla b.tif "${cube[@]}" "${flags[@]}"
pixels "map" a_px.tif b_px.tif
pixels "map -Z" a_nz.tif b_nz.tif
grep -aq "ErosionK: "$'\t'"2e-06" a_px.tif || fail "map: the planet's file in the map is not the planet's"
"$cli" map height e.pla c.tif "${cube[@]}" --erosion-k 3e-6 2>err.txt || fail "map flag: $(cat err.txt)"
"$cli" map height p.pla d.tif "${cube[@]}" --erosion 2 --erosion-k 3e-6 --uplift 1e-4
pixels "map flag" c_px.tif d_px.tif
cmp -s a_px.tif.bin c_px.tif.bin && fail "map flag: --erosion-k did not change the map"
"$cli" map height e.pla off.tif --projection cube --width 256 --erosion 0
"$cli" map height p.pla plain.tif --projection cube --width 256
pixels "map off" off_px.tif plain_px.tif
cmp -s a_px.tif.bin plain_px.tif.bin && fail "map: the planet's erosion changed nothing"

# --- a globe (which carries the planet's file too) and the water
globe=(--subdivisions 8 --texture-width 256 --grid 64)
"$cli" mesh e.pla a.glb "${globe[@]}" 2>err.txt || fail "mesh: $(cat err.txt)"
"$cli" mesh e.pla b.glb "${globe[@]}" "${flags[@]}"
"$cli" mesh e.pla off.glb "${globe[@]}" --erosion 0
same "mesh" a.glb b.glb
cmp -s a.glb off.glb && fail "mesh: the planet's erosion changed nothing"
if command -v ogrinfo >/dev/null; then
  "$cli" water e.pla a.gpkg --grid 64 --summary >a.json 2>err.txt || fail "water: $(cat err.txt)"
  "$cli" water p.pla b.gpkg --grid 64 --summary "${flags[@]}" >b.json
  same "water" a.json b.json
  grep -q eroded_m3 a.json || fail "water: no erosion in $(cat a.json)"
fi

# --- a bad value: exit 1, one line naming the file, line, key and range
keys $'Erosion: \t2' $'ErosionK: \t-1' >bad.pla
touch out.txt err.txt
while IFS='|' read -r name args; do
  before=$(ls -A)
  # shellcheck disable=SC2086
  "$cli" $args >out.txt 2>err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit $rc, not 1"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: $(wc -l <err.txt) lines: $(cat err.txt)"
  grep -Fq "bad.pla: line 81: ErosionK: -1 is out of range; an erodibility from 0 to 1" err.txt ||
    fail "$name: $(cat err.txt)"
  [ "$(ls -A)" = "$before" ] || fail "$name: the folder changed"
done <<'CASES'
map|map height bad.pla x.tif --projection cube --width 256
mesh|mesh bad.pla x.glb --subdivisions 8 --texture-width 256
water|water bad.pla x.gpkg --grid 64
export|export png bad.pla x.png --size 256
CASES

[ $failures -eq 0 ] && echo "planet erosion: all checks passed"
exit $((failures > 0))
