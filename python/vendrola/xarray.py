"""Whole-planet maps as xarray.DataArray, with their place on the planet.

    import vendrola.xarray
    da = vendrola.xarray.map_heights(planet, "equirect", 2048)
    da.sel(latitude=slice(10, -10))             # the tropics
    da.rio.to_raster("world.tif")               # the pixels, geotransform and CRS of
                                                # vendrola-cli map height ... --format tif

An equirect map has the dimensions (latitude, longitude), their coordinates
the cells' centres in degrees (latitude from north to south, as the rows),
the geotransform and the CRS of the tool's tif through rioxarray: the
planet's own sphere (its radius in metres), or EPSG:4326 with crs='earth'.
A cube map has the dimensions (face, row, column), faces named as
vendrola.CUBE_FACES, and no CRS. Masks add a first dimension `band` named
as vendrola.MASK_NAMES (written as the bands' descriptions).

The keywords are those of the module's functions of the same name (every
option of the tool's map), but these give whole maps (no tiles) and
heights in metres by default (units='m'), as float32, as the tool's tif.
Needs xarray and rioxarray (Debian python3-xarray, python3-rioxarray).
"""
from typing import Any

import numpy
import rioxarray  # noqa: F401  (the .rio accessor)
import xarray
from affine import Affine
from osgeo import osr

import vendrola

__all__ = ["map_heights", "map_masks"]


def map_heights(planet: vendrola.Planet, projection: str, width: int,
                **options: Any) -> xarray.DataArray:
    """vendrola.map_heights as a DataArray of float32, metres above sea level
    unless units='unit' (heights 0..1)."""
    options.setdefault("units", "m")
    values = vendrola.map_heights(planet, projection, width, **_whole(options))
    units = "m" if options["units"] == "m" else "1"
    return _placed(values.astype(numpy.float32), planet, projection, options, [],
                   {"units": units, "long_name": "height"})


def map_masks(planet: vendrola.Planet, projection: str, width: int,
              **options: Any) -> xarray.DataArray:
    """vendrola.map_masks as a DataArray of float32 with a first dimension
    `band` (cube: after `face`) named as vendrola.MASK_NAMES."""
    values, names = vendrola.map_masks(planet, projection, width, **_whole(options))
    return _placed(values, planet, projection, options, [("band", list(names))],
                   {"long_name": tuple(names)})


def _whole(options: dict[str, Any]) -> dict[str, Any]:
    for part in ("tiles", "tile"):
        if part in options:
            raise TypeError(f"vendrola.xarray gives whole maps: no {part} (vendrola.{part} "
                            "arrays have them)")
    return options


def _placed(values: numpy.ndarray, planet: vendrola.Planet, projection: str,
            options: dict[str, Any], leading: list[tuple[str, list[str]]],
            attrs: dict[str, Any]) -> xarray.DataArray:
    if projection == "cube":
        n = values.shape[-1]
        dims = ["face", *(d for d, _ in leading), "row", "column"]
        coords = {"face": list(vendrola.CUBE_FACES), **dict(leading),
                  "row": numpy.arange(n), "column": numpy.arange(n)}
        return xarray.DataArray(values, dims=dims, coords=coords, attrs=attrs)
    if projection != "equirect":
        raise ValueError(f"vendrola.xarray: projection 'equirect' or 'cube', not {projection!r} "
                         "(the warped maps: vendrola.write_map)")
    height, width = values.shape[-2:]
    coords = {**dict(leading),
              "latitude": 90.0 - (numpy.arange(height) + 0.5) * (180.0 / height),
              "longitude": -180.0 + (numpy.arange(width) + 0.5) * (360.0 / width)}
    da = xarray.DataArray(values, dims=[*(d for d, _ in leading), "latitude", "longitude"],
                          coords=coords, attrs=attrs)
    da.latitude.attrs.update(units="degrees_north", standard_name="latitude")
    da.longitude.attrs.update(units="degrees_east", standard_name="longitude")
    # The tool's geotransform exactly (not one recomputed from the centres)
    transform = Affine(360.0 / width, 0.0, -180.0, 0.0, -180.0 / height, 90.0)
    return da.rio.write_crs(_crs(planet, options)).rio.write_transform(transform)


def _crs(planet: vendrola.Planet, options: dict[str, Any]) -> str:
    """The CRS of the tool's equirect maps, as WKT."""
    crs = osr.SpatialReference()
    if options.get("crs") == "earth":
        crs.ImportFromEPSG(4326)
    else:
        # As the tool's GeoTIFF reads back: its meridian 0 is no Greenwich
        crs.SetGeogCS("Planet", "Planet", "Planet sphere", planet.Radius * 1000.0, 0.0,
                      "Reference meridian", 0.0)
    return str(crs.ExportToWkt(["FORMAT=WKT2_2018"]))
