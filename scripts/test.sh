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
bash scripts/fuzz.sh "${VENDROLA_FUZZ_SECONDS:-60}"
