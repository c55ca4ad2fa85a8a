// The climate of a whole planet on the water's cube-sphere grid
// (Water::CubeSphere, the ground of Water::ReadGround): annual mean
// temperature, annual precipitation and the biome of every cell.
//
// Temperature (degrees C): the colour rules' temperature of the cell's
// latitude (UnitPlanet::CellTemperature, the planet's mean and difference)
// at sea level, less the lapse rate times the cell's height above sea level
// (sea cells keep the sea-level value). The sea's moderation of coasts is
// not modelled.
//
// Winds: three cells in each hemisphere, as on a planet turning like Earth.
// Trade winds blow from the east and the pole side (toward the west and the
// equator, 30 degrees off the parallel) from the equator to the trade-wind
// limit; westerlies from the west and the equator side up to the polar
// front; polar easterlies beyond.
//
// Moisture (mm of precipitable water in a column): air holds at most the
// capacity C(T) = 40 mm * e(T) / e(25 degrees C), e the saturation vapour
// pressure after Clausius-Clapeyron in the August-Roche-Magnus form,
// e(T) = 6.1094 hPa * exp(17.625 T / (T + 243.04)), T clamped to -100..100.
// Every sweep moves the air one step of Step() radians along the wind
// (semi-Lagrangian: each cell takes the air of the cell upwind of it,
// fixed once), and in the step
//   - what is above the cell's capacity condenses: the air rising over
//     terrain cools at the lapse rate, so windward slopes rain and the air
//     that crosses a ridge comes down dry (the rain shadow; an upslope
//     scheme whose lifting is the height gained along the wind). The
//     condensate is carried with the air, returns to vapour where the air
//     is below its capacity, and falls out up to MaxStepRainMm a step's
//     rain (the upslope bound), the rest carried on;
//   - a share 1 - exp(-d k) of the rest rains, d the step in km on a sphere
//     of Earth's radius and k = (0.04 + 0.96 c) / 4000 km with c the
//     convergence of the latitude: 1 at the equator (the trades meet),
//     falling as a squared cosine to 0 at the trade-wind limit (the dry
//     subtropics, where air sinks), rising as a cosine to 1 at the polar
//     front and falling to 0.1 at the pole;
//   - over the sea the air takes up a share 1 - exp(-d / 1000 km) of what it
//     lacks of the capacity (evaporation rising with the sea's temperature);
//     over land 30% of the rain is given back (evaporation from the ground).
// The sweeps start from saturated air over the sea and dry air over land
// and run a fixed number of times, Sweeps() (no iteration to a tolerance),
// every cell of a sweep from the previous sweep's air alone, so the result
// is the same on any thread count. Precipitation (mm a year) is the last
// sweep's rain times the steps a year of a wind of 8 m/s.
//
// Lengths are angles: a smaller planet has the same climate on its sphere.
//
// Layout of every per-cell array: CubeSphere's cell index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "climate/Biomes.h"
#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "planet/UnitPlanet.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"
#include "water/HeightSource.h"

namespace Climate {

struct ClimateOptions {
  // Fall of temperature with height, K a km: 0 to 20; default 6.5.
  double lapseRateKPerKm = 6.5;
  // The latitude (degrees) where the trades meet the westerlies: 10 to 50;
  // default 30.
  double tradeLimitDeg = 30.0;
  // The latitude (degrees) where the westerlies meet the polar easterlies:
  // at least 10 above the trade-wind limit, at most 80; default 60.
  double polarFrontDeg = 60.0;
};

// Throws std::invalid_argument, one line naming the option and its range,
// for options out of range or not finite.
void CheckOptions(const ClimateOptions& options);

struct ClimateField {
  int n = 0;
  std::vector<float> temperatureC;     // annual mean, degrees C
  std::vector<float> precipitationMm;  // mm a year
  std::vector<std::uint8_t> biome;     // Biome
};

// The most rain the condensate gives a cell, mm a year (the upslope bound:
// about the rain of Earth's wettest places); what would fall beyond it is
// carried on with the air. The rain where the air converges comes on top.
inline constexpr double MaxStepRainMm = 11000.0;

// The step of the air along the wind a sweep, radians: 1 degree, or 1.5
// cells where cells are larger.
double Step(int n);
// The sweeps of a grid of side n: enough steps for 50 degrees of arc.
int Sweeps(int n);

// The prevailing wind at a latitude (radians, north positive) as a unit
// vector of its east and north parts.
struct Wind {
  double east, north;
};
Wind WindAt(double latitude, const ClimateOptions& options);

// The climate of `ground` on `grid` for `planet` (its temperature rule), on
// the threads of `exec`. Throws std::invalid_argument for options out of
// range or a ground of another size, Exec::Cancelled when `control`
// cancels.
ClimateField ComputeClimate(const Water::CubeSphere& grid, const Water::Ground& ground,
                            const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
                            const ClimateOptions& options,
                            const Exec::RowControl* control = nullptr);

// The same from the ground of `terrain`; progress (when `control` has it)
// rises once over the ground and the sweeps.
ClimateField ComputeClimate(const Water::CubeSphere& grid, const Water::HeightSource& terrain,
                            const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
                            const ClimateOptions& options,
                            const Exec::RowControl* control = nullptr);

// Evaporation from open water or well-watered ground, mm a year, at an
// annual mean temperature t (degrees C): 1200 mm at 25 degrees C, rising
// and falling with the saturation vapour pressure as the air's capacity.
double PotentialEvaporationMm(double t);

// Runoff, mm a year, of precipitation p under potential evaporation e
// (both mm a year, 0 or more): p less the actual evaporation of Budyko's
// curve in Fu's form, E / P = 1 + e / p - (1 + (e / p)^w)^(1 / w) with
// w = 2.6, that is (p^w + e^w)^(1 / w) - e. 0 where p is 0; never above p.
double RunoffMm(double p, double e);

// The drainage's runoff of every cell (RunoffMm of its precipitation and
// potential evaporation) and its lakes' evaporation (the potential
// evaporation) from the climate, into `options`, with Fill-Spill-Merge on
// (lakes fill only as far as that water lets them).
void FeedDrainage(const ClimateField& f, Water::DrainageOptions& options);

// Bytes the climate of grid side n holds at its peak (the ground read for
// it, the field and the sweeps' working arrays), for refusing a grid before
// allocating.
std::size_t ClimateBytes(int n);

}  // namespace Climate
