#!/usr/bin/env bash
# Rewrites the pinned outputs in tests/golden/files from the current code.
# Run it only for a deliberate change of output, review `git diff --stat
# tests/golden`, and say in the commit which outputs moved and why.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target golden-outputs
rm -rf tests/golden/files
build/release/tests/golden-outputs tests/golden/files
git status --short tests/golden/files || true
