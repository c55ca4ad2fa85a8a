#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, but
# only those that are missing. Run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libgdal-dev
  gdal-bin imagemagick xvfb xauth fonts-liberation2 time
  clang libclang-rt-14-dev
  python3-dev pybind11-dev python3-numpy python3-dask python3-distributed
  python3-pytest python3-gdal
  python3-setuptools python3-wheel python3-build python3-venv mypy
  python3-xarray python3-rioxarray
  libtinygltf-dev nodejs help2man zlib1g-dev
)
# npm fetches the glTF validator that the tests run; a node that brings its
# own npm (and conflicts with Debian's package) needs none.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
