#include "maps/MapColor.h"

#include <algorithm>
#include <bit>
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

// The largest relief slope scale k: the normal's squares stay finite.
constexpr double MaxSlopeScale = 1e150;

// Unit east and north at a unit direction.
struct LocalFrame {
  Vector3D east, north;
};

LocalFrame FrameAt(const Vector3D& d) {
  const double across = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(across > 0.0)) {
    // A pole: any east will do; north = east x d
    return LocalFrame{Vector3D{1.0, 0.0, 0.0}, Vector3D{0.0, 0.0 - d.z, d.y}};
  }
  return LocalFrame{Vector3D{d.z / across, 0.0, (0.0 - d.x) / across},
                    Vector3D{d.x * d.y / across, 0.0 - across, d.y * d.z / across}};
}

}  // namespace

EastNorth EastNorthAt(const Vector3D& d) {
  const LocalFrame f = FrameAt(d);
  return EastNorth{f.east, f.north};
}

CellDraws::CellDraws(std::uint64_t seed, int grid, long long row, long long column) {
  // Rows and columns are below 2^21, grids below 8: the place fits 45 bits
  const std::uint64_t place = static_cast<std::uint64_t>(grid) << 42 |
                              static_cast<std::uint64_t>(row) << 21 |
                              static_cast<std::uint64_t>(column);
  state = Mix(Mix(seed + Golden) ^ place);
}

CellDraws::CellDraws(std::uint64_t seed, const Vector3D& d) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v + 0.0); };  // -0 + 0 is +0
  state = Mix(Mix(Mix(Mix(seed + Golden) ^ bits(d.x)) ^ bits(d.y)) ^ bits(d.z));
}

std::uint64_t CellDraws::Next() {
  state += Golden;
  return Mix(state);
}

MapShading::MapShading(const PlanetRec& planet, double extent, double cellAngle,
                       std::uint64_t seed, bool seaFloor)
    : planet_(planet), s_(0.001 * extent / 24000.0), k_(SlopeScale(extent)),
      cellAngle_(cellAngle), cosHalf_(std::cos(cellAngle / 2.0)),
      sinHalf_(std::sin(cellAngle / 2.0)), seed_(seed), seaFloor_(seaFloor) {
  // The light in the planet's frame: not turned by the view's angles, and no
  // weight of the sphere's curvature
  light_.w = 0.0;
  light_.light = Vector3D{planet.LichtX, planet.LichtY, planet.LichtZ};
  NormalizeVector(light_.light);
}

double MapShading::SlopeScale(double extent) {
  // A planet far too large or small for its normal scale: flat relief, or
  // the steepest that keeps the normal's squares finite
  const double s = 0.001 * extent / 24000.0;
  const double k = s > 0.0 ? std::min(1.0 / (10.0 * s), MaxSlopeScale) : MaxSlopeScale;
  return k >= 0.0 ? k : 0.0;
}

MapShading::AlbedoCell MapShading::AlbedoCover(double h, double right, double below,
                                               const Vector3D& d, const Vector3D& dRight,
                                               const Vector3D& dBelow, int grid, long long row,
                                               long long column) const {
  const double stepRight = ScaledStep(right - h, cellAngle_, Distance(d, dRight));
  const double stepBelow = ScaledStep(below - h, cellAngle_, Distance(d, dBelow));
  Vector3D normal = SlopeNormal(h + stepBelow, h + stepRight, h, s_);
  NormalizeVector(normal);
  CellDraws draws(seed_, grid, row, column);
  return AlbedoCell{ChooseCover(planet_, d, normal.z, h, draws), normal.z, stepRight, stepBelow,
                    d};
}

PixelRGB MapShading::AlbedoPixel(double h, double right, double below, const Vector3D& d,
                                 const Vector3D& dRight, const Vector3D& dBelow, int grid,
                                 long long row, long long column) const {
  return AlbedoPixel(AlbedoCover(h, right, below, d, dRight, dBelow, grid, row, column), h);
}

ColorRGB MapShading::Color(const CellCover& c, const Vector3D& d, double normalZ,
                           double h) const {
  if (landColors_ != nullptr && c.cover == Cover::Land) return landColors_->LandColor(d);
  return CoverColor(planet_, c, normalZ, h);
}

PixelRGB MapShading::AlbedoPixel(const AlbedoCell& c, double h) const {
  return LightPixel(1.0, Color(c.cover, c.direction, c.normalZ, h));
}

PixelRGB MapShading::FreshWaterPixel(const Vector3D& d, bool lit) const {
  const ColorRGB color = CoverColor(planet_, CellCover{Cover::Water, 0.0}, 1.0,
                                    planet_.Wasseranteil);
  return LightPixel(lit ? Intensity(light_, planet_, d, d) : 1.0, color);
}

MapShading::Around MapShading::PointsAround(const Vector3D& d) const {
  const LocalFrame f = FrameAt(d);
  auto toward = [&](const Vector3D& t, double sign) {
    const double sa = sign * sinHalf_;
    return Vector3D{d.x * cosHalf_ + t.x * sa, d.y * cosHalf_ + t.y * sa,
                    d.z * cosHalf_ + t.z * sa};
  };
  return Around{toward(f.east, 1.0), toward(f.east, -1.0), toward(f.north, 1.0),
                toward(f.north, -1.0)};
}

PixelRGB MapShading::ReliefPixel(const Vector3D& d, double h, double hEast, double hWest,
                                 double hNorth, double hSouth) const {
  // The normal in the local frame, then in the planet's; the sea's surface
  // is flat
  const bool flat = !seaFloor_ && IsSea(planet_, h);
  Vector3D local = flat ? Vector3D{0.0, 0.0, 1.0}
                        : Vector3D{-(hEast - hWest) * k_, -(hNorth - hSouth) * k_, 1.0};
  NormalizeVector(local);
  const LocalFrame f = FrameAt(d);
  const Vector3D normal{local.x * f.east.x + local.y * f.north.x + local.z * d.x,
                        local.x * f.east.y + local.y * f.north.y + local.z * d.y,
                        local.x * f.east.z + local.y * f.north.z + local.z * d.z};
  CellDraws draws(seed_, d);
  const ColorRGB color = Color(ChooseCover(planet_, d, local.z, h, draws), d, local.z, h);
  return LightPixel(Intensity(light_, planet_, d, normal), color);
}

}  // namespace Maps
