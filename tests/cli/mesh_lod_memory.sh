#!/usr/bin/env bash
# A globe's levels of detail are written as the faces are made, not held:
# the peak memory of `mesh --lod 4` stays within half the coarser levels'
# bytes above that of the same globe without levels, while the file grows
# by those bytes. Peaks are GNU time's maximum resident set size. The
# screen coverages of so fine a face start from a half and quarter.
#   mesh_lod_memory.sh CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "SKIP: GNU time not installed"; exit 77; }
# A sanitizer's quarantine would keep what the faces free
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"

cd "$work"
"$cli" random p.pla --seed 19
peak() {  # peak KiB of writing OUT with the options after it
  local out=$1
  shift
  /usr/bin/time -f %M -o "$out.peak" "$cli" mesh p.pla "$out" --subdivisions 512 --texture-width 256 \
    --threads 2 "$@" >/dev/null
  cat "$out.peak"
}
plain=$(peak plain.glb)
lod=$(peak lod.glb --lod 4)
plainBytes=$(stat -c %s plain.glb)
lodBytes=$(stat -c %s lod.glb)
levels=$(((lodBytes - plainBytes) / 1024))
grep -aq '"MSFT_screencoverage":\[0.5,0.125,0.03125,0.0078125,0.0\]' lod.glb ||
  fail "the screen coverages: $(grep -ao '"MSFT_screencoverage":[^]]*]' lod.glb | head -1)"
echo "peak: $plain KiB without levels, $lod KiB with 4; the coarser levels: $levels KiB"
# 6 faces of 256, 128 and 64 subdivisions beside those of 512: a third more
# vertices and triangles
[ $((4 * levels)) -gt $((plainBytes / 1024)) ] || fail "the file did not grow by the levels"
[ $((2 * (lod - plain))) -lt "$levels" ] || fail "the levels raised the peak by $((lod - plain)) KiB"
echo "the levels of detail are not held in memory"
