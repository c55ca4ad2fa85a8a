// The compiled part of the Python package `vendrola`: the planet record, the
// view, a view's surface and whole-planet maps as NumPy arrays, and the
// writing of maps, each through the same core routines as vendrola-cli.
//
// Every computation runs without the interpreter's lock (RunComputation), on
// the threads of the call's execution value, with an optional progress
// callback that can cancel it. Errors: ValueError for bad arguments and
// unaccepted files (the core's message), OSError for files that cannot be
// read or written ("NAME: reason"), vendrola.Cancelled for a cancelled
// computation, MemoryError when memory runs out.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Bindings.h"
#include "Computation.h"
#include "exec/ParallelRows.h"
#include "formats/FileError.h"
#include "formats/OutputLock.h"
#include "formats/RasterWriter.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"
#include "surface/Surface.h"

namespace VendrolaPython {

using UnitPlanet::PlanetRec;

namespace {

using Pair = std::optional<std::pair<int, int>>;

double ExtentArgument(double extent) {
  if (!std::isfinite(extent) || !(extent > 0.0)) {
    throw py::value_error("extent: " + std::string(py::repr(py::float_(extent))) +
                          " is not a positive number of km");
  }
  return extent;
}

// --- The view and its surface

py::array_t<std::uint8_t> View(const PlanetRec& planet, int size, double extent, bool gray,
                               const py::object& threads, const py::object& progress) {
  if (size < 1 || size > UnitPlanet::MaxGridIndex - 1) {
    throw py::value_error("size: a view takes 1 to " +
                          std::to_string(UnitPlanet::MaxGridIndex - 1) + " pixels a side, not " +
                          std::to_string(size));
  }
  extent = ExtentArgument(extent);
  const Exec::Execution exec = ExecutionOf(threads);
  py::array_t<std::uint8_t> out({size, size, 3});
  std::uint8_t* data = out.mutable_data();
  RunComputation([&, planet](const Exec::RowControl* control) {
    // The generator as the tool holds it when it draws: it made the start
    // planet (one value) before reading the planet file into it
    RandomGenerator rng;
    PlanetRec start;
    UnitPlanet::DefaultPlanet(start, rng);
    const UnitPlanet::ShadeMode shadeMode =
        gray ? UnitPlanet::ShadeMode::Gray : UnitPlanet::ShadeMode::Color;
    // A grid one larger than the picture, its top-left part shown
    const UnitPlanet::PixelBuffer pixels =
        UnitPlanet::ComputeView(planet, size, size, shadeMode, extent, rng, exec, control);
    for (int i = 0; i < size; ++i) {
      std::uint8_t* row = data + static_cast<std::size_t>(i) * static_cast<std::size_t>(size) * 3;
      for (int j = 0; j < size; ++j) {
        const UnitPlanet::PixelRGB& p = pixels(i, j);
        row[3 * j] = p.R;
        row[3 * j + 1] = p.G;
        row[3 * j + 2] = p.B;
      }
    }
  }, progress);
  return out;
}

py::array_t<double> Surface(const PlanetRec& planet, int size, double extent,
                            const py::object& threads, const py::object& progress) {
  if (size < 1 || size > UnitPlanet::MaxGridIndex + 1) {
    throw py::value_error("size: a surface has 1 to " +
                          std::to_string(UnitPlanet::MaxGridIndex + 1) + " points a side, not " +
                          std::to_string(size));
  }
  extent = ExtentArgument(extent);
  const Exec::Execution exec = ExecutionOf(threads);
  py::array_t<double> out({size, size});
  double* data = out.mutable_data();
  RunComputation([&, planet](const Exec::RowControl* control) {
    const UnitPlanet::SurfaceGrid grid =
        UnitPlanet::ComputeSurface(planet, size - 1, size - 1, extent, exec, control);
    for (int i = 0; i < size; ++i) {
      double* row = data + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
      for (int j = 0; j < size; ++j) {
        const double h = grid(i, j).Height;
        row[j] = h == UnitPlanet::OutsideHeight ? std::numeric_limits<double>::quiet_NaN() : h;
      }
    }
  }, progress);
  return out;
}

// --- Maps

// The request of the arguments, checked as the tool checks its options.
Maps::MapRequest RequestFromArguments(const std::string& kind, const std::string& projection,
                                      int width, const std::optional<int>& octaves,
                                      const std::optional<std::string>& format, bool relief,
                                      const py::object& seed, const Pair& tiles, const Pair& tile,
                                      bool mosaic) {
  Maps::MapRequest r;
  if (kind != "height" && kind != "color" && kind != "masks" && kind != "normal") {
    throw py::value_error("kind: '" + kind + "' is not height, color, masks or normal");
  }
  if (projection != "equirect" && projection != "cube") {
    throw py::value_error("projection: '" + projection + "' is not equirect or cube");
  }
  r.kind = kind == "height"   ? Maps::Kind::Height
           : kind == "normal" ? Maps::Kind::Normal
           : kind == "masks"  ? Maps::Kind::Masks
                              : Maps::Kind::Color;
  r.projection = projection == "cube" ? Maps::Projection::Cube : Maps::Projection::Equirect;
  r.width = width;
  r.octaves = octaves;
  if (format) {
    r.format = Raster::FormatNamed(*format);
    if (!r.format) throw py::value_error("format: '" + *format + "' is not png16, tif, r16 or png");
  }
  const bool height = r.kind == Maps::Kind::Height;
  if (relief && r.kind != Maps::Kind::Color) {
    throw py::value_error("relief applies to color maps only");
  }
  if (!seed.is_none()) {
    if (height || r.kind == Maps::Kind::Normal) {
      throw py::value_error("seed applies to color and masks maps only");
    }
    r.seed = SeedArgument(seed, "seed");
  }
  r.relief = relief;
  if (tiles) std::tie(r.tilesX, r.tilesY) = *tiles;
  if (tile) {
    if (!tiles) throw py::value_error("tile needs tiles");
    r.tile = tile;
  }
  if (mosaic) {
    if (!tiles) throw py::value_error("mosaic needs tiles");
    if (tile) throw py::value_error("mosaic makes the mosaic of all the tiles, not of tile");
    r.mosaicOnly = true;
  }
  Maps::CheckMapRequest(r);  // std::invalid_argument: ValueError
  return r;
}

// A normal map's request: the options of `vendrola-cli map normal`.
Maps::MapRequest NormalRequestFromArguments(const std::string& projection, int width,
                                            const std::optional<int>& octaves, double exaggeration,
                                            const std::string& space, bool directX, bool seaFloor,
                                            const Pair& tiles, const Pair& tile) {
  if (space != "tangent" && space != "object") {
    throw py::value_error("space: '" + space + "' is not tangent or object");
  }
  Maps::MapRequest r = RequestFromArguments("normal", projection, width, octaves, std::nullopt,
                                            false, py::none(), tiles, tile, false);
  r.exaggeration = exaggeration;
  r.space = space == "object" ? Maps::NormalSpace::Object : Maps::NormalSpace::Tangent;
  r.directX = directX;
  r.seaFloor = seaFloor;
  Maps::CheckMapRequest(r);
  return r;
}

// The cells of a map (or of one tile of it) in memory: heights as doubles,
// colours as RGB bytes, masks as floats [mask, row, column] (the GeoTIFF's
// bands); a cube's six faces one after another in the order +X, -X, +Y, -Y,
// +Z, -Z.
py::array MapArray(const PlanetRec& planet, const Maps::MapRequest& request,
                   const py::object& threads, const py::object& progress) {
  const Exec::Execution exec = ExecutionOf(threads);
  const bool cube = request.projection == Maps::Projection::Cube;
  // colours and normals: RGB bytes
  const bool color = request.kind == Maps::Kind::Color || request.kind == Maps::Kind::Normal;
  const bool masks = request.kind == Maps::Kind::Masks;
  const auto [i, j] = request.tile.value_or(std::pair<int, int>(0, 0));
  const Maps::MapPart shape = Maps::TilePart(request, Maps::CubeFace::PosX, i, j);
  std::vector<py::ssize_t> dims;
  if (cube) dims.push_back(6);
  if (masks) dims.push_back(Maps::MaskCount);
  dims.push_back(shape.height);
  dims.push_back(shape.width);
  if (color) dims.push_back(3);
  py::array out = color   ? py::array(py::array_t<std::uint8_t>(dims))
                  : masks ? py::array(py::array_t<float>(dims))
                          : py::array(py::array_t<double>(dims));
  void* data = out.mutable_data();
  const std::size_t cells = static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height);
  const std::vector<Maps::CubeFace> faces =
      cube ? std::vector<Maps::CubeFace>(Maps::CubeFaces.begin(), Maps::CubeFaces.end())
           : std::vector<Maps::CubeFace>{Maps::CubeFace::PosX};

