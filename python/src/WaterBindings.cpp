// vendrola.drainage: the drainage of the whole planet on the cube-sphere
// grid as NumPy arrays, one [6, N, N] array a field (faces in the order of
// vendrola.CUBE_FACES, rows top first), and the summary of vendrola-cli
// water --summary.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Computation.h"
#include "climate/Climate.h"
#include "erosion/Erosion.h"
#include "exec/ParallelRows.h"
#include "water/Drainage.h"
#include "water/WaterVectors.h"

namespace VendrolaPython {

namespace {

// The memory is not initialised, so a caller has to write each cell before the array goes to
// Python. The layout is row-major: flat index = face * n * n + row * n + column, e.g. face 2, row
// 3, column 5 at n = 64 is 2 * 4096 + 3 * 64 + 5 = 8389. The copies below rely on the computed
// fields having this same order.
template <class T>
py::array_t<T> FaceArray(int n) {
  return py::array_t<T>({6, n, n});
}

// MemoryError before allocating when `needed` bytes are more than the
// system could give
void CheckMemory(const Water::CubeSphere& sphere, std::size_t needed) {
  // An empty optional means the available memory is unknown, and the work goes on unchecked. The
  // comparison is strict, so a need equal to what is available passes.
  if (const auto available = Water::AvailableMemory(); available && needed > *available) {
    // Shifting by 20 divides by 1048576 and drops the remainder: 1.5 MiB shows as 1, so the two
    // numbers can print alike although the check failed.
    const std::string message = "grid " + std::to_string(sphere.N()) + ": the drainage of " +
                                std::to_string(sphere.CellCount()) + " cells needs about " +
                                std::to_string(needed >> 20) + " MiB of memory, and " +
                                std::to_string(*available >> 20) + " MiB are available";
    // Python's error has to be set first, because error_already_set picks up the pending one. Both
    // need the interpreter, so this check belongs before the computation and not inside it.
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
  }
}

// Works in three stages: the arguments are checked and turned into C++ values, a computation fills
// preallocated arrays through raw pointers, then the dicts are built. The computation's lambda
// touches no Python object; keep it so when adding a field.
py::dict Drainage(const UnitPlanet::PlanetRec& planet, int grid, double runoff,
                  bool climateRunoff, const std::optional<double>& minArea,
                  const py::object& threads,
                  const py::object& progress) {
  const Water::CubeSphere sphere(grid, planet.Radius);  // ValueError out of range
  Water::DrainageOptions options;
  options.runoffMmPerYear = runoff;
  // The negated comparison refuses NaN along with 0 and negative numbers; `*minArea <= 0.0` would
  // let NaN through.
  if (minArea && !(*minArea > 0.0)) throw py::value_error("min_area: a number of km2 above 0");
  options.channelAreaKm2 = minArea ? *minArea : Water::DefaultMinAreaKm2(sphere);
  // Comes before the first allocation, so a grid too large fails at once with a message. The
  // climate's share counts only when its runoff is asked for.
  CheckMemory(sphere,
              Water::DrainageBytes(grid) + (climateRunoff ? Climate::ClimateBytes(grid) : 0));
  const Exec::Execution exec = ExecutionOf(threads);

  // Making a NumPy array needs the interpreter, so the arrays are made here and the lambda gets
  // only their data pointers. The array objects own that memory and have to stay in scope until
  // the computation is through.
  auto filled = FaceArray<float>(grid);
  auto downstream = FaceArray<std::int64_t>(grid);
  auto area = FaceArray<double>(grid);
  auto lake = FaceArray<std::int32_t>(grid);
  auto strahler = FaceArray<std::uint8_t>(grid);
  auto discharge = FaceArray<double>(grid);
  double* dischargeOut = discharge.mutable_data();
  // With the climate's runoff: how far the lakes are filled
  auto water = FaceArray<float>(grid);
  float* waterOut = water.mutable_data();
  std::vector<Water::Lake> lakes;
  float* filledOut = filled.mutable_data();
  std::int64_t* downOut = downstream.mutable_data();
  double* areaOut = area.mutable_data();
  std::int32_t* lakeOut = lake.mutable_data();
  std::uint8_t* strahlerOut = strahler.mutable_data();
  Water::DrainageSummary summary;
  std::size_t rivers = 0;
  double longest = 0.0;
  // The planet is captured by value, all else by reference: the results land in the locals above,
  // which are read right after this call.
  RunComputation(
      [&, planet](const Exec::RowControl* control) {
        const Water::PlanetHeights terrain(planet, grid, exec);
        // A lambda called on the spot lets `d` be const although it is made in two different ways.
        const Water::Drainage d = [&] {
          if (!climateRunoff) return Water::ComputeDrainage(sphere, terrain, exec, options, control);
          // The climate's runoff of the same ground, as `water --runoff climate`
          Exec::RowPasses passes(control, 6LL * grid * (4 + Climate::Sweeps(grid)));
          // The passes have to add up to the total given to RowPasses and be taken in the order
          // the work runs. With S sweeps at grid 1024 they are 6144 for the ground, 6144 * (1 + S)
          // for the climate and 12288 for the drainage, together 6144 * (4 + S).
          Water::Ground ground = Water::ReadGround(sphere, terrain, exec, passes.Next(6 * grid));
          Water::DrainageOptions fed = options;
          // Puts the climate's runoff and lake evaporation for each cell into the copy `fed`; the
          // other options, such as the channel area, come from `options`.
          Climate::FeedDrainage(
              Climate::ComputeClimate(sphere, ground, planet, exec, Climate::ClimateOptions{},
                                      passes.Next(6 * grid * (1 + Climate::Sweeps(grid)))),
              fed);
          // The ground is moved in and must not be read after this, which is why the climate is
          // computed from it first.
          return Water::ComputeDrainage(sphere, std::move(ground), exec, fed,
                                        passes.Next(12 * grid));
        }();
        const std::size_t cells = sphere.CellCount();
        // A raw copy works only while the array's element type equals the field's; change both
        // together, or convert cell by cell as the loop below does.
        std::memcpy(filledOut, d.filled.data(), cells * sizeof(float));
        std::memcpy(areaOut, d.areaKm2.data(), cells * sizeof(double));
        std::memcpy(lakeOut, d.lake.data(), cells * sizeof(std::int32_t));
        std::memcpy(strahlerOut, d.strahler.data(), cells);
        for (std::size_t i = 0; i < cells; ++i) {
          downOut[i] = d.downstream[i] == Water::NoCell ? -1 : d.downstream[i];
          // Sea cells get a plain 0 without asking for their discharge.
          dischargeOut[i] = d.sea[i] ? 0.0 : d.DischargeM3s(static_cast<Water::CellIndex>(i));
        }
        // Without water levels the list of lakes stays empty and the water array stays unwritten.
        if (!d.waterLevel.empty()) {
          for (std::size_t i = 0; i < cells; ++i) {
            const auto c = static_cast<Water::CellIndex>(i);
            // NaN marks cells not under water, since 0 is a valid height of a water surface.
            waterOut[i] = d.Wet(c) ? d.WaterSurfaceM(c) : std::numeric_limits<float>::quiet_NaN();
          }
          lakes = d.lakes;
        }
        // Uses the same area threshold as the channels' Strahler orders, so the count of rivers
        // fits the returned array.
        const std::vector<Water::River> found = Water::Rivers(sphere, d, options.channelAreaKm2);
        // Copied out because `d` ends with the lambda.
        summary = d.summary;
        rivers = found.size();
        longest = Water::LongestRiverKm(found);
      },
      progress);

  py::dict s;
  s["land_km2"] = summary.landKm2;
  s["to_sea_km2"] = summary.toSeaKm2;
  s["to_lakes_km2"] = summary.toLakesKm2;
  s["lakes"] = summary.lakes;
  s["rivers"] = rivers;
  s["longest_river_km"] = longest;
  py::dict result;
  result["filled_m"] = filled;
  result["downstream"] = downstream;
  result["area_km2"] = area;
  result["lake"] = lake;
  result["strahler"] = strahler;
  result["discharge_m3s"] = discharge;
  // Otherwise both keys are absent from the dict, so the uninitialised water array does not reach
  // Python.
  if (climateRunoff) {
    result["water_m"] = water;
    // Per lake, by id
    const std::size_t count = lakes.size();
    // Element i belongs to the lake with id i, so the ids in the `lake` array index these arrays
    // directly. Without lakes they have length 0.
    py::array_t<std::uint8_t> state(static_cast<py::ssize_t>(count));
    py::array_t<double> level(static_cast<py::ssize_t>(count)),
        volume(static_cast<py::ssize_t>(count)), wet(static_cast<py::ssize_t>(count)),
        spill(static_cast<py::ssize_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      // Python sees the enum's numeric value, so renumbering the enum would change the meaning of
      // the documented 0, 1 and 2.
      state.mutable_data()[i] = static_cast<std::uint8_t>(lakes[i].water);
      level.mutable_data()[i] = lakes[i].levelM;
      volume.mutable_data()[i] = lakes[i].volumeM3;
      wet.mutable_data()[i] = lakes[i].wetKm2;
      spill.mutable_data()[i] = lakes[i].spillM3s;
    }
    py::dict l;
    l["water"] = state;
    l["level_m"] = level;
    l["volume_m3"] = volume;
    l["wet_km2"] = wet;
    l["spill_m3s"] = spill;
    // Not to be confused with the summary's own "lakes", which is a count.
    result["lakes"] = l;
  }
  result["summary"] = s;
  return result;
}

// A keyword's value, or `planet`'s when it is None.
template <class T>
T Given(const py::object& value, T planet) {
  // Only None falls back to the planet: an explicit 0 counts as given. A value that does not
  // convert to T makes the cast throw.
  return value.is_none() ? planet : value.cast<T>();
}

// Same stages as Drainage: each keyword is read from Python before the computation starts, and the
// dicts are built after it.
py::dict Erode(const UnitPlanet::PlanetRec& planet, int grid, const py::object& steps,
               const py::object& years, const py::object& k, const py::object& m,
               const py::object& n, const py::object& diffusion, const py::object& uplift,
               const py::object& threads, const py::object& progress) {
  const Water::CubeSphere sphere(grid, planet.Radius);  // ValueError out of range
  // The planet's erosion where a keyword is not given (50 steps when it is off)
  const UnitPlanet::ErosionRec& own = planet.Erosion;
  Erosion::ErosionOptions o;
  // With the planet's steps at 0, None gives 50, while an explicit steps=0 stays 0 and goes on to
  // Validate.
  o.steps = Given<int>(steps, own.steps > 0 ? own.steps : 50);
  o.yearsPerStep = Given<double>(years, own.years);
  o.k = Given<double>(k, own.k);
  o.m = Given<double>(m, own.m);
  o.n = Given<double>(n, own.n);
  o.diffusion = Given<double>(diffusion, own.diffusion);
  o.uplift = Given<double>(uplift, own.uplift);
  // Needs the sphere as well as the options, because the longest diffusion step depends on the
  // grid. It sees the merged values, so a planet's own bad setting is refused like a bad keyword.
  Erosion::Validate(o, sphere);  // ValueError naming the option
  CheckMemory(sphere, Water::DrainageBytes(grid) + Erosion::ErosionBytes(grid));
  const Exec::Execution exec = ExecutionOf(threads);

  auto metres = FaceArray<float>(grid);
  auto change = FaceArray<float>(grid);
  float* metresOut = metres.mutable_data();
  float* changeOut = change.mutable_data();
  std::vector<Erosion::StepBalance> balance;
  RunComputation(
      [&, planet](const Exec::RowControl* control) {
        const Water::PlanetHeights terrain(planet, grid, exec);
        // The eroded ground alone: its drainage is not returned
        const long long rows = Erosion::GroundProgressRows(grid, o.steps);
        // The total is the reading of the ground, 6 * grid rows (6144 at grid 1024), plus the
        // erosion's own rows; the two Next calls below take exactly these shares in this order.
        Exec::RowPasses passes(control, 6LL * grid + rows);
        Water::Ground ground = Water::ReadGround(sphere, terrain, exec, passes.Next(6 * grid));
        // The original heights are moved away here, so the change has to come from the result and
        // cannot be worked out afterwards.
        const Erosion::ErodedGround e = Erosion::ErodeGround(sphere, std::move(ground), exec, o,
                                                             passes.Next(static_cast<int>(rows)));
        const std::size_t cells = sphere.CellCount();
        std::memcpy(metresOut, e.ground.metres.data(), cells * sizeof(float));
        std::memcpy(changeOut, e.changeM.data(), cells * sizeof(float));
        balance = e.balance;
      },
      progress);

  // The trailing underscore keeps the list apart from the parameter `steps`. The entries keep the
  // order of the erosion's steps.
  py::list steps_;
  for (const Erosion::StepBalance& b : balance) {
    py::dict d;
    d["eroded_m3"] = b.erodedM3;
    d["deposited_m3"] = b.depositedM3;
    d["to_sea_m3"] = b.toSeaM3;
    steps_.append(d);
  }
  py::dict result;
  result["metres"] = metres;
  result["change_m"] = change;
  result["steps"] = steps_;
  return result;
}

}  // namespace

// The argument names and defaults given here are what Python callers see; the C++ functions
// declare no defaults. After planet and grid, kw_only makes the rest keywords, so their order can
// change without breaking a call.
void BindWater(py::module_& m) {
  m.def("drainage", &Drainage, py::arg("planet"), py::arg("grid") = 1024, py::kw_only(),
        py::arg("runoff") = 500.0, py::arg("climate_runoff") = false,
        py::arg("min_area") = py::none(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(The drainage of the whole planet on a cube-sphere grid of 6 x grid x grid cells
(grid 64..4096), as `vendrola-cli water --grid GRID --runoff RUNOFF
--min-area MIN_AREA` makes it. A dict of [6, grid, grid] arrays, one face a
row of the first axis in the order of CUBE_FACES, rows top first:
  filled_m    float32  the filled surface, metres above sea level
  downstream  int64    the flat index (face, row, column) of the cell each
                       cell drains to; -1 on sea and a terminal lake's sink
  area_km2    float64  upstream area including the cell's own; 0 on sea
  lake        int32    lake id, -1 outside lakes
  strahler    uint8    Strahler order of the channels (upstream area at
                       least min_area km2, default 50 cells); 0 elsewhere
  discharge_m3s float64 discharge, m3/s; 0 on sea
and "summary": land_km2, to_sea_km2, to_lakes_km2, lakes, rivers,
longest_river_km. runoff in mm a year (0 or more); climate_runoff=True
drains each cell by its climate's runoff instead (precipitation less
evaporation by Budyko's curve, as `--runoff climate`), its lakes filled
only as far as their water lets them, spilling on, and adds
  water_m     float32  the water's surface over lake cells under water,
                       metres; NaN elsewhere
and "lakes", arrays by lake id: water (uint8: 0 full, 1 partial, 2 salt
flat), level_m, volume_m3, wet_km2, spill_m3s (over its outlet). The same
bits on any thread count.)");
  // The erosion keywords default to None and not to numbers, so that Given can tell a missing one
  // from one set to the tool's default and take the planet's value.
  m.def("erode", &Erode, py::arg("planet"), py::arg("grid") = 1024, py::kw_only(),
        py::arg("steps") = py::none(), py::arg("years") = py::none(), py::arg("k") = py::none(),
        py::arg("m") = py::none(), py::arg("n") = py::none(), py::arg("diffusion") = py::none(),
        py::arg("uplift") = py::none(), py::arg("threads") = py::none(),
        py::arg("progress") = py::none(),
        R"(The planet's ground eroded on the drainage's cube-sphere grid of 6 x grid x grid
cells, as `vendrola-cli water --erosion STEPS --erosion-years YEARS
--erosion-k K --erosion-m M --erosion-n N --diffusion DIFFUSION --uplift
UPLIFT` erodes it. A dict of [6, grid, grid] arrays in the order of
CUBE_FACES, rows top first:
  metres    float32  the eroded ground, metres above sea level
  change_m  float32  eroded minus original ground (0 on the sea)
and "steps": one dict a step of eroded_m3, deposited_m3 and to_sea_m3. A
keyword not given takes the planet's value (planet.erosion), and steps 50
while the planet's erosion is off; the parameters' defaults are the tool's
(years 10000, k 1e-06, m 0.5, n 1, diffusion 300, uplift 0).
ValueError names the option out of range (also a diffusion step too long
for the grid). The same bits on any thread count.)");
}

}  // namespace VendrolaPython
