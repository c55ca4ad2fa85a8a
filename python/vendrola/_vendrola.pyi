# Types of the compiled part of the vendrola package (pybind11), for editors
# and type checkers. tests/python/test_typing.py keeps its names those of the
# module.
from collections.abc import Callable
from os import PathLike
from typing import Any

import numpy
import numpy.typing

_Path = str | PathLike[str]
# progress(done, total): a False answer cancels the computation
_Progress = Callable[[int, int], bool | None] | None
_Floats32 = numpy.typing.NDArray[numpy.float32]
_Floats64 = numpy.typing.NDArray[numpy.float64]
_Bytes = numpy.typing.NDArray[numpy.uint8]

EXPORT_OPTIONS: tuple[str, ...]
GLOBE_OPTIONS: tuple[str, ...]
MAP_KINDS: tuple[str, ...]
MAP_OPTIONS: tuple[str, ...]
MASK_NAMES: tuple[str, ...]

class Cancelled(Exception): ...

class Layer:
    vorhanden: bool
    present: bool
    Anteil: float
    weight: float
    Verknuepfung: int
    combination: int
    Typ: int
    type: int
    Seed: int
    seed: int
    Anstieg: float
    lacunarity: float
    Offset: float
    offset: float
    FracDim: float
    fractal_dimension: float
    Gamma: float
    gamma: float
    Invertieren: bool
    invert: bool
    SchnittU: float
    lower_cut: float
    SchnittO: float
    upper_cut: float
    def to_dict(self) -> dict[str, bool | int | float]: ...
    def __eq__(self, other: object) -> bool: ...

class Erosion:
    Erosion: int
    steps: int
    ErosionJahre: float
    years: float
    ErosionK: float
    k: float
    ErosionM: float
    m: float
    ErosionN: float
    n: float
    Diffusion: float
    diffusion: float
    Hebung: float
    uplift: float
    def to_dict(self) -> dict[str, int | float]: ...
    def __eq__(self, other: object) -> bool: ...

class Planet:
    Name: str
    name: str
    Radius: float
    radius: float
    MittlereTemperatur: float
    mean_temperature: float
    TemperaturDifferenz: float
    temperature_span: float
    Wasseranteil: float
    sea_level: float
    Einwohner: float
    inhabitants: float
    Stadium: int
    stage: int
    System: int
    system: int
    Ambient: float
    ambient: float
    Diffus: float
    diffuse: float
    Glanz: float
    gloss: float
    Blur: float
    blur: float
    x: float
    y: float
    Drehung: float
    turn: float
    Neigung: float
    tilt: float
    Schwenkung: float
    swing: float
    LichtX: float
    light_x: float
    LichtY: float
    light_y: float
    LichtZ: float
    light_z: float
    def __init__(self) -> None: ...
    @staticmethod
    def new() -> Planet: ...
    @staticmethod
    def random(seed: int | None = None) -> Planet: ...
    @staticmethod
    def load(path: _Path) -> Planet: ...
    @staticmethod
    def from_dict(fields: dict[str, Any]) -> Planet: ...
    def save(self, path: _Path, decimal: str = ".") -> None: ...
    def text(self, decimal: str = ".") -> bytes: ...
    @property
    def layers(self) -> tuple[Layer, Layer, Layer, Layer]: ...
    def layer(self, k: int) -> Layer: ...
    @property
    def erosion(self) -> Erosion: ...
    def to_dict(self) -> dict[str, Any]: ...
    def copy(self) -> Planet: ...
    def __copy__(self) -> Planet: ...
    def __deepcopy__(self, memo: object) -> Planet: ...
    def __eq__(self, other: object) -> bool: ...
    def __getstate__(self) -> dict[str, Any]: ...
    def __setstate__(self, state: dict[str, Any]) -> None: ...

def clock_seed() -> int: ...
def view(planet: Planet, size: int = 400, extent: float = 24000.0, gray: bool = False, *,
         threads: int | None = None, progress: _Progress = None) -> _Bytes: ...
def surface(planet: Planet, size: int, extent: float = 24000.0, *, threads: int | None = None,
            progress: _Progress = None) -> _Floats64: ...

# The keywords of the map functions are the options of `vendrola-cli map`
# (MAP_OPTIONS); each function refuses those its kind has no use for.
def map_heights(planet: Planet, projection: str, width: int, *, threads: int | None = None,
                progress: _Progress = None, octaves: int = ..., cube: str = ..., units: str = ...,
                relief_m: tuple[float, float] = ..., grid: int = ...,
                erosion: int = ..., erosion_years: float = ..., erosion_k: float = ...,
                erosion_m: float = ..., erosion_n: float = ..., diffusion: float = ...,
                uplift: float = ..., tiles: tuple[int, int] = ..., tile: tuple[int, int] = ...,
                tile_overlap: int = ...) -> _Floats64: ...
