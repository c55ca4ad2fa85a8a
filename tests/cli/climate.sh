#!/usr/bin/env bash
# The climate's maps read back by GDAL's gdalinfo: a biome map's palette and
# its attribute table of class names (what a GIS shows as its legend), its
# cells within the classes; temperature and precipitation maps' units and
# ranges; the biome palette of colour maps and globes beside the classic
# default; bad input refused in one line with nothing written. Exits 77
# (skipped) when gdalinfo is not installed.
#   climate.sh CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
command -v gdalinfo >/dev/null || { echo "SKIP: no gdalinfo"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cli" random p.pla --seed 12 >/dev/null
at=(--projection equirect --width 512)
map=("${at[@]}" --grid 64)

# --- biomes: palette, classes and their names
"$cli" map biome p.pla b.tif "${map[@]}" 2>err.txt || fail "biome: $(cat err.txt)"
info=$(gdalinfo -stats b.tif)
for pattern in "Type=Byte, ColorInterp=Palette" "Color Table" " 0: 40,70,140,255" \
               " 10: 22,110,30,255" "<F>sea</F>" "<F>ice</F>" "<F>tundra</F>" \
               "<F>boreal forest</F>" "<F>temperate grassland/cold desert</F>" \
               "<F>woodland/shrubland</F>" "<F>temperate seasonal forest</F>" \
               "<F>temperate rain forest</F>" "<F>subtropical desert</F>" \
               "<F>tropical seasonal forest/savanna</F>" "<F>tropical rain forest</F>" \
               "<Usage>2</Usage>" "VENDROLA_KIND=biome" "VENDROLA_UNITS=class" \
               "VENDROLA_WATER_GRID=64"; do
  grep -Fq -- "$pattern" <<<"$info" || fail "biome: no '$pattern'"
done
max=$(awk -F= '/STATISTICS_MAXIMUM/ {print $2}' <<<"$info")
python3 -c "import sys; sys.exit(not 0 < float(sys.argv[1]) <= 10)" "$max" ||
  fail "biome: classes up to $max"

# --- temperature and precipitation: units and ranges
"$cli" map temperature p.pla t.tif "${map[@]}" 2>err.txt || fail "temperature: $(cat err.txt)"
"$cli" map precipitation p.pla r.tif "${map[@]}" --format cog 2>err.txt ||
  fail "precipitation: $(cat err.txt)"
gdalinfo t.tif | grep -q "VENDROLA_UNITS=degC" || fail "temperature: no unit degC"
gdalinfo r.tif | grep -q "VENDROLA_UNITS=mm/year" || fail "precipitation: no unit mm/year"
gdalinfo r.tif | grep -q "LAYOUT=COG" || fail "precipitation: not a COG"
low=$(gdalinfo -stats r.tif | awk -F= '/STATISTICS_MINIMUM/ {print $2}')
high=$(gdalinfo -stats r.tif | awk -F= '/STATISTICS_MAXIMUM/ {print $2}')
python3 -c "import sys; a,b=map(float,sys.argv[1:]); sys.exit(not 0 <= a < b)" "$low" "$high" ||
  fail "precipitation: from $low to $high"

# --- the biome palette: colour maps and the globe's textures change, the
# classic colours stay the default
"$cli" map color p.pla c.png "${at[@]}" 2>err.txt || fail "color: $(cat err.txt)"
"$cli" map color p.pla classic.png "${at[@]}" --palette classic 2>err.txt || fail "classic: $(cat err.txt)"
"$cli" map color p.pla biome.png "${map[@]}" --palette biome 2>err.txt || fail "palette: $(cat err.txt)"
cmp -s c.png classic.png || fail "--palette classic is not the default colour map"
cmp -s c.png biome.png && fail "--palette biome paints as the classic colours"
gdalinfo biome.png | grep -q "VENDROLA_PALETTE=biome" || fail "palette: no VENDROLA_PALETTE"
gdalinfo c.png | grep -q "VENDROLA_PALETTE" && fail "the classic colour map names a palette"
globe=(--subdivisions 8 --texture-width 256)
"$cli" mesh p.pla g.glb "${globe[@]}" 2>err.txt || fail "globe: $(cat err.txt)"
"$cli" mesh p.pla gb.glb "${globe[@]}" --palette biome --grid 64 2>err.txt ||
  fail "biome globe: $(cat err.txt)"
cmp -s g.glb gb.glb && fail "the biome globe has the classic textures"

# --- the climate's options and its runoff: on maps, globes and the water
"$cli" map precipitation p.pla steep.tif "${map[@]}" --lapse-rate 9.8 --trade-limit 25 \
  --polar-front 65 2>err.txt || fail "climate options: $(cat err.txt)"
cmp -s r.tif steep.tif && fail "the climate's options change no precipitation"
"$cli" map color p.pla eroded.png "${map[@]}" --palette biome --erosion 2 2>err.txt ||
  fail "eroded biomes: $(cat err.txt)"
"$cli" map color p.pla w.png "${map[@]}" --water 2>err.txt || fail "water: $(cat err.txt)"
"$cli" map color p.pla wc.png "${map[@]}" --water --runoff climate --lapse-rate 8 2>err.txt ||
  fail "the climate's runoff: $(cat err.txt)"
cmp -s w.png wc.png && fail "--runoff climate paints the rivers of the uniform runoff"
"$cli" mesh p.pla gw.glb "${globe[@]}" --water --runoff climate --grid 64 --polar-front 70 \
  2>err.txt || fail "globe of the climate's runoff: $(cat err.txt)"
grep -aq '"water_runoff":"climate"' gw.glb || fail "the globe does not say its runoff is the climate's"
"$cli" water p.pla w.gpkg --grid 64 --runoff climate --trade-limit 35 2>err.txt ||
  fail "water of the climate's runoff: $(cat err.txt)"

# --- bad input: one line, a non-zero exit, nothing written
bad() {
  local name=$1 expected=$2
  shift 2
  if "$cli" map "$@" >out.txt 2>err.txt; then fail "$name: accepted"; return; fi
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one line: $(cat err.txt)"
  grep -Fq -- "$expected" err.txt || fail "$name: '$(cat err.txt)' does not say '$expected'"
  [ ! -e bad.tif ] || fail "$name: left bad.tif"
}
bad "grid" "grid: 64 to 4096" biome p.pla bad.tif "${at[@]}" --grid 32
bad "cog biome" "a biome map is written as tif, not cog" biome p.pla bad.tif "${map[@]}" \
  --format cog
bad "png temperature" "png" temperature p.pla bad.png "${map[@]}"
bad "palette" "palette" color p.pla bad.tif "${map[@]}" --palette green
bad "palette on heights" "--palette applies to color maps only" height p.pla bad.tif "${at[@]}" --palette biome
bad "lapse rate" "--lapse-rate: '21' is not a number of K a km from 0 to 20" temperature p.pla \
  bad.tif "${map[@]}" --lapse-rate 21
bad "polar front" "--polar-front: 'inf' is not a number" biome p.pla bad.tif "${map[@]}" \
  --polar-front inf
bad "no climate" "--trade-limit needs a climate" color p.pla bad.png "${at[@]}" --trade-limit 20
for args in "--lapse-rate 5" "--runoff climate --trade-limit 60"; do
  # shellcheck disable=SC2086
  if "$cli" water p.pla bad.gpkg --grid 64 $args 2>err.txt; then fail "water $args: accepted"; fi
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "water $args: not one line: $(cat err.txt)"
  [ ! -e bad.gpkg ] || fail "water $args: left bad.gpkg"
done
if "$cli" mesh p.pla bad.glb "${globe[@]}" --palette biome --grid 63 2>err.txt; then
  fail "globe grid 63: accepted"
fi
grep -q "grid: 64 to 4096 cells a face side, not 63" err.txt || fail "globe grid: $(cat err.txt)"
[ ! -e bad.glb ] || fail "globe grid: left bad.glb"

[ "$failures" -eq 0 ] && echo "climate maps: gdalinfo reads their classes, colours and units"
exit $((failures > 0))
