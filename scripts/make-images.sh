#!/usr/bin/env bash
# Makes the pictures of the README again, in docs/images/, from the release
# build: the start planet's globe as `vendrola-cli render` draws it, its
# whole-planet relief map, and the window on a virtual display (Xvfb).
#   scripts/make-images.sh
# Needs the release build (the window too), xvfb-run and ImageMagick
# (scripts/install-deps.sh installs both). The pictures are made smaller and
# reduced to 256 colours so that all four stay a few hundred KB.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/release/cli/vendrola-cli
app=build/release/app/vendrola
out=docs/images
for program in "$cli" "$app"; do
  [[ -x $program ]] || { echo "make-images.sh: no $program (build the release preset first)" >&2; exit 1; }
done
command -v xvfb-run > /dev/null || { echo "make-images.sh: no xvfb-run (apt-get install xvfb)" >&2; exit 1; }
command -v convert > /dev/null || { echo "make-images.sh: no convert (apt-get install imagemagick)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
small() { convert "$1" -strip -colors 256 "PNG8:$2"; }

# The globe: the start planet's disc filling the picture
"$cli" new "$work/start.pla"
"$cli" render "$work/start.pla" "$work/globe.bmp" --size 320 --extent 12400
small "$work/globe.bmp" "$out/globe.png"

# The whole planet: a lit relief map, made at 1024 cells and shown at 640
"$cli" map color "$work/start.pla" "$work/map.png" --projection equirect --width 1024 --relief
convert "$work/map.png" -resize 640x320 "$work/map-small.png"
small "$work/map-small.png" "$out/map.png"

# Rivers and lakes: the albedo map with water at 2048 cells, a region of
# 640 x 320 of it at full size
"$cli" map color "$work/start.pla" "$work/rivers.png" --projection equirect --width 2048 \
  --water
convert "$work/rivers.png" -crop 640x320+860+200 +repage "$work/rivers-crop.png"
small "$work/rivers-crop.png" "$out/rivers.png"

# The window on a virtual screen, with the start planet drawn and the
# whole-planet map beside it; the root window cut to the window's own area
# (the screen around it is black).
cat > "$work/shoot.sh" << 'EOF'
set -euo pipefail
"$1" "$2" &
app=$!
sleep 8
import -window root "$3"
kill "$app"
wait "$app" 2> /dev/null || true
EOF
# A home of its own: the settings start empty and the folder list shows
# the planet in the documents folder
mkdir -p "$work/home/Documents"
cp "$work/start.pla" "$work/home/Documents/start.pla"
HOME=$work/home QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  bash "$work/shoot.sh" "$app" "$work/home/Documents/start.pla" "$work/screen.png"
convert "$work/screen.png" -trim +repage -resize 900x "$work/window.png"
small "$work/window.png" "$out/window.png"

ls -l "$out"
