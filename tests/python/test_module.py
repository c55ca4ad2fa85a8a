"""The Python module against the headless tool: the same planets, pixels,
heights and files bit for bit, the errors of bad arguments, progress and
cancellation."""
import copy
import os
import re
import subprocess
import pickle
import signal
import sys
import threading
import time

import numpy as np
import pytest

import vendrola
from conftest import float_bands, gdal_array, height16, read_bmp, read_fla, read_r16


# --- Planets


def test_new_random_and_load_are_the_tools(cli, tmp_path, planet_file):
    cli("new", "new.pla")
    cli("random", "random.pla", "--seed", 29)
    assert vendrola.Planet.new().text() == (tmp_path / "new.pla").read_bytes()
    assert vendrola.Planet().text() == (tmp_path / "new.pla").read_bytes()
    assert vendrola.Planet.random(seed=29).text() == (tmp_path / "random.pla").read_bytes()
    assert vendrola.Planet.random(29) != vendrola.Planet.random(30)
    # A file read and saved again is the file (comma decimals read too)
    for name in ("mixed-a", "mixed-b-comma"):
        planet = vendrola.Planet.load(planet_file(name))
        planet.save(tmp_path / f"{name}.pla", decimal="," if "comma" in name else ".")
        assert (tmp_path / f"{name}.pla").read_bytes() == planet_file(name).read_bytes()


def test_fields_by_key_and_alias(tmp_path):
    planet = vendrola.Planet()
    planet.sea_level = 0.625
    assert planet.Wasseranteil == 0.625
    planet.Neigung = 0.25
    assert planet.tilt == 0.25
    planet.layers[1].present = True
    planet.layer(2).Typ = 3
    planet.layers[1].upper_cut = 0.75
    layer = planet.layer(2)
    assert (layer.vorhanden, layer.type, layer.SchnittO) == (True, 3, 0.75)
    planet.name = "Zweite Welt"
    text = planet.text().decode()
    assert "Name: \tZweite Welt\r\n" in text
    assert "Wasseranteil: \t0.6250\r\n" in text
    assert "Typ: \t2\t3\r\n" in text and "vorhanden: \t2\t1\r\n" in text
    # A layer keeps its planet alive and changes it
    planet2 = vendrola.Planet()
    third = planet2.layers[2]
    del planet2
    third.Seed = 77
    assert third.seed == 77
    # Every field is in the dict by its key
    fields = planet.to_dict()
    assert fields["Wasseranteil"] == 0.625 and len(fields["layers"]) == 4
    assert fields["layers"][1]["Typ"] == 3
    assert vendrola.Planet.from_dict(fields) == planet
    assert vendrola.Planet.from_dict({"radius": 5000, "layers": [{"weight": 0.5}]}).Radius == 5000


def test_copies_and_pickles_are_exact():
    planet = vendrola.Planet.random(seed=3)
    planet.Radius = 6371.0087714  # more digits than the file keeps
    planet.Name = "Ærø"
    for other in (pickle.loads(pickle.dumps(planet)), copy.deepcopy(planet), planet.copy()):
        assert other == planet and other is not planet
    twin = planet.copy()
    twin.layer(1).Seed += 1
    assert twin != planet


@pytest.mark.parametrize("field, value, error, message", [
    ("Radius", float("nan"), ValueError, "Radius: nan is not a finite number"),
    ("sea_level", float("inf"), ValueError, "Wasseranteil: inf is not a finite number"),
    ("Radius", "12000", TypeError, "Radius: a number, not str"),
    ("Stadium", 2 ** 31, ValueError, "Stadium: 2147483648 is outside"),
    ("Stadium", 1.5, TypeError, "Stadium: a whole number, not float"),
    ("Name", "two\nlines", ValueError, "Name: one line of text"),
])
def test_bad_field_values_are_refused(field, value, error, message):
    planet = vendrola.Planet()
    before = planet.copy()
    with pytest.raises(error, match=message):
        setattr(planet, field, value)
    assert planet == before


def test_bad_planet_files(tmp_path):
    with pytest.raises(OSError, match="missing.pla: cannot be opened: No such file"):
        vendrola.Planet.load(tmp_path / "missing.pla")
    (tmp_path / "short.pla").write_text("Name: \tx\r\n")
    with pytest.raises(ValueError, match="short.pla: "):
        vendrola.Planet.load(tmp_path / "short.pla")
    (tmp_path / "binary.pla").write_bytes(vendrola.Planet().text() + b"\0")
    with pytest.raises(ValueError, match="binary.pla: .*zero byte"):
        vendrola.Planet.load(tmp_path / "binary.pla")
    with pytest.raises(OSError, match="no/such/folder/p.pla: "):
        vendrola.Planet().save(tmp_path / "no" / "such" / "folder" / "p.pla")
    with pytest.raises(ValueError):
        vendrola.Planet.random(seed=-1)
    with pytest.raises(IndexError):
        vendrola.Planet().layer(5)


