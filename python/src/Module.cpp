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
#include <span>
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
#include "exports/ExportTable.h"
#include "maps/MapOptions.h"
#include "maps/Maps.h"
#include "maps/ViewOptions.h"
#include "mesh/Globe.h"
#include "mesh/GlobeOptions.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"
#include "surface/Surface.h"
#include "terrain/Relief.h"

namespace VendrolaPython {

using UnitPlanet::PlanetRec;

namespace {

// Returns the extent unchanged, so callers can assign the result back before they allocate or
// compute anything. Zero, negative zero, negatives, NaN and both infinities raise ValueError; any
// other positive double passes, however small.
double ExtentArgument(double extent) {
  // Both tests are needed: plus infinity passes the comparison with zero and is stopped by
  // isfinite alone, while a finite -5.0 is stopped only by the comparison.
  if (!std::isfinite(extent) || !(extent > 0.0)) {
    // The number is printed with Python's own repr, so the message shows what the caller typed,
    // such as -1e-09, where std::to_string would round it to -0.000000.
    throw py::value_error("extent: " + std::string(py::repr(py::float_(extent))) +
                          " is not a positive number of km");
  }
  return extent;
}

// --- The view and its surface

py::array_t<std::uint8_t> View(const PlanetRec& planet, int size, double extent, bool gray,
                               const py::object& threads, const py::object& progress) {
  // ComputeView below gets size as its highest grid index and so works on size + 1 points a side,
  // which is why this limit lies two below the one in Surface. The test comes before the
  // allocation, which needs at most 2048 * 2048 * 3 = 12582912 bytes.
  if (size < 1 || size > UnitPlanet::MaxGridIndex - 1) {
    throw py::value_error("size: a view takes 1 to " +
                          std::to_string(UnitPlanet::MaxGridIndex - 1) + " pixels a side, not " +
                          std::to_string(size));
  }
  extent = ExtentArgument(extent);
  // Reads a Python object and may raise, so it has to run here under the interpreter's lock and
  // not inside the work, which runs without it.
  const Exec::Execution exec = ExecutionOf(threads);
  // The new array's memory is not initialised; the copy loops below must write each of its bytes.
  // If the work throws, RunComputation rethrows and the half-filled array is dropped without
  // reaching the caller.
  py::array_t<std::uint8_t> out({size, size, 3});
  // The work gets this plain pointer because it must not touch Python objects without the lock. A
  // new array is contiguous in row order, so flat offsets reach each pixel.
  std::uint8_t* data = out.mutable_data();
  // The planet is captured by value, copied while the lock is still held: a progress callback or
  // another Python thread may change the Planet object during the computation. The references to
  // locals are valid throughout because RunComputation joins its thread before it returns or
  // throws.
  RunComputation([&, planet](const Exec::RowControl* control) {
    // The generator as the tool holds it when it draws: it made the start
    // planet (one value) before reading the planet file into it
    RandomGenerator rng;
    // Only the draw from rng matters here; start is not read again. Leaving the call out would
    // hand ComputeView a generator in another state.
    PlanetRec start;
    UnitPlanet::DefaultPlanet(start, rng);
    const UnitPlanet::ShadeMode shadeMode =
        gray ? UnitPlanet::ShadeMode::Gray : UnitPlanet::ShadeMode::Color;
    // A grid one larger than the picture, its top-left part shown
    const UnitPlanet::PixelBuffer pixels =
        UnitPlanet::ComputeView(planet, size, size, shadeMode, extent, rng, exec, control);
    // Copies rows and columns 0 to size - 1 and leaves out the buffer's last row and column, so
    // the pixel buffer cannot be copied into the array as one block.
    for (int i = 0; i < size; ++i) {
      // Three bytes a pixel: for size 400, row 2 starts at byte 2 * 400 * 3 = 2400.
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

// Here size counts grid points and not pixels: the highest index passed on is size - 1, so the
// grid fills the array exactly and nothing is cut off. Size 1 is allowed and gives the single
// point with index 0.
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
  // As in View, the work holds its own copy of the planet and writes through a plain pointer, so
  // it needs no interpreter lock.
  RunComputation([&, planet](const Exec::RowControl* control) {
    const UnitPlanet::SurfaceGrid grid =
        UnitPlanet::ComputeSurface(planet, size - 1, size - 1, extent, exec, control);
    for (int i = 0; i < size; ++i) {
      double* row = data + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
      for (int j = 0; j < size; ++j) {
        const double h = grid(i, j).Height;
        // The exact comparison is sound because OutsideHeight is a marker well away from the
        // heights 0 to 1, not a computed value. It becomes NaN so that sums or plots in NumPy do
        // not take the marker for a height.
        row[j] = h == UnitPlanet::OutsideHeight ? std::numeric_limits<double>::quiet_NaN() : h;
      }
    }
  }, progress);
  return out;
}

// --- Maps

// A keyword's value as the text of the tool's option: None is no option,
// a flag's True is the flag given (False: not given), a pair (NX, NY) is
// "NX,NY", a number its text (a float's shortest, as str gives it).
std::string ValueText(const py::handle& value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    std::string text;
    bool first = true;
    for (const py::handle item : value) {
      text += (first ? "" : ",") + ValueText(item);
      first = false;
    }
    return text;
  }
  return std::string(py::str(value));
}

// The keyword arguments of `function` as the options of `table`: a keyword
// outside the table is a TypeError, as Python's own; `given` first (the
// positional arguments).
Maps::NamedOptions KeywordOptions(std::span<const Maps::MapOption> table, const py::kwargs& kwargs,
                                  const char* function, Maps::NamedOptions given = {}) {
  for (const auto& [key, value] : kwargs) {
    const std::string name = key.cast<std::string>();
    std::string canonical = name;
    std::replace(canonical.begin(), canonical.end(), '_', '-');
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const Maps::MapOption& o) { return canonical == o.name; });
    if (option == table.end() || name.find('-') != std::string::npos) {
      throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                           name + "'");
    }
    if (value.is_none()) continue;
    if (!option->valueName && py::isinstance<py::bool_>(value)) {
      if (value.cast<bool>()) given.push_back({option->name, ""});
      continue;
    }
    given.push_back({option->name, ValueText(value)});
  }
  return given;
}

// The request of a map's arguments, built as the tool builds it from its
// options over the planet's erosion; `unitHeights`: heights 0..1 unless
// units are given.
Maps::MapRequest RequestOf(const std::string& kind, const std::string& fileName,
                           const std::string& projection, const py::object& width,
                           const py::kwargs& kwargs, const char* function,
                           const UnitPlanet::ErosionRec& planetErosion, bool unitHeights = false) {
  Maps::NamedOptions options =
      KeywordOptions(Maps::MapOptions(), kwargs, function,
                     {{"projection", projection}, {"width", ValueText(width)}});
  const bool units = std::any_of(options.begin(), options.end(),
                                 [](const Maps::NamedOption& o) { return o.name == "units"; });
  if (unitHeights && !units) options.push_back({"units", "unit"});
  return Maps::BuildMapRequest(kind, fileName, options, Maps::OptionSpelling::Keyword,
                               planetErosion);
}

// The cells of a map (or of one tile of it) in memory: heights as doubles,
// colours as RGB bytes, masks as floats [mask, row, column] (the GeoTIFF's
// bands); a cube's six faces one after another in the order +X, -X, +Y, -Y,
// +Z, -Z.
py::array MapArray(const PlanetRec& planet, const Maps::MapRequest& request,
                   const py::object& threads, const py::object& progress) {
  const Exec::Execution exec = ExecutionOf(threads);
  const bool cube = request.projection == Maps::Projection::Cube;
  const Maps::MapKind& kind = Maps::KindEntry(request.kind);
  // colours and normals: RGB bytes; masks: a plane of floats a band
  const bool color = kind.cells == Maps::KindCells::Rgb;
  const bool masks = kind.cells == Maps::KindCells::Values;
  const std::size_t bands = Maps::KindBands(kind, request.water).size();
  // Heights in metres: as the raster writer turns them into metres
  const bool metres = kind.cells == Maps::KindCells::Heights &&
                      Maps::KindTakes(request.kind, "units") && request.units.metres;
  const auto [i, j] = request.tile.value_or(std::pair<int, int>(0, 0));
  const Maps::MapPart shape = Maps::TilePart(request, Maps::CubeFace::PosX, i, j);
  std::vector<py::ssize_t> dims;
  if (cube) dims.push_back(6);
  if (masks) dims.push_back(static_cast<py::ssize_t>(bands));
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
    // The metres of heights 0..1: offset + h span (formats/RasterMetadata.h)
    double offset = 0.0, span = 1.0;
    if (metres) {
      const Terrain::ReliefRange range = Terrain::UnitsRange(planet, request.units);
      span = range.high - range.low;
      offset = -Terrain::SeaLevelHeight(planet) * span;
    }
    // Band by band as the raster writer pulls them, so that the colours'
    // working heights stay bounded by a band
    const long long partRows = Maps::MapSampler::PartRows(
        request, Maps::TilePart(request, faces.front(), i, j));
    Exec::RowPasses passes(control, Maps::MapSampler::PrepareRows(request) +
                                        partRows * static_cast<long long>(faces.size()));
    const Maps::MapSampler sampler(request, planet, exec, control ? control->cancel : nullptr,
                                   nullptr, nullptr, &passes);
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
          values.assign(bands * count, 0.0f);
          band.values = values;
        } else {
          band.heights = {static_cast<double*>(data) + at, count};
        }
        sampler.Fill(part, band, &passes);
        for (std::size_t k = 0; metres && k < count; ++k) {
          band.heights[k] = offset + band.heights[k] * span;
        }
        for (std::size_t k = 0; masks && k < bands; ++k) {
          float* to = static_cast<float*>(data) + (f * bands + k) * cells +
                      static_cast<std::size_t>(first) * part.width;
          std::copy_n(values.data() + k * count, count, to);
        }
      }
    }
  }, progress);
  return out;
}

