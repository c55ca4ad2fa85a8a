#!/usr/bin/env bash
# The headless tool's outputs as a whole: one writer of an output at a time
# (the others wait, or fail naming it with --no-wait), a set of files that
# comes from one run, a killed writer's temporaries swept by the next, an
# interrupt inside GDAL's warp and COG copy that stops the run at once with
# the old file kept, the input planet and pipes refused as outputs.
#   outputs.sh CLI
set -uo pipefail
cli=$(realpath "$1")
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
cd "$base"
err=$base/err.txt
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cli" random p.pla --seed 7 >/dev/null
"$cli" random q.pla --seed 8 >/dev/null
cp p.pla p.orig

# The names of the tool's temporaries and locks in the folder
leftovers() { ls -A | grep 'vendrola-' | tr '\n' ' '; }

# Waits until a file matching the extended regular expression PATTERN is in
# the folder (and not empty, with -s); false when the process PID ended first
await() {  # [-s] PID PATTERN
  local nonempty=""
  [ "$1" = -s ] && { nonempty=1; shift; }
  local pid=$1 pattern=$2 tries=0 f
  while [ $tries -lt 3000 ] && kill -0 "$pid" 2>/dev/null; do
    for f in $(ls -A | grep -E -- "$pattern"); do
      if [ -z "$nonempty" ] || [ -s "$f" ]; then return 0; fi
    done
    sleep 0.02
    tries=$((tries + 1))
  done
  return 1
}

# --- two writers of one set at once: both succeed, one after the other, and
# the set is one run's (the .gltf's buffer is its .bin)
for trial in 1 2 3; do
  "$cli" mesh p.pla g.gltf --subdivisions 64 --texture-width 256 2>err1.txt &
  a=$!
  "$cli" mesh q.pla g.gltf --subdivisions 96 --texture-width 256 2>err2.txt &
  b=$!
  wait $a || fail "gltf trial $trial: the first writer failed: $(cat err1.txt)"
  wait $b || fail "gltf trial $trial: the second writer failed: $(cat err2.txt)"
  declared=$(grep -o '"byteLength": *[0-9]*' g.gltf | tail -1 | grep -o '[0-9]*$')
  [ "$declared" = "$(stat -c %s g.bin)" ] ||
    fail "gltf trial $trial: the .gltf declares $declared bytes, its .bin has $(stat -c %s g.bin)"
  [ -z "$(leftovers)" ] || fail "gltf trial $trial: left $(leftovers)"
done

# A png16 of metres and its .aux.xml (GDAL's scale of the metres): the
# scale is that of the range of metres the PNG names
if command -v gdalinfo >/dev/null; then
  for trial in 1 2 3; do
    "$cli" map height p.pla h.png --projection equirect --width 2048 --octaves 4 \
      --relief-m=-1000,1000 2>err1.txt &
    a=$!
    "$cli" map height p.pla h.png --projection equirect --width 2048 --octaves 4 \
      --relief-m=-5000,5000 2>err2.txt &
    b=$!
    wait $a || fail "png16 trial $trial: the first writer failed: $(cat err1.txt)"
    wait $b || fail "png16 trial $trial: the second writer failed: $(cat err2.txt)"
    info=$(gdalinfo h.png)
    range=$(grep -o 'VENDROLA_RELIEF_M=[-0-9,]*' <<<"$info" | cut -d= -f2)
    scale=$(grep -o 'Scale:[0-9.e-]*' <<<"$info" | cut -d: -f2)
    awk -v r="$range" -v s="$scale" 'BEGIN { split(r, m, ","); d = (m[2] - m[1]) / 65535 - s;
                                            exit !(d < 1e-12 && d > -1e-12) }' ||
      fail "png16 trial $trial: the PNG's range $range, its .aux.xml's scale $scale"
    [ -z "$(leftovers)" ] || fail "png16 trial $trial: left $(leftovers)"
  done
  rm -f h.png h.png.aux.xml
fi

