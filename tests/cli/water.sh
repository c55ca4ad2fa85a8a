#!/usr/bin/env bash
# The water command read back by GDAL's ogrinfo: the GeoPackage's and the
# GeoJSON files' layers (rivers, lakes, coastline), geometry types, fields
# and CRS; feature counts as
# the summary says; the summary's areas adding up exactly; the same rivers
# on one and three threads; discharge in proportion to the runoff; bad input
# refused in one line with the folder left as it was, an existing output
# kept. Exits 77 (skipped) when ogrinfo is not installed.
#   water.sh CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
command -v ogrinfo >/dev/null || { echo "SKIP: no ogrinfo"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$1" "$2"; }
count() { ogrinfo -ro -q -sql "SELECT COUNT(*) AS n FROM $2" "$1" | awk -F' = ' '/n \(Integer\)/ {print $2}'; }

"$cli" new p.pla >/dev/null
"$cli" water p.pla w.gpkg --grid 128 --summary --threads 1 >s1.json 2>err.txt || fail "water: $(cat err.txt)"

# --- the GeoPackage as GDAL reads it
rivers=$(ogrinfo -ro -so w.gpkg rivers)
lakes=$(ogrinfo -ro -so w.gpkg lakes)
coastline=$(ogrinfo -ro -so w.gpkg coastline)
for pattern in "Geometry: Multi Line String" "strahler: Integer" "area_km2: Real" \
               "discharge_m3s: Real" "length_km: Real" "to_sea: Integer" \
               'ELLIPSOID\["Planet sphere",12000000,0'; do
  grep -Eq "$pattern" <<<"$rivers" || fail "rivers: no '$pattern'"
done
for pattern in "Geometry: Multi Polygon" "area_km2: Real" "surface_m: Real" "terminal: Integer"; do
  grep -Eq "$pattern" <<<"$lakes" || fail "lakes: no '$pattern'"
done
for pattern in "Geometry: Multi Line String" "length_km: Real" 'ELLIPSOID\["Planet sphere",12000000,0'; do
  grep -Eq "$pattern" <<<"$coastline" || fail "coastline: no '$pattern'"
done
[ "$(count w.gpkg coastline)" -gt 0 ] || fail "coastline: no lines"
# Within the date line and the poles
for info in "$rivers" "$lakes" "$coastline"; do
  extent=$(grep '^Extent:' <<<"$info" | tr -d '(),' )
  read -r _ x0 y0 _ x1 y1 <<<"$extent"
  python3 -c "import sys; x0,y0,x1,y1=map(float,sys.argv[1:]); sys.exit(not(-180<=x0<=x1<=180 and -90<=y0<=y1<=90))" \
    "$x0" "$y0" "$x1" "$y1" || fail "extent beyond the sphere: $extent"
done

# --- the summary
for key in land_km2 to_sea_km2 to_lakes_km2 lakes rivers longest_river_km; do
  field s1.json $key >/dev/null 2>&1 || fail "summary: no $key: $(cat s1.json)"
done
python3 - s1.json <<'PY' || fail "summary: the areas do not add up: $(cat s1.json)"
import json, sys
s = json.load(open(sys.argv[1]))
sys.exit(not (s["land_km2"] > 0 and s["to_sea_km2"] + s["to_lakes_km2"] == s["land_km2"]
              and s["longest_river_km"] > 0))
PY
[ "$(count w.gpkg rivers)" = "$(field s1.json rivers)" ] || fail "rivers: $(count w.gpkg rivers) features, the summary says $(field s1.json rivers)"
[ "$(count w.gpkg lakes)" = "$(field s1.json lakes)" ] || fail "lakes: $(count w.gpkg lakes) features, the summary says $(field s1.json lakes)"
[ "$(ogrinfo -ro -q -sql 'SELECT MIN(strahler) AS s FROM rivers' w.gpkg | awk -F' = ' '/s \(Integer\)/ {print $2}')" = 1 ] ||
  fail "rivers: no river of order 1"

# --- threads and runoff: the same rivers; discharge twice as much
"$cli" water p.pla t.gpkg --grid 128 --summary --threads 3 >s3.json
cmp -s s1.json s3.json || fail "threads: $(cat s1.json) vs $(cat s3.json)"
ogrinfo -ro -al -q w.gpkg rivers coastline >r1.txt
ogrinfo -ro -al -q t.gpkg rivers coastline >r3.txt
cmp -s r1.txt r3.txt || fail "threads: other rivers or coastline on 3 threads"
"$cli" water p.pla twice.gpkg --grid 128 --runoff 1000 >/dev/null
q() { ogrinfo -ro -q -sql "SELECT MAX(discharge_m3s) AS q FROM rivers" "$1" | awk -F' = ' '/q \(Real\)/ {print $2}'; }
python3 -c "import sys; a,b=map(float,sys.argv[1:]); sys.exit(not abs(b-2*a)<=1e-9*b)" "$(q w.gpkg)" "$(q twice.gpkg)" ||
  fail "runoff 1000: the largest discharge is $(q twice.gpkg), not twice $(q w.gpkg)"

# --- GeoJSON: two files, the same features
"$cli" water p.pla g.geojson --grid 128 >/dev/null 2>err.txt || fail "geojson: $(cat err.txt)"
[ -s g_rivers.geojson ] && [ -s g_lakes.geojson ] && [ -s g_coastline.geojson ] ||
  fail "geojson: not g_rivers.geojson, g_lakes.geojson and g_coastline.geojson: $(ls)"
[ ! -e g.geojson ] || fail "geojson: g.geojson written too"
[ "$(count g_rivers.geojson rivers)" = "$(field s1.json rivers)" ] || fail "geojson: rivers"
[ "$(count g_lakes.geojson lakes)" = "$(field s1.json lakes)" ] || fail "geojson: lakes"
[ "$(count g_coastline.geojson coastline)" = "$(count w.gpkg coastline)" ] || fail "geojson: coastline"

# --- bad input: exit 1, one line naming the option, the folder unchanged
mkdir folder.gpkg
cp w.gpkg kept.gpkg
touch out.txt err.txt
while IFS='|' read -r name pattern args; do
  before=$(ls -A)
  # shellcheck disable=SC2086
  "$cli" water $args >out.txt 2>err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit $rc, not 1"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: $(wc -l <err.txt) lines: $(cat err.txt)"
  grep -Eq -- "$pattern" err.txt || fail "$name: not '$pattern': $(cat err.txt)"
  [ "$(ls -A)" = "$before" ] || fail "$name: the folder changed"
done <<'EOF2'
grid low|--grid: '63' is not a whole number from 64 to 4096|p.pla x.gpkg --grid 63
grid high|--grid: '4097' is not a whole number from 64 to 4096|p.pla x.gpkg --grid 4097
grid text|--grid: '1e3' is not a whole number|p.pla x.gpkg --grid 1e3
runoff|--runoff: '-1' is not a number of mm a year, 0 or more|p.pla x.gpkg --runoff=-1
min-area|--min-area: '0' is not a number of km2 above 0|p.pla x.gpkg --min-area 0
threads|--threads: '0' is not a whole number from 1 to 1024|p.pla x.gpkg --threads 0
folder|folder.gpkg: is a folder|p.pla folder.gpkg --grid 64
extension|x.shp: the water is written as .gpkg or .geojson|p.pla x.shp --grid 64
planet|nope.pla: cannot be opened|nope.pla kept.gpkg --grid 64
EOF2
cmp -s w.gpkg kept.gpkg || fail "a failed run changed the existing kept.gpkg"
# A grid beyond the memory: refused before allocating, naming what it needs
# (a sanitizer's build cannot start within the limit: that case is skipped)
(ulimit -v 1500000; "$cli" water p.pla x.gpkg --grid 4096 >out.txt 2>err.txt)
rc=$?
if grep -q ReserveShadowMemoryRange err.txt; then
  echo "skipped the memory case: the sanitizer needs more address space than the limit"
else
  [ $rc -eq 1 ] || fail "memory: not refused"
  grep -Eq -- "--grid 4096: the drainage of 100663296 cells needs about [0-9.]+ GB of memory, and 1\.[0-9] GB are available" err.txt ||
    fail "memory: $(cat err.txt)"
fi

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "water: all checks passed"
