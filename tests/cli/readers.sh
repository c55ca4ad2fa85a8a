#!/usr/bin/env bash
# Independent readers check the exported files against the heights of the
# same view, taken from the height field (.fla) export of the same planet:
#   readers.sh CLI ter   GDAL's Terragen driver reads the .ter: size, scale,
#                        and every elevation within rounding of 1000 m * h.
#   readers.sh CLI bmp   ImageMagick reads the bitmaps (export and render,
#                        rows padded by 1 and 2 bytes): size, no warning, and
#                        every pixel (a gray planet lit by ambient light only,
#                        so a pixel is 255 * h rounded).
#   readers.sh CLI rasters  gdalinfo -stats reads the GDAL formats (png16,
#                        tif, r16 with its header, png): driver, size, type,
#                        nodata or alpha, range and metadata, and no warning.
#                        Heights are metres: unit, scale and offset.
#   readers.sh CLI maps  gdalinfo -stats reads every format of the whole-planet
#                        maps, a cube face and a mosaic of tiles: size, type,
#                        georeferencing on the planet's sphere, metadata,
#                        heights in metres; gdaldem lights a tif map's relief
#                        with its metres a degree.
#   readers.sh CLI views  gdalwarp lays a view's tif export (orthographic,
#                        centred where the view looks) onto the equirect map
#                        of the same planet and octaves: near the view's
#                        centre their heights correlate >= 0.99, while the
#                        same view laid with its centre's longitude 3 degrees
#                        off does not.
# The planet is turned, so a flipped or transposed file cannot match.
# Exits 77 (skipped) when the reader is not installed.
set -euo pipefail
cli=$1
kind=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# The start planet, turned, with a layer of another type on top.
"$cli" new p.pla
sed -i -e $'s/^Drehung: \t.*\r$/Drehung: \t    0.60\r/' \
       -e $'s/^Neigung: \t.*\r$/Neigung: \t    0.40\r/' \
       -e $'s/^vorhanden: \t2\t.*\r$/vorhanden: \t2\t1\r/' \
       -e $'s/^Typ: \t2\t.*\r$/Typ: \t2\t3\r/' p.pla
grep -q $'^Drehung: \t    0.60\r$' p.pla || fail "could not turn the planet"

# expect FILE-TO-OPEN PATTERN...: gdalinfo -stats says every pattern, and
# no warning. The corners of a view that lie off the planet's disc have no
# longitude and latitude in its orthographic projection, which gdalinfo
# reports for each, as it does for any such raster.
expect() {
  local file=$1 info pattern
  shift
  info=$(gdalinfo -stats "$file" 2>&1) || fail "gdalinfo $file: $info"
  info=$(grep -v '^ERROR 1: Point outside of projection domain$' <<<"$info")
  ! grep -Eq 'Warning|ERROR' <<<"$info" || fail "gdalinfo warns about $file: $info"
  for pattern in "$@"; do
    grep -Eq -- "$pattern" <<<"$info" || fail "gdalinfo $file: no '$pattern' in: $info"
  done
  echo "gdalinfo read $file as expected"
}

# Heights of the view, one per line, column by column (index j * side + i).
heights() { od -An -v -t f8 -w8 "$1" | tail -n +3; }

case $kind in
ter)
  command -v gdalinfo >/dev/null && command -v gdal_translate >/dev/null || skip "GDAL not installed"
  "$cli" export ter p.pla t.ter --size 257
  "$cli" export fla p.pla t.fla --size 257
  info=$(gdalinfo t.ter)
  grep -q 'Driver: Terragen' <<<"$info" || fail "GDAL does not see a Terragen file: $info"
  grep -q 'Size is 257, 257' <<<"$info" || fail "GDAL size: $info"
  grep -q 'Offset: 480, *Scale:0.0164794921875' <<<"$info" || fail "GDAL scale/offset: $info"
  gdal_translate -q -unscale -ot Float64 -of XYZ -co DECIMAL_PRECISION=6 t.ter t.xyz
  # GDAL gives metres: BaseHeight 16 + e * 36 / 65536 units of 30 m. On the
  # disc that is 1000 h within half a step (0.00824 m); off it, -60 m.
  awk -v side=257 '
    NR == FNR { h[FNR - 1] = $1; n = FNR; next }
    {
      j = int($1 / 30); i = int($2 / 30); z = $3 + 0
      v = h[j * side + i]
      if (v == -99) { want = -60; tol = 1e-6; off++ } else { want = 1000 * v; tol = 0.0083; on++ }
      d = z - want; if (d < 0) d = -d
      if (d > tol) { if (bad++ < 5) printf "row %d col %d: GDAL %s, height %s\n", i, j, $3, v; }
      seen++
    }
    END {
      if (n != side * side) { print "fla holds " n " heights"; exit 1 }
      if (seen != side * side) { print "GDAL gave " seen " points"; exit 1 }
      if (on == 0 || off == 0) { print "view has no disc or no corner"; exit 1 }
      if (bad) { print bad " elevations differ"; exit 1 }
      print "GDAL read " seen " elevations (" on " on the disc) as expected"
    }' <(heights t.fla) t.xyz || fail "GDAL elevations"
  ;;