# --- --no-wait: fails at once, naming the writer, and changes nothing
echo old >w.png
"$cli" map height p.pla w.png --projection equirect --width 8192 --octaves 24 2>/dev/null &
pid=$!
await $pid '^\.w\.png\.vendrola-lock$' || fail "no-wait: the first writer took no lock"
timeout 10 "$cli" map height p.pla w.png --projection equirect --width 512 --no-wait 2>"$err"
rc=$?
[ $rc -eq 1 ] || fail "no-wait: exited $rc, not 1"
[ "$(cat "$err")" = "vendrola-cli: w.png: being written by process $pid" ] ||
  fail "no-wait: $(cat "$err")"
kill -TERM $pid
wait $pid 2>/dev/null
[ "$(cat w.png)" = old ] || fail "no-wait: w.png changed"
[ -z "$(leftovers)" ] || fail "no-wait: left $(leftovers)"

# --- an interrupt inside GDAL: the warper (once the equirectangular cells
# are made and the projected file is being written) and the COG copy (once
# it writes its file) stop at once, the old file kept and nothing left.
# Without the cancellation reaching GDAL both ran on for several seconds
# and replaced the file.
while read -r name stage out args; do
  echo old >"$out"
  "$cli" map height p.pla "$out" $args 2>"$err" &
  pid=$!
  if ! await -s $pid "$stage"; then
    fail "$name: never reached the stage $stage"
    wait $pid
    continue
  fi
  start=$(date +%s%N)
  kill -TERM $pid
  wait $pid 2>/dev/null
  rc=$?
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  [ $rc -eq 143 ] || fail "$name: exited $rc, not 143"
  [ $took -lt 5000 ] || fail "$name: stopped $took ms after the signal"
  [ "$(cat "$out")" = old ] || fail "$name: $out was replaced"
  grep -q "^vendrola-cli: cancelled by SIGTERM: making the map $out\$" "$err" ||
    fail "$name: $(cat "$err")"
  [ -z "$(leftovers)" ] || fail "$name: left $(leftovers)"
  rm -f "$out"
done <<'EOF'
warp \.m\.png\.vendrola-.*[0-9a-f]\.tmp$ m.png --projection mollweide --width 4096 --octaves 12
cog \.c\.tif\.vendrola-.*[0-9a-f]\.tmp$ c.tif --projection equirect --width 8192 --octaves 12 --format cog
EOF

# --- a writer killed outright (SIGKILL) leaves its temporaries, GDAL's
# among them; the next write of the same target (small) removes them all
while read -r name stage out small args; do
  "$cli" map height p.pla "$out" $args 2>/dev/null &
  pid=$!
  await $pid "$stage" || fail "kill $name: never reached the stage $stage"
  kill -KILL $pid
  wait $pid 2>/dev/null
  [ -n "$(leftovers)" ] || fail "kill $name: the killed writer left nothing to sweep"
  "$cli" map height p.pla "$out" ${args/--width 8192/--width $small} --octaves 2 2>"$err" ||
    fail "kill $name: the next run failed: $(cat "$err")"
  [ -z "$(leftovers)" ] || fail "kill $name: the next run left $(leftovers)"
  rm -f ./k*
done <<'EOF'
cog \.cells\.tif$ k.tif 512 --projection equirect --width 8192 --format cog
cog-overviews \.ovr\.tmp$ k.tif 512 --projection equirect --width 8192 --format cog
warp \.equirect\.tif$ k.png 512 --projection mollweide --width 8192
png16 \.tmp$ k.png 512 --projection equirect --width 8192
tiles \.partial$ k.png 512 --projection equirect --width 8192 --tiles 2,2
r16 \.tmp$ k.r16 512 --projection equirect --width 8192
EOF
"$cli" mesh p.pla g.gltf --subdivisions 1024 --texture-width 4096 2>/dev/null &
pid=$!
await $pid '\.partial$' || fail "kill gltf: never made its folder"
kill -KILL $pid
wait $pid 2>/dev/null
"$cli" mesh p.pla g.gltf --subdivisions 8 --texture-width 256 2>"$err" ||
  fail "kill gltf: the next run failed: $(cat "$err")"
