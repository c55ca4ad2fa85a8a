#!/usr/bin/env bash
# The headless tool's arguments, exit codes, messages and output files.
#   cli_args.sh CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ok ARGS...: exit 0, nothing on stderr.
ok() {
  "$cli" "$@" >out.txt 2>err.txt
  local rc=$?
  [ $rc -eq 0 ] || fail "'$*' exited $rc: $(cat err.txt)"
  [ ! -s err.txt ] || fail "'$*' wrote to stderr: $(cat err.txt)"
}

# bad PATTERN ARGS...: exit 1, nothing on stdout, exactly one line on stderr
# that starts with the program's name and matches PATTERN.
bad() {
  local pattern=$1
  shift
  "$cli" "$@" >out.txt 2>err.txt
  local rc=$?
  [ $rc -eq 1 ] || fail "'$*' exited $rc, not 1"
  [ ! -s out.txt ] || fail "'$*' wrote to stdout: $(cat out.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "'$*' wrote $(wc -l <err.txt) lines to stderr: $(cat err.txt)"
  grep -q "^vendrola-cli: " err.txt || fail "'$*' message lacks the program name: $(cat err.txt)"
  grep -q -- "$pattern" err.txt || fail "'$*' message does not say '$pattern': $(cat err.txt)"
}

size_is() {  # file bytes
  local got
  got=$(stat -c %s "$1" 2>/dev/null || echo missing)
  [ "$got" = "$2" ] || fail "$1 is $got bytes, not $2"
}

# --- help everywhere
for cmd in "" export render map mesh water new random; do
  $cli $cmd --help >out.txt 2>err.txt || fail "'$cmd --help' failed"
  grep -q "Usage:" out.txt || fail "'$cmd --help' prints no usage"
done

# --- new, random
ok new p.pla
[ "$(wc -l <p.pla)" -eq 79 ] || fail "new: not 79 lines"
grep -q $'^Radius: \t12000.00\r$' p.pla || fail "new: radius line"
ok random r1.pla --seed 42
ok random r2.pla --seed 42
ok random r3.pla --seed 43
cmp -s r1.pla r2.pla || fail "random: same seed, different planets"
cmp -s r1.pla r3.pla && fail "random: different seeds, same planet"
ok random r4.pla
seed=$(sed -n 's/^seed \([0-9]*\)$/\1/p' out.txt)
[ -n "$seed" ] || fail "random without --seed prints no seed: $(cat out.txt)"
ok random r5.pla --seed "$seed"
cmp -s r4.pla r5.pla || fail "random: the printed seed does not make the planet again"
grep -q $'^Name: \tErde\r$' r1.pla || fail "random: name"

# --- exports and render: file lengths of the formats
ok export bmp p.pla a.bmp --size 256
size_is a.bmp 196662
ok export bmp p.pla b.bmp --size 257 --gray --extent 12000
size_is b.bmp 198458
ok export ter p.pla a.ter --size 257
size_is a.ter 132182
ok export fla p.pla a.fla --size 257
size_is a.fla 528408
ok render p.pla v.bmp
size_is v.bmp 480054
ok render p.pla w.bmp --size 3 --gray
size_is w.bmp $((54 + 3 * 12))
ok export ter r1.pla b.ter --size 257
ok export ter r1.pla c.ter --size 257
cmp -s b.ter c.ter || fail "two Terragen exports of one planet differ"
# the GDAL formats (their contents: readers.sh rasters)
ok export png16 p.pla a.png16 --size 257
ok export tif p.pla a.tif --size 513 --extent 12000
ok export r16 p.pla a.r16 --size 257
size_is a.r16 $((257 * 257 * 2))
[ -s a.r16.vrt ] || fail "r16: no header beside the raw file"
ok export png p.pla a.png --size 256 --gray

