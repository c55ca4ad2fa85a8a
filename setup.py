"""Builds the compiled part of the Python package through the project's
CMake build (see pyproject.toml): the extension `vendrola._vendrola`, and
with VENDROLA_WITH_CLI=1 (or --with-cli) the tool, shipped inside the
package as vendrola/bin/vendrola-cli and started by the `vendrola-cli`
command.

VENDROLA_CMAKE_ARGS adds arguments to the configure step; VENDROLA_JOBS sets
the parallel jobs of the build (default 3); VENDROLA_BUILD_DIR names a build
folder already configured (a preset's, build/release) to build the targets
in, instead of configuring one of the package's own.
"""
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    """An extension whose sources the CMake build knows."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    user_options = build_ext.user_options + [
        ("with-cli", None, "also build vendrola-cli and ship it in the package"),
    ]
    boolean_options = build_ext.boolean_options + ["with-cli"]

    def initialize_options(self):
        super().initialize_options()
        self.with_cli = None

    def finalize_options(self):
        super().finalize_options()
        if self.with_cli is None:
            self.with_cli = os.environ.get("VENDROLA_WITH_CLI", "") not in ("", "0")

    def run(self):
        given = os.environ.get("VENDROLA_BUILD_DIR")
        build = Path(given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", f"-DPython3_EXECUTABLE={sys.executable}",
            "-DVENDROLA_TESTS=OFF", "-DVENDROLA_BENCH=OFF", "-DVENDROLA_UI=OFF",
            "-DVENDROLA_FUZZ=OFF", "-DVENDROLA_PYTHON=ON",
            *shlex.split(os.environ.get("VENDROLA_CMAKE_ARGS", "")),
        ]
        targets = ["_vendrola"] + (["vendrola-cli"] if self.with_cli else [])
        jobs = os.environ.get("VENDROLA_JOBS", "3")
        if not given:
            subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", *targets, "--", f"-j{jobs}"],
                       check=True)
        for ext in self.extensions:
            built = next((build / "python" / "vendrola").glob("_vendrola*.so"))
            target = Path(self.get_ext_fullpath(ext.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(built, target)
            tool = target.parent / "bin" / "vendrola-cli"
            if self.with_cli:
                tool.parent.mkdir(exist_ok=True)
                shutil.copy2(build / "cli" / "vendrola-cli", tool)
            elif tool.exists():  # from an earlier build with the tool
                shutil.rmtree(tool.parent)


setup(ext_modules=[CMakeExtension("vendrola._vendrola")], cmdclass={"build_ext": CMakeBuild})
