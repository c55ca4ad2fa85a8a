#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
if [ -x build/release/app/vendrola ]; then
  exec build/release/app/vendrola "$@"
fi
echo "The window is not built yet; rendering the start planet with the headless tool instead."
exec build/release/bench/vendrola-bench --benchmark_filter=View --benchmark_min_time=0.1
