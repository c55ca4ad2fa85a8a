#include "Shading.h"

#include <cmath>
#include <stdexcept>

#include "Numerics.h"
#include "Random.h"

namespace UnitPlanet {

namespace {

// The light vector and the curvature weight of one pass: the same for every
// cell, so computed once.
struct LightSetup {
  double w;
  Vector3D light;
};

LightSetup MakeLight(const PlanetRec& planet, double extent) {
  LightSetup s;
  s.w = 12.0 * extent / 24000.0;
  s.light = Vector3D{planet.LichtX, planet.LichtY, planet.LichtZ};
  // At 2000 km and less the light stays fixed in view coordinates.
  if (s.w > 1.0) RotateVector(planet, s.light);
  NormalizeVector(s.light);
  return s;
}

PixelRGB Light(const LightSetup& setup, const PlanetRec& planet, const Vector3D& direction,
               const Vector3D& normal, const ColorRGB& color) {
  Vector3D v{setup.w * direction.x + normal.x, setup.w * direction.y + normal.y,
             setup.w * direction.z + normal.z};
  NormalizeVector(v);
  double d = v.x * setup.light.x + v.y * setup.light.y + v.z * setup.light.z;
  if (d < 0.0) d = 0.0;
  const double intensity = d * planet.Diffus + planet.Ambient;
  // Values outside 0..255 come only from light shares that a file can hold
  // (negative, or summing above 1); they are clamped, NaN going to 0.
  auto channel = [&](double c) {
    return static_cast<std::uint8_t>(Numerics::RoundClamped(intensity * c * 255.0, 0, 255));
  };
  return PixelRGB{channel(color.r), channel(color.g), channel(color.b)};
}

}  // namespace

PixelBuffer::PixelBuffer(int gridMaxX, int gridMaxY) : maxX(gridMaxX), maxY(gridMaxY) {
  if (gridMaxX < 0 || gridMaxY < 0 || gridMaxX > MaxGridIndex || gridMaxY > MaxGridIndex) {
    throw std::invalid_argument("pixel buffer index out of range 0..2049");
  }
  pixels.resize(static_cast<std::size_t>(maxY + 1) * static_cast<std::size_t>(maxX + 1));
}

Vector3D SlopeNormal(double below, double right, double height, double s) {
  const double dx = (right - height) / 10.0;
  const double dy = (below - height) / 10.0;
  return Vector3D{-dx * s, -dy * s, s * s};
}

ColorRGB BlendBand(double t, const LandColorEntry& lower, const LandColorEntry& upper) {
  const double t1 = (t - upper.Limit) / (lower.Limit - upper.Limit);
  const double t2 = (lower.Limit - t) / (lower.Limit - upper.Limit);
  return ColorRGB{lower.r * t1 + upper.r * t2, lower.g * t1 + upper.g * t2,
                  lower.b * t1 + upper.b * t2};
}

void SurfaceColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double height, ColorRGB& color, RandomGenerator& rng) {
  const double t = planet.MittlereTemperatur + planet.TemperaturDifferenz / 2.0 -
                   std::fabs(direction.y * planet.TemperaturDifferenz);

  if (height < planet.Wasseranteil) {
    // Sea: open water or ice
    const std::int32_t k = rng.NextInt(20);
    if (t + 5.0 + k >= 0.0) {
      color = ColorRGB{0.1, 0.1, height / (planet.Wasseranteil + 0.01) * 0.5 + 0.5};
    } else {
      color = ColorRGB{0.9, 0.9, 1.0};
    }
    return;
  }

  // Land: rock on steep slopes, snow where cold, else the temperature band
  const double q = rng.NextReal() * 0.1 + 0.3;
  if (std::fabs(normal.z) < q) {
    const double f = (0.95 - normal.z) / 0.95;
    color = ColorRGB{f * 0.4 + 0.4, f * 0.4 + 0.4, f * 0.2 + 0.2};
    return;
  }
  const std::int32_t k = rng.NextInt(25);
  if (t + k < 0.0) {
    color = ColorRGB{0.9, 0.9, 1.0};
    return;
  }
  for (std::size_t i = 0; i + 1 < LandColorTable.size(); ++i) {
    if (LandColorTable[i].Limit <= t && t < LandColorTable[i + 1].Limit) {
      color = BlendBand(t, LandColorTable[i], LandColorTable[i + 1]);
      return;
    }
  }
  // No band above the top limit (or a NaN temperature from a file): the
  // color of the top limit, so that the result never depends on earlier cells.
  const LandColorEntry& top = LandColorTable.back();
  color = ColorRGB{top.r, top.g, top.b};
}

void GrayColor(const PlanetRec&, const Vector3D&, const Vector3D&, double height,
               ColorRGB& color) {
  color = ColorRGB{height, height, height};
}

PixelRGB LightPixel(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                    double extent, const ColorRGB& color) {
  return Light(MakeLight(planet, extent), planet, direction, normal, color);
}

void ShadeSurface(const SurfaceGrid& grid, PixelBuffer& pixels, const PlanetRec& planet,
                  int shadeMode, double extent, RandomGenerator& rng) {
  const LightSetup light = MakeLight(planet, extent);
  const double s = 0.001 * extent / 24000.0;
  Vector3D normal;
  ColorRGB color;
  for (int i = 0; i <= grid.GridMaxY(); ++i) {
    for (int j = 0; j <= grid.GridMaxX(); ++j) {
      const SurfaceCell& cell = grid(i, j);
      if (cell.Height == OutsideHeight) {
        pixels(i, j) = PixelRGB{0, 0, 0};
        continue;
      }
      // Surface normal from the right and lower neighbours; flat on the rim
      const SurfaceCell& right = grid(i, j + 1);
      const SurfaceCell& below = grid(i + 1, j);
      if (right.Height == OutsideHeight || below.Height == OutsideHeight) {
        normal = Vector3D{0.0, 0.0, 1.0};
      } else {
        normal = SlopeNormal(below.Height, right.Height, cell.Height, s);
        NormalizeVector(normal);
      }
      if (shadeMode == ShadeColor) {
        SurfaceColor(planet, cell.Direction, normal, cell.Height, color, rng);
      } else {
        GrayColor(planet, cell.Direction, normal, cell.Height, color);
      }
      pixels(i, j) = Light(light, planet, cell.Direction, normal, color);
    }
  }
}

PixelBuffer ComputeView(const PlanetRec& planet, int gridMaxX, int gridMaxY, int shadeMode,
                        double extent, RandomGenerator& rng) {
  PixelBuffer pixels(gridMaxX, gridMaxY);
  {
    const SurfaceGrid grid = ComputeSurface(planet, gridMaxX, gridMaxY, extent);
    ShadeSurface(grid, pixels, planet, shadeMode, extent, rng);
  }
  return pixels;
}

}  // namespace UnitPlanet
