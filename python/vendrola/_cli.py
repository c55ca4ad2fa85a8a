"""The `vendrola-cli` command of a pip install: runs the tool shipped inside
the package (built with VENDROLA_WITH_CLI=1), in place of this process, so
that its exit status and its handling of signals are the tool's own."""
import os
import pathlib
import sys

TOOL = pathlib.Path(__file__).resolve().parent / "bin" / "vendrola-cli"


def main() -> None:
    if not TOOL.is_file():
        sys.exit("vendrola-cli: this install of the vendrola package has no tool "
                 "(install it with VENDROLA_WITH_CLI=1)")
    os.execv(TOOL, [str(TOOL), *sys.argv[1:]])
