#!/usr/bin/env bash
# Maps that are right or refused, run as real processes:
#   map_checks.sh CLI
# The format follows OUT's extension unless --format names one, which must
# agree with it; a mosaic is made only of the request's tiles; a planet whose
# radius cannot georeference an equirect map is refused. A refusal exits 1
# with one line naming what is wrong and leaves the folder as it was.
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The folder's names and bytes, to tell that a refusal changed nothing.
state() { ls -a | LC_ALL=C sort | while read -r f; do [ -f "$f" ] && echo "$f $(cksum <"$f")"; done; }

# refused PATTERN ARGS...: exit 1, one line on stderr saying PATTERN, the
# folder unchanged.
refused() {
  local pattern=$1
  shift
  local before
  before=$(state)
  "$cli" "$@" >out.txt 2>err.txt
  local rc=$?
  rm -f out.txt
  [ $rc -eq 1 ] || fail "'$*' exited $rc, not 1"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "'$*' wrote $(wc -l <err.txt) lines: $(cat err.txt)"
  grep -q -- "$pattern" err.txt || fail "'$*' does not say '$pattern': $(cat err.txt)"
  rm -f err.txt
  [ "$(state)" = "$before" ] || fail "'$*' changed the folder"
}

made() {
  "$cli" "$@" 2>err.txt || fail "'$*' failed: $(cat err.txt)"
  rm -f err.txt
}

# magic FILE BYTES: the file begins with the hex bytes.
magic() {
  [ "$(head -c $(( ${#2} / 2 )) "$1" | od -An -tx1 | tr -d ' \n')" = "$2" ] ||
    fail "$1 does not begin with $2"
}

"$cli" new p.pla
map=(--projection equirect --width 512)

# --- The format of OUT's extension
made map height p.pla h.tif "${map[@]}"
magic h.tif 49492a00  # a little-endian TIFF
made map height p.pla h.TIFF "${map[@]}"
magic h.TIFF 49492a00
made map height p.pla h.png "${map[@]}"
magic h.png 89504e47
made map height p.pla h.r16 "${map[@]}"
[ -s h.r16.vrt ] || fail "h.r16: no header beside it"
made map height p.pla noext "${map[@]}"
magic noext 89504e47  # no extension: png16
made map height p.pla h.dat "${map[@]}" --format r16
refused "the extension .tif is of the format tif, not png16" map height p.pla x.tif "${map[@]}" --format png16
refused "the extension .png is of the format png16, not tif" map height p.pla x.png "${map[@]}" --format tif
refused "x.jpg: .jpg is not a map format's extension" map color p.pla x.jpg "${map[@]}"
refused "a color map is written as png, not tif" map color p.pla x.tif "${map[@]}"

# --- Compression: the codec and level asked for, a COG under .tif; the
# cells the same whatever the codec
made map height p.pla z.tif "${map[@]}" --compress zstd --level 3
made map height p.pla n.tif "${map[@]}" --compress none
made map height p.pla c.tif "${map[@]}" --format cog
made map height p.pla fast.png "${map[@]}" --png-level 1
made map height p.pla slow.png "${map[@]}" --png-level 9
if command -v gdalinfo >/dev/null; then
  gdalinfo z.tif | grep -q 'COMPRESSION=ZSTD' || fail "z.tif is not zstd-compressed"
  gdalinfo n.tif | grep -q 'COMPRESSION=' && fail "n.tif is compressed"
  gdalinfo c.tif | grep -q 'LAYOUT=COG' || fail "c.tif is not a COG"
  gdalinfo c.tif | grep -q 'Overviews: ' || fail "c.tif has no overviews"
  cells() { gdal_translate -q -of XYZ "$1" /vsistdout/; }
  for f in z.tif c.tif; do cmp -s <(cells "$f") <(cells n.tif) || fail "$f holds other cells than n.tif"; done
  cmp -s <(cells fast.png) <(cells slow.png) || fail "the PNG's level changed its cells"
