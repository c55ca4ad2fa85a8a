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

# --- runoff from the climate: less water than 500 mm everywhere on this
# planet, the same on 1 and 3 threads, the lakes' field dry
"$cli" water p.pla c1.gpkg --grid 128 --runoff climate --threads 1 >/dev/null 2>err.txt ||
  fail "runoff climate: $(cat err.txt)"
"$cli" water p.pla c3.gpkg --grid 128 --runoff climate --threads 3 >/dev/null
ogrinfo -ro -al -q c1.gpkg rivers lakes >c1.txt
ogrinfo -ro -al -q c3.gpkg rivers lakes >c3.txt
cmp -s c1.txt c3.txt || fail "runoff climate: other rivers or lakes on 3 threads"
grep -q "dry: Integer" <<<"$(ogrinfo -ro -so c1.gpkg lakes)" || fail "runoff climate: lakes without dry"
grep -q "dry: Integer" <<<"$lakes" && fail "lakes: the field dry without --runoff climate"
# how far each lake is filled: full, partial or a salt flat, its water no
# higher than its spill height and no wider than its basin, only full lakes
# spilling; these fields only with the climate's runoff
for pattern in "water: String" "level_m: Real" "volume_m3: Real" "wet_km2: Real" "spill_m3s: Real"; do
  grep -q "$pattern" <<<"$(ogrinfo -ro -so c1.gpkg lakes)" || fail "runoff climate: lakes without $pattern"
  grep -q "$pattern" <<<"$lakes" && fail "lakes: $pattern without --runoff climate"
done
bad=$(ogrinfo -ro -q -sql "SELECT COUNT(*) AS n FROM lakes WHERE water NOT IN ('full', 'partial', 'salt flat')
  OR level_m > surface_m + 1e-6 OR wet_km2 > area_km2 * (1 + 1e-9) OR (water <> 'full' AND spill_m3s <> 0)
  OR (water = 'salt flat') <> (dry = 1) OR (water = 'salt flat' AND volume_m3 <> 0)" c1.gpkg |
  awk -F' = ' '/n \(Integer\)/ {print $2}')
[ "$bad" = 0 ] || fail "runoff climate: $bad lakes filled out of place"
sum() { ogrinfo -ro -q -sql "SELECT SUM(discharge_m3s) AS q FROM rivers" "$1" | awk -F' = ' '/q \(Real\)/ {print $2}'; }
python3 -c "import sys; a,b=map(float,sys.argv[1:]); sys.exit(not 0<b<a)" "$(sum w.gpkg)" "$(sum c1.gpkg)" ||
  fail "runoff climate: the rivers carry $(sum c1.gpkg), not less than $(sum w.gpkg)"

# --- erosion: off at 0 (the same rivers), its volumes balanced, the same on
# 1 and 3 threads, other rivers when on
"$cli" water p.pla e0.gpkg --grid 128 --summary --threads 1 --erosion 0 >e0.json
cmp -s s1.json e0.json || fail "erosion 0: $(cat e0.json) vs $(cat s1.json)"
ogrinfo -ro -al -q e0.gpkg rivers coastline >e0.txt
cmp -s r1.txt e0.txt || fail "erosion 0: other rivers or coastline"
"$cli" water p.pla e1.gpkg --grid 128 --summary --threads 1 --erosion 3 --uplift 1e-4 >e1.json 2>err.txt ||
  fail "erosion: $(cat err.txt)"
"$cli" water p.pla e3.gpkg --grid 128 --summary --threads 3 --erosion 3 --uplift 1e-4 >e3.json
cmp -s e1.json e3.json || fail "erosion threads: $(cat e1.json) vs $(cat e3.json)"
python3 - e1.json s1.json <<'PY' || fail "erosion summary: $(cat e1.json)"
import json, sys
e, s = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
sys.exit(not (e["eroded_m3"] > 0 and abs(e["eroded_m3"] - e["deposited_m3"] - e["to_sea_m3"]) <= 1e-9 * e["eroded_m3"]
              and e["land_km2"] == s["land_km2"] and e["rivers"] > 0 and e["lakes"] != s["lakes"]))