# --- maps: the files each makes (their contents: core tests, readers.sh maps)
ok map height p.pla m.png --projection equirect --width 512
[ -s m.png ] && [ -s m.png.aux.xml ] || fail "map: no m.png with its georeferencing"
ok map height p.pla m.r16 --projection equirect --width 512 --format r16 --octaves 3
size_is m.r16 $((512 * 256 * 2))
[ -s m.r16.vrt ] || fail "map r16: no header beside the raw file"
ok map color p.pla c.png --projection cube --width 256 --relief --seed 7
for f in px nx py ny pz nz; do [ -s "c_$f.png" ] || fail "cube map: no face c_$f.png"; done
[ ! -e c.png ] || fail "cube map: wrote c.png itself"
ok map height p.pla t.tif --projection equirect --width 512 --format tif --tiles 2,1 --tile 1,0
[ -s t_1_0.tif ] && [ ! -e t_0_0.tif ] && [ ! -e t.vrt ] || fail "one tile: $(ls t*)"
ok map height p.pla t.tif --projection equirect --width 512 --format tif --tiles 2,1 --tile 0,0
ok map height p.pla t.tif --projection equirect --width 512 --format tif --tiles 2,1 --mosaic
[ -s t.vrt ] || fail "--mosaic: no t.vrt"
ok map color p.pla a.png --projection equirect --width 512 --tiles 2,2
for f in a_0_0.png a_1_0.png a_0_1.png a_1_1.png a.vrt; do [ -s $f ] || fail "tiles: no $f"; done
ls -a | grep -q partial && fail "a map left its folder of parts: $(ls -a)"
# The progress line, on a terminal only (script gives the command one)
if command -v script >/dev/null; then
  script -qec "$cli map height p.pla s.png --projection equirect --width 512" /dev/null >tty.txt
  grep -q "making the map: 100%" tty.txt || fail "no progress on a terminal: $(cat tty.txt)"
fi

# --- globes: the files each makes (their contents: core tests, mesh_gltf.sh)
ok mesh p.pla g.glb --subdivisions 4 --texture-width 256
[ -s g.glb ] && [ "$(head -c 4 g.glb)" = glTF ] || fail "mesh: no binary glTF g.glb"
ok mesh p.pla g.gltf --subdivisions 4 --texture-width 256 --sea floor --exaggeration 20
[ -s g.gltf ] && [ -s g.bin ] || fail "mesh: no g.gltf with g.bin beside it"
ls -a | grep -q partial && fail "a globe left its folder of parts: $(ls -a)"
if command -v script >/dev/null; then
  script -qec "$cli mesh p.pla s.glb --subdivisions 8 --texture-width 256" /dev/null >tty.txt
  grep -q "making the globe: 100%" tty.txt || fail "no progress of a globe on a terminal: $(cat tty.txt)"
fi

# --time
ok new t.pla --time
grep -Eq '^elapsed [0-9]+\.[0-9]{3} s$' out.txt || fail "--time: $(cat out.txt)"
ok --time render p.pla t.bmp --size 16
grep -Eq '^elapsed [0-9]+\.[0-9]{3} s$' out.txt || fail "--time before the command: $(cat out.txt)"

