#!/usr/bin/env bash
# Tiles of a map made by separate processes at the same time, put together
# by GDAL, are the whole map bit for bit:
#   map_tiles.sh CLI
# For heights (float GeoTIFF), relief colours (PNG) and biomes (classes on
# the climate's grid, a byte GeoTIFF): two tile commands
# run in parallel, gdalbuildvrt ties their tiles together by their
# georeferencing, gdal_translate turns the mosaic and the whole map into raw
# cells, and the bytes are compared. Exits 77 (skipped) without GDAL's tools.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v gdalbuildvrt >/dev/null && command -v gdal_translate >/dev/null ||
  { echo "SKIP: GDAL's tools not installed"; exit 77; }

"$cli" random p.pla --seed 29
for args in "height --format tif" "color --relief" "biome --grid 64"; do
  read -r kind rest <<<"$args"
  ext=$([ "$kind" = color ] && echo png || echo tif)
  map=(map $kind p.pla "$kind.$ext" --projection equirect --width 512 $rest)
  "$cli" "${map[@]}" --tiles 2,1 --tile 0,0 &
  first=$!
  "$cli" "${map[@]}" --tiles 2,1 --tile 1,0 &
  second=$!
  wait $first || fail "$kind: the first tile failed"
  wait $second || fail "$kind: the second tile failed"
  "$cli" map $kind p.pla "whole.$ext" --projection equirect --width 512 $rest
  gdalbuildvrt -q "$kind.vrt" "${kind}_0_0.$ext" "${kind}_1_0.$ext"
  gdal_translate -q -of ENVI -co INTERLEAVE=BSQ "$kind.vrt" "$kind.raw"
  gdal_translate -q -of ENVI -co INTERLEAVE=BSQ "whole.$ext" "whole-$kind.raw"
  [ "$(stat -c %s "$kind.raw")" -gt 0 ] || fail "$kind: empty mosaic"
  cmp -s "$kind.raw" "whole-$kind.raw" || fail "$kind: the mosaic of the tiles is not the whole map"
  echo "$kind: two tiles made in parallel put together are the whole map"
done

# Tiles of terrain engines share their edge row and column: a cube face of
# 257 in 2 x 2 tiles of 129, each tile's cells those of the whole face at
# its place, and the tool's mosaic of them the whole face
"$cli" map height p.pla t.tif --projection cube --width 257 --format tif --tiles 2,2 \
  --tile-overlap 1
"$cli" map height p.pla f.tif --projection cube --width 257 --format tif
for t in 0_0 1_0 0_1 1_1; do
  gdalinfo "t_pz_$t.tif" | grep -q 'Size is 129, 129' || fail "t_pz_$t.tif is not 129 x 129"
  gdalinfo "t_pz_$t.tif" | grep -q 'VENDROLA_TILE_OVERLAP=1' || fail "t_pz_$t.tif: no overlap"
done
i=0
for t in 0_0 1_0 0_1 1_1; do
  x=$((i % 2 * 128)) y=$((i / 2 * 128))
  gdal_translate -q -of ENVI -srcwin $x $y 129 129 f_pz.tif "whole-$t.raw"
  gdal_translate -q -of ENVI "t_pz_$t.tif" "tile-$t.raw"
  cmp -s "whole-$t.raw" "tile-$t.raw" || fail "tile $t is not the face's cells at $x,$y"
  i=$((i + 1))
done
gdal_translate -q -of ENVI t_pz.vrt mosaic.raw
gdal_translate -q -of ENVI f_pz.tif face.raw
cmp -s mosaic.raw face.raw || fail "the mosaic of overlapping tiles is not the whole face"
echo "overlapping tiles: 129 x 129 each, sharing their edges, their mosaic the whole face"
