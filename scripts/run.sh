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
cli=build/release/cli/vendrola-cli
"$cli" new build/release/start-planet.pla
"$cli" render build/release/start-planet.pla build/release/start-planet.bmp --time
echo "Wrote build/release/start-planet.bmp (the view of the start planet, 400 x 400 pixels)."
