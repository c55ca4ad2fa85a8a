#!/usr/bin/env bash
# Peak memory of whole-planet maps: an equirectangular height map (16-bit
# PNG) of the start planet at 7 octaves for each width given, measured by
# /usr/bin/time -v (Debian package `time`) on the headless tool, with its
# elapsed time. Memory is bounded by a band of rows: the peak grows with the
# width, not with the number of rows.
#   bench/map_memory.sh CLI [WIDTH...]     (default: 8192)
# e.g. bench/map_memory.sh build/release/cli/vendrola-cli 8192 32768
set -euo pipefail
source "$(dirname "$0")/peak_memory_setup.sh"
widths=("${@:-8192}")
for width in "${widths[@]}"; do
  /usr/bin/time -v "$cli" map height p.pla m.png --projection equirect --width "$width" \
    --octaves 7 --time >out.txt 2>time.txt
  kb=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' time.txt)
  echo "equirect height map $width x $((width / 2)), 7 octaves: peak $((kb / 1024)) MB," \
       "$(cat out.txt), file $(($(stat -c %s m.png) / 1048576)) MB"
  rm -f m.png m.png.aux.xml
done