PY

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
runoff|--runoff: '-1' is not a number of mm a year, 0 or more, or climate|p.pla x.gpkg --runoff=-1
runoff word|--runoff: 'wet' is not a number of mm a year, 0 or more, or climate|p.pla x.gpkg --runoff wet
min-area|--min-area: '0' is not a number of km2 above 0|p.pla x.gpkg --min-area 0
threads|--threads: '0' is not a whole number from 1 to 1024|p.pla x.gpkg --threads 0
folder|folder.gpkg: is a folder|p.pla folder.gpkg --grid 64
extension|x.shp: the water is written as .gpkg or .geojson|p.pla x.shp --grid 64
planet|nope.pla: cannot be opened|nope.pla kept.gpkg --grid 64
erosion steps|--erosion: -1 is out of range; a whole number of steps from 0 to 10000|p.pla x.gpkg --grid 64 --erosion=-1
erosion cap|--erosion: 10001 is out of range|p.pla x.gpkg --grid 64 --erosion 10001
erosion text|--erosion: '1.5' is not a whole number|p.pla x.gpkg --grid 64 --erosion 1.5
erosion years|--erosion-years: 'nan' is not a number|p.pla x.gpkg --grid 64 --erosion 2 --erosion-years nan
erosion k|--erosion-k: -1 is out of range; an erodibility from 0 to 1|p.pla x.gpkg --grid 64 --erosion 2 --erosion-k=-1
erosion m|--erosion-m: 3 is out of range; an exponent of the area from 0 to 2|p.pla x.gpkg --grid 64 --erosion 2 --erosion-m 3
erosion n|--erosion-n: 0 is out of range; an exponent of the slope from 0.5 to 4|p.pla x.gpkg --grid 64 --erosion 2 --erosion-n 0
diffusion|--diffusion: -5 is out of range; m2 a year from 0 to 1e9|p.pla x.gpkg --grid 64 --erosion 2 --diffusion=-5
unstable|--diffusion: 1e\+09 m2 a year over --erosion-years 1e\+06 is an unstable step on grid 64; their product must be at most [0-9.e+]+ m2|p.pla x.gpkg --grid 64 --erosion 2 --diffusion 1e9 --erosion-years 1e6
uplift|--uplift: 1 is out of range; metres a year from 0 to 0.1|p.pla x.gpkg --grid 64 --erosion 2 --uplift 1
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

# --- the rivers run downhill on the carved heights: every vertex of every
# river (the drainage's cell centres, source first) sampled on a height map
# with --water of the same drainage, finer than the grid (8 map cells a grid
# cell), where its masks say river or lake (a source's centre can lie beyond
# its channel's start), never higher than the vertex before it
"$cli" water p.pla d.gpkg --grid 64 --min-area 1e5 2>err.txt || fail "water: $(cat err.txt)"
for kind in height masks; do
  "$cli" map $kind p.pla carved-$kind.tif --projection equirect --width 2048 --water --grid 64 \
    --min-area 1e5 2>err.txt || fail "carved $kind: $(cat err.txt)"
done
ogr2ogr -f CSV -lco GEOMETRY=AS_WKT rivers.csv d.gpkg rivers 2>err.txt || fail "csv: $(cat err.txt)"
python3 - rivers.csv >points.txt <<'PY' || fail "no river vertices"
import csv, re, sys
csv.field_size_limit(1 << 30)
rows = list(csv.DictReader(open(sys.argv[1])))
for k, row in enumerate(rows):
    for part in re.findall(r"\(([^()]+)\)", row["WKT"]):
        for point in part.split(","):
            lon, lat = point.split()
            print(k, lon, lat)
sys.exit(not rows)
PY
cut -d' ' -f2,3 points.txt | gdallocationinfo -valonly -geoloc carved-height.tif >heights.txt 2>err.txt ||
  fail "gdallocationinfo: $(cat err.txt)"
for band in 8 9; do  # lake, river
  cut -d' ' -f2,3 points.txt | gdallocationinfo -valonly -geoloc -b $band carved-masks.tif \
    >wet-$band.txt 2>err.txt || fail "gdallocationinfo: $(cat err.txt)"
