// Rivers and lakes as the window draws them over its pictures.
//
// - WaterMarks: what a planet's drainage leaves to draw, one byte a cell of
//   the drainage's cube-sphere grid (a power-of-two side) and the same for
//   coarser grids of half the side each, down to MarkLevels - 1 halvings: a
//   coarse cell is a lake when at least two of its four cells are, and has
//   the largest river rank of its cells. A cell's river rank is 1 + k for
//   the largest k with an upstream area of at least MinArea * 4^k (the
//   drainage's channels at MinArea, the default of the `water` command),
//   on land outside lakes; 0 elsewhere. A picture's pixel takes the grid
//   whose cells are about as wide as the pixel (level L: cells 2^L times as
//   wide as the finest) and is a river there when its cell's rank exceeds
//   L, so rivers show as lines about a pixel wide at any zoom, as many as a
//   drainage on that grid would have.
// - TintView / TintMap: the tint of rivers and lakes over a picture of the
//   view (as RenderPlanet drew it for a planet and extent) and over an
//   equirectangular map (the map pane's), pixel by pixel on the threads of
//   an execution, each pixel a function of its place alone.
// - WaterWork: computes the marks of a planet off the window's thread,
//   with progress and cancel, and keeps the last few planets' marks
//   (PlanetWork).
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "PlanetWork.h"
#include "exec/Execution.h"
#include "planet/UnitPlanet.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"

class WaterMarks {
 public:
  // The grid the window's drainage uses, and the coarser grids kept.
  static constexpr int WindowGrid = 1024;
  static constexpr int MarkLevels = 5;

  // The marks of `d` on `grid` (a power-of-two side: the coarser grids
  // halve it while it stays even, MarkLevels at most), rivers from
  // `minAreaKm2`. `planet` is the planet the drainage was made for.
  WaterMarks(const UnitPlanet::PlanetRec& planet, const Water::CubeSphere& grid,
             const Water::Drainage& d, double minAreaKm2);

  // Whether these are the marks of `planet`: every value but the three
  // angles, which turn the picture and not the planet, and the erosion
  // (the drainage is that of the uneroded ground).
  bool Fits(const UnitPlanet::PlanetRec& planet) const;
  static UnitPlanet::PlanetRec Unturned(UnitPlanet::PlanetRec planet);

  enum class Mark : std::uint8_t { None, River, Lake };
  // What lies at a direction of the planet's frame, for a pixel that spans
  // `pixelRadians` of the planet's surface.
  Mark At(const UnitPlanet::Vector3D& direction, double pixelRadians) const;

  int Levels() const { return static_cast<int>(levels.size()); }
  std::size_t Bytes() const;

 private:
  UnitPlanet::PlanetRec planet;
  Water::CubeSphere grid;
  double cellRadians;  // a finest cell's width at a face's centre
  // levels[L]: 6 faces of (N >> L)^2 bytes, rank in bits 0..6, lake bit 7.
  std::vector<std::vector<std::uint8_t>> levels;
};

// The water colours over a pixel 0x00RRGGBB.
std::uint32_t TintPixel(std::uint32_t pixel, WaterMarks::Mark mark);

// Tints the rivers and lakes of `marks` into `image` (RGB32), a picture of
// the view of `planet` at `extent` as RenderPlanet draws it at the image's
// size. Pixels off the disc stay as they are.
void TintView(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
              const WaterMarks& marks, const Exec::Execution& exec);
// The same over an equirectangular map (RGB888, width twice the height,
// longitude -pi..pi left to right, latitude pi/2 at the top).
void TintMap(QImage& image, const WaterMarks& marks, const Exec::Execution& exec);

// The marks of the planets the window shows, computed one at a time on a
// thread of their own (the drainage's rows on the execution's threads), on
// a grid of WaterMarks::WindowGrid unless set (MinGrid..MaxGrid, a power of
// two).
class WaterWork : public PlanetWork<WaterMarks> {
 public:
  WaterWork();
};