// The names of a kind's bands, in the order of their planes.
py::tuple BandNameTuple(Maps::Kind kind, bool water = false) {
  const auto bands = Maps::KindBands(Maps::KindEntry(kind), water);
  py::tuple names(bands.size());
  for (std::size_t k = 0; k < bands.size(); ++k) names[k] = py::str(bands[k].name);
  return names;
}

// The names of the options of a table as keywords: "relief_m".
py::tuple KeywordNames(std::span<const Maps::MapOption> table) {
  py::tuple names(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    names[k] = py::str(Maps::OptionSpelled(table[k].name, Maps::OptionSpelling::Keyword));
  }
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
  BindWater(m);
  BindClimate(m);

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
  // Maps: every option of `vendrola-cli map` as a keyword of the same name,
  // `-` as `_` (MAP_OPTIONS), checked by the tool's own request builder
  const auto mapArray = [](const char* kind, const char* function, bool unitHeights) {
    return [kind, function, unitHeights](const PlanetRec& planet, const std::string& projection,
                                         const py::object& width, const py::object& threads,
                                         const py::object& progress, const py::kwargs& options) {
      return MapArray(planet,
                      RequestOf(kind, "", projection, width, options, function, planet.Erosion,
                                unitHeights),
                      threads, progress);
    };
  };
  m.def("map_heights", mapArray("height", "map_heights", true), py::arg("planet"),
        py::arg("projection"), py::arg("width"), py::kw_only(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(A whole-planet height map as float64: [width // 2, width] for
projection 'equirect', [6, width, width] for 'cube' (faces +X, -X, +Y, -Y,
+Z, -Z, as CUBE_FACES). With tiles=(NX, NY) and tile=(I, J) only that tile
(of each face). Heights 0..1, or with units='m' metres above sea level over
relief_m=(LOW, HIGH) (by default from the radius). The maps of
`vendrola-cli map height`: its tif holds these values as float32 (metres,
or 0..1 with --units unit), its png16 and r16 round(65535 h). Takes every
option of the tool's map as a keyword (MAP_OPTIONS).)");
  m.def("map_color", mapArray("color", "map_color", false), py::arg("planet"),
        py::arg("projection"), py::arg("width"), py::kw_only(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(A whole-planet colour map as uint8[..., 3] (RGB), shaped as map_heights: unlit
albedo, or lit relief with relief=True; seed (default 5489) keys the speckle
of ice, snow and rock. The pixels of `vendrola-cli map color`.)");
  m.def(
      "map_masks",
      [](const PlanetRec& planet, const std::string& projection, const py::object& width,
         const py::object& threads, const py::object& progress, const py::kwargs& options) {
        const Maps::MapRequest request =
            RequestOf("masks", "", projection, width, options, "map_masks", planet.Erosion);
        return py::make_tuple(MapArray(planet, request, threads, progress),
                              BandNameTuple(request.kind, request.water));
      },
      py::arg("planet"), py::arg("projection"), py::arg("width"), py::kw_only(),
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      R"(A whole-planet masks map as (values, names): values float32[7, width // 2,
width] for 'equirect', [6, 7, width, width] for 'cube' (faces as CUBE_FACES),
one plane per name of names = MASK_NAMES (water, depth, ice, rock, land,
temperature, slope; with water=True also lake and river, 9 planes). The cells of the albedo map_color with the same seed
(default 5489), as decided by its colour rules; depth in metres over the
range relief_m=(LOW, HIGH) (by default from the radius). The bands of
`vendrola-cli map masks`'s tif, bit for bit.)");
  m.attr("MASK_NAMES") = BandNameTuple(Maps::Kind::Masks);
  m.def("map_normal", mapArray("normal", "map_normal", false), py::arg("planet"),
        py::arg("projection"), py::arg("width"), py::kw_only(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(A whole-planet normal map as uint8[..., 3] (RGB, each component c as
(c + 1) * 127.5 rounded), shaped as map_heights: space 'tangent' or 'object',
the heights' metres times exaggeration, the sea flat unless sea_floor. The
pixels of `vendrola-cli map normal` written as png.)");
  m.def(
      "write_map",
      [](const PlanetRec& planet, const py::object& path, const std::string& kind,
         const std::string& projection, const py::object& width, const py::object& threads,
         const py::object& progress, const py::kwargs& options) {
        const std::string name = PathArgument(path);
        const Maps::MapRequest request =
            RequestOf(kind, name, projection, width, options, "write_map", planet.Erosion);
        const Exec::Execution exec = ExecutionOf(threads);
        RunComputation([&, planet](const Exec::RowControl* control) {
          // One writer of the files at a time, waiting for another
          const Outputs::OutputLock lock(
              Outputs::LockedOutput(name, Maps::MapFiles(name, request)), true, control->cancel);
          Maps::WriteMap(name, request, planet, exec, control);
        }, progress);
      },
      py::arg("planet"), py::arg("path"), py::arg("kind"), py::arg("projection"),
      py::arg("width"), py::kw_only(), py::arg("threads") = py::none(),
      py::arg("progress") = py::none(),
      R"(Writes a whole-planet map as `vendrola-cli map KIND PLANET PATH` does, bit for
bit: kind one of MAP_KINDS, projection 'equirect', 'cube' or warped
('mollweide', 'equal-earth', 'robinson', 'orthographic[:LON,LAT]'), and
every other option of the tool's map as a keyword of the same name with
`_` for `-` (MAP_OPTIONS): format='tif', compress='zstd', units='unit',
relief_m=(LOW, HIGH), tiles=(NX, NY) with tile=(I, J) for one tile or
mosaic=True for only the VRT mosaic of tiles made before, ... The format
must agree with the path's extension, as the tool's. map_files names the
files written.)");
  m.def(
      "map_files",
      [](const py::object& path, const std::string& kind, const std::string& projection,
         const py::object& width, const py::kwargs& options) {
        const std::string name = PathArgument(path);
        return Maps::MapFiles(
            name, RequestOf(kind, name, projection, width, options, "map_files", {}));
      },
      py::arg("path"), py::arg("kind"), py::arg("projection"), py::arg("width"),
      "The rasters and mosaics that write_map writes for these arguments (checked as "
      "write_map checks them; nothing is written)");
  m.def(
      "write_globe",
      [](const PlanetRec& planet, const py::object& path, const py::object& threads,
         const py::object& progress, const py::kwargs& options) {
        const std::string name = PathArgument(path);
        const Globe::GlobeRequest request = Globe::BuildGlobeRequest(
            KeywordOptions(Globe::GlobeOptions(), options, "write_globe"),
            Maps::OptionSpelling::Keyword, planet.Erosion);
        const Exec::Execution exec = ExecutionOf(threads);
        RunComputation([&, planet](const Exec::RowControl* control) {
          Globe::WriteGlobe(name, request, planet, exec, control);
        }, progress);
      },
      py::arg("planet"), py::arg("path"), py::kw_only(), py::arg("threads") = py::none(),
      py::arg("progress") = py::none(),
      R"(Writes a textured globe as `vendrola-cli mesh PLANET PATH` does (.glb, or
.gltf with a .bin beside it), every option of the tool's mesh as a keyword
(GLOBE_OPTIONS): subdivisions, exaggeration, relief_m=(LOW, HIGH),
cube='gnomonic' or 'equiangular', sea='level' or 'floor', texture_width,
lod (levels of detail).)");
  m.def(
      "write_export",
      [](const PlanetRec& planet, const py::object& path, const std::string& format,
         const py::object& size, const py::object& threads, const py::object& progress,
         const py::kwargs& options) {
        const std::string name = PathArgument(path);
        const auto [entry, view] = Maps::BuildViewRequest(
            format, KeywordOptions(Maps::ViewOptions(), options, "write_export",
                                   {{"size", ValueText(size)}}),
            Maps::OptionSpelling::Keyword);
        const Exec::Execution exec = ExecutionOf(threads);
        RunComputation([&, entry = entry, view = view, planet](const Exec::RowControl* control) {
          // The generator as the tool holds it: it made the start planet
          RandomGenerator rng;
          PlanetRec start;
          UnitPlanet::DefaultPlanet(start, rng);
          entry->write(name, planet, view, rng, exec, control);
        }, progress);
      },
      py::arg("planet"), py::arg("path"), py::arg("format"), py::arg("size"), py::kw_only(),
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      R"(Writes an export of the view as `vendrola-cli export FORMAT PLANET PATH --size
SIZE` does, every option of the tool's export as a keyword (EXPORT_OPTIONS):
extent, gray, units, relief_m.)");
  py::tuple kinds(Maps::MapKinds().size());
  for (std::size_t k = 0; k < Maps::MapKinds().size(); ++k) kinds[k] = Maps::MapKinds()[k].name;
  m.attr("MAP_KINDS") = kinds;
  m.attr("MAP_OPTIONS") = KeywordNames(Maps::MapOptions());
  m.attr("GLOBE_OPTIONS") = KeywordNames(Globe::GlobeOptions());
  m.attr("EXPORT_OPTIONS") = KeywordNames(Maps::ViewOptions());
  m.def("clock_seed", &RandomGenerator::ClockSeed,
        "A seed from the clock, different for every call, for Planet.random");
}
