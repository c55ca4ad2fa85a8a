#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time. Usage: scripts/fuzz.sh [seconds per target]
# A longer run, e.g. 30 minutes a target: scripts/fuzz.sh 1800
# New inputs go to a scratch folder; the seed corpus in fuzz/corpus/ is only read.
# A finding stops the run with a non-zero status and leaves crash-* in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The targets that write files make them below TMPDIR: in the scratch
# folder, removed with it however a target ends
mkdir "$scratch/tmp"
export TMPDIR="$scratch/tmp"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  seeds="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$scratch/$name"
  args=("$scratch/$name")
  [ -d "$seeds" ] && args+=("$PWD/$seeds")
  echo "== $name for ${seconds}s"
  log="$scratch/$name.log"
  if ! (cd build/fuzz && "../../$target" -max_total_time="$seconds" -timeout=120 \
        -rss_limit_mb=2048 -print_final_stats=1 "${args[@]}" >"$log" 2>&1); then
    tail -n 60 "$log"
    echo "$name found a fault" >&2
    exit 1
  fi
  grep -E '^Done|^stat::(number_of_executed_units|average_exec_per_sec)' "$log"
done
