#!/usr/bin/env bash
# Globes pass the Khronos glTF validator with zero errors; of globes with
# levels of detail it notes only what it cannot check (the MSFT_lod
# extension) and the coarser nodes that only that extension uses:
#   mesh_gltf.sh CLI CACHE
# The validator is the npm package gltf-validator, run under node from
# CACHE/node_modules; when it is not there it is installed into CACHE with
# npm. Exits 77 (skipped) without node, or without the package and a way to
# install it.
set -euo pipefail
cli=$1
cache=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v node >/dev/null || { echo "SKIP: node not installed"; exit 77; }
if [ ! -d "$cache/node_modules/gltf-validator" ]; then
  command -v npm >/dev/null || { echo "SKIP: gltf-validator not installed and no npm"; exit 77; }
  mkdir -p "$cache"
  timeout 300 npm install --prefix "$cache" --no-audit --no-fund --silent gltf-validator >/dev/null 2>&1 ||
    { echo "SKIP: npm could not install gltf-validator"; exit 77; }
fi

# The runner: validates each file named, prints its counts of errors and
# warnings and its first messages, exits 1 when a file has an error.
cat >"$work/validate.js" <<'JS'
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');
(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      maxIssues: 0,
      externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)),
                    (err, data) => err ? reject(err.toString()) : resolve(new Uint8Array(data)));
      }),
    });
    const i = report.issues;
    console.log(`${path.basename(file)}: ${i.numErrors} errors, ${i.numWarnings} warnings, ` +
                `${i.numInfos} infos, ${i.numHints} hints`);
    for (const m of i.messages.slice(0, 20)) {
      console.log(`  ${m.severity === 0 ? 'error' : 'note'} ${m.code} ${m.pointer || ''}: ${m.message}`);
    }
    if (i.numErrors > 0) failed = true;
  }
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(2); });
JS

cd "$work"
"$cli" random p.pla --seed 19
"$cli" mesh p.pla level.glb --subdivisions 24 --texture-width 256
"$cli" mesh p.pla floor.glb --subdivisions 7 --texture-width 300 --sea floor --exaggeration 40 --relief-m=-30000,20000
"$cli" mesh p.pla "with space.gltf" --subdivisions 16 --texture-width 256
[ -s "with space.bin" ] || fail "no buffer beside the .gltf"
"$cli" mesh p.pla km.glb --subdivisions 12 --texture-width 256 --scale 1e-3
"$cli" mesh p.pla equiangular.glb --subdivisions 16 --texture-width 256 --cube equiangular --water --grid 64
"$cli" mesh p.pla lod.glb --subdivisions 16 --texture-width 256 --lod 3
"$cli" mesh p.pla lod.gltf --subdivisions 8 --texture-width 256 --lod 4 --cube equiangular
NODE_PATH="$cache/node_modules" node validate.js level.glb floor.glb "with space.gltf" km.glb equiangular.glb ||
  fail "the validator found errors"
NODE_PATH="$cache/node_modules" node validate.js lod.glb lod.gltf >report.txt ||
  { cat report.txt; fail "the validator found errors in the globes with levels of detail"; }
cat report.txt
# 0 warnings; the infos: the extension, and the 6 x 2 and 6 x 3 coarser
# nodes (7 onwards), nothing else
grep -q '^lod.glb: 0 errors, 0 warnings, 13 infos, 0 hints$' report.txt || fail "lod.glb's report"
grep -q '^lod.gltf: 0 errors, 0 warnings, 19 infos, 0 hints$' report.txt || fail "lod.gltf's report"
[ "$(grep -c "note UNSUPPORTED_EXTENSION /extensionsUsed/0: .*'MSFT_lod'" report.txt)" = 2 ] ||
  fail "the extension is not noted as MSFT_lod"
! grep '^  ' report.txt | grep -v -e 'UNSUPPORTED_EXTENSION' -e 'note UNUSED_OBJECT /nodes/\([7-9]\|1[0-9]\|2[0-4]\):' ||
  fail "the validator noted more than the extension and the coarser nodes"
echo "every globe validates with zero errors"
