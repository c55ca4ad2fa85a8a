"""vendrola.dask on a LocalCluster of two workers: the tiles made by the
workers and their mosaic are the whole map bit for bit."""
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import vendrola
import vendrola.dask
from conftest import gdal_array, height16, read_r16

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    # Two workers in this process, one task at a time each: quick to start,
    # and the tasks still run side by side
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                       dashboard_address=None,
                                       local_directory=str(tmp_path_factory.mktemp("dask")))
    with cluster, distributed.Client(cluster) as c:
        yield c


def test_tiles_on_two_workers_are_the_whole_map(client, tmp_path):
    planet = vendrola.Planet.random(seed=29)
    # More digits than a planet file keeps: the workers must get this very planet
    planet.layer(1).Anstieg += 0.0000123
    written = vendrola.dask.write_map_tiles(client, planet, tmp_path / "world.r16", "height",
                                            "equirect", 512, (3, 2), format="r16", threads=1)
    assert [p.rsplit("/", 1)[-1] for p in written] == [
        "world_0_0.r16", "world_1_0.r16", "world_2_0.r16",
        "world_0_1.r16", "world_1_1.r16", "world_2_1.r16", "world.vrt"]

    whole = height16(vendrola.map_heights(planet, "equirect", 512))
    vendrola.write_map(planet, tmp_path / "whole.r16", "height", "equirect", 512, format="r16")
    assert np.array_equal(read_r16(tmp_path / "whole.r16", 512, 256), whole)
    # The tiles side by side
    rows = [np.hstack([read_r16(tmp_path / f"world_{i}_{j}.r16", w, 128)
                       for i, w in enumerate((170, 171, 171))]) for j in (0, 1)]
    np.testing.assert_array_equal(np.vstack(rows), whole)
    # The mosaic, read as one raster
    np.testing.assert_array_equal(gdal_array(tmp_path / "world.vrt"), whole)


def test_cube_colour_tiles_and_their_mosaics(client, tmp_path):
    planet = vendrola.Planet.random(seed=8)
    vendrola.dask.write_map_tiles(client, planet, tmp_path / "sky.png", "color", "cube", 256,
                                  (2, 2), relief=True, seed=3)
    faces = vendrola.map_color(planet, "cube", 256, relief=True, seed=3)
    for face, suffix in enumerate(vendrola.CUBE_FACES):
        np.testing.assert_array_equal(gdal_array(tmp_path / f"sky_{suffix}.vrt"), faces[face])


def test_water_tiles_share_one_drainage(client, tmp_path):
    # The first tile makes the drainage file, the others read it: the
    # mosaic is the map made in one piece, rivers and lakes painted
    planet = vendrola.Planet()
    written = vendrola.dask.write_map_tiles(client, planet, tmp_path / "wet.png", "color",
                                            "equirect", 512, (2, 2), water=True, grid=64)
    assert (tmp_path / "wet.png.drainage").is_file()
    assert not any(p.endswith(".drainage") for p in written)
    whole = vendrola.map_color(planet, "equirect", 512, water=True, grid=64)
    dry = vendrola.map_color(planet, "equirect", 512)
    assert not np.array_equal(whole, dry)
    np.testing.assert_array_equal(gdal_array(tmp_path / "wet.vrt"), whole)


def test_climate_tiles_are_the_whole_map(client, tmp_path):
    # Each task makes the climate afresh (of the eroded ground too, with its
    # options, and the water of its runoff): the mosaic is the whole map
    planet = vendrola.Planet.random(seed=12)
    cases = (("precipitation", "rain.tif", dict(lapse_rate=8.0, erosion=2)),
             ("biome", "biome.tif", dict(polar_front=65.0)),
             ("color", "wet.png", dict(water=True, runoff="climate", palette="biome")))
    for kind, name, options in cases:
        stem = name.split(".")[0]
        written = vendrola.dask.write_map_tiles(client, planet, tmp_path / name, kind, "equirect",
                                                512, (2, 2), grid=64, **options)
        assert not any(p.endswith(".drainage") for p in written), kind
        vendrola.write_map(planet, tmp_path / f"whole_{name}", kind, "equirect", 512, grid=64,
                           **options)
        np.testing.assert_array_equal(gdal_array(tmp_path / f"{stem}.vrt"),
                                      gdal_array(tmp_path / f"whole_{name}"), err_msg=kind)


def test_bad_arguments_fail_before_any_task(client, tmp_path):
    with pytest.raises(ValueError, match="relief applies to color maps only"):
        vendrola.dask.write_map_tiles(client, vendrola.Planet(), tmp_path / "w.r16", "height",
                                      "equirect", 512, (2, 1), relief=True)
    # The extension rule, as the tool's: no TIFF bytes in a .png
    with pytest.raises(ValueError, match="the extension .png is of the format png16, not tif"):
        vendrola.dask.write_map_tiles(client, vendrola.Planet(), tmp_path / "w.png", "height",
                                      "equirect", 512, (2, 1), format="tif")
    with pytest.raises(TypeError, match="no tile"):
        vendrola.dask.write_map_tiles(client, vendrola.Planet(), tmp_path / "w.png", "height",
                                      "equirect", 512, (2, 1), tile=(0, 0))
    with pytest.raises(ValueError, match="tiles: 1 to"):
        vendrola.dask.write_map_tiles(client, vendrola.Planet(), tmp_path / "w.r16", "height",
                                      "equirect", 512, (0, 1))
    assert list(tmp_path.iterdir()) == []
    # A task's failure is raised on the client, and no mosaic is written
    with pytest.raises(OSError, match="w_0_0.r16"):
        vendrola.dask.write_map_tiles(client, vendrola.Planet(), tmp_path / "gone" / "w.r16",
                                      "height", "equirect", 512, (2, 1), format="r16")


def docs_recipe():
    """The Dask recipe of docs/python.md (the indented block that starts
    with `# world.py`) as a script's text."""
    docs = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"
    lines = docs.read_text().splitlines()
    start = lines.index("    # world.py, run as  PYTHONPATH=build/release/python /usr/bin/python3 world.py")
    block = []
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block) + "\n"


def test_docs_recipe_runs_as_a_file(tmp_path):
    # The recipe as a user saves it, on a smaller map with worker processes
    script = docs_recipe()
    for big, small in (("65536", "1024"), ("(8, 4)", "(2, 1)"), ("n_workers=4", "n_workers=2")):
        assert big in script
        script = script.replace(big, small)
    (tmp_path / "world.py").write_text(script)
    result = subprocess.run([sys.executable, "world.py"], cwd=tmp_path, capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split()[:4] == ["3", "files,", "the", "mosaic"], result.stdout
    assert result.stdout.split()[4].endswith("world.vrt"), result.stdout
    tile = vendrola.map_heights(vendrola.Planet.random(seed=7), "equirect", 1024, units="m",
                                tiles=(2, 1), tile=(1, 0))
    np.testing.assert_array_equal(gdal_array(tmp_path / "world_1_0.tif"), tile.astype(np.float32))
