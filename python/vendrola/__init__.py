"""Imaginary planets from layered procedural noise.

The planet record, its view, the heights of a view's surface and
whole-planet maps as NumPy arrays, and the files of vendrola-cli, computed by
the same core as the program and the tool, bit for bit:

    import vendrola
    planet = vendrola.Planet.load("start.pla")    # or Planet(), Planet.random(seed=7)
    planet.sea_level = 0.55                        # alias of planet.Wasseranteil
    rgb = vendrola.view(planet, 400)               # uint8[400, 400, 3]
    h = vendrola.map_heights(planet, "equirect", 2048, threads=4,
                             progress=lambda done, total: print(done, total))
    vendrola.write_map(planet, "world.tif", "height", "equirect", 8192, format="tif")
    vendrola.write_map(planet, "moll.tif", "height", "mollweide", 2048, compress="zstd",
                       units="unit")                 # every option of vendrola-cli map
    vendrola.write_globe(planet, "globe.glb", subdivisions=64, texture_width=512)
    values, names = vendrola.map_masks(planet, "equirect", 2048)  # float32[7, 1024, 2048]

Computations release the interpreter's lock, run on `threads` threads (all
cores by default; VENDROLA_SCALAR=1 in the environment gives the one-thread
reference) and call `progress(done, total)` now and then on the calling
thread; a progress callback that returns False cancels the computation
(vendrola.Cancelled), as does Ctrl+C (KeyboardInterrupt). SIGTERM or SIGHUP
during a write (write_map, write_globe, write_export) on the main thread
cancels it, removes its temporary files and then ends the program by that
signal, as vendrola-cli does.

The map functions take every option of `vendrola-cli map` as a keyword of
the same name with `_` for `-` (MAP_OPTIONS), write_globe those of `mesh`
(GLOBE_OPTIONS), write_export those of `export` (EXPORT_OPTIONS); their
values, defaults and refusals are the tool's.
vendrola.drainage(planet, grid=1024) gives the drainage of the whole planet
(filled heights, downstream cells, upstream areas, lakes, Strahler orders)
as arrays over the faces of a cube-sphere grid; vendrola.climate(planet,
grid=1024) its temperature, precipitation and biomes on the same grid;
vendrola.erode(planet, grid=1024, steps=50) the ground eroded on that grid
by rivers, hillslopes and lakes.

vendrola.dask spreads the tiles of a map over a Dask cluster; vendrola.xarray
gives maps as xarray.DataArray with their coordinates and CRS (rioxarray).
"""

from ._vendrola import (
    EXPORT_OPTIONS,
    GLOBE_OPTIONS,
    MAP_KINDS,
    MAP_OPTIONS,
    Cancelled,
    Erosion,
    Layer,
    Planet,
    climate,
    clock_seed,
    drainage,
    erode,
    map_color,
    MASK_NAMES,
    map_normal,
    map_files,
    map_heights,
    map_masks,
    surface,
    view,
    write_export,
    write_globe,
    write_map,
)
from ._signals import ending_cleanly

# SIGTERM or SIGHUP during a write removes what it wrote so far, then ends
# the program by that signal, as in vendrola-cli
write_export = ending_cleanly(write_export)
write_globe = ending_cleanly(write_globe)
write_map = ending_cleanly(write_map)

# The faces of a cube map in the order of its arrays' first axis, as the
# suffixes of its files
CUBE_FACES = ("px", "nx", "py", "ny", "pz", "nz")

__all__ = [
    "CUBE_FACES",
    "EXPORT_OPTIONS",
    "GLOBE_OPTIONS",
    "MAP_KINDS",
    "MAP_OPTIONS",
    "Cancelled",
    "Erosion",
    "Layer",
    "Planet",
    "climate",
    "clock_seed",
    "drainage",
    "erode",
    "map_color",
    "MASK_NAMES",
    "map_normal",
    "map_files",
    "map_heights",
    "map_masks",
    "surface",
    "view",
    "write_export",
    "write_globe",
    "write_map",
]