  RunComputation([&, planet](const Exec::RowControl* control) {
    // Band by band as the raster writer pulls them, so that the colours'
    // working heights stay bounded by a band
    const long long partRows = Maps::MapSampler::PartRows(
        request, Maps::TilePart(request, faces.front(), i, j));
    Exec::RowPasses passes(control, partRows * static_cast<long long>(faces.size()));
    const Maps::MapSampler sampler(request, planet, exec);
    std::vector<float> values;  // masks: one band of rows, mask after mask
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const Maps::MapPart part = Maps::TilePart(request, faces[f], i, j);
      for (int first = 0; first < part.height; first += Raster::BandRows) {
        Raster::RowBand band;
        band.firstRow = first;
        band.rowCount = std::min(Raster::BandRows, part.height - first);
        band.width = part.width;
        const std::size_t at = f * cells + static_cast<std::size_t>(first) * part.width;
        const std::size_t count = static_cast<std::size_t>(band.rowCount) * part.width;
        if (color) {
          band.rgb = {static_cast<std::uint8_t*>(data) + 3 * at, 3 * count};
        } else if (masks) {
          values.assign(Maps::MaskCount * count, 0.0f);
          band.values = values;
        } else {
          band.heights = {static_cast<double*>(data) + at, count};
        }
        sampler.Fill(part, band, &passes);
        for (std::size_t k = 0; masks && k < std::size_t(Maps::MaskCount); ++k) {
          float* to = static_cast<float*>(data) + (f * Maps::MaskCount + k) * cells +
                      static_cast<std::size_t>(first) * part.width;
          std::copy_n(values.data() + k * count, count, to);
        }
      }
    }
  }, progress);
  return out;
}