# --- bad arguments
bad "no command: choose export, render, map, mesh, water, new or random"
bad "unknown command 'bogus'" bogus
bad "subcommand is required" --time
bad "format" export gif p.pla x --size 300
bad "size" export bmp p.pla x
bad "256 to 2048" export bmp p.pla x --size 255
bad "256 to 2048" export bmp p.pla x --size 2049
bad "257 to 2049" export ter p.pla x --size 256
bad "257 to 2049" export fla p.pla x --size 2050
bad "not a whole number" export ter p.pla x --size abc
bad "not a whole number" export ter p.pla x --size 0x101
bad "not a whole number" export ter p.pla x --size 257.0
bad "extent" export ter p.pla x --size 257 --extent 0
bad "extent" export ter p.pla x --size 257 --extent -100
bad "extent" export ter p.pla x --size 257 --extent abc
bad "extent" export ter p.pla x --size 257 --extent nan
bad "extent" export ter p.pla x --size 257 --extent inf
bad "extent" export ter p.pla x --size 257 --extent 1e999
bad "gray" export ter p.pla x --size 257 --gray
bad "gray" export tif p.pla x --size 257 --gray
bad "257 to 2049" export png16 p.pla x --size 256
bad "257 to 2049" export r16 p.pla x --size 2050
bad "256 to 2048" export png p.pla x --size 2049
bad "not expected" export ter p.pla x extra --size 257
bad "kind" map depth p.pla x --projection equirect --width 512
bad "projection is required" map height p.pla x --width 512
bad "projection" map height p.pla x --projection mercator --width 512
bad "width is required" map height p.pla x --projection equirect
bad "512 to 65536 cells wide, an even number: not 511" map height p.pla x --projection equirect --width 511
bad "not 65538" map height p.pla x --projection equirect --width 65538
bad "not 1000001" map height p.pla x --projection equirect --width 1000001
bad "256 to 16384 cells a side: not 255" map color p.pla x --projection cube --width 255
bad "--width: 'wide' is not a whole number" map height p.pla x --projection equirect --width wide
bad "octaves: 1 to 24, not 0" map height p.pla x --projection equirect --width 512 --octaves 0
bad "--octaves: '3x' is not a whole number" map height p.pla x --projection equirect --width 512 --octaves 3x
bad "height map is written as png16, tif, cog or r16, not png" map height p.pla x --projection equirect --width 512 --format png
bad "color map is written as png, not r16" map color p.pla x --projection equirect --width 512 --format r16
bad "format" map color p.pla x --projection equirect --width 512 --format bmp
bad "compress" map height p.pla x.tif --projection equirect --width 512 --compress jpeg
bad "a codec applies to tif and cog maps only" map height p.pla x.png --projection equirect --width 512 --compress zstd
bad "tif zstd compression levels are 1 to 22, not 23" map height p.pla x.tif --projection equirect --width 512 --compress zstd --level 23
bad "cog lzw takes no compression level" map height p.pla x.tif --projection equirect --width 512 --format cog --compress lzw --level 3
bad "--level applies to tif and cog; a PNG takes --png-level" map height p.pla x.png --projection equirect --width 512 --level 3
bad "--png-level applies to png16 and png" map height p.pla x.r16 --projection equirect --width 512 --png-level 3
bad "png compression levels are 1 to 9, not 0" map color p.pla x.png --projection equirect --width 512 --png-level 0
bad "tif zstd compression levels are 1 to 22, not 2147483647" map height p.pla x.tif --projection equirect --width 512 --compress zstd --level 4294967302
bad "--relief applies to color maps only" map height p.pla x --projection equirect --width 512 --relief
bad "--sea-floor applies to --relief colours and normal maps only" map color p.pla x --projection equirect --width 512 --sea-floor
bad "--seed applies to color, masks and splat maps only" map height p.pla x --projection equirect --width 512 --seed 3
bad "--units applies to height and masks maps only" map color p.pla x --projection equirect --width 512 --units unit
bad "--relief-m applies to height, masks, normal and splat maps only" map color p.pla x --projection equirect --width 512 --relief-m=0,1
bad "--units applies to height and masks maps only" map normal p.pla x.png --projection cube --width 256 --units unit
bad "--exaggeration, --space and --directx apply to normal maps only" map height p.pla x.png --projection cube --width 256 --directx
bad "the DirectX convention applies to tangent-space normals only" map normal p.pla x.png --projection cube --width 256 --space object --directx
bad "exaggeration: 0 to 10000, not 20000" map normal p.pla x.png --projection cube --width 256 --exaggeration 20000
bad "x.r16: a normal map is written as png, png16 or tif, not r16" map normal p.pla x.r16 --projection cube --width 256
bad "normal maps are equirect or cube maps" map normal p.pla x.png --projection mollweide --width 512
bad "--units and --relief-m apply to png16, tif and r16 only" export bmp p.pla x.bmp --size 256 --relief-m 0,1
bad "--relief-m: '5' is not LOW,HIGH" map height p.pla x --projection equirect --width 512 --relief-m 5
bad "--relief-m: a range of heights in metres is two finite numbers LOW,HIGH with LOW below HIGH" map height p.pla x --projection equirect --width 512 --relief-m=9,-9
bad "--relief-m gives metres, not heights 0..1" export tif p.pla x.tif --size 257 --units unit --relief-m 0,1
bad "units" map height p.pla x --projection equirect --width 512 --units km
bad "--tiles: '2' is not two whole numbers NX,NY" map height p.pla x --projection equirect --width 512 --tiles 2
bad "tiles: 1 to 512 across and 1 to 256 down, not 2,300" map height p.pla x --projection equirect --width 512 --tiles 2,300
bad "--tile: '1,x' is not two whole numbers I,J" map height p.pla x --projection equirect --width 512 --tiles 2,2 --tile 1,x
bad "tile 2,0 outside the tiles 0..1,0..1" map height p.pla x --projection equirect --width 512 --tiles 2,2 --tile 2,0
bad "--tile needs --tiles" map height p.pla x --projection equirect --width 512 --tile 0,0
bad "--mosaic needs --tiles" map height p.pla x --projection equirect --width 512 --mosaic
bad "not of --tile" map height p.pla x --projection equirect --width 512 --tiles 2,2 --tile 0,0 --mosaic
bad "x_0_0.png" map height p.pla x.png --projection equirect --width 512 --tiles 2,2 --mosaic
bad "subdivisions: 1 to 8192 a face edge, not 0" mesh p.pla x.glb --subdivisions 0
bad "--subdivisions: '1e3' is not a whole number" mesh p.pla x.glb --subdivisions 1e3
# Beyond an int: refused, not wrapped to a small count
bad "--subdivisions: 4294967297 is out of range: 1 to 8192" mesh p.pla x.glb --subdivisions 4294967297
bad "--texture-width: 4294967552 is out of range: 256 to 16384" mesh p.pla x.glb --texture-width 4294967552
bad "exaggeration: 0 to 100, not 101" mesh p.pla x.glb --exaggeration 101
bad "exaggeration: 0 to 100, not -1" mesh p.pla x.glb --exaggeration -1
bad "--exaggeration: 'nan' is not a number" mesh p.pla x.glb --exaggeration nan
bad "sea" mesh p.pla x.glb --sea deep
bad "texture width: 256 to 16384 texels a face, not 100" mesh p.pla x.glb --texture-width 100
bad "choose fewer subdivisions or narrower textures" mesh p.pla x.glb --subdivisions 8192
bad "render takes" render p.pla x --size 0
bad "render takes" render p.pla x --size 2049
bad "seed" random x.pla --seed -1
bad "seed" random x.pla --seed 12abc
bad "out" new
[ ! -e x ] || fail "a rejected command left a file"

