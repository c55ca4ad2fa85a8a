/*
 * Shades the view into a buffer, then packs it row by row into the toolkit's image.
 */
#include "shading/PlanetView.h"

namespace UnitPlanet {

void RenderPlanet(PlanetImage& image, const PlanetRec& planet, ShadeMode shadeMode, double extent,
                  RandomGenerator& rng, const Exec::Execution& exec, ViewCache* cache) {
  const int width = image.Width();
  const int height = image.Height();
  // The sizes serve as last indices, so the last visible row and column still have neighbours for
  // their normals.
  const PixelBuffer pixels =
      ComputeView(planet, width, height, shadeMode, extent, rng, exec, nullptr, cache);
  for (int r = 0; r < height; ++r) {
    std::uint32_t* line = image.ScanLine(r);
    for (int c = 0; c < width; ++c) line[c] = PackPixel(pixels(r, c));
  }
  image.Repaint();
}

}  // namespace UnitPlanet
