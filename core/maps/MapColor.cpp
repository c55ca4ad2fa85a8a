#include "maps/MapColor.h"

#include <cmath>

namespace Maps {

using namespace UnitPlanet;

namespace {

// SplitMix64's finalizer: every bit of the input moves every bit of the output.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t Golden = 0x9e3779b97f4a7c15ULL;

double Distance(const Vector3D& a, const Vector3D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A height step over `distance` as the step over one cell of `cellAngle`;
// no step between cells of one direction.
double ScaledStep(double step, double cellAngle, double distance) {
  return distance > 0.0 ? step * (cellAngle / distance) : 0.0;
}

}  // namespace

CellDraws::CellDraws(std::uint64_t seed, int grid, long long row, long long column) {
  // Rows and columns are below 2^21, grids below 8: the place fits 45 bits
  const std::uint64_t place = static_cast<std::uint64_t>(grid) << 42 |
                              static_cast<std::uint64_t>(row) << 21 |
                              static_cast<std::uint64_t>(column);
  state = Mix(Mix(seed + Golden) ^ place);
}

std::uint64_t CellDraws::Next() {
  state += Golden;
  return Mix(state);
}

MapShading::MapShading(const PlanetRec& planet, double extent, double cellAngle, bool relief,
                       std::uint64_t seed)
    : planet_(planet), s_(0.001 * extent / 24000.0), cellAngle_(cellAngle), relief_(relief),
      seed_(seed) {
  // The light in the map's frame: not turned by the view's angles, and no
  // weight of the sphere's curvature
  light_.w = 0.0;
  light_.light = Vector3D{planet.LichtX, planet.LichtY, planet.LichtZ};
  NormalizeVector(light_.light);
}

PixelRGB MapShading::Pixel(double h, double right, double below, const Vector3D& d,
                           const Vector3D& dRight, const Vector3D& dBelow, int grid,
                           long long row, long long column) const {
  const double stepRight = ScaledStep(right - h, cellAngle_, Distance(d, dRight));
  const double stepBelow = ScaledStep(below - h, cellAngle_, Distance(d, dBelow));
  Vector3D normal = SlopeNormal(h + stepBelow, h + stepRight, h, s_);
  NormalizeVector(normal);
  CellDraws draws(seed_, grid, row, column);
  const ColorRGB color = ChooseColor(planet_, d, normal.z, h, draws);
  if (relief_) return LightPixel(Intensity(light_, planet_, d, normal), color);
  return LightPixel(1.0, color);
}

}  // namespace Maps