bmp)
  command -v identify >/dev/null && command -v convert >/dev/null || skip "ImageMagick not installed"
  # Ambient light only: a gray pixel is 255 * h rounded.
  sed -i -e $'s/^Ambient: \t.*\r$/Ambient: \t1\r/' -e $'s/^Diffus: \t.*\r$/Diffus: \t1e-12\r/' p.pla
  "$cli" export bmp p.pla e.bmp --size 257 --gray   # rows of 771 + 1 bytes
  "$cli" export fla p.pla e.fla --size 257
  "$cli" render p.pla r.bmp --size 258 --gray       # rows of 774 + 2 bytes
  "$cli" export fla p.pla r.fla --size 259           # the render's grid: 259 points
  check() {  # bitmap, side, fla, fla side
    local out err
    out=$(identify "$1" 2>"$1.err") || fail "identify $1: $(cat "$1.err")"
    err=$(cat "$1.err")
    [ -z "$err" ] || fail "identify warns about $1: $err"
    grep -q "BMP3 $2x$2 " <<<"$out" || fail "identify $1: $out"
    convert "$1" -depth 8 "rgb:$1.rgb" 2>"$1.err" || fail "convert $1: $(cat "$1.err")"
    [ -z "$(cat "$1.err")" ] || fail "convert warns about $1: $(cat "$1.err")"
    awk -v side="$2" -v fside="$4" '
      NR == FNR { h[FNR - 1] = $1; next }
      {
        p = FNR - 1; i = int(p / side); j = p % side
        v = h[j * fside + i]
        if (v == -99) { ok = ($1 == 0 && $2 == 0 && $3 == 0); off++ }
        else { d = $1 - 255 * v; if (d < 0) d = -d; ok = ($1 == $2 && $2 == $3 && d <= 0.5 + 1e-6); on++ }
        if (!ok && bad++ < 5) printf "row %d col %d: %s %s %s, height %s\n", i, j, $1, $2, $3, v
        seen++
      }
      END {
        if (seen != side * side) { print "ImageMagick gave " seen " pixels"; exit 1 }
        if (on == 0 || off == 0) { print "view has no disc or no corner"; exit 1 }
        if (bad) { print bad " pixels differ"; exit 1 }
        print "ImageMagick read " seen " pixels (" on " on the disc) as expected"
      }' <(heights "$3") <(od -An -v -t u1 -w3 "$1.rgb") || fail "pixels of $1"
  }
  check e.bmp 257 e.fla 257
  check r.bmp 258 r.fla 259
  ;;