fi
[ "$(stat -c %s fast.png)" -ge "$(stat -c %s slow.png)" ] || fail "level 1 made a smaller PNG than 9"
ls -a | grep -q -e cells -e ovr -e vendrola && fail "compression left files: $(ls -a)"

# --- Earth's CRS for tools that take no other body: web tiles from it
made map color p.pla e.png "${map[@]}" --crs earth
refused "--crs earth labels equirect maps only" map color p.pla x.png --projection cube --width 256 --crs earth
if command -v gdalinfo >/dev/null; then
  info=$(gdalinfo e.png)
  grep -q 'ID\["EPSG",4326\]' <<<"$info" || fail "e.png is not labelled EPSG:4326: $info"
  grep -q 'VENDROLA_RADIUS_M=' <<<"$info" || fail "e.png does not keep the radius"
fi
if command -v gdal2tiles.py >/dev/null; then
  gdal2tiles.py -q -z 0-1 -w none e.png tiles >/dev/null 2>err.txt || fail "gdal2tiles: $(cat err.txt)"
  [ -s tiles/1/0/0.png ] || fail "gdal2tiles made no tiles: $(ls -R tiles | head)"
  rm -rf tiles err.txt
fi

# --- Mosaics: every tile checked before any mosaic is written
tiles=(map height p.pla m.tif "${map[@]}" --tiles 2,1)
made "${tiles[@]}" --tile 0,0
made "${tiles[@]}" --tile 1,0 --octaves 3
refused "m_1_0.tif: a tile of another map: octaves 3, not 7" "${tiles[@]}" --mosaic
rm m_1_0.tif
refused "m_1_0.tif: missing" "${tiles[@]}" --mosaic
made map height p.pla m.tif --projection equirect --width 1024 --tiles 2,1 --tile 1,0
refused "m_1_0.tif: a tile of another map: 512 x 512 cells, not 256 x 256" "${tiles[@]}" --mosaic
made "${tiles[@]}" --tile 1,0
echo old >m.vrt
made "${tiles[@]}" --mosaic
grep -q VRTDataset m.vrt || fail "the mosaic of the request's tiles was not written"
made "${tiles[@]}" --tile 1,0 --octaves 3
refused "octaves 3, not 7" "${tiles[@]}" --mosaic  # the good mosaic stays as it was
grep -q VRTDataset m.vrt || fail "a refused mosaic changed the one before"
# A tile cut short (a copy that stopped) and a folder in a tile's place
made "${tiles[@]}" --tile 1,0
head -c $(( $(stat -c %s m_1_0.tif) * 3 / 4 )) m_1_0.tif >cut.tif && mv cut.tif m_1_0.tif
refused "^vendrola-cli: m_1_0.tif: " "${tiles[@]}" --mosaic
rm m_1_0.tif && mkdir m_1_0.tif
refused "^vendrola-cli: m_1_0.tif: a folder, not a raster file$" "${tiles[@]}" --mosaic
rmdir m_1_0.tif
# Each tile records its cells' checksum, the same on 1 and 3 threads; a tile
# whose cells changed in place (one byte of an uncompressed tile, its header
# intact) is refused by it, named; untouched tiles pass
checksums() { grep -ao 'CELLS_CHECKSUM[^0-9a-f]*[0-9a-f]\{16\}' "$@" | tr -d '\0' | sort; }
for args in "r16 r16 --format r16" "tif tif --compress none" "png16 png16 --format png16"; do
  read -r ext recorded rest <<<"$args"
  sums=(map height p.pla s.$ext "${map[@]}" --tiles 2,1 $rest)
  made "${sums[@]}" --threads 1
  files=(s_0_0.$recorded s_1_0.$recorded)
  [ "$ext" = r16 ] && files=(s_0_0.r16.vrt s_1_0.r16.vrt)
  one=$(checksums "${files[@]}")
  [ "$(wc -l <<<"$one")" -eq 2 ] || fail "$ext: tiles without their checksums: $one"
  made "${sums[@]}" --threads 3
  [ "$(checksums "${files[@]}")" = "$one" ] || fail "$ext: checksums differ on 1 and 3 threads"
  made "${sums[@]}" --mosaic
  [ "$ext" = png16 ] && continue  # its cells are deflated: a flipped byte fails their read
  size=$(stat -c %s s_1_0.$ext)
  byte=$(od -An -tu1 -j $((size / 2)) -N1 s_1_0.$ext | tr -d ' ')
  printf "\\$(printf %03o $((255 - byte)))" |
    dd of=s_1_0.$ext bs=1 seek=$((size / 2)) conv=notrunc status=none
  refused "^vendrola-cli: s_1_0.$ext: its cells are not those it was written with" "${sums[@]}" --mosaic
  rm -f s.vrt s_*