// The names of the masks, in the order of their planes.
py::tuple MaskNameTuple() {
  py::tuple names(Maps::MaskCount);
  for (int k = 0; k < Maps::MaskCount; ++k) names[k] = py::str(Maps::MaskNames[k]);
  return names;
}

}  // namespace

}  // namespace VendrolaPython

PYBIND11_MODULE(_vendrola, m) {
  using namespace VendrolaPython;
  namespace py = pybind11;
  m.doc() = "Imaginary planets from layered procedural noise (the compiled part of vendrola)";

  // Errors: the core's messages under Python's types
  static py::exception<Exec::Cancelled> cancelled(m, "Cancelled");
  cancelled.attr("__doc__") = "A computation cancelled by its progress callback";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const FileError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const Exec::Cancelled& e) {
      PyErr_SetString(cancelled.ptr(), e.what());
    }
  });

  BindPlanet(m);

  m.def("view", &View, py::arg("planet"), py::arg("size") = 400, py::arg("extent") = 24000.0,
        py::arg("gray") = false, py::kw_only(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(The planet's view as uint8[size, size, 3] (RGB, top row first): the pixels of
`vendrola-cli render --size SIZE --extent EXTENT [--gray]`. size 1..2048
pixels; extent in km, what the view's half-width stands for.)");
  m.def("surface", &Surface, py::arg("planet"), py::arg("size"), py::arg("extent") = 24000.0,
        py::kw_only(), py::arg("threads") = py::none(), py::arg("progress") = py::none(),
        R"(The heights of the view's surface as float64[size, size] (top row first): 0..1
on the planet's disc, NaN off it. These are the heights of the view exports
with --size SIZE (ter, fla, png16, tif, r16); size 1..2050 points.)");
  m.def(
      "map_heights",
      [](const PlanetRec& planet, const std::string& projection, int width,
         const std::optional<int>& octaves, const Pair& tiles, const Pair& tile,
         const py::object& threads, const py::object& progress) {
        return MapArray(planet,
                        RequestFromArguments("height", projection, width, octaves, std::nullopt,
                                             false, py::none(), tiles, tile, false),
                        threads, progress);
      },
      py::arg("planet"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("octaves") = py::none(), py::arg("tiles") = py::none(),
      py::arg("tile") = py::none(), py::arg("threads") = py::none(),
      py::arg("progress") = py::none(),
      R"(A whole-planet height map (0..1) as float64: [width // 2, width] for
projection 'equirect', [6, width, width] for 'cube' (faces +X, -X, +Y, -Y,
+Z, -Z, as CUBE_FACES). With tiles=(NX, NY) and tile=(I, J) only that tile
(of each face). The maps of `vendrola-cli map height`: its tif holds these
values as float32, its png16 and r16 round(65535 h).)");
  m.def(
      "map_color",
      [](const PlanetRec& planet, const std::string& projection, int width,
         const std::optional<int>& octaves, bool relief, const py::object& seed,
         const Pair& tiles, const Pair& tile, const py::object& threads,
         const py::object& progress) {
        return MapArray(planet,
                        RequestFromArguments("color", projection, width, octaves, std::nullopt,
                                             relief, seed, tiles, tile, false),
                        threads, progress);
      },
      py::arg("planet"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("octaves") = py::none(), py::arg("relief") = false, py::arg("seed") = py::none(),
      py::arg("tiles") = py::none(), py::arg("tile") = py::none(),
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      R"(A whole-planet colour map as uint8[..., 3] (RGB), shaped as map_heights: unlit
albedo, or lit relief with relief=True; seed (default 5489) keys the speckle
of ice, snow and rock. The pixels of `vendrola-cli map color`.)");
  m.def(
      "map_masks",
      [](const PlanetRec& planet, const std::string& projection, int width,
         const std::optional<int>& octaves, const py::object& seed,
         const std::optional<std::pair<double, double>>& relief_m, const Pair& tiles,
         const Pair& tile, const py::object& threads, const py::object& progress) {
        Maps::MapRequest request = RequestFromArguments(
            "masks", projection, width, octaves, std::nullopt, false, seed, tiles, tile, false);
        if (relief_m) {
          request.units.range = UnitPlanet::ReliefRange{relief_m->first, relief_m->second};
          Maps::CheckMapRequest(request);
        }
        return py::make_tuple(MapArray(planet, request, threads, progress), MaskNameTuple());
      },
      py::arg("planet"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("octaves") = py::none(), py::arg("seed") = py::none(),
      py::arg("relief_m") = py::none(), py::arg("tiles") = py::none(),
      py::arg("tile") = py::none(), py::arg("threads") = py::none(),
      py::arg("progress") = py::none(),
      R"(A whole-planet masks map as (values, names): values float32[7, width // 2,
width] for 'equirect', [6, 7, width, width] for 'cube' (faces as CUBE_FACES),
one plane per name of names = MASK_NAMES (water, depth, ice, rock, land,
temperature, slope). The cells of the albedo map_color with the same seed
(default 5489), as decided by its colour rules; depth in metres over the
range relief_m=(LOW, HIGH) (by default from the radius). The bands of
`vendrola-cli map masks`'s tif, bit for bit.)");
  m.attr("MASK_NAMES") = MaskNameTuple();
  m.def(
      "map_normal",
      [](const PlanetRec& planet, const std::string& projection, int width,
         const std::optional<int>& octaves, double exaggeration, const std::string& space,
         bool directX, bool seaFloor, const Pair& tiles, const Pair& tile,
         const py::object& threads, const py::object& progress) {
        return MapArray(planet,
                        NormalRequestFromArguments(projection, width, octaves, exaggeration, space,
                                                   directX, seaFloor, tiles, tile),
                        threads, progress);
      },
      py::arg("planet"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("octaves") = py::none(), py::arg("exaggeration") = 1.0,
      py::arg("space") = "tangent", py::arg("directx") = false, py::arg("sea_floor") = false,
      py::arg("tiles") = py::none(), py::arg("tile") = py::none(),
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      R"(A whole-planet normal map as uint8[..., 3] (RGB, each component c as
(c + 1) * 127.5 rounded), shaped as map_heights: space 'tangent' or 'object',
the heights' metres times exaggeration, the sea flat unless sea_floor. The
pixels of `vendrola-cli map normal` written as png.)");
  m.def(
      "write_map",
      [](const PlanetRec& planet, const py::object& path, const std::string& kind,
         const std::string& projection, int width, const std::optional<int>& octaves,
         const std::optional<std::string>& format, bool relief, const py::object& seed,
         const Pair& tiles, const Pair& tile, bool mosaic, const py::object& threads,
         const py::object& progress) {
        const std::string name = PathArgument(path);
        const Maps::MapRequest request = RequestFromArguments(
            kind, projection, width, octaves, format, relief, seed, tiles, tile, mosaic);
        const Exec::Execution exec = ExecutionOf(threads);
        RunComputation([&, planet](const Exec::RowControl* control) {
          // One writer of the files at a time, waiting for another
          const Outputs::OutputLock lock(
              Outputs::LockedOutput(name, Maps::MapFiles(name, request)), true, control->cancel);
          Maps::WriteMap(name, request, planet, exec, control);
        }, progress);
      },
      py::arg("planet"), py::arg("path"), py::arg("kind"), py::arg("projection"),
      py::arg("width"), py::kw_only(), py::arg("octaves") = py::none(),
      py::arg("format") = py::none(), py::arg("relief") = false, py::arg("seed") = py::none(),
      py::arg("tiles") = py::none(), py::arg("tile") = py::none(), py::arg("mosaic") = false,
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      R"(Writes a whole-planet map as `vendrola-cli map KIND PLANET PATH` does, its
options as keywords: kind 'height', 'color' or 'normal' (its default
options), projection 'equirect' or
'cube', format 'png16', 'tif', 'r16' or 'png', tiles=(NX, NY) with
tile=(I, J) for one tile or mosaic=True for only the VRT mosaic of tiles made
before. map_files names the files written.)");
  m.def(
      "map_files",
      [](const py::object& path, const std::string& kind, const std::string& projection,
         int width, const std::optional<int>& octaves, const std::optional<std::string>& format,
         bool relief, const py::object& seed, const Pair& tiles, const Pair& tile, bool mosaic) {
        return Maps::MapFiles(PathArgument(path),
                              RequestFromArguments(kind, projection, width, octaves, format,
                                                   relief, seed, tiles, tile, mosaic));
      },
      py::arg("path"), py::arg("kind"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("octaves") = py::none(), py::arg("format") = py::none(),
      py::arg("relief") = false, py::arg("seed") = py::none(), py::arg("tiles") = py::none(),
      py::arg("tile") = py::none(), py::arg("mosaic") = false,
      "The rasters and mosaics that write_map writes for these arguments (checked as "
      "write_map checks them; nothing is written)");
  m.def("clock_seed", &RandomGenerator::ClockSeed,
        "A seed from the clock, different for every call, for Planet.random");
}