rasters)
  command -v gdalinfo >/dev/null || skip "GDAL not installed"
  # Sizes differ from format to format: a mix-up cannot pass. On the disc the
  # heights reach 1; none is written as the 16-bit nodata 0.
  common=('VENDROLA_PROJECTION=view' 'VENDROLA_OCTAVES=7' 'VENDROLA_EXTENT_KM=24000'
          'VENDROLA_PLANET=' $'^Radius: \t[0-9]')  # the planet file's lines
  # Metres above sea level: the start planet (radius 12000 km, water share
  # 0.5) spans 37670.7 m, sea level halfway: 16-bit values 0..65535 are
  # -18835.35 m + 0.5748 m each
  metres16=('Offset: -18835\.3[0-9]*, *Scale:0\.5748' 'Unit Type: m' 'VENDROLA_UNITS=m'
            'VENDROLA_RELIEF_M=-20718\.[0-9]+,16951\.[0-9]+' 'VENDROLA_SEA_LEVEL_M=-1883\.[0-9]+')
  "$cli" export png16 p.pla h.png --size 257
  expect h.png 'Driver: PNG/' 'Size is 257, 257' 'Band 1 .*Type=UInt16, ColorInterp=Gray' \
    'NoData Value=0$' 'Minimum=[1-9][0-9]*\.000, Maximum=65535\.000' "${common[@]}" \
    "${metres16[@]}"
  "$cli" export tif p.pla h.tif --size 300
  expect h.tif 'Driver: GTiff/' 'Size is 300, 300' 'Band 1 Block=256x256 Type=Float32' \
    'COMPRESSION=DEFLATE' 'NoData Value=-3\.40282[0-9]*e\+38$' \
    'Minimum=-1[0-9]{4}\.[0-9]+, Maximum=18835\.3[0-9]*' 'Unit Type: m' 'VENDROLA_UNITS=m' \
    "${common[@]}"
  "$cli" export tif p.pla u.tif --size 300 --units unit
  expect u.tif 'NoData Value=-99$' 'Minimum=0\.[0-9]{3}, Maximum=1\.000' 'VENDROLA_UNITS=unit' \
    "${common[@]}"
  ! gdalinfo u.tif | grep -q 'Unit Type' || fail "heights 0..1 have a unit"
  "$cli" export r16 p.pla h.r16 --size 263 --relief-m=-1000,64535
  [ "$(stat -c %s h.r16)" = $((263 * 263 * 2)) ] || fail "h.r16 is not 263 x 263 x 2 bytes"
  expect h.r16.vrt 'Driver: VRT/' 'Size is 263, 263' 'Band 1 .*Type=UInt16, ColorInterp=Gray' \
    'NoData Value=0$' 'Minimum=[1-9][0-9]*\.000, Maximum=65535\.000' "${common[@]}" \
    'Offset: -32767\.5, *Scale:1$' 'Unit Type: m' 'VENDROLA_RELIEF_M=-1000,64535' \
    'VENDROLA_SEA_LEVEL_M=31767\.5'
  "$cli" export png p.pla c.png --size 256 --gray
  expect c.png 'Driver: PNG/' 'Size is 256, 256' 'Band 3 .*Type=Byte, ColorInterp=Blue' \
    'Band 4 .*Type=Byte, ColorInterp=Alpha' 'VENDROLA_SHADING=gray' "${common[@]}"
  ;;
