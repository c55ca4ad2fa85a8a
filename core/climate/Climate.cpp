#include "climate/Climate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "shading/CellShading.h"

namespace Climate {

using UnitPlanet::Vector3D;
using Water::CellIndex;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180.0;
// Lengths of the air's steps are taken on a sphere of Earth's radius
constexpr double EarthKm = 6371.0;
// Steps a year of a wind of 8 m/s, times the step in km
constexpr double WindKmPerYear = 8.0e-3 * 365.25 * 86400.0;
constexpr double CapacityMm = 40.0;     // the capacity at 25 degrees C
constexpr double RainKm = 4000.0;       // rain's length where the air converges most
constexpr double EvaporationKm = 1000.0;
constexpr double GivenBack = 0.3;       // of the rain over land
constexpr double WindTurn = 30.0 * Degree;  // of the winds off the parallels
constexpr double EvaporationMm = 1200.0;    // potential evaporation at 25 degrees C
constexpr double FuW = 2.6;                 // the parameter of Fu's curve

// Saturation vapour pressure, hPa (August-Roche-Magnus)
double Saturation(double t) {
  const double c = std::clamp(t, -100.0, 100.0);
  return 6.1094 * std::exp(17.625 * c / (c + 243.04));
}

double Capacity(double t) { return CapacityMm * Saturation(t) / Saturation(25.0); }

// The convergence of the air at a latitude (radians), 0..1
double Convergence(double latitude, const ClimateOptions& o) {
  const double a = std::fabs(latitude) / Degree;
  const double trade = o.tradeLimitDeg, front = o.polarFrontDeg;
  if (a < trade) {
    const double c = 0.5 * (1.0 + std::cos(Pi * a / trade));
    return c * c;
  }
  if (a < front) return 0.5 * (1.0 - std::cos(Pi * (a - trade) / (front - trade)));
  return 0.1 + 0.9 * 0.5 * (1.0 + std::cos(Pi * (a - front) / (90.0 - front)));
}

double Latitude(const Vector3D& d) {
  return std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// What a sweep needs of a cell: the cell upwind of it, its capacity, the
// share of its vapour that rains, and whether it is sea (its air refilled
// by the sea's uptake) or land (by the ground's return of rain)
struct SweepCell {
  CellIndex upwind;
  float capacity, rain;
  bool sea;
};

// What the air of a cell carries: its vapour and its condensate, mm
struct Air {
  float vapour, condensate;
};

void CheckRange(double value, double low, double high, const char* what) {
  if (!(value >= low && value <= high)) {
    throw std::invalid_argument(std::string(what));
  }
}

}  // namespace

void CheckOptions(const ClimateOptions& o) {
  CheckRange(o.lapseRateKPerKm, 0.0, 20.0, "lapse rate: a number of K a km from 0 to 20");
  CheckRange(o.tradeLimitDeg, 10.0, 50.0,
             "trade-wind limit: a latitude in degrees from 10 to 50");
  CheckRange(o.polarFrontDeg, o.tradeLimitDeg + 10.0, 80.0,
             "polar front: a latitude in degrees from 10 above the trade-wind limit to 80");
}

double Step(int n) { return std::max(Degree, 1.5 * (Pi / 2.0) / n); }

int Sweeps(int n) { return static_cast<int>(std::ceil(50.0 * Degree / Step(n))); }

Wind WindAt(double latitude, const ClimateOptions& o) {
  const double a = std::fabs(latitude) / Degree;
  const double side = latitude >= 0.0 ? 1.0 : -1.0;
  // Westerlies blow toward the east and the pole; the trades and the polar
  // easterlies toward the west and the equator
  const double sense = a >= o.tradeLimitDeg && a < o.polarFrontDeg ? 1.0 : -1.0;
  return Wind{sense * std::cos(WindTurn), sense * side * std::sin(WindTurn)};
}

ClimateField ComputeClimate(const Water::CubeSphere& grid, const Water::HeightSource& terrain,
                            const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
                            const ClimateOptions& options, const Exec::RowControl* control) {
  CheckOptions(options);
  const int n = grid.N();
  Exec::RowPasses passes(control, 6LL * n * (2 + Sweeps(n)));
  const Water::Ground ground = Water::ReadGround(grid, terrain, exec, passes.Next(6 * n));
  return ComputeClimate(grid, ground, planet, exec, options, passes.Next(6 * n * (1 + Sweeps(n))));
}

ClimateField ComputeClimate(const Water::CubeSphere& grid, const Water::Ground& ground,
                            const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
                            const ClimateOptions& options, const Exec::RowControl* control) {
  CheckOptions(options);
  const std::size_t cells = grid.CellCount();
  if (ground.metres.size() != cells || ground.sea.size() != cells) {
    throw std::invalid_argument("the ground has not the grid's cell count");
  }
  const int n = grid.N();
  const int sweeps = Sweeps(n);
  const double step = Step(n);
  const double stepKm = step * EarthKm;
  const auto uptake = static_cast<float>(1.0 - std::exp(-stepKm / EvaporationKm));
  constexpr auto giveBack = static_cast<float>(GivenBack);
  Exec::RowPasses passes(control, 6LL * n * (1 + sweeps));

  ClimateField f;
  f.n = n;
  f.temperatureC.resize(cells);
  f.precipitationMm.resize(cells);
  f.biome.resize(cells);
  std::vector<SweepCell> sweep(cells);
  std::vector<Air> air(cells), next(cells);

  // Temperatures, the cells upwind and what each step does to the air
  Exec::ParallelRows(exec, 6 * n, 32LL * n, [&](int row) {
    const int face = row / n, r = row % n;
    for (int c = 0; c < n; ++c) {
      const CellIndex cell = grid.Cell(face, c, r);
      const Vector3D d = grid.Centre(cell);
      const double latitude = Latitude(d);
      const bool sea = ground.sea[cell] != 0;
      const double t = UnitPlanet::CellTemperature(planet, d) -
                       (sea ? 0.0 : options.lapseRateKPerKm *
                                        std::max(0.0, static_cast<double>(ground.metres[cell])) /
                                        1000.0);
      f.temperatureC[cell] = static_cast<float>(t);
      // The wind's tangent from east and north (at a pole: any frame)
      const double across = std::sqrt(d.x * d.x + d.z * d.z);
      const Vector3D east = across > 0.0 ? Vector3D{d.z / across, 0.0, -d.x / across}
                                         : Vector3D{1.0, 0.0, 0.0};
      const double sl = std::sin(latitude);
      const Vector3D north = across > 0.0
                                 ? Vector3D{-sl * d.x / across, -across, -sl * d.z / across}
                                 : Vector3D{0.0, 0.0, 1.0};
      const Wind w = WindAt(latitude, options);
      const Vector3D back{d.x - step * (w.east * east.x + w.north * north.x),
                          d.y - step * (w.east * east.y + w.north * north.y),
                          d.z - step * (w.east * east.z + w.north * north.z)};
      const double k = (0.04 + 0.96 * Convergence(latitude, options)) / RainKm;
      const double capacity = Capacity(t);
      sweep[cell] = SweepCell{grid.CellAt(back), static_cast<float>(capacity),
                              static_cast<float>(1.0 - std::exp(-stepKm * k)), sea};
      air[cell] = Air{sea ? static_cast<float>(capacity) : 0.0f, 0.0f};
    }
  }, passes.Next(6 * n));

  // The sweeps: each cell's air from the previous sweep's air upwind; the
  // last sweep's rain is the precipitation
  const float perYear = static_cast<float>(WindKmPerYear / stepKm);
  const float bound = static_cast<float>(MaxStepRainMm) / perYear;
  for (int s = 0; s < sweeps; ++s) {
    const bool last = s + 1 == sweeps;
    Exec::ParallelRows(exec, 6 * n, 4LL * n, [&](int row) {
      const std::size_t first = static_cast<std::size_t>(row) * n;
      for (std::size_t i = first; i < first + static_cast<std::size_t>(n); ++i) {
        const SweepCell& c = sweep[i];
        const Air a = air[c.upwind];
        // What is above the capacity condenses; air below it takes its
        // condensate back as vapour (the lee's descent dries the cloud)
        const float excess = std::max(0.0f, a.vapour - c.capacity);
        float vapour = a.vapour - excess;
        float condensate = a.condensate + excess;
        const float back = std::min(condensate, std::max(0.0f, c.capacity - vapour));
        vapour += back;
        condensate -= back;
        // The vapour rains where the air converges, and the condensate
        // falls out up to the bound of a step's rain
        const float converged = c.rain * vapour;
        const float fall = std::min(condensate, std::max(0.0f, bound - converged));
        const float rain = fall + converged;
        const float kept = vapour - converged;
        next[i] = Air{c.sea ? kept + uptake * std::max(0.0f, c.capacity - kept)
                            : kept + giveBack * rain,
                      condensate - fall};
        if (!last) continue;
        f.precipitationMm[i] = rain * perYear;
        f.biome[i] = static_cast<std::uint8_t>(
            CellBiome(ground.sea[i] != 0, f.temperatureC[i], f.precipitationMm[i]));
      }
    }, passes.Next(6 * n));
    air.swap(next);
  }

  return f;
}

double PotentialEvaporationMm(double t) { return EvaporationMm * Saturation(t) / Saturation(25.0); }

double RunoffMm(double p, double e) {
  if (!(p > 0.0)) return 0.0;
  const double r = std::pow(std::pow(p, FuW) + std::pow(e, FuW), 1.0 / FuW) - e;
  return std::clamp(r, 0.0, p);
}

void FeedDrainage(const ClimateField& f, Water::DrainageOptions& options) {
  const std::size_t cells = f.temperatureC.size();
  options.cellRunoffMm.resize(cells);
  options.lakeEvaporationMm.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    const double e = PotentialEvaporationMm(f.temperatureC[i]);
    options.cellRunoffMm[i] = static_cast<float>(RunoffMm(f.precipitationMm[i], e));
    options.lakeEvaporationMm[i] = static_cast<float>(e);
  }
  options.fillSpillMerge = true;
}

std::size_t ClimateBytes(int n) {
  // Per cell: the ground read for it 5, temperature 4, precipitation 4,
  // biome 1, the sweep's cell 16, the air (vapour and condensate) twice 16
  const std::size_t cells = 6 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  return cells * (5 + 4 + 4 + 1 + sizeof(SweepCell) + 2 * sizeof(Air));
}

}  // namespace Climate
