#!/usr/bin/env bash
# An interrupted or failed run of the headless tool leaves its folder as it
# found it, and says in one line what happened:
#   nothing_left.sh CLI          signals, stale temporaries, size limits,
#                                planets that are no files, numbers out of range
#   nothing_left.sh CLI full     a full disk (a 64 KiB tmpfs; exit 77, skipped,
#                                where no file system can be mounted)
set -uo pipefail
# Job control: without it a script's background commands ignore SIGINT
set -m
cli=$1
mode=${2:-}
base=$(mktemp -d)
work=$base/work  # the folder the commands write into; their output goes beside it
err=$base/err.txt
out=$base/out.txt
mkdir "$work"
full=""
cleanup() {
  [ -n "$full" ] && umount "$full" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cli" random p.pla --seed 7 >/dev/null

# The folder's listing before a case, and the check that it is unchanged
remember() { listing=$(ls -A); }
unchanged() {
  [ "$(ls -A)" = "$listing" ] || fail "$1: the folder changed: $(diff <(echo "$listing") <(ls -A) | tr '\n' ' ')"
}

# One line on stderr, matching PATTERN (an extended regular expression)
one_line() {  # CASE PATTERN
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$1: $(wc -l <"$err") lines on stderr: $(cat "$err")"
  grep -Eq -- "$2" "$err" || fail "$1: the message does not say '$2': $(cat "$err")"
}

# failed CASE PATTERN ARGS...: exit 1, one line, the folder unchanged
failed() {
  local name=$1 pattern=$2
  shift 2
  remember
  timeout 60 "$cli" "$@" >"$out" 2>"$err"
  local rc=$?
  [ $rc -eq 1 ] || fail "$name exited $rc, not 1"
  one_line "$name" "$pattern"
  unchanged "$name"
}

if [ "$mode" = full ]; then
  # --- a full disk: every format says so in the system's words
  full=$work/full
  mkdir "$full"
  if ! mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
    full=""
    echo "SKIP: cannot mount a small file system here"
    exit 77
  fi
  cp p.pla "$full/"
  cd "$full"
  while read -r name args; do
    failed "full disk: $name" "^vendrola-cli: [^ ]+: No space left on device$" $args
  done <<'EOF'
bmp export bmp p.pla a.bmp --size 512 --extent 1
ter export ter p.pla a.ter --size 513 --extent 1
fla export fla p.pla a.fla --size 513 --extent 1
png16 export png16 p.pla a.png --size 513 --extent 1
tif export tif p.pla a.tif --size 513 --extent 1
r16 export r16 p.pla a.r16 --size 513 --extent 1
png export png p.pla a.png --size 512 --extent 1
render render p.pla a.bmp --size 512 --extent 1
map-png16 map height p.pla m.png --projection equirect --width 1024
map-color-cube map color p.pla m.png --projection cube --width 256
map-normal-cube map normal p.pla m.png --projection cube --width 256 --format png16
map-tiles map height p.pla m.tif --projection equirect --width 1024 --format tif --tiles 2,2
map-masks map masks p.pla m.tif --projection equirect --width 1024
map-masks-png map masks p.pla m.png --projection cube --width 256
water-gpkg water p.pla w.gpkg --grid 256
water-geojson water p.pla w.geojson --grid 256
gltf mesh p.pla g.gltf --subdivisions 64 --texture-width 256
EOF
  cd "$work"
  [ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
  exit 0
fi

# --- signals during long commands. Each command takes seconds; the signal is
# sent once its file (or folder of parts) is there: the command
# makes it before it computes.
map=(map height p.pla w.png --projection equirect --width 8192 --octaves 24)
tiled=(map color p.pla t.png --projection equirect --width 4096 --octaves 24 --tiles 2,2)
cube=(map height p.pla c.tif --projection cube --width 2048 --octaves 24 --format tif)
masks=(map masks p.pla k.tif --projection equirect --width 4096 --octaves 24)
maskpngs=(map masks p.pla k.png --projection equirect --width 4096 --octaves 24)
normals=(map normal p.pla n.tif --projection cube --width 2048 --octaves 24)
view=(export png p.pla v.png --size 2048 --extent 1)
heights=(export tif p.pla h.tif --size 2049 --extent 1)
render=(render p.pla r.bmp --size 2048 --extent 1)
water=(water p.pla w.gpkg --grid 2048)

# CASE SIGNALS OUT ARGS...: SIGNALS one or more, comma-separated; OUT the
# file named in the message
interrupt() {
  local name=$1 signals=$2 file=$3
  shift 3
  remember
  "$cli" "$@" >"$out" 2>"$err" &
  local pid=$!
  local tries=0
  until ls -A | grep -q 'vendrola-' || [ $tries -ge 1200 ] || ! kill -0 $pid 2>/dev/null; do
    sleep 0.05
    tries=$((tries + 1))
  done
  # Further signals a moment after the first (pending signals would be
  # taken lowest number first, whatever the order they were sent in)
  local first=${signals%%,*}
  kill -s "$first" $pid
  for s in $(echo "${signals#"$first"}" | tr ',' ' '); do
    sleep 0.1
    kill -s "$s" $pid 2>/dev/null
  done
  wait $pid 2>/dev/null  # without the shell's note of the ended job
  local rc=$?
  local expected=$((128 + $(kill -l "$first")))
  [ $rc -eq $expected ] || fail "$name: exited $rc, not $expected"
  one_line "$name" "^vendrola-cli: cancelled by SIG$first: (writing|making the map|making the water) $file$"
  unchanged "$name"
}

# A signal that whoever started this script ignores (nohup: SIGHUP) is
# ignored by the tool too, as by any program; such cases are skipped
ignored() {
  local mask
  mask=$(awk '/^SigIgn:/ {print $2}' /proc/$$/status 2>/dev/null)
  [ -n "$mask" ] && (( (0x$mask >> ($(kill -l "$1") - 1)) & 1 ))
}

while read -r name signals file command; do
  skip=""
  for s in ${signals//,/ }; do ignored "$s" && skip=$s; done
  if [ -n "$skip" ]; then
    echo "skipped $name: SIG$skip is ignored here"
    continue
  fi
  declare -n args=$command
  interrupt "$name" "$signals" "$file" "${args[@]}"
  unset -n args
done <<'EOF'
map-int INT w.png map
map-term TERM w.png map
map-hup HUP w.png map
tiles-int INT t.png tiled
tiles-term TERM t.png tiled
tiles-hup HUP t.png tiled
cube-term TERM c.tif cube
masks-int INT k.tif masks
masks-png-term TERM k.png maskpngs
normals-int INT n.tif normals
view-int INT v.png view
view-term TERM v.png view
view-hup HUP v.png view
heights-term TERM h.tif heights
render-int INT r.bmp render
water-int INT w.gpkg water
water-term TERM w.gpkg water
map-twice INT,TERM w.png map
tiles-thrice TERM,INT,HUP t.png tiled
EOF

# --- temporaries a killed writer left: those of this host whose process is
# gone are removed by the next write of the same target; another host's, a
# live process's and another target's stay
sh -c 'exit 0' &
dead=$!
wait $dead
host=$(hostname | tr -c 'A-Za-z0-9._\n-' '_' | cut -c1-64)
stale=(".a.bmp.vendrola-$dead-$host-0123456789ab.tmp"
       ".a.bmp.vendrola-$dead-$host-0123456789ab.tmp.aux.xml"
       ".m.png.vendrola-$dead-$host-0123456789ab.partial")
kept=(".a.bmp.vendrola-$$-$host-0123456789ab.tmp"
      ".a.bmp.vendrola-$dead-other.host-0123456789ab.tmp"
      ".b.bmp.vendrola-$dead-$host-0123456789ab.tmp"
      ".m.png.vendrola-$$-$host-0123456789ab.partial"
      ".a.bmp.vendrola-$dead-$host-0123456789ab.tmp.keep")
touch "${stale[@]:0:2}" "${kept[@]}"
mkdir "${stale[2]}" && touch "${stale[2]}/m_px.png"
remember
"$cli" export bmp p.pla a.bmp --size 256 2>"$err" || fail "stale: the export failed: $(cat "$err")"
"$cli" map height p.pla m.png --projection cube --width 256 --octaves 2 2>"$err" ||
  fail "stale: the cube map failed: $(cat "$err")"
for f in "${stale[@]}"; do [ ! -e "$f" ] || fail "stale: $f of a dead process stayed"; done
for f in "${kept[@]}"; do [ -e "$f" ] || fail "stale: $f was removed"; done
rm -rf "${kept[@]}" a.bmp m_*.png m_*.png.aux.xml

# --- a file-size limit: the write fails as any other, nothing is left
(ulimit -f 100; exec "$cli" export png p.pla big.png --size 512 --extent 1) >/dev/null 2>"$err"
[ $? -eq 1 ] && one_line "ulimit png" "^vendrola-cli: big.png: File too large$" ||
  fail "ulimit png: $(cat "$err")"
(ulimit -f 100; exec "$cli" map height p.pla big.tif --projection cube --width 512 --format tif) \
  >/dev/null 2>"$err"
[ $? -eq 1 ] && one_line "ulimit cube" "^vendrola-cli: big_px.tif: File too large$" ||
  fail "ulimit cube: $(cat "$err")"
[ -z "$(ls -A | grep -v '^p.pla$')" ] || fail "ulimit: left $(ls -A)"

# --- planets that are no planet files are refused at once (never read, never
# waited for)
mkfifo pipe.pla
head -c 1100000 /dev/zero | tr '\0' 'x' >huge.pla
while IFS='|' read -r name pattern planet; do
  failed "planet $name" "$pattern" export ter "$planet" x.ter --size 257
done <<'EOF'
zero|^vendrola-cli: /dev/zero: not a planet file: a character device, not a regular file$|/dev/zero
fifo|^vendrola-cli: pipe.pla: not a planet file: a pipe, not a regular file$|pipe.pla
huge|^vendrola-cli: huge.pla: not a planet file: larger than 1 MiB$|huge.pla
EOF
rm -f pipe.pla huge.pla

# --- whole numbers out of range are named so, with the range
while IFS='|' read -r name pattern args; do
  failed "number $name" "$pattern" $args
done <<'EOF'
size-negative|--size: ter takes 257 to 2049 points a side, not -2048$|export ter p.pla x --size -2048
size-huge|--size: bmp takes 256 to 2048 points a side, not 4294968320$|export bmp p.pla x --size 4294968320
size-beyond-64bit|--size: png takes 256 to 2048 points a side, not 99999999999999999999999$|export png p.pla x --size 99999999999999999999999
render-negative|render takes 1 to 2048 pixels a side, not -2048$|render p.pla x --size -2048
width-negative|512 to 65536 cells wide, an even number: not -2048$|map height p.pla x --projection equirect --width -2048
width-huge|--width: 4294968320 is out of range: 256 to 16384$|map height p.pla x --projection cube --width 4294968320
octaves-negative|octaves: 1 to 24, not -3$|map height p.pla x --projection equirect --width 512 --octaves -3
octaves-huge|--octaves: 4294968320 is out of range: 1 to 24$|map height p.pla x --projection equirect --width 512 --octaves 4294968320
tiles-huge|--tiles: 4294968320 is out of range: 1 to 1024$|map height p.pla x --projection equirect --width 512 --tiles 4294968320,2
tiles-negative|tiles: 1 to 512 across and 1 to 256 down, not -2,2$|map height p.pla x --projection equirect --width 512 --tiles -2,2
tile-negative|tile -1,0 outside the tiles 0..1,0..1$|map height p.pla x --projection equirect --width 512 --tiles 2,2 --tile -1,0
seed-negative|--seed: -1 is out of range: 0 to 18446744073709551615$|random x.pla --seed -1
seed-huge|--seed: 18446744073709551616 is out of range: 0 to 18446744073709551615$|random x.pla --seed 18446744073709551616
not-a-number|--size: 'abc' is not a whole number$|export ter p.pla x --size abc
EOF

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "nothing left behind"
