#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix installs the Python
# package inside that prefix, and the package imports and computes from
# there with nothing of the build tree on the path.
#   install.sh BUILD_DIR PYTHON PACKAGE_DIR   (PACKAGE_DIR relative to the prefix)
set -euo pipefail
build=$1 python=$2 site=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 ||
  fail "install: $(cat "$prefix/install.log")"
package=$prefix/$site/vendrola
[[ -f $package/__init__.py && -f $package/dask.py ]] || fail "no package in $site"
ls "$package"/_vendrola*.so > /dev/null 2>&1 || fail "no extension in $package"
cd "$prefix"
PYTHONPATH=$prefix/$site "$python" -c '
import vendrola
assert vendrola.__file__.startswith("'"$package"'"), vendrola.__file__
assert vendrola.view(vendrola.Planet(), 32).shape == (32, 32, 3)
' || fail "the installed package does not import and draw"
echo "installed to $site"
