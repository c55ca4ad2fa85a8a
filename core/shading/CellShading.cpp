/*
 * Computes the light and colour of single cells. A pass calls MakeLight once, then takes a normal
 * from CellNormal, a brightness from Intensity and a colour for each cell, and LightPixel joins
 * the last two. Only the colour choice draws random numbers, so the rest can run in any order.
 */
#include "shading/CellShading.h"

#include <cmath>

#include "planet/Random.h"

namespace UnitPlanet {

LightSetup MakeLight(const PlanetRec& planet, double extent) {
  LightSetup s;
  // Equals extent / 2000: 12 at an extent of 24000, 1 at 2000.
  s.w = 12.0 * extent / 24000.0;
  s.light = Vector3D{planet.LichtX, planet.LichtY, planet.LichtZ};
  // At 2000 km and less the light stays fixed in view coordinates.
  if (s.w > 1.0) RotateVector(planet, s.light);
  NormalizeVector(s.light);
  return s;
}

double Intensity(const LightSetup& setup, const PlanetRec& planet, const Vector3D& direction,
                 const Vector3D& normal) {
  Vector3D v{setup.w * direction.x + normal.x, setup.w * direction.y + normal.y,
             setup.w * direction.z + normal.z};
  NormalizeVector(v);
  double d = v.x * setup.light.x + v.y * setup.light.y + v.z * setup.light.z;
  // Cells facing away from the light keep the ambient share alone.
  if (d < 0.0) d = 0.0;
  return d * planet.Diffus + planet.Ambient;
}

Vector3D CellNormal(const SurfaceGrid& grid, int i, int j, double s) {
  const double height = grid(i, j).Height;
  const double right = grid(i, j + 1).Height;
  const double below = grid(i + 1, j).Height;
  // Must come before the slope, which would otherwise treat the outside marker as a real height.
  if (right == OutsideHeight || below == OutsideHeight) return Vector3D{0.0, 0.0, 1.0};
  Vector3D normal = SlopeNormal(below, right, height, s);
  NormalizeVector(normal);
  return normal;
}

Vector3D SlopeNormal(double below, double right, double height, double s) {
  const double dx = (right - height) / 10.0;
  const double dy = (below - height) / 10.0;
  // For positive s this is parallel to (-dx, -dy, s), so a smaller s makes the same height step
  // look steeper.
  return Vector3D{-dx * s, -dy * s, s * s};
}

ColorRGB BlendBand(double t, const LandColorEntry& lower, const LandColorEntry& upper) {
  // The weights sum to 1. At 25 degrees between the limits 0 and 100, t1 is 0.75 and t2 is 0.25,
  // giving (0.25, 1, 0).
  const double t1 = (t - upper.Limit) / (lower.Limit - upper.Limit);
  const double t2 = (lower.Limit - t) / (lower.Limit - upper.Limit);
  return ColorRGB{lower.r * t1 + upper.r * t2, lower.g * t1 + upper.g * t2,
                  lower.b * t1 + upper.b * t2};
}

void SurfaceColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double height, ColorRGB& color, RandomGenerator& rng) {
  color = ChooseColor(planet, direction, normal.z, height, rng);
}

void GrayColor(const PlanetRec&, const Vector3D&, const Vector3D&, double height,
               ColorRGB& color) {
  color = ColorRGB{height, height, height};
}

PixelRGB LightPixel(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double extent, const ColorRGB& color) {
  return LightPixel(Intensity(MakeLight(planet, extent), planet, direction, normal), color);
}

}  // namespace UnitPlanet
