"""Fixtures of the Python module's tests: the headless tool, the pinned
planets, and readers of the tool's files (independent of the module)."""
import os
import pathlib
import shutil
import subprocess
import struct

import numpy as np
import pytest

PLANETS = pathlib.Path(__file__).resolve().parents[1] / "golden" / "files"


@pytest.fixture
def cli(tmp_path):
    """Runs vendrola-cli in tmp_path; fails the test on a nonzero exit."""
    program = os.environ.get("VENDROLA_CLI")
    if not program:
        pytest.fail("VENDROLA_CLI names no program")

    def run(*args):
        result = subprocess.run([program, *map(str, args)], cwd=tmp_path, capture_output=True,
                                text=True)
        assert result.returncode == 0, result.stderr
        return result

    return run


@pytest.fixture
def planet_file():
    """A pinned planet file by its name (mixed-a, mixed-b, random7, ...)."""
    return lambda name: PLANETS / f"{name}.pla"


def read_bmp(path):
    """A 24-bit bottom-up BMP as uint8[H, W, 3] RGB, top row first."""
    data = pathlib.Path(path).read_bytes()
    assert data[:2] == b"BM"
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    assert bits == 24 and height > 0
    stride = (3 * width + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * height, offset).reshape(height, stride)
    return rows[::-1, :3 * width].reshape(height, width, 3)[:, :, ::-1]


def read_fla(path):
    """A raw height field (two doubles N, N, then columns of N + 1 doubles)
    as float64[N + 1, N + 1], top row first, -99 off the disc."""
    data = pathlib.Path(path).read_bytes()
    n = int(struct.unpack_from("<d", data, 0)[0])
    columns = np.frombuffer(data, "<f8", offset=16).reshape(n + 1, n + 1)
    return columns.T


def read_r16(path, width, height):
    """Raw little-endian 16-bit rows, top row first."""
    return np.fromfile(path, "<u2").reshape(height, width)


def height16(heights):
    """Heights 0..1 as the 16-bit files hold them: 65535 h rounded to nearest,
    ties to even, clamped."""
    return np.clip(np.rint(heights * 65535.0), 0, 65535).astype(np.uint16)


def gdal_array(path):
    """A raster read through GDAL's Python bindings: [H, W] or [H, W, bands]."""
    gdal = pytest.importorskip("osgeo.gdal")
    gdal.UseExceptions()
    ds = gdal.Open(str(path))
    bands = [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)]
    return bands[0] if len(bands) == 1 else np.stack(bands, axis=-1)


def float_bands(path):
    """The float32 bands of a raster as [bands, H, W]: through GDAL's Python
    bindings, or else copied by gdal_translate into raw rows (ENVI) read
    here; skipped when neither is installed."""
    try:
        from osgeo import gdal
    except ImportError:
        gdal = None
    if gdal is not None:
        gdal.UseExceptions()
        ds = gdal.Open(str(path))
        return np.stack([ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)])
    translate = shutil.which("gdal_translate")
    if translate is None:
        pytest.skip("neither GDAL's Python bindings nor gdal_translate")
    raw = pathlib.Path(str(path) + ".bands")
    subprocess.run([translate, "-q", "-of", "ENVI", "-ot", "Float32", "-co", "INTERLEAVE=BSQ",
                    str(path), str(raw)], check=True)
    header = {key.strip(): value.strip() for key, value in
              (line.split("=", 1) for line in raw.with_suffix(".hdr").read_text().splitlines()
               if "=" in line)}
    width, height, bands = (int(header[k]) for k in ("samples", "lines", "bands"))
    order = "<f4" if header.get("byte order", "0") == "0" else ">f4"
    return np.fromfile(raw, order).reshape(bands, height, width)
