// Drawing a planet into a 32-bit image that the window toolkit owns.
//
// The core reaches the image only through this interface; the window adapts
// its own image class to it.
#pragma once

#include <cstdint>

#include "shading/Shading.h"

namespace UnitPlanet {

class PlanetImage {
 public:
  virtual ~PlanetImage() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Row r (top row 0) as Width() 32-bit pixels 0x00RRGGBB.
  virtual std::uint32_t* ScanLine(int r) = 0;
  virtual void Repaint() = 0;
};

// R * 65536 + G * 256 + B: in memory the bytes B, G, R, 0.
inline std::uint32_t PackPixel(const PixelRGB& p) {
  return (static_cast<std::uint32_t>(p.R) << 16) | (static_cast<std::uint32_t>(p.G) << 8) |
         static_cast<std::uint32_t>(p.B);
}

// Computes the view on a grid one larger than the image in each direction and
// copies its top-left Width x Height pixels into the image, then repaints.
// With a `cache` (one per view) only what changed since the last picture is
// computed again. On failure (std::bad_alloc) the image keeps its previous
// contents.
void RenderPlanet(PlanetImage& image, const PlanetRec& planet, ShadeMode shadeMode, double extent,
                  RandomGenerator& rng, const Exec::Execution& exec, ViewCache* cache = nullptr);

}  // namespace UnitPlanet