done

# --- Masks: a float GeoTIFF of named bands, or a PNG per mask
made map masks p.pla k.tif "${map[@]}" --seed 5
magic k.tif 49492a00
made map masks p.pla k.png "${map[@]}" --tiles 2,1
for m in water depth ice rock land temperature slope; do
  for f in "k_${m}_0_0.png" "k_${m}_1_0.png" "k_${m}.vrt"; do [ -s "$f" ] || fail "no $f"; done
done
made map masks p.pla kc.tif --projection cube --width 256 --relief-m=-5000,5000
[ -s kc_nz.tif ] || fail "no kc_nz.tif"
if command -v gdalinfo >/dev/null; then
  info=$(gdalinfo k.tif)
  [ "$(grep -c '^Band [0-9]' <<<"$info")" -eq 7 ] || fail "k.tif has not 7 bands: $info"
  for m in water depth ice rock land temperature slope; do
    grep -q "Description = $m\$" <<<"$info" || fail "k.tif has no band named $m"
  done
  grep -q 'VENDROLA_KIND=masks' <<<"$info" || fail "k.tif does not say it holds masks"
  gdalinfo k_ice_0_0.png | grep -q 'VENDROLA_MASK=ice' || fail "k_ice_0_0.png does not name its mask"
fi
refused "a masks map is written as tif, cog or png (one PNG a mask), not r16" map masks p.pla x.r16 "${map[@]}"
refused "a masks map is written as tif, cog or png (one PNG a mask), not png16" map masks p.pla x.png "${map[@]}" --format png16
refused "depths in metres" map masks p.pla x.tif "${map[@]}" --units unit
refused "--relief applies to color maps only" map masks p.pla x.tif "${map[@]}" --relief
refused "a masks map is equirect or cube, not mollweide" map masks p.pla x.tif --projection mollweide --width 512
refused "--format: png8 not in" map masks p.pla x.png "${map[@]}" --format png8

# --- A radius beyond georeferencing
sed 's/^Radius:.*/Radius: \t1e308\r/' p.pla >huge.pla
refused "radius of 1e+308 km cannot georeference an equirect map" map height huge.pla w.tif "${map[@]}"
refused "radius of 1e+308 km" map color huge.pla w.png "${map[@]}" --tiles 2,1
made map color huge.pla c.png --projection cube --width 256 --relief --octaves 7
# Beyond a millimetre..1e27 km, metres leave float's range and projections
# their precision: refused, naming the range
for r in 1e-07 1e+35; do
  sed "s/^Radius:.*/Radius: \t$r\r/" p.pla >far.pla
  refused "a map needs a planet's radius from 1e-06 to 1e+27 km, not $r" \
    map height far.pla w.tif --projection mollweide --width 512 --format tif
  refused "a map needs a planet's radius from 1e-06 to 1e+27 km, not $r" \
    map normal far.pla w.png --projection cube --width 256
done

[ $failures -eq 0 ] || exit 1
echo "all map checks passed"