[ -z "$(leftovers)" ] || fail "kill gltf: the next run left $(leftovers)"

# refused CASE PATTERN ARGS...: exit 1 at once, one line matching PATTERN
# (an extended regular expression), the planet unchanged, nothing left
refused() {
  local name=$1 pattern=$2
  shift 2
  timeout 60 "$cli" "$@" 2>"$err" >/dev/null
  local rc=$?
  [ $rc -eq 1 ] || fail "$name: exited $rc, not 1"
  [ "$(wc -l <"$err")" -eq 1 ] && grep -Eq -- "$pattern" "$err" || fail "$name: $(cat "$err")"
  cmp -s p.pla p.orig || fail "$name: the planet changed"
  [ -z "$(leftovers)" ] || fail "$name: left $(leftovers)"
}

# --- the input planet is never an output: under its own name, another name
# of it (a link) or as a file of a set; refused before anything is written
ln -s p.pla link.pla
ln p.pla hard.pla
while read -r name args; do
  refused "input $name" "is the planet file p.pla that it is made from" $args
done <<'EOF'
render render p.pla p.pla --size 64
render-link render p.pla link.pla --size 64
render-hard render p.pla hard.pla --size 64
bmp export bmp p.pla p.pla --size 256
ter export ter p.pla link.pla --size 257
fla export fla p.pla p.pla --size 257
png16 export png16 p.pla p.pla --size 257
tif export tif p.pla p.pla --size 257
r16 export r16 p.pla hard.pla --size 257
png export png p.pla p.pla --size 256
mesh mesh p.pla p.pla --subdivisions 8 --texture-width 256
map map height p.pla p.pla --projection equirect --width 512 --format png16
EOF
rm -f link.pla hard.pla

# --- a pipe as output is refused at once, never waited on
mkfifo pipe.out
while read -r name args; do
  refused "pipe $name" "pipe.out: (a pipe, )?not a regular file" $args
done <<'EOF'
render render p.pla pipe.out --size 64
bmp export bmp p.pla pipe.out --size 256
png export png p.pla pipe.out --size 256
new new pipe.out
mesh mesh p.pla pipe.out --subdivisions 8 --texture-width 256
map map height p.pla pipe.out --projection equirect --width 512 --format png16
EOF
rm -f pipe.out

# --- values given empty are refused, not taken as absent
refused "empty seed" "^vendrola-cli: --seed: an empty value" random x.pla --seed ""
refused "empty size" "^vendrola-cli: --size: an empty value" export bmp p.pla x.bmp --size ""

# --- "-": single files to standard output, the same bytes as a file's;
# GDAL's formats (their sidecars among them) refused
"$cli" export bmp p.pla x.bmp --size 256
"$cli" export bmp p.pla - --size 256 >y.bmp || fail "stdout: export bmp failed"
cmp -s x.bmp y.bmp || fail "stdout: the bmp differs from the file's"
"$cli" new - >n.pla && "$cli" new m.pla && cmp -s n.pla m.pla || fail "stdout: new differs"
refused "stdout png16" "^vendrola-cli: -: GDAL's formats are written to files" \
  export png16 p.pla - --size 257
rm -f x.bmp y.bmp n.pla m.pla

# --- an old set's permissions stay with the new one (sidecars too), and a
# link is followed for a set's files as for a single file
"$cli" map height p.pla h.png --projection equirect --width 512 --octaves 2
chmod 600 h.png h.png.aux.xml
"$cli" map height p.pla h.png --projection equirect --width 512 --octaves 3
[ "$(stat -c %a h.png h.png.aux.xml | tr '\n' ' ')" = "600 600 " ] ||
  fail "permissions: $(stat -c '%n %a' h.png h.png.aux.xml | tr '\n' ' ')"
mkdir real
ln -s real/h.gltf h.gltf
"$cli" mesh p.pla h.gltf --subdivisions 8 --texture-width 256 || fail "link: the mesh failed"
[ -L h.gltf ] && [ -s real/h.gltf ] || fail "link: h.gltf was replaced, not followed"
rm -rf real h.*

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "outputs written whole, one writer at a time"