maps)
  command -v gdalinfo >/dev/null || skip "GDAL not installed"
  # An equirectangular map lies on the planet's sphere (radius 12000 km),
  # from 180 W to 180 E and from the north pole to the south pole
  sphere=('ELLIPSOID\["Planet sphere",12000000,0' 'Upper Left  \(-180\.0000000,  90\.0000000\)'
          'Lower Right \( 180\.0000000, -90\.0000000\)' 'VENDROLA_PROJECTION=equirect'
          'VENDROLA_OCTAVES=7' 'VENDROLA_PLANET=' $'^Radius: \t[0-9]')
  height=("${sphere[@]}" 'VENDROLA_KIND=height' 'VENDROLA_WIDTH=512')
  # Heights in metres above sea level, with the metres of a degree
  metres=('Unit Type: m' 'VENDROLA_UNITS=m' 'VENDROLA_SEA_LEVEL_M=-1883\.[0-9]+'
          'VENDROLA_METRES_PER_DEGREE=209439\.5[0-9]*')
  "$cli" map height p.pla h.png --projection equirect --width 512
  expect h.png 'Driver: PNG/' 'Size is 512, 256' 'Band 1 .*Type=UInt16, ColorInterp=Gray' \
    'Minimum=[0-9]+\.000, Maximum=[0-9]+\.000' "${height[@]}" "${metres[@]}" \
    'Offset: -18835\.3[0-9]*, *Scale:0\.5748'
  "$cli" map height p.pla h.tif --projection equirect --width 512 --format tif
  expect h.tif 'Driver: GTiff/' 'Size is 512, 256' 'Band 1 Block=256x256 Type=Float32' \
    'COMPRESSION=ZSTD' 'Minimum=-1[0-9]{4}\.[0-9]+, Maximum=1?[0-9]{4}\.[0-9]+' \
    'NoData Value=nan$' "${height[@]}" "${metres[@]}"
  # Warped by the user into Mollweide, the outside of the ellipse is nodata
  # (the map's NaN), not heights of 0 m: about pi/4 of the cells are valid
  if command -v gdalwarp >/dev/null && command -v gdallocationinfo >/dev/null; then
    gdalwarp -q -t_srs '+proj=moll +R=12000000' -ts 400 200 h.tif moll.tif
    [ "$(gdallocationinfo -valonly moll.tif 0 0)" = nan ] || fail "moll.tif's corner is not nodata"
    valid=$(gdalinfo -stats moll.tif 2>/dev/null | sed -n 's/.*STATISTICS_VALID_PERCENT=//p')
    awk -v v="$valid" 'BEGIN { exit !(v > 76 && v < 81) }' || fail "moll.tif: $valid% valid"
    echo "gdalwarp to Mollweide: $valid% of the cells valid, the corners nodata"
  fi
  "$cli" map height p.pla h.r16 --projection equirect --width 512 --format r16
  [ "$(stat -c %s h.r16)" = $((512 * 256 * 2)) ] || fail "h.r16 is not 512 x 256 x 2 bytes"
  expect h.r16.vrt 'Driver: VRT/' 'Size is 512, 256' 'Band 1 .*Type=UInt16, ColorInterp=Gray' \
    "${height[@]}" "${metres[@]}" 'Offset: -18835\.3[0-9]*, *Scale:0\.5748'
  "$cli" map height p.pla u.tif --projection equirect --width 512 --units unit
  expect u.tif 'Minimum=0\.[0-9]+, Maximum=[01]\.[0-9]+' 'VENDROLA_UNITS=unit' "${height[@]}"
  # gdaldem lights the metres with the map's metres a degree and its relief
  # exaggeration, as docs/maps.md says: a relief, not a flat gray, and not
  # a fifth of it black (gdaldem's plain light gives 22% below 20 of 255)
  if command -v gdaldem >/dev/null; then
    key() { gdalinfo h.tif | sed -n "s/^ *VENDROLA_$1=//p"; }
    gdaldem hillshade -q -combined -compute_edges -s "$(key METRES_PER_DEGREE)" \
      -z "$(key RELIEF_EXAGGERATION)" h.tif shade.tif
    sd=$(gdalinfo -stats shade.tif | sed -n 's/.*STATISTICS_STDDEV=//p')
    awk -v sd="$sd" 'BEGIN { exit !(sd > 20) }' || fail "hillshade of h.tif is flat: stddev $sd"
    dark=$(gdalinfo -hist shade.tif | awk '/buckets from/ { getline; n = split($0, b, " ")
      for (i = 1; i <= n; ++i) { all += b[i]; if (i <= 20) dark += b[i] }
      printf "%.1f", 100 * dark / all }')
    awk -v d="$dark" 'BEGIN { exit !(d < 8) }' || fail "hillshade of h.tif: $dark% nearly black"
    echo "gdaldem hillshade of h.tif: standard deviation $sd, $dark% nearly black"
  fi
  "$cli" map color p.pla c.png --projection equirect --width 512 --relief --seed 3
  expect c.png 'Driver: PNG/' 'Size is 512, 256' 'Band 3 .*Type=Byte, ColorInterp=Blue' \
    'VENDROLA_KIND=color' 'VENDROLA_SHADING=relief' 'VENDROLA_SEED=3' "${sphere[@]}"
  ! gdalinfo c.png | grep -q 'Band 4' || fail "c.png has an alpha band"
  # A cube face: no geographic grid, its face in the metadata
  "$cli" map height p.pla f.tif --projection cube --width 256 --format tif
  expect f_py.tif 'Size is 256, 256' 'VENDROLA_FACE=\+Y' 'VENDROLA_PROJECTION=cube'
  ! gdalinfo f_py.tif | grep -q 'Coordinate System is:' || fail "a cube face has a CRS"
  # A mosaic of tiles, and one tile's own place
  "$cli" map height p.pla m.png --projection equirect --width 512 --tiles 4,2
  expect m.vrt 'Driver: VRT/' 'Size is 512, 256' "${height[@]}"
  expect m_3_0.png 'Size is 128, 128' 'Upper Left  \(  90\.0000000,  90\.0000000\)' \
    'Lower Right \( 180\.0000000,   0\.0000000\)' 'VENDROLA_TILE=3,0 of 4,2'
  ;;
