"""vendrola.xarray: the arrays in place, and rioxarray's file of them the
tool's tif (pixels, geotransform, CRS, band names)."""
import numpy as np
import pytest

import vendrola
import vendrola.xarray as vx
from osgeo import gdal

gdal.UseExceptions()


@pytest.mark.parametrize("kind, function, options, cli_options", [
    ("height", vx.map_heights, {}, []),
    ("height", vx.map_heights, {"units": "unit"}, ["--units", "unit"]),
    ("height", vx.map_heights, {"crs": "earth", "octaves": 5}, ["--crs", "earth", "--octaves", "5"]),
    ("masks", vx.map_masks, {}, []),
])
def test_to_raster_writes_the_tools_file(cli, planet_file, tmp_path, kind, function, options,
                                         cli_options):
    planet = vendrola.Planet.load(planet_file("random7"))
    cli("map", kind, planet_file("random7"), "tool.tif", "--projection", "equirect",
        "--width", 512, "--format", "tif", *cli_options)
    function(planet, "equirect", 512, **options).rio.to_raster(tmp_path / "xarray.tif")
    tool, ours = (gdal.Open(str(tmp_path / name)) for name in ("tool.tif", "xarray.tif"))
    np.testing.assert_array_equal(ours.ReadAsArray(), tool.ReadAsArray())
    assert ours.GetGeoTransform() == tool.GetGeoTransform()
    assert ours.GetSpatialRef().IsSame(tool.GetSpatialRef()), ours.GetSpatialRef().ExportToWkt()
    if kind == "masks":
        names = [tool.GetRasterBand(b + 1).GetDescription() for b in range(tool.RasterCount)]
        assert [ours.GetRasterBand(b + 1).GetDescription()
                for b in range(ours.RasterCount)] == names


def test_coordinates_and_units():
    planet = vendrola.Planet()
    da = vx.map_heights(planet, "equirect", 512)
    assert da.dims == ("latitude", "longitude") and da.dtype == np.float32
    assert da.attrs["units"] == "m"
    # Cell centres, north to south and west to east; a cell by its place
    assert da.latitude[0] == 90 - 180 / 256 / 2 and da.longitude[-1] == 180 - 360 / 512 / 2
    np.testing.assert_array_equal(da.sel(latitude=0.3, longitude=-179.9, method="nearest"),
                                  vendrola.map_heights(planet, "equirect", 512,
                                                       units="m")[127, 0].astype(np.float32))
    assert da.rio.crs.to_dict()["R"] == planet.Radius * 1000
    cube = vx.map_masks(planet, "cube", 256)
    assert cube.dims == ("face", "band", "row", "column")
    assert list(cube.face.values) == list(vendrola.CUBE_FACES)
    assert list(cube.band.values) == list(vendrola.MASK_NAMES)


@pytest.mark.parametrize("projection, options, error", [
    ("mollweide", {}, ValueError),
    ("equirect", {"tiles": (2, 1), "tile": (0, 0)}, TypeError),
    ("equirect", {"units": "feet"}, ValueError),
])
def test_refusals(projection, options, error):
    with pytest.raises(error):
        vx.map_heights(vendrola.Planet(), projection, 512, **options)
