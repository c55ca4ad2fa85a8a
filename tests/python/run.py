"""Runs one pytest file of the Python module, or exits 77 (skipped) when a
package it needs is not installed:  run.py TEST_FILE MODULE...

CTest passes the build's package folder on PYTHONPATH and the tool in
VENDROLA_CLI.
"""
import importlib
import sys

test_file, *needed = sys.argv[1:]
for name in needed:
    try:
        importlib.import_module(name)
    except ImportError as e:
        print(f"SKIP: {name} is not installed ({e})")
        sys.exit(77)

import pytest  # noqa: E402  (needed above)

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", test_file]))