views)
  command -v gdalwarp >/dev/null && command -v gdal_translate >/dev/null || skip "GDAL not installed"
  # The turned planet with its one layer: the view stretches each layer's
  # heights over its own cells, the map over the sphere, which for one layer
  # is a linear map of the heights that correlation does not see (with more
  # the layers' shaping and joining differ too). The view at extent 3000 km:
  # 23.4 km a cell, the disc 512 cells in radius; the map 3200 wide: 23.6 km
  # a cell on the equator.
  sed -e $'s/^vorhanden: \t2\t.*\r$/vorhanden: \t2\t0\r/' p.pla >one.pla
  "$cli" export tif one.pla v.tif --size 257 --extent 3000 --units unit
  octaves=$(gdalinfo v.tif | sed -n 's/^ *VENDROLA_OCTAVES=//p')
  "$cli" map height one.pla m.tif --projection equirect --width 3200 --octaves "$octaves" --units unit
  proj=$(gdalsrsinfo -o proj4 v.tif | tr -d "'")
  grep -q '+proj=ortho ' <<<"$proj" || fail "v.tif is not orthographic: $proj"
  lat0=$(sed -n 's/.*+lat_0=\([^ ]*\).*/\1/p' <<<"$proj")
  lon0=$(sed -n 's/.*+lon_0=\([^ ]*\).*/\1/p' <<<"$proj")
  # A window of 10 x 10 degrees around the centre on the map's grid
  # (0.1125 degrees a cell): at most 0.09 of the disc's radius from it
  read -r w e s n < <(awk -v lon="$lon0" -v lat="$lat0" 'BEGIN {
    c = 360 / 3200
    printf "%.10f %.10f %.10f %.10f\n", -180 + c * int((lon + 175) / c), -180 + c * int((lon + 185) / c),
      -90 + c * int((lat + 85) / c), -90 + c * int((lat + 95) / c) }')
  gdalsrsinfo -o wkt m.tif >m.wkt
  gdal_translate -q -projwin "$w" "$n" "$e" "$s" m.tif mw.tif
  size=$(gdalinfo mw.tif | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)$/\1 \2/p')
  # correlate VIEW-ON-MAP: the view warped onto the window's cells
  correlate() {
    gdalwarp -q -overwrite -r bilinear -t_srs m.wkt -te "$w" "$s" "$e" "$n" -ts $size "$1" vw.tif
    paste <(gdal_translate -q -of XYZ vw.tif /vsistdout/) <(gdal_translate -q -of XYZ mw.tif /vsistdout/) |
      awk '$3 != -99 && $3 != "-99" && $6 != -99 {
        n++; a += $3; b += $6; aa += $3 * $3; bb += $6 * $6; ab += $3 * $6 }
        END {
          if (n < 1000) { print "only " n " cells"; exit 1 }
          r = (n * ab - a * b) / sqrt((n * aa - a * a) * (n * bb - b * b)); printf "%.5f %d\n", r, n }'
  }
  read -r r cells < <(correlate v.tif) || fail "no cells of v.tif on the map"
  awk -v r="$r" 'BEGIN { exit !(r >= 0.99) }' ||
    fail "v.tif laid onto m.tif: correlation $r over $cells cells, not 0.99"
  echo "v.tif laid onto m.tif: correlation $r over $cells cells near the view's centre"
  # The same cells placed 3 degrees further east: no longer the map's
  gdal_translate -q -a_srs "$(sed "s/+lon_0=$lon0 /+lon_0=$(awk -v l="$lon0" 'BEGIN { print l + 3 }') /" <<<"$proj")" \
    v.tif shifted.tif
  read -r r3 cells < <(correlate shifted.tif) || fail "no cells of shifted.tif on the map"
  awk -v r="$r3" 'BEGIN { exit !(r < 0.9) }' || fail "a view 3 degrees off still correlates $r3"
  echo "the view laid 3 degrees off: correlation $r3"
  ;;
*)
  fail "unknown reader $kind"
  ;;
esac