# --- The view and its surface


@pytest.mark.parametrize("planet, size, extent, gray", [
    ("mixed-a", 64, 24000, False),
    ("mixed-b", 101, 1500, True),  # rows padded in the bitmap
    ("random7", 130, 300, False),
])
def test_view_is_the_tools_render(cli, tmp_path, planet_file, planet, size, extent, gray):
    cli("render", planet_file(planet), "view.bmp", "--size", size, "--extent", extent,
        *(["--gray"] if gray else []))
    pixels = vendrola.view(vendrola.Planet.load(planet_file(planet)), size, extent, gray,
                           threads=1)
    assert pixels.shape == (size, size, 3) and pixels.dtype == np.uint8
    np.testing.assert_array_equal(pixels, read_bmp(tmp_path / "view.bmp"))


def test_surface_is_the_tools_export(cli, tmp_path, planet_file):
    planet = vendrola.Planet.load(planet_file("mixed-b"))
    cli("export", "fla", planet_file("mixed-b"), "h.fla", "--size", 257)
    cli("export", "r16", planet_file("mixed-b"), "h.r16", "--size", 257)
    heights = vendrola.surface(planet, 257)
    assert heights.shape == (257, 257) and heights.dtype == np.float64
    stored = read_fla(tmp_path / "h.fla")
    off = np.isnan(heights)
    assert off.any() and not off.all()
    np.testing.assert_array_equal(off, stored == -99.0)
    np.testing.assert_array_equal(heights[~off], stored[~off])
    # The 16-bit file: nodata 0 off the disc, a height that rounds to 0 as 1
    expected = np.where(off, 0, np.maximum(height16(np.nan_to_num(heights)), 1))
    np.testing.assert_array_equal(read_r16(tmp_path / "h.r16", 257, 257), expected)


# --- Maps


def test_height_maps_are_the_tools(cli, tmp_path, planet_file):
    planet = vendrola.Planet.load(planet_file("mixed-a"))
    cli("map", "height", planet_file("mixed-a"), "world.r16", "--projection", "equirect",
        "--width", 512, "--format", "r16")
    world = vendrola.map_heights(planet, "equirect", 512, threads=1)
    assert world.shape == (256, 512) and world.dtype == np.float64
    np.testing.assert_array_equal(height16(world), read_r16(tmp_path / "world.r16", 512, 256))

    cli("map", "height", planet_file("mixed-a"), "sky.r16", "--projection", "cube",
        "--width", 256, "--format", "r16", "--octaves", 9)
    sky = vendrola.map_heights(planet, "cube", 256, octaves=9)
    assert sky.shape == (6, 256, 256)
    for face, suffix in enumerate(vendrola.CUBE_FACES):
        np.testing.assert_array_equal(height16(sky[face]),
                                      read_r16(tmp_path / f"sky_{suffix}.r16", 256, 256))

    # A tile is its part of the whole map
    tile = vendrola.map_heights(planet, "equirect", 512, tiles=(3, 2), tile=(1, 1))
    np.testing.assert_array_equal(tile, world[128:256, 170:341])


def test_float_heights_are_the_tools_tif(cli, tmp_path, planet_file):
    planet = vendrola.Planet.load(planet_file("mixed-b"))
    cli("map", "height", planet_file("mixed-b"), "world.tif", "--projection", "equirect",
        "--width", 512, "--format", "tif", "--units", "unit")
    world = vendrola.map_heights(planet, "equirect", 512)  # heights 0..1
    np.testing.assert_array_equal(world.astype(np.float32), gdal_array(tmp_path / "world.tif"))


def assert_rgb_map_is_png(rgb, projection, folder, stem):
    """The RGB bytes of a map equal those of the tool's STEM.png (or its cube faces')."""
    assert rgb.dtype == np.uint8 and rgb.shape[-1] == 3
    if projection == "equirect":
        np.testing.assert_array_equal(rgb, gdal_array(folder / f"{stem}.png"))
    else:
        for face, suffix in enumerate(vendrola.CUBE_FACES):
            np.testing.assert_array_equal(rgb[face], gdal_array(folder / f"{stem}_{suffix}.png"))


@pytest.mark.parametrize("projection, width, options", [
    ("equirect", 512, []),
    ("equirect", 512, ["--relief", "--seed", "11"]),
    ("cube", 256, ["--relief"]),
])
def test_color_maps_are_the_tools(cli, tmp_path, planet_file, projection, width, options):
    planet = vendrola.Planet.load(planet_file("random7"))
    cli("map", "color", planet_file("random7"), "c.png", "--projection", projection,
        "--width", width, *options)
    seed = int(options[options.index("--seed") + 1]) if "--seed" in options else None
    colors = vendrola.map_color(planet, projection, width, relief="--relief" in options, seed=seed)
    assert_rgb_map_is_png(colors, projection, tmp_path, "c")


