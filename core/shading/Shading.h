// Color and light of every visible cell, and the shaded RGB image of a view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "surface/Surface.h"

class RandomGenerator;

namespace UnitPlanet {

struct PixelRGB {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB&) const = default;
};

struct ColorRGB {
  double r = 0.0, g = 0.0, b = 0.0;
};

// Shading modes.
inline constexpr int ShadeColor = 1;
inline constexpr int ShadeGray = 2;

// The shaded pixels of rows 0..GridMaxY by columns 0..GridMaxX of a grid,
// stored row by row: pixel (i, j) is at i * (GridMaxX + 1) + j.
class PixelBuffer {
 public:
  PixelBuffer(int gridMaxX, int gridMaxY);
  int GridMaxX() const { return maxX; }
  int GridMaxY() const { return maxY; }
  PixelRGB& operator()(int i, int j) { return pixels[Index(i, j)]; }
  const PixelRGB& operator()(int i, int j) const { return pixels[Index(i, j)]; }

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(maxX + 1) +
           static_cast<std::size_t>(j);
  }
  int maxX, maxY;
  std::vector<PixelRGB> pixels;
};

// Land colors by temperature: five bands between six limits (degrees C).
struct LandColorEntry {
  double Limit, r, g, b;
};
inline constexpr std::array<LandColorEntry, 6> LandColorTable{{
    {-250.0, 0.5, 0.5, 1.0},
    {-50.0, 1.0, 1.0, 1.0},
    {0.0, 0.0, 1.0, 0.0},
    {100.0, 1.0, 1.0, 0.0},
    {1000.0, 1.0, 0.0, 0.0},
    {5000.0, 1.0, 1.0, 1.0},
}};

// (-dx * s, -dy * s, s * s) with dx, dy the height steps to the right and
// below, divided by 10; not normalized.
Vector3D SlopeNormal(double below, double right, double height, double s);

// Sea, sea ice, rock, snow or banded land. Draws one integer for sea; one
// real and, unless rock, one integer for land.
void SurfaceColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double height, ColorRGB& color, RandomGenerator& rng);
void GrayColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
               double height, ColorRGB& color);
ColorRGB BlendBand(double t, const LandColorEntry& lower, const LandColorEntry& upper);
PixelRGB LightPixel(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                    double extent, const ColorRGB& color);

// Fills every pixel of the buffer from the grid. The random draws follow the
// cells row by row top to bottom, left to right in a row, whatever the
// threads of `exec`.
void ShadeSurface(const SurfaceGrid& grid, PixelBuffer& pixels, const PlanetRec& planet,
                  int shadeMode, double extent, RandomGenerator& rng,
                  const Exec::Execution& exec);

// The whole road of one picture: reserve a grid of the given last indices,
// project, synthesize heights, shade. The grid is released before returning.
// A cancel flag of `control` that becomes true throws Exec::Cancelled; the
// generator has then drawn an unspecified number of values.
PixelBuffer ComputeView(const PlanetRec& planet, int gridMaxX, int gridMaxY, int shadeMode,
                        double extent, RandomGenerator& rng, const Exec::Execution& exec,
                        const Exec::RowControl* control = nullptr);

}  // namespace UnitPlanet
