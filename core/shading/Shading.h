// The shading passes over a grid, and the whole road of one picture. The
// colour and light of one cell are in CellShading.h.
#pragma once

#include <cstdint>
#include <vector>

#include "exec/Execution.h"
#include "exec/LargeArray.h"
#include "shading/CellShading.h"
#include "surface/Surface.h"
#include "surface/ViewCache.h"

class RandomGenerator;

namespace UnitPlanet {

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
  Exec::LargeArray<PixelRGB> pixels;
};

// Fills every pixel of the buffer from the grid. The random draws follow the
// cells row by row top to bottom, left to right in a row, whatever the
// threads of `exec`.
void ShadeSurface(const SurfaceGrid& grid, PixelBuffer& pixels, const PlanetRec& planet,
                  ShadeMode shadeMode, double extent, RandomGenerator& rng,
                  const Exec::Execution& exec);

// The whole road of one picture: reserve a grid of the given last indices,
// project, synthesize heights, shade. The grid is released before returning;
// with a `cache` it is kept there instead, with the layers' noise, and the
// next picture computes only what changed (ViewCache.h), giving the same
// pixels and draws. A cancel flag of `control` that becomes true throws
// Exec::Cancelled; the generator has then drawn an unspecified number of
// values.
PixelBuffer ComputeView(const PlanetRec& planet, int gridMaxX, int gridMaxY, ShadeMode shadeMode,
                        double extent, RandomGenerator& rng, const Exec::Execution& exec,
                        const Exec::RowControl* control = nullptr, ViewCache* cache = nullptr);

}  // namespace UnitPlanet
