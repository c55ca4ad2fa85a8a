// Whole-planet maps: the planet's heights or colours over the whole sphere,
// in the planet's own frame (MapGeometry.h), written through the raster
// writer (formats/RasterWriter.h) in bands of rows, so that memory stays
// bounded by a band whatever the map's size.
//
// A map is made for a request (MapRequest.h: its kinds, projections, tiles
// and file names) by sampling its cells (MapSampler) and writing them (WriteMap).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exec/Execution.h"
#include "formats/RasterMetadata.h"
#include "formats/RasterWriter.h"
#include "maps/MapColor.h"
#include "maps/MapGeometry.h"
#include "maps/MapHeights.h"
#include "maps/MapMasks.h"
#include "maps/MapNormals.h"
#include "maps/MapRequest.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"

namespace Maps {

// The cells of a map: its heights, its colours, or its masks.
class MapSampler {
 public:
  // Measures the heights' ranges (MapHeights) on the threads of `exec`.
  MapSampler(const MapRequest& request, const UnitPlanet::PlanetRec& planet,
             const Exec::Execution& exec);

  int Octaves() const { return heights_.Octaves(); }
  const MapHeights& Heights() const { return heights_; }

  // The rows that Fill's loops count in progress for a band of `rows` rows.
  static long long LoopRows(const MapRequest& request, int rows);

  // Fills the band (rows band.firstRow .. of the part, band.width the part's
  // width) with heights 0..1, colour bytes or normals (band.rgb or
  // band.rgb16), the rows in parallel. `passes`
  // (optional) takes its loops. Throws Exec::Cancelled when cancelled.
  // Masks: every mask into band.values (as the GeoTIFF's named bands).
  void Fill(const MapPart& part, Raster::RowBand& band, Exec::RowPasses* passes = nullptr) const;
  // Masks: mask `mask` (an index of MaskNames) as PNG levels 0..1 into
  // band.heights and, when band.rgb is given, the albedo colours of the
  // same cells into it (the colour map of the same seed, in one pass).
  void FillMask(const MapPart& part, Raster::RowBand& band, int mask,
                Exec::RowPasses* passes = nullptr) const;

  // A relief map's pixel of any unit direction, as Fill makes it for a cell
  // of that direction (MapColor.h).
  UnitPlanet::PixelRGB ReliefPixelAt(const Vector3D& direction) const;

  // A normal map's normal (-1..1, before encoding) of a unit direction on
  // grid `face` (cube maps), as Fill makes it for a cell of that direction.
  Vector3D NormalAt(const Vector3D& direction, CubeFace face = CubeFace::PosX) const;

 private:
  struct ReliefScratch;
  void FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                 Exec::RowPasses* passes) const;
  // The heights of n unit directions and of the points around each
  // (MapShading::PointsAround) into scratch.h: the directions' first, then
  // those east, west, north, south of them, n each.
  void AroundHeights(const double* x, const double* y, const double* z, std::size_t n,
                     ReliefScratch& scratch) const;
  // The relief pixels of n unit directions into rgb (3 bytes each).
  void ReliefPixels(const double* x, const double* y, const double* z, std::size_t n,
                    std::uint8_t* rgb, ReliefScratch& scratch) const;
  // The normals (-1..1) of n unit directions on grid `face` into xyz (3 each).
  void Normals(const double* x, const double* y, const double* z, std::size_t n, CubeFace face,
               double* xyz, ReliefScratch& scratch) const;

  MapRequest request_;
  UnitPlanet::PlanetRec planet_;
  Exec::Execution exec_;
  MapHeights heights_;
  MapShading shading_;
  std::optional<MaskScale> masks_;
  std::optional<NormalSlopes> slopes_;  // normal maps
};

// Makes the map of the planet that the request describes, named after
// fileName (MapRequest.h). Files are reserved before the
// computation, so an unwritable target fails at once. Several files are made
// in a hidden folder beside the target (".NAME.vendrola-PID-HOST-RANDOM.partial",
// formats/Temporaries.h: threads of one process making maps in one folder at
// the same time each have their own) and moved into place once all are
// complete; a failure or a cancellation leaves none of
// them, the old files unchanged.
//
// A mosaic of tiles made before (mosaicOnly) is written only when every tile
// of every mosaic is the one the request makes: its file present, its
// format, its size and every metadata item above (planet, octaves,
// projection, kind, width, face, shading and seed, its place among the
// tiles); else FileError names the first tile that is missing or differs,
// and what differs, and no mosaic is written or changed.
//
// Throws std::invalid_argument (CheckMapRequest, or an equirectangular map
// of a planet whose radius in metres cannot be georeferenced), FileError
// (the file's name and the reason), std::bad_alloc, and Exec::Cancelled when
// `control`'s cancel flag became true. Progress counts rows of the loops of
// all files.
void WriteMap(const std::string& fileName, const MapRequest& request,
              const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
              const Exec::RowControl* control = nullptr);

}  // namespace Maps
