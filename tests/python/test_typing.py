"""The package's type stubs: their names are those of the compiled module,
and mypy accepts a typed user of the module and refuses a wrong one."""
import ast
import pathlib
import shutil
import subprocess
import sys

import pytest

import vendrola
from vendrola import _vendrola

PACKAGE = pathlib.Path(vendrola.__file__).parent
EXAMPLE = pathlib.Path(__file__).parent / "typed" / "example.py"


def stub_names():
    """The stub's top-level names and each class's member names."""
    tree = ast.parse((PACKAGE / "_vendrola.pyi").read_text())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            top.add(node.name)
            members[node.name] = {n.name if isinstance(n, ast.FunctionDef) else n.target.id
                                  for n in node.body
                                  if isinstance(n, (ast.FunctionDef, ast.AnnAssign))}
        elif isinstance(node, ast.FunctionDef):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_"):
            top.add(node.target.id)
    return top, members


def public(names):
    return {n for n in names if not n.startswith("__")}


def test_stub_names_are_the_modules():
    top, members = stub_names()
    assert top == public(dir(_vendrola)), "stub and module differ"
    for cls in ("Planet", "Layer", "Erosion"):
        present = public(set(dir(getattr(_vendrola, cls))) - set(dir(object)))
        assert public(members[cls]) == present, cls


def test_stub_and_marker_ship_in_the_package():
    assert (PACKAGE / "py.typed").is_file()


def mypy(*files):
    if shutil.which("mypy") is None:
        pytest.skip("mypy is not installed")
    return subprocess.run(["mypy", "--strict", "--no-incremental", "--cache-dir=/dev/null",
                           f"--python-executable={sys.executable}", *map(str, files)],
                          capture_output=True, text=True)


def test_mypy_accepts_a_typed_user(tmp_path):
    result = mypy(EXAMPLE)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("line, complaint", [
    ("vendrola.view(vendrola.Planet(), threads='4')", "threads"),
    ("vendrola.Planet.random(seed=1.5)", "seed"),
    ("x: str = vendrola.Planet().sea_level", "float"),
    ("vendrola.map_heights(vendrola.Planet(), 'cube', 64, tiles=2)", "tiles"),
    # write_map is wrapped in Python (signals) and keeps the compiled one's types
    ("vendrola.write_map(vendrola.Planet(), 'a.tif', 'height', 'equirect', 512, threads='8')",
     "threads"),
])
def test_mypy_refuses_wrong_types(tmp_path, line, complaint):
    wrong = tmp_path / "wrong.py"
    wrong.write_text(f"import vendrola\n{line}\n")
    result = mypy(wrong)
    assert result.returncode == 1 and complaint in result.stdout, result.stdout

