"""The `vendrola-cli` command of a pip install: runs the tool shipped inside
the package (built with VENDROLA_WITH_CLI=1), in place of this process, so
that its exit status and its handling of signals are the tool's own. An
install without it passes the command on to the next vendrola-cli on PATH
(one installed by cmake --install or the system's), so that an environment
does not hide that one."""
import os
import pathlib
import sys

TOOL = pathlib.Path(__file__).resolve().parent / "bin" / "vendrola-cli"
# Set for the program passed on to, so that two such commands on PATH do not
# pass to each other without end
PASSED_ON = "VENDROLA_CLI_PASSED_ON"


def main() -> None:
    arguments = sys.argv[1:]
    if TOOL.is_file():
        os.execv(TOOL, [str(TOOL), *arguments])
    this = pathlib.Path(sys.argv[0]).resolve()
    if PASSED_ON not in os.environ:
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            other = pathlib.Path(folder or ".") / "vendrola-cli"
            if other.is_file() and os.access(other, os.X_OK) and other.resolve() != this:
                os.execve(other, [str(other), *arguments], {**os.environ, PASSED_ON: "1"})
    sys.exit("vendrola-cli: this install of the vendrola package has no tool (install it with "
             "VENDROLA_WITH_CLI=1) and there is no other vendrola-cli on PATH")
