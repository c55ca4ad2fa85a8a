#!/usr/bin/env bash
# Peak memory of globes: a binary glTF of the start planet (default
# textures) for each number of subdivisions given, measured by
# /usr/bin/time -v (Debian package `time`) on the headless tool, beside the
# file's size and the elapsed time. The buffer goes to the file view by
# view, so the peak follows one face's vertices and the textures, not the
# file. LOD=LEVELS writes the globes with levels of detail (mesh --lod).
#   bench/globe_memory.sh CLI [SUBDIVISIONS...]     (default: 1024 2048)
# e.g. THREADS=2 bench/globe_memory.sh build/release/cli/vendrola-cli 512 1024 2048
#      LOD=4 bench/globe_memory.sh build/release/cli/vendrola-cli 1024
set -euo pipefail
source "$(dirname "$0")/peak_memory_setup.sh"
counts=("${@:-1024 2048}")
for n in ${counts[@]}; do
  /usr/bin/time -v "$cli" mesh p.pla g.glb --subdivisions "$n" --threads "${THREADS:-2}" \
    ${LOD:+--lod "$LOD"} --time >out.txt 2>time.txt
  kb=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' time.txt)
  bytes=$(stat -c %s g.glb)
  echo "globe of $n subdivisions${LOD:+, $LOD levels}: peak $((kb / 1024)) MB, file $((bytes / 1048576)) MB" \
       "($(awk -v k="$kb" -v b="$bytes" 'BEGIN { printf "%.2f", k * 1024 / b }') of the file), $(cat out.txt)"
  rm -f g.glb
done