def map_color(planet: Planet, projection: str, width: int, *, threads: int | None = None,
              progress: _Progress = None, octaves: int = ..., cube: str = ..., seed: int = ...,
              relief: bool = ..., palette: str = ..., grid: int = ...,
              lapse_rate: float = ..., trade_limit: float = ..., polar_front: float = ...,
              erosion: int = ..., erosion_years: float = ..., erosion_k: float = ...,
              erosion_m: float = ..., erosion_n: float = ..., diffusion: float = ...,
              uplift: float = ..., tiles: tuple[int, int] = ..., tile: tuple[int, int] = ...,
              tile_overlap: int = ...) -> _Bytes: ...
def map_masks(planet: Planet, projection: str, width: int, *, threads: int | None = None,
              progress: _Progress = None, octaves: int = ..., cube: str = ..., seed: int = ...,
              relief_m: tuple[float, float] = ..., grid: int = ...,
              erosion: int = ..., erosion_years: float = ..., erosion_k: float = ...,
              erosion_m: float = ..., erosion_n: float = ..., diffusion: float = ...,
              uplift: float = ..., tiles: tuple[int, int] = ..., tile: tuple[int, int] = ...,
              tile_overlap: int = ...) -> tuple[_Floats32, tuple[str, ...]]: ...
def map_normal(planet: Planet, projection: str, width: int, *, threads: int | None = None,
               progress: _Progress = None, octaves: int = ..., cube: str = ..., exaggeration: float = ...,
               space: str = ..., directx: bool = ..., sea_floor: bool = ...,
               relief_m: tuple[float, float] = ..., grid: int = ...,
               erosion: int = ..., erosion_years: float = ..., erosion_k: float = ...,
               erosion_m: float = ..., erosion_n: float = ..., diffusion: float = ...,
               uplift: float = ..., tiles: tuple[int, int] = ..., tile: tuple[int, int] = ...,
               tile_overlap: int = ...) -> _Bytes: ...
def write_map(planet: Planet, path: _Path, kind: str, projection: str, width: int, *,
              threads: int | None = None, progress: _Progress = None,
              **options: str | int | float | bool | tuple[int, int] | tuple[float, float]) -> None: ...
def map_files(path: _Path, kind: str, projection: str, width: int,
              **options: str | int | float | bool | tuple[int, int] | tuple[float, float]) -> list[str]: ...
def write_globe(planet: Planet, path: _Path, *, threads: int | None = None,
                progress: _Progress = None, subdivisions: int = ..., cube: str = ...,
                exaggeration: float = ...,
                relief_m: tuple[float, float] = ..., sea: str = ...,
                texture_width: int = ..., scale: float = ..., lod: int = ...,
                palette: str = ..., grid: int = ..., water: bool = ..., runoff: float | str = ...,
                min_area: float = ..., drainage: _Path = ...,
                lapse_rate: float = ..., trade_limit: float = ..., polar_front: float = ...,
                erosion: int = ..., erosion_years: float = ..., erosion_k: float = ...,
                erosion_m: float = ..., erosion_n: float = ..., diffusion: float = ...,
                uplift: float = ...) -> None: ...
def write_export(planet: Planet, path: _Path, format: str, size: int, *,
                 threads: int | None = None, progress: _Progress = None, extent: float = ...,
                 gray: bool = ..., units: str = ...,
                 relief_m: tuple[float, float] = ...) -> None: ...

# The climate of the whole planet on the drainage's grid: the arrays
# "temperature_c", "precipitation_mm" (float32) and "biome" (uint8), each
# [6, grid, grid], and "biome_names" (the classes' names).
def climate(planet: Planet, grid: int = 1024, *, lapse_rate: float = 6.5,
            trade_limit: float = 30.0, polar_front: float = 60.0, threads: int | None = None,
            progress: _Progress = None) -> dict[str, Any]: ...
# The drainage of the whole planet on a grid of 6 x grid x grid cells: the
# arrays "filled_m", "downstream", "area_km2", "lake" and "strahler", each
# [6, grid, grid], and "summary" (the tool's `water --summary`).
def drainage(planet: Planet, grid: int = 1024, *, runoff: float = 500.0,
             climate_runoff: bool = False, min_area: float | None = None, threads: int | None = None,
             progress: _Progress = None) -> dict[str, Any]: ...

# The ground eroded on a grid of 6 x grid x grid cells: the arrays "metres"
# and "change_m", each [6, grid, grid], and "steps" (each step's volumes).
def erode(planet: Planet, grid: int = 1024, *, steps: int | None = None,
          years: float | None = None, k: float | None = None, m: float | None = None,
          n: float | None = None, diffusion: float | None = None, uplift: float | None = None,
          threads: int | None = None, progress: _Progress = None) -> dict[str, Any]: ...
