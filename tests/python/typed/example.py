"""A small typed user of the module, checked by mypy (test_typing.py)."""
import numpy
import numpy.typing

import vendrola


def report(done: int, total: int) -> bool:
    return done <= total


def heights(seed: int, threads: int | None) -> numpy.typing.NDArray[numpy.float64]:
    planet: vendrola.Planet = vendrola.Planet.random(seed=seed)
    planet.sea_level = 0.55
    layer: vendrola.Layer = planet.layers[0]
    layer.present = not layer.present
    world = vendrola.map_heights(planet, "equirect", 512, threads=threads, progress=report,
                                 octaves=6, units="m", relief_m=(-8000.0, 8000.0))
    values, names = vendrola.map_masks(planet, "cube", 64, tiles=(2, 2), tile=(1, 0))
    water: numpy.typing.NDArray[numpy.float32] = values[:, names.index("water")]
    rgb: numpy.typing.NDArray[numpy.uint8] = vendrola.view(planet, 32, gray=True)
    del water, rgb
    vendrola.write_map(planet, "world.tif", "height", "equirect", 512, format="tif",
                       compress="zstd", tiles=(2, 1))
    return world