@pytest.mark.parametrize("projection, width, options, keywords", [
    ("equirect", 512, ["--exaggeration", "30", "--directx"], dict(exaggeration=30.0, directx=True)),
    ("cube", 256, ["--space", "object", "--sea-floor"], dict(space="object", sea_floor=True)),
])
def test_normal_maps_are_the_tools(cli, tmp_path, planet_file, projection, width, options,
                                   keywords):
    planet = vendrola.Planet.load(planet_file("random7"))
    cli("map", "normal", planet_file("random7"), "n.png", "--projection", projection,
        "--width", width, *options)
    normals = vendrola.map_normal(planet, projection, width, **keywords)
    assert_rgb_map_is_png(normals, projection, tmp_path, "n")


@pytest.mark.parametrize("projection, width", [("equirect", 512), ("cube", 256)])
def test_masks_are_the_tools_tif(cli, tmp_path, planet_file, projection, width):
    planet = vendrola.Planet.load(planet_file("random7"))
    cli("map", "masks", planet_file("random7"), "m.tif", "--projection", projection,
        "--width", width, "--seed", 3, "--relief-m=-8000,6000")
    values, names = vendrola.map_masks(planet, projection, width, seed=3, relief_m=(-8000, 6000))
    assert names == vendrola.MASK_NAMES
    assert names == ("water", "depth", "ice", "rock", "land", "temperature", "slope")
    assert values.dtype == np.float32
    faces = [("", values)] if projection == "equirect" else [
        (f"_{suffix}", values[face]) for face, suffix in enumerate(vendrola.CUBE_FACES)]
    assert values.shape[-3:] == (7, width // 2 if projection == "equirect" else width, width)
    for suffix, planes in faces:
        tool = float_bands(tmp_path / f"m{suffix}.tif")
        np.testing.assert_array_equal(planes.view(np.uint32), tool.view(np.uint32))
    # A tile is its part of the whole map
    tile, _ = vendrola.map_masks(planet, projection, width, seed=3, relief_m=(-8000, 6000),
                                 tiles=(3, 2), tile=(1, 1))
    whole = faces[0][1]
    rows, cols = whole.shape[1], whole.shape[2]
    first = tile[0] if projection == "cube" else tile
    np.testing.assert_array_equal(
        first, whole[:, rows // 2:rows, cols // 3:2 * cols // 3])


def test_write_map_writes_the_tools_files(cli, tmp_path, planet_file):
    planet = vendrola.Planet.load(planet_file("mixed-a"))
    cli("map", "height", planet_file("mixed-a"), "tool.r16", "--projection", "equirect",
        "--width", 512, "--format", "r16", "--tiles", "2,1")
    vendrola.write_map(planet, tmp_path / "mod.r16", "height", "equirect", 512, format="r16",
                       tiles=(2, 1))
    written = vendrola.map_files(tmp_path / "mod.r16", "height", "equirect", 512, format="r16",
                                 tiles=(2, 1))
    assert [os.path.basename(n) for n in written] == ["mod_0_0.r16", "mod_1_0.r16", "mod.vrt"]
    for i in (0, 1):
        assert ((tmp_path / f"mod_{i}_0.r16").read_bytes() ==
                (tmp_path / f"tool_{i}_0.r16").read_bytes())
    header = (tmp_path / "mod_0_0.r16.vrt").read_text().replace("mod_0_0", "tool_0_0")
    assert header == (tmp_path / "tool_0_0.r16.vrt").read_text()


def test_warped_map_with_codec_and_units_is_the_tools(cli, tmp_path, planet_file):
    cli("map", "height", planet_file("mixed-a"), "tool.tif", "--projection", "mollweide",
        "--width", 512, "--compress", "zstd", "--units", "unit")
    planet = vendrola.Planet.load(planet_file("mixed-a"))
    vendrola.write_map(planet, tmp_path / "mod.tif", "height", projection="mollweide",
                       width=512, compress="zstd", units="unit")
    assert (tmp_path / "mod.tif").read_bytes() == (tmp_path / "tool.tif").read_bytes()


@pytest.mark.parametrize("projection, width", [("equirect", 512), ("cube", 256)])
def test_heights_in_metres_are_the_tools_tif(cli, tmp_path, planet_file, projection, width):
    cli("map", "height", planet_file("mixed-b"), "m.tif", "--projection", projection,
        "--width", width, "--relief-m=-7000,5000")
    planet = vendrola.Planet.load(planet_file("mixed-b"))
    metres = vendrola.map_heights(planet, projection, width, units="m", relief_m=(-7000, 5000))
    faces = [(metres, "m.tif")] if projection == "equirect" else [
        (metres[f], f"m_{suffix}.tif") for f, suffix in enumerate(vendrola.CUBE_FACES)]
    for cells, name in faces:
        np.testing.assert_array_equal(cells.astype(np.float32), gdal_array(tmp_path / name))


def tool_options(command):
    """The options that `vendrola-cli COMMAND --help` lists, as keywords."""
    result = subprocess.run([os.environ["VENDROLA_CLI"], command, "--help"], capture_output=True,
                            text=True, check=True)
    names = re.findall(r"^\s+(?:-\w,)?--([\w-]+)", result.stdout, re.MULTILINE)
    # The command line's own: its help, the threads, the clock, and whether
    # to wait for another writer of the output (a call of the module waits)
    return [n.replace("-", "_") for n in names
            if n not in ("help", "threads", "time", "no-wait")]


# One accepted value of every option of the tool's map, with the kind and
# the file name that take it: a new option of the tool needs its row here.
MAP_OPTION_VALUES = {
    "projection": ("height", "m.png", "cube"),
    "width": ("height", "m.png", 1024),
    "cube": ("normal", "m.png", "equiangular"),
    "octaves": ("height", "m.png", 9),
    "format": ("height", "m.tif", "cog"),
    "crs": ("height", "m.tif", "earth"),
    "compress": ("height", "m.tif", "lzw"),
    "level": ("height", "m.tif", 3),
    "png_level": ("color", "m.png", 3),
    "relief": ("color", "m.png", True),
    "sea_floor": ("normal", "m.png", True),
    "exaggeration": ("normal", "m.png", 2.5),
    "space": ("normal", "m.png", "object"),
    "directx": ("normal", "m.png", True),
    "seed": ("masks", "m.tif", 11),
    "grid": ("flow", "m.tif", 64),
    "channels": ("splat", "m.png", "ice,rock,land,depth"),
    "palette": ("color", "m.png", "biome"),
    "water": ("height", "m.tif", True),
    "drainage": ("flow", "m.tif", "d.drainage"),
    "runoff": ("color", "m.png", 300),
    "min_area": ("masks", "m.tif", 5000),
    "erosion": ("height", "m.tif", 2),
    "erosion_years": ("color", "m.png", 5000),
    "erosion_k": ("masks", "m.tif", 2e-6),
    "erosion_m": ("normal", "m.png", 0.4),
    "erosion_n": ("height", "m.tif", 1.5),
    "diffusion": ("height", "m.tif", 100),
    "uplift": ("height", "m.tif", 1e-4),
    "lapse_rate": ("temperature", "m.tif", 9.8),
    "trade_limit": ("precipitation", "m.tif", 25),
    "polar_front": ("biome", "m.tif", 70),
    "tiles": ("height", "m.png", (2, 1)),
    "tile": ("height", "m.png", (1, 0)),
    "mosaic": ("height", "m.png", True),
    "tile_overlap": ("height", "m.png", 1),
    "units": ("height", "m.png", "unit"),
    "relief_m": ("height", "m.png", (-8000, 6000)),
}


def test_every_option_of_the_tool_is_a_keyword():
    assert list(vendrola.MAP_OPTIONS) == tool_options("map")
    assert list(vendrola.GLOBE_OPTIONS) == tool_options("mesh")
    assert list(vendrola.EXPORT_OPTIONS) == tool_options("export")
    assert set(MAP_OPTION_VALUES) == set(vendrola.MAP_OPTIONS)
    for option, (kind, name, value) in MAP_OPTION_VALUES.items():
        keywords = {"projection": "equirect", "width": 512, option: value}
        if option in ("tile", "mosaic", "tile_overlap"):
            keywords["tiles"] = (2, 1)
        if option in ("runoff", "min_area"):
            keywords["water"] = True
        if option == "cube":
            keywords["projection"] = "cube"
        if option.startswith("erosion_") or option in ("diffusion", "uplift"):
            keywords["erosion"] = 1
        vendrola.map_files(name, kind, **keywords)
    with pytest.raises(TypeError, match="unexpected keyword argument 'relief-m'"):
        vendrola.map_files("m.png", "height", "equirect", 512, **{"relief-m": (0, 1)})
    with pytest.raises(TypeError, match="unexpected keyword argument 'subdivisions'"):
        vendrola.write_map(vendrola.Planet(), "m.png", "height", "equirect", 512, subdivisions=3)


def test_globe_and_export_are_the_tools(cli, tmp_path, planet_file):
    planet = vendrola.Planet.load(planet_file("random7"))
    cli("mesh", planet_file("random7"), "tool.glb", "--subdivisions", 8, "--texture-width", 256,
        "--sea", "floor", "--exaggeration", 3)
    vendrola.write_globe(planet, tmp_path / "mod.glb", subdivisions=8, texture_width=256,
                         sea="floor", exaggeration=3.0)
    assert (tmp_path / "mod.glb").read_bytes() == (tmp_path / "tool.glb").read_bytes()
    cli("mesh", planet_file("random7"), "tool-lod.glb", "--subdivisions", 8, "--texture-width", 256,
        "--lod", 3)
    vendrola.write_globe(planet, tmp_path / "mod-lod.glb", subdivisions=8, texture_width=256,
                         lod=3)
    assert (tmp_path / "mod-lod.glb").read_bytes() == (tmp_path / "tool-lod.glb").read_bytes()
    assert b'"MSFT_lod"' in (tmp_path / "mod-lod.glb").read_bytes()
    cli("export", "png16", planet_file("random7"), "tool.png", "--size", 257, "--units", "unit")
    vendrola.write_export(planet, tmp_path / "mod.png", "png16", 257, units="unit")
    assert (tmp_path / "mod.png").read_bytes() == (tmp_path / "tool.png").read_bytes()
    cli("export", "bmp", planet_file("random7"), "tool.bmp", "--size", 256, "--gray")
    vendrola.write_export(planet, tmp_path / "mod.bmp", "bmp", 256, gray=True)
    assert (tmp_path / "mod.bmp").read_bytes() == (tmp_path / "tool.bmp").read_bytes()
    with pytest.raises(ValueError, match="subdivisions: 1 to 8192 a face edge, not 0"):
        vendrola.write_globe(planet, tmp_path / "x.glb", subdivisions=0)
    with pytest.raises(ValueError, match="gray applies to bmp"):
        vendrola.write_export(planet, tmp_path / "x.ter", "ter", 257, gray=True)


@pytest.mark.parametrize("call, message", [
    (lambda p: vendrola.map_heights(p, "equirect", 513),
     "an equirect map is 512 to 65536 cells wide, an even number: not 513"),
    (lambda p: vendrola.map_heights(p, "cube", 128), "a cube face is 256 to 16384 cells a side"),
    (lambda p: vendrola.map_heights(p, "mercator", 512), "projection: 'mercator' is not"),
    (lambda p: vendrola.map_heights(p, "equirect", 512, octaves=25), "octaves: 1 to 24, not 25"),
    (lambda p: vendrola.map_heights(p, "equirect", 512, tile=(0, 0)), "tile needs tiles"),
    (lambda p: vendrola.map_heights(p, "equirect", 512, tiles=(2, 2), tile=(2, 0)),
     "tile 2,0 outside the tiles"),
    (lambda p: vendrola.map_color(p, "equirect", 512, seed=-5), "seed: -5 is out of range: 0 to"),
    (lambda p: vendrola.map_masks(p, "equirect", 512, relief_m=(5, 5)), "LOW below HIGH"),
    (lambda p: vendrola.write_map(p, "m.r16", "masks", "equirect", 512, format="r16"),
     "a masks map is written as tif, cog or png"),
    (lambda p: vendrola.write_map(p, "x.png", "height", "equirect", 512, relief=True),
     "relief applies to color maps only"),
    (lambda p: vendrola.write_map(p, "x", "color", "equirect", 512, format="tif"),
     "a color map is written as png, not tif"),
    # The extension rule, as the tool's: no TIFF bytes in a .png
    (lambda p: vendrola.write_map(p, "x.png", "color", "equirect", 512, format="tif"),
     "x.png: the extension .png is of the format png, not tif"),
    (lambda p: vendrola.map_files("m.tif", "height", "equirect", 512, format="png16"),
     "m.tif: the extension .tif is of the format tif, not png16"),
    (lambda p: vendrola.write_map(p, "x.png", "color", "equirect", 512, format="jpeg"),
     "format: 'jpeg' is not"),
    (lambda p: vendrola.write_map(p, "x.png", "terrain", "equirect", 512), "kind: 'terrain'"),
    (lambda p: vendrola.write_map(p, "x.png", "height", "equirect", 512, mosaic=True),
     "mosaic needs tiles"),
    (lambda p: vendrola.map_normal(p, "cube", 256, space="world"), "space: 'world' is not"),
    (lambda p: vendrola.map_normal(p, "cube", 256, exaggeration=-2.0), "exaggeration: 0 to"),
    (lambda p: vendrola.view(p, 0), "size: a view takes 1 to 2048 pixels a side, not 0"),
    (lambda p: vendrola.view(p, 64, extent=-1.0), "extent: -1.0 is not a positive number"),
    (lambda p: vendrola.surface(p, 2051), "size: a surface has 1 to 2050 points a side"),
    (lambda p: vendrola.view(p, 64, threads=0), "threads: 1 to 1024, not 0"),
    # A NUL would end the name early: the file written would be another one
    (lambda p: p.save("g\0h.pla"), "a file name with a NUL character"),
    (lambda p: vendrola.Planet.load("g\0h.pla"), "a file name with a NUL character"),
    (lambda p: vendrola.write_map(p, "m\0.png", "height", "equirect", 512),
     "a file name with a NUL character"),
])
def test_bad_arguments_raise_value_error(tmp_path, monkeypatch, call, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=message):
        call(vendrola.Planet())
    assert list(tmp_path.iterdir()) == []


def test_unwritable_map_raises_os_error(tmp_path):
    target = tmp_path / "missing" / "world.png"
    with pytest.raises(OSError, match="world.png: "):
        vendrola.write_map(vendrola.Planet(), target, "height", "equirect", 512)
    # Tiles made elsewhere must exist for their mosaic
    with pytest.raises(OSError, match="world_0_0.png"):
        vendrola.write_map(vendrola.Planet(), tmp_path / "world.png", "height", "equirect", 512,
                           tiles=(2, 1), mosaic=True)


# --- Threads, progress and cancellation

# A map that takes a good part of a second on one thread
SLOW = dict(projection="equirect", width=4096, octaves=12, threads=1)


def test_progress_rises_to_the_total():
    calls = []
    vendrola.map_heights(vendrola.Planet(), progress=lambda done, total: calls.append((done, total)),
                         **SLOW)
    assert len(calls) >= 2
    done = [d for d, _ in calls]
    assert done == sorted(done) and len(set(t for _, t in calls)) == 1
    assert calls[-1][0] == calls[-1][1] == 2048


def test_progress_counts_a_water_maps_drainage_before_its_rows():
    calls = []
    # A drainage of some tenths of a second: the progress, looked at every
    # 50 ms, shows it
    vendrola.map_heights(vendrola.Planet(), "equirect", 512, water=True, grid=512, threads=1,
                         progress=lambda done, total: calls.append((done, total)))
    done = [d for d, _ in calls]
    total = calls[-1][1]
    rows = 256  # the map's own
    assert done == sorted(done) and done[-1] == total > rows
    assert any(0 < d < total - rows for d in done)


def test_progress_answering_false_cancels_and_leaves_no_file(tmp_path):
    old = tmp_path / "world.r16"
    old.write_bytes(b"old")
    calls = []

    def progress(done, total):
        calls.append(done)
        return False

    with pytest.raises(vendrola.Cancelled):
        vendrola.write_map(vendrola.Planet(), old, "height", format="r16", progress=progress,
                           **SLOW)
    assert len(calls) == 1 and calls[0] < 2048
    assert sorted(p.name for p in tmp_path.iterdir()) == ["world.r16"]
    assert old.read_bytes() == b"old"


def test_interrupt_and_callback_errors_stop_the_computation():
    reached = []

    def interrupt(done, total):
        reached.append(done)
        os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        vendrola.map_heights(vendrola.Planet(), progress=interrupt, **SLOW)
    assert len(reached) == 1 and reached[0] < 2048

    def failing(done, total):
        raise RuntimeError("callback broke")

    with pytest.raises(RuntimeError, match="callback broke"):
        vendrola.surface(vendrola.Planet(), 2049, 300, threads=1, progress=failing)
    with pytest.raises(TypeError):
        vendrola.view(vendrola.Planet(), 64, progress=42)


def test_interrupt_in_the_cog_copy_raises_only_when_nothing_was_replaced(tmp_path):
    # Ctrl+C once every row is computed, while GDAL copies the COG: the copy
    # stops and KeyboardInterrupt says so, the old file kept; or the copy
    # was complete, and the call returns with the file replaced
    old = tmp_path / "world.tif"
    old.write_bytes(b"old")

    def interrupt(done, total):
        if done == total:
            os.kill(os.getpid(), signal.SIGINT)

    try:
        vendrola.write_map(vendrola.Planet(), old, "height", "equirect", 8192, octaves=2,
                           format="cog", threads=2, progress=interrupt)
        replaced = True
    except KeyboardInterrupt:
        replaced = False
    assert sorted(p.name for p in tmp_path.iterdir()) == ["world.tif"]
    assert (old.read_bytes() != b"old") == replaced


def test_threads_give_the_same_arrays():
    planet = vendrola.Planet.random(seed=5)
    for compute in (lambda t: vendrola.map_color(planet, "equirect", 512, relief=True, threads=t),
                    lambda t: vendrola.view(planet, 200, 3000, threads=t)):
        np.testing.assert_array_equal(compute(1), compute(2))


def test_other_python_threads_run_during_a_computation():
    # The computation on a thread of its own: the main thread's loop must
    # keep running meanwhile, with no pause near the computation's length
    finished = threading.Event()
    took = []

    def compute():
        start = time.monotonic()
        vendrola.map_heights(vendrola.Planet(), **SLOW)
        took.append(time.monotonic() - start)
        finished.set()

    worker = threading.Thread(target=compute)
    last = time.monotonic()
    longest = 0.0
    worker.start()
    while not finished.is_set():
        now = time.monotonic()
        longest = max(longest, now - last)
        last = now
    worker.join()
    assert longest < took[0] / 2, (longest, took[0])


# --- Water


def test_drainage_is_the_tools(cli, tmp_path, planet_file):
    import json
    planet = vendrola.Planet.load(planet_file("random7"))
    result = cli("water", planet_file("random7"), "w.gpkg", "--grid", 64, "--runoff", 250,
                 "--summary")
    one = vendrola.drainage(planet, 64, runoff=250, threads=1)
    assert one["summary"] == json.loads(result.stdout)
    two = vendrola.drainage(planet, 64, runoff=250, threads=3)
    for name in ("filled_m", "downstream", "area_km2", "lake", "strahler"):
        assert one[name].shape == (6, 64, 64)
        np.testing.assert_array_equal(one[name], two[name])
    # Every land cell drains to a neighbour no higher, or is a terminal sink
    filled, down = one["filled_m"].ravel(), one["downstream"].ravel()
    land = one["area_km2"].ravel() > 0
    assert np.all(filled[down[land & (down >= 0)]] <= filled[land & (down >= 0)])
    summary = one["summary"]
    assert summary["to_sea_km2"] + summary["to_lakes_km2"] == summary["land_km2"]


def test_drainage_by_the_climates_runoff():
    # The same drainage with the runoff of each cell from its climate: the
    # same bits on any thread count; uniform runoff is area x runoff
    planet = vendrola.Planet.random(7)
    uniform = vendrola.drainage(planet, 64, runoff=500, threads=1)
    one = vendrola.drainage(planet, 64, climate_runoff=True, threads=1)
    three = vendrola.drainage(planet, 64, climate_runoff=True, threads=3)
    for name in ("filled_m", "downstream", "area_km2", "lake", "discharge_m3s"):
        np.testing.assert_array_equal(one[name], three[name])
    np.testing.assert_array_equal(one["area_km2"], uniform["area_km2"])
    np.testing.assert_allclose(uniform["discharge_m3s"],
                               uniform["area_km2"] * 1e6 * 0.5 / (365.25 * 86400), rtol=1e-12)
    assert np.all(one["discharge_m3s"] >= 0)
    assert not np.array_equal(one["discharge_m3s"], uniform["discharge_m3s"])
    # The lakes filled as far as their water lets them: water only over lake
    # cells, at or below their spill height; a salt flat has none
    np.testing.assert_array_equal(one["water_m"], three["water_m"])
    for name in ("water", "level_m", "volume_m3", "wet_km2", "spill_m3s"):
        np.testing.assert_array_equal(one["lakes"][name], three["lakes"][name])
    wet = ~np.isnan(one["water_m"])
    assert np.all(one["lake"][wet] >= 0)
    assert np.all(one["water_m"][wet] <= one["filled_m"][wet])
    lakes = one["lakes"]
    assert set(np.unique(lakes["water"])) <= {0, 1, 2}
    assert np.all(lakes["volume_m3"][lakes["water"] == 2] == 0)
    assert np.all(lakes["spill_m3s"][lakes["water"] != 0] == 0)
    assert "water_m" not in uniform


@pytest.mark.parametrize("arguments, message", [
    ({"grid": 63}, "grid: 64 to 4096 cells a face side, not 63"),
    ({"runoff": -1.0}, "runoff: a number of mm a year, 0 or more"),
    ({"min_area": 0.0}, "min_area: a number of km2 above 0"),
])
def test_bad_drainage_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        vendrola.drainage(vendrola.Planet(), **{"grid": 64, **arguments})


# --- Climate


def test_climate_same_bits_on_any_threads_and_the_maps_take_its_kinds(tmp_path):
    planet = vendrola.Planet.random(5)
    one = vendrola.climate(planet, 64, threads=1)
    three = vendrola.climate(planet, 64, threads=3)
    for name in ("temperature_c", "precipitation_mm", "biome"):
        assert one[name].shape == (6, 64, 64)
        np.testing.assert_array_equal(one[name], three[name])
    assert one["biome_names"][0] == "sea" and len(one["biome_names"]) == 11
    assert one["biome"].max() < len(one["biome_names"])
    assert np.all(one["precipitation_mm"] >= 0)
    # A steeper lapse rate cools the land only
    steep = vendrola.climate(planet, 64, lapse_rate=9.8, threads=1)
    land = one["biome"] != 0
    assert np.all(steep["temperature_c"][~land] == one["temperature_c"][~land])
    assert np.all(steep["temperature_c"][land] <= one["temperature_c"][land])
    for kind in ("temperature", "precipitation", "biome"):
        assert kind in vendrola.MAP_KINDS
        out = tmp_path / f"{kind}.tif"
        vendrola.write_map(planet, str(out), kind, "equirect", 512, grid=64)
        assert out.stat().st_size > 0
    assert (tmp_path / "biome.tif.aux.xml").exists()  # the classes' attribute table


@pytest.mark.parametrize("arguments, message", [
    ({"grid": 63}, "grid: 64 to 4096 cells a face side, not 63"),
    ({"lapse_rate": -1.0}, "lapse rate: a number of K a km from 0 to 20"),
    ({"lapse_rate": float("nan")}, "lapse rate"),
    ({"trade_limit": 55.0}, "trade-wind limit: a latitude in degrees from 10 to 50"),
    ({"polar_front": 35.0}, "polar front: a latitude in degrees from 10 above"),
])
def test_bad_climate_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        vendrola.climate(vendrola.Planet(), **{"grid": 64, **arguments})
def test_erode_is_deterministic_and_balanced():
    planet = vendrola.Planet()
    one = vendrola.erode(planet, 64, steps=3, uplift=1e-4, threads=1)
    two = vendrola.erode(planet, 64, steps=3, uplift=1e-4, threads=3)
    for name in ("metres", "change_m"):
        assert one[name].shape == (6, 64, 64) and one[name].dtype == np.float32
        np.testing.assert_array_equal(one[name], two[name])
    assert len(one["steps"]) == 3
    for step in one["steps"]:
        assert step["eroded_m3"] > 0
        assert step["eroded_m3"] == pytest.approx(step["deposited_m3"] + step["to_sea_m3"],
                                                  rel=1e-9)
    # Valleys: some land lowered by more than the uplift raised it
    assert one["change_m"].min() < -10
    # Off: nothing changes
    none = vendrola.erode(planet, 64, steps=0)
    assert not none["change_m"].any() and none["steps"] == []


def test_the_planets_erosion_is_saved_and_used_where_no_keyword_says_otherwise(tmp_path):
    plain = vendrola.Planet()
    planet = vendrola.Planet()
    assert planet.erosion.steps == 0 and planet.text() == plain.text()
    planet.erosion.steps = 2
    planet.erosion.k = 2e-6
    planet.erosion.Hebung = 1e-4
    assert planet != plain
    # Saved with the planet, read back to the bit, pickled
    planet.save(tmp_path / "e.pla")
    back = vendrola.Planet.load(tmp_path / "e.pla")
    assert back.erosion == planet.erosion and back.erosion.to_dict()["ErosionK"] == 2e-6
    assert pickle.loads(pickle.dumps(planet)) == planet
    # Maps and erode take the planet's erosion; keywords replace its values
    eroded = vendrola.map_heights(planet, "cube", 256, grid=64)
    flagged = vendrola.map_heights(plain, "cube", 256, grid=64, erosion=2, erosion_k=2e-6,
                                   uplift=1e-4)
    np.testing.assert_array_equal(eroded, flagged)
    off = vendrola.map_heights(planet, "cube", 256, erosion=0)
    np.testing.assert_array_equal(off, vendrola.map_heights(plain, "cube", 256))
    own = vendrola.erode(planet, 64)
    assert len(own["steps"]) == 2
    np.testing.assert_array_equal(
        own["change_m"], vendrola.erode(plain, 64, steps=2, k=2e-6, uplift=1e-4)["change_m"])
    assert len(vendrola.erode(planet, 64, steps=1)["steps"]) == 1


@pytest.mark.parametrize("arguments, message", [
    ({"steps": -1}, "--erosion: -1 is out of range"),
    ({"k": float("nan")}, "--erosion-k: nan is out of range"),
    ({"n": 9.0}, "--erosion-n: 9 is out of range"),
    ({"diffusion": 1e9, "years": 1e6}, "--diffusion: .* is an unstable step on grid 64"),
])
def test_bad_erode_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        vendrola.erode(vendrola.Planet(), **{"grid": 64, **arguments})


WRITE_UNTIL_SIGNALLED = """
import sys, vendrola
def started(done, total):
    print("started", flush=True)
vendrola.write_map(vendrola.Planet(), "world.tif", "height", "equirect", 16384, format="tif",
                   threads=1, progress=started)
print("written", flush=True)
"""


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGHUP])
def test_a_signal_during_write_map_leaves_nothing_and_ends_by_it(tmp_path, number):
    # As the tool: the write stops, its temporary goes, an existing file of
    # the same name is kept, and the program ends by the signal
    (tmp_path / "world.tif").write_bytes(b"old")
    writer = subprocess.Popen([sys.executable, "-c", WRITE_UNTIL_SIGNALLED], cwd=tmp_path,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert writer.stdout.readline() == "started\n"
    writer.send_signal(number)
    out, err = writer.communicate(timeout=60)
    assert writer.returncode == -number, err
    assert "written" not in out
    assert [p.name for p in tmp_path.iterdir()] == ["world.tif"]
    assert (tmp_path / "world.tif").read_bytes() == b"old"
