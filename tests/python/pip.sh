#!/usr/bin/env bash
# `pip install --no-build-isolation .` into a fresh virtual environment (with
# the system's packages: NumPy, pytest) installs the package with the tool,
# which imports and passes the module's tests with nothing of the build tree
# on the path; `python3 -m build` makes a wheel with the extension and its
# types. The package's files are copied to a temporary folder and built in
# the test's build (VENDROLA_BUILD_DIR), so that the source tree is left as
# it is and nothing is compiled twice.
#   pip.sh SOURCE_DIR BUILD_DIR PYTHON VENDROLA_CLI
set -euo pipefail
source=$1 build=$2 python=$3 VENDROLA_TOOL=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/src/docs" "$work/src/tests"
cp "$source/pyproject.toml" "$source/setup.py" "$work/src/"
cp "$source/docs/python.md" "$work/src/docs/"
cp -r "$source/python" "$work/src/"
cp -r "$source/tests/python" "$source/tests/golden" "$work/src/tests/"
export VENDROLA_BUILD_DIR=$build PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
unset PYTHONPATH

"$python" -m venv --system-site-packages "$work/venv" || fail "no venv"
venv=$work/venv/bin
cd "$work"
VENDROLA_WITH_CLI=1 "$venv/python" -m pip install --no-build-isolation "$work/src" \
  > pip.log 2>&1 || fail "pip install: $(tail -30 pip.log)"
"$venv/python" -c '
import sys, vendrola
assert vendrola.__file__.startswith(sys.prefix), vendrola.__file__
' || fail "the package is not the environment's"
"$venv/vendrola-cli" random --seed 7 "$work/seven.pla" || fail "the installed vendrola-cli"
VENDROLA_CLI=$venv/vendrola-cli "$venv/python" "$work/src/tests/python/run.py" \
  "$work/src/tests/python/test_module.py" || fail "the module's tests in the environment"
for tests in test_typing test_xarray; do
  VENDROLA_CLI=$venv/vendrola-cli "$venv/python" "$work/src/tests/python/run.py" \
    "$work/src/tests/python/$tests.py" || fail "$tests in the environment"
done

# The wheel (no tool asked for): the extension, the stubs and py.typed
"$python" -m build --no-isolation --wheel --outdir "$work/dist" "$work/src" > build.log 2>&1 ||
  fail "python3 -m build: $(tail -30 build.log)"
"$python" - "$work"/dist/vendrola-*.whl <<'PY' || fail "the wheel lacks a file"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
for wanted in ("vendrola/__init__.py", "vendrola/_vendrola.pyi", "vendrola/py.typed"):
    assert wanted in names, wanted
assert any(n.startswith("vendrola/_vendrola.cpython") for n in names), names
assert "vendrola/bin/vendrola-cli" not in names, "a tool nobody asked for"
assert "-linux_" in sys.argv[1] or "-manylinux" in sys.argv[1], sys.argv[1]
PY
# Installed without the tool, its command passes on to the next vendrola-cli
# on PATH, and says so when there is none
"$python" -m venv --system-site-packages "$work/plain" || fail "no venv"
"$work/plain/bin/python" -m pip install -q "$work"/dist/vendrola-*.whl > pip-wheel.log 2>&1 ||
  fail "pip install of the wheel: $(tail -30 pip-wheel.log)"
PATH=$work/plain/bin:$(dirname "$VENDROLA_TOOL"):/usr/bin:/bin vendrola-cli random --seed 7 \
  "$work/seven-again.pla" || fail "the command did not pass on to the tool on PATH"
cmp -s "$work/seven.pla" "$work/seven-again.pla" || fail "the tool on PATH wrote another planet"
if message=$(PATH=$work/plain/bin:/usr/bin:/bin vendrola-cli --help 2>&1); then
  fail "no tool, yet vendrola-cli succeeded"
fi
[[ $message == *VENDROLA_WITH_CLI=1* ]] || fail "no tool, and: $message"
echo "pip installed and tested in a venv; wheel $(basename "$work"/dist/*.whl)"