# --- unreadable and unaccepted planet files
bad "missing.pla: cannot be opened: No such file or directory" export ter missing.pla x --size 257
bad "cannot be opened: Is a directory" render . x.bmp
head -n 12 p.pla >twelve.pla
bad "twelve.pla: not a planet file: 12 lines" render twelve.pla x.bmp
head -n 13 p.pla >thirteen.pla
ok render thirteen.pla x13.bmp

# --- files that cannot be written: name, reason, old file intact
bad "nofolder/x.bmp: No such file or directory" export bmp p.pla nofolder/x.bmp --size 256
bad "nofolder/r.bmp: No such file or directory" render p.pla nofolder/r.bmp --size 2048 --extent 1
bad "p.pla/x.pla: Not a directory" new p.pla/x.pla
bad "/dev/full: No space left on device" export bmp p.pla /dev/full --size 256
bad "/dev/full: No space left on device" new /dev/full
bad "nofolder/x.tif: No such file or directory" export tif p.pla nofolder/x.tif --size 257
bad "/dev/full: not a regular file" export png p.pla /dev/full --size 256
bad "/dev/full: No space left on device" mesh p.pla /dev/full --subdivisions 2 --texture-width 256
bad "nofolder/x.glb: No such file or directory" mesh p.pla nofolder/x.glb --subdivisions 2
bad "nofolder/x.gltf: No such file or directory" mesh p.pla nofolder/x.gltf --subdivisions 2
[ -c /dev/full ] || fail "/dev/full is no longer a device"
mkdir folder
bad "folder: Is a directory" new folder
# A write that fails midway: files may not grow beyond 100 KiB here; the
# program ignores the signal that would end it, so the write reports EFBIG.
midway() {  # format file size
  printf 'OLD' >"$2"
  (ulimit -f 100; exec "$cli" export "$1" p.pla "$2" --size "$3") >out.txt 2>err.txt
  local rc=$?
  [ $rc -eq 1 ] || fail "midway failure of $2 exited $rc"
  grep -q "^vendrola-cli: $2: .*File too large$" err.txt || fail "midway failure of $2: $(cat err.txt)"
  [ "$(cat "$2")" = OLD ] || fail "midway failure replaced $2"
  ls -a | grep -q vendrola- && fail "$2: a temporary file was left behind: $(ls -a)"
}
midway bmp old.bmp 512
midway tif old.tif 513
# A cube map that fails leaves no face and no folder of parts
printf 'OLD' >fail_px.png
(ulimit -f 100; exec "$cli" map height p.pla fail.png --projection cube --width 512) >out.txt 2>err.txt
[ $? -eq 1 ] || fail "cube map failing midway did not exit 1"
grep -q "^vendrola-cli: fail_px.png: " err.txt || fail "cube map failing midway: $(cat err.txt)"
[ "$(cat fail_px.png)" = OLD ] || fail "a failed cube map replaced a face"
[ "$(ls -a | grep -c -e '^fail_' -e partial)" -eq 1 ] || fail "a failed cube map left files: $(ls -a)"
# A globe that fails midway leaves the old files and no folder of parts
for out in fail.glb fail.gltf; do
  printf 'OLD' >fail.glb; printf 'OLD' >fail.gltf; printf 'OLD' >fail.bin
  (trap '' XFSZ; ulimit -f 100; exec "$cli" mesh p.pla $out --subdivisions 64 --texture-width 256) >out.txt 2>err.txt
  [ $? -eq 1 ] || fail "$out failing midway did not exit 1"
  grep -Eq "^vendrola-cli: fail\.(glb|gltf|bin): " err.txt || fail "$out failing midway: $(cat err.txt)"
  [ "$(cat fail.glb)$(cat fail.gltf)$(cat fail.bin)" = OLDOLDOLD ] || fail "a failed globe $out replaced a file"
  ls -a | grep -q -e partial -e vendrola- && fail "a failed globe $out left files: $(ls -a)"