done
python3 - points.txt heights.txt wet-8.txt wet-9.txt <<'PY' || fail "a river rises on the carved heights"
import sys
points = [line.split() for line in open(sys.argv[1])]
# A point on the map's edge (a river split at the date line) has no cell
heights = [float(v) if v.strip() else None for v in open(sys.argv[2])]
lake = [v.strip() == "1" for v in open(sys.argv[3])]
river = [v.strip() == "1" for v in open(sys.argv[4])]
assert len(points) == len(heights) == len(lake) == len(river) > 100, len(points)
wet = [a or b for a, b in zip(lake, river)]
assert sum(wet) > len(points) // 2, (sum(wet), len(points))
rises, last = 0, {}
for (river, lon, lat), h, w in zip(points, heights, wet):
    if h is None or not w:
        continue
    if river in last and h > last[river]:
        rises += 1
        print(f"river {river} rises at {lon},{lat}: {last[river]} to {h}", file=sys.stderr)
    last[river] = min(h, last.get(river, h))
sys.exit(rises > 0)
PY

# --- tiles made apart share one drainage file: the first writes it, the
# next reads it, and a file made for another runoff is refused in one line
# with nothing written
tile() { "$cli" map color p.pla t.png --projection equirect --width 512 --water --grid 64 \
  --tiles 2,1 --drainage p.drainage "$@"; }
tile --tile 0,0 2>err.txt || fail "first tile: $(cat err.txt)"
[ -f p.drainage ] || fail "the first tile wrote no drainage file"
tile --tile 1,0 2>err.txt || fail "second tile: $(cat err.txt)"
for t in 0 1; do
  [ -f "t_${t}_0.png" ] || fail "no tile $t"
done
if tile --tile 1,0 --runoff 250 >out.txt 2>err.txt; then
  fail "a drainage file of another runoff was read"
fi
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q "p.drainage: the drainage of this planet on grid 64 with runoff 500 mm, not of this map's planet on grid 64 with runoff 250 mm" err.txt ||
  fail "foreign drainage: $(cat err.txt)"

# --- a globe reads the same drainage file (or writes it), with the bytes of
# a globe that makes its own; --drainage needs --water and refuses --erosion
globe() { "$cli" mesh p.pla "$@" --subdivisions 8 --texture-width 256 --water --grid 64; }
globe g0.glb 2>err.txt || fail "globe: $(cat err.txt)"
globe g1.glb --drainage p.drainage 2>err.txt || fail "globe reading the drainage: $(cat err.txt)"
cmp -s g0.glb g1.glb || fail "a globe of the drainage file differs from one of its own"
globe g2.glb --drainage g.drainage 2>err.txt || fail "globe writing the drainage: $(cat err.txt)"
cmp -s p.drainage g.drainage || fail "the globe's drainage file differs from the map's"
for extra in "--erosion 1" ""; do
  # shellcheck disable=SC2086
  if "$cli" mesh p.pla g3.glb --subdivisions 8 --drainage p.drainage ${extra:+--water $extra} \
      2>err.txt; then
    fail "mesh --drainage ${extra:-without --water} was taken"
  fi
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q -- "--drainage" err.txt && [ ! -e g3.glb ] ||
    fail "mesh --drainage ${extra:-without --water}: $(cat err.txt)"
done

# --- lakes at a pole: the runs of cells beside a pole sweep through many
# degrees of longitude, and their outlines once crossed themselves there,
# so that this planet's lakes could not be written
presets=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../presets" && pwd)
"$cli" water "$presets/sandmond.pla" pole.gpkg --grid 384 2>err.txt || fail "lakes at a pole: $(cat err.txt)"
if [ -f pole.gpkg ]; then
  invalid=$(ogrinfo -ro -q -dialect SQLite -sql "SELECT COUNT(*) AS n FROM lakes WHERE NOT ST_IsValid(geom)" pole.gpkg |
            awk -F' = ' '/n \(Integer\)/ {print $2}')
  [ "$invalid" = 0 ] || fail "lakes at a pole: $invalid invalid polygons"
  [ "$(ogrinfo -ro -q -dialect SQLite -sql "SELECT COUNT(*) AS n FROM lakes WHERE ST_MinY(geom) < -89.9" pole.gpkg |
       awk -F' = ' '/n \(Integer\)/ {print $2}')" -gt 0 ] || fail "lakes at a pole: none reaches the pole"
fi

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "water: all checks passed"
