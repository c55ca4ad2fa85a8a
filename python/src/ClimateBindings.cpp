// vendrola.climate: the climate of the whole planet on the cube-sphere grid
// of the drainage as NumPy arrays, one [6, N, N] array a field (faces in
// the order of vendrola.CUBE_FACES, rows top first), and the names of the
// biome classes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Computation.h"
#include "climate/Climate.h"

namespace VendrolaPython {

namespace {

// Checks its arguments and allocates the arrays while it holds the interpreter's lock, then fills
// them on RunComputation's thread through plain pointers. An exception from there leaves before
// the dict is built, so a cancelled or failed run hands out no half-filled array.
py::dict ClimateOf(const UnitPlanet::PlanetRec& planet, int grid, double lapseRate,
                   double tradeLimit, double polarFront, const py::object& threads,
                   const py::object& progress) {
  // Built before the arrays, so that a grid out of range is refused before memory is taken for it.
  const Water::CubeSphere sphere(grid, planet.Radius);  // ValueError out of range
  const Climate::ClimateOptions options{lapseRate, tradeLimit, polarFront};
  Climate::CheckOptions(options);  // ValueError before any work
  const Exec::Execution exec = ExecutionOf(threads);

  py::array_t<float> temperature({6, grid, grid}), precipitation({6, grid, grid});
  py::array_t<std::uint8_t> biome({6, grid, grid});
  // Taken here because the computation's thread runs without the interpreter's lock and must not
  // touch the array objects, only their memory.
  float* temperatureOut = temperature.mutable_data();
  float* precipitationOut = precipitation.mutable_data();
  std::uint8_t* biomeOut = biome.mutable_data();
  // The planet is captured by copy, since Python code such as the progress callback may change the
  // caller's object meanwhile. The references stay valid because RunComputation joins its thread
  // before it returns.
  RunComputation(
      [&, planet](const Exec::RowControl* control) {
        const Water::PlanetHeights terrain(planet, grid, exec);
        const Climate::ClimateField f =
            Climate::ComputeClimate(sphere, terrain, planet, exec, options, control);
        // The copies need CellCount() to be 6 x grid x grid and the fields to run face by face,
        // row by row: grid 64 gives 24576 cells, 98304 bytes for each float array.
        const std::size_t cells = sphere.CellCount();
        std::memcpy(temperatureOut, f.temperatureC.data(), cells * sizeof(float));
        std::memcpy(precipitationOut, f.precipitationMm.data(), cells * sizeof(float));
        // One byte a cell, so the count needs no factor.
        std::memcpy(biomeOut, f.biome.data(), cells);
      },
      progress);

  std::vector<std::string> names;
  // The table's order is kept, because a biome value indexes this tuple.
  for (const Climate::BiomeInfo& info : Climate::BiomeInfos) names.emplace_back(info.name);
  py::dict result;
  result["temperature_c"] = temperature;
  result["precipitation_mm"] = precipitation;
  result["biome"] = biome;
  result["biome_names"] = py::tuple(py::cast(names));
  return result;
}

}  // namespace

void BindClimate(py::module_& m) {
  // The py::arg entries must follow ClimateOf's parameter order. The default grid of 1024 makes
  // 6291456 cells, at 9 bytes each 54 MiB of results.
  m.def("climate", &ClimateOf, py::arg("planet"), py::arg("grid") = 1024, py::kw_only(),
        py::arg("lapse_rate") = 6.5, py::arg("trade_limit") = 30.0,
        py::arg("polar_front") = 60.0, py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(The climate of the whole planet on the drainage's cube-sphere grid of
6 x grid x grid cells (grid 64..4096), as the map kinds temperature,
precipitation and biome make it. A dict of [6, grid, grid] arrays, one face a
row of the first axis in the order of CUBE_FACES, rows top first:
  temperature_c     float32  annual mean temperature, degrees C, with the
                             lapse rate over land
  precipitation_mm  float32  annual precipitation, mm
  biome             uint8    the biome class, an index of biome_names
and "biome_names", the classes' names (0 sea, 1 ice, ...). lapse_rate in K a
km (0 to 20), trade_limit and polar_front the latitudes in degrees where the
trades meet the westerlies (10 to 50) and the westerlies the polar easterlies
(10 above trade_limit to 80). The same bits on any thread count.)");
}

}  // namespace VendrolaPython