done
bad "missing.pla" export bmp missing.pla old.bmp --size 256
[ "$(cat old.bmp)" = OLD ] || fail "an unreadable planet replaced the old file"

# --- threads: every command that computes takes --threads, the same bytes on any count
ok map height p.pla t1.tif --projection equirect --width 512 --octaves 4 --threads 1
ok map height p.pla t3.tif --projection equirect --width 512 --octaves 4 --threads 3
cmp -s t1.tif t3.tif || fail "map: --threads 1 and 3 made different files"
ok export ter p.pla t1.ter --size 257 --threads 2
ok render p.pla t1.bmp --size 64 --threads 2
bad "--threads: 1 to 1024, not 0" map height p.pla x.png --projection equirect --width 512 --threads 0
bad "--threads: 'all' is not a whole number" export ter p.pla x.ter --size 257 --threads all
bad "--threads: 1 to 1024, not 1025" mesh p.pla x.glb --threads 1025
for cmd in export render map mesh; do
  $cli $cmd --help | grep -q -- "--threads N" || fail "$cmd --help names no --threads"
done

# --- out of memory: a surface that cannot be reserved is a clear error and
# the old file stays. The limit leaves room for the program's libraries
# (GDAL's take about 165 MB of address space at start), not for the 134 MB
# surface. (Not under AddressSanitizer, whose shadow memory needs more
# address space than any such limit leaves.)
if ! ldd "$cli" | grep libasan >/dev/null; then  # the whole list read: no SIGPIPE under pipefail
  printf 'OLD' >old.ter
  (ulimit -v 220000; exec "$cli" export ter p.pla old.ter --size 2049) >out.txt 2>err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "out of memory exited $rc"
  grep -q "^vendrola-cli: out of memory$" err.txt || fail "out of memory: $(cat err.txt)"
  [ "$(cat old.ter)" = OLD ] || fail "out of memory replaced the old file"
  ls -a | grep -q vendrola- && fail "out of memory left a temporary file: $(ls -a)"
fi

# --- the help's limits of a globe are what is accepted: one more is refused
help=$("$cli" mesh --help)
for option in subdivisions texture-width; do
  most=$(grep -- "--$option" <<<"$help" | grep -o 'up to [0-9]*' | grep -o '[0-9]*$')
  [ -n "$most" ] || fail "the help of --$option names no limit: $help"
  bad "more than the 2048 MiB a globe may take" mesh p.pla g.glb "--$option" $((most + 1))
done

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "all CLI checks passed"
