#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the release build, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# A build with one kind of map more shows that a kind is one row of the table
bash scripts/constant-kind.sh
bash scripts/fuzz.sh "${VENDROLA_FUZZ_SECONDS:-60}"
