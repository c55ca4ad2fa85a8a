// Rivers and lakes of a drainage as vector features, and the files that
// hold them (through GDAL's vector drivers).
//
// A river is a stretch of channel (land outside lakes draining at least the
// minimum area) between junctions: it starts at a channel cell with no
// channel upstream (a source, or a lake's outlet) or with two or more
// channels flowing in (a confluence), runs down through cells with one
// channel flowing in, and ends at the cell whose receiver is sea, a lake, a
// confluence or a terminal sink. Its line has the centres of its cells and,
// last, that receiver's, so that rivers meet at their confluences and reach
// lakes and coasts. Its fields are taken at its last cell.
//
// Files: NAME.gpkg holds the layers `rivers`, `lakes` and `coastline`;
// NAME.geojson stands for NAME_rivers.geojson, NAME_lakes.geojson and
// NAME_coastline.geojson. Coordinates are
// longitude and latitude in degrees on the planet's sphere (the CRS of the
// equirectangular maps); a line or polygon that crosses the date line is
// split there into parts on either side.
//   rivers (multi line strings): strahler, area_km2, discharge_m3s (m^3/s),
//     length_km (along the line on the sphere), to_sea (1: its water
//     reaches the sea; 0: a terminal lake)
//   lakes (multi polygons, the union of the lake's cells): area_km2,
//     surface_m (metres above sea level), terminal (1 or 0); with the
//     lakes' evaporation also dry (1 or 0); with Fill-Spill-Merge also
//     water ("full", "partial" or "salt flat"), level_m (its water's
//     surface), volume_m3, wet_km2, spill_m3s (over its outlet), and the
//     polygons are the cells under its water (all of a salt flat)
//   coastline (multi line strings, closed loops at sea level; Coastline.h):
//     length_km (along the line on the sphere)
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "water/Drainage.h"

class StagingFolder;

namespace Water {

struct River {
  std::vector<CellIndex> cells;  // its cells from upstream, then the receiver (if any)
  CellIndex mouth = NoCell;      // the receiver where it ends (NoCell: a terminal sink)
  int strahler = 0;
  double areaKm2 = 0.0, dischargeM3s = 0.0, lengthKm = 0.0;
  bool toSea = false;
};

// The default minimum area of a channel: 50 cells of the grid's mean area.
double DefaultMinAreaKm2(const CubeSphere& grid);

// The rivers of `d` whose cells drain at least minAreaKm2 (Strahler orders
// as d has them, so d should be made with channelAreaKm2 = minAreaKm2), in a
// fixed order (upstream rivers first).
std::vector<River> Rivers(const CubeSphere& grid, const Drainage& d, double minAreaKm2);

// The length (km) of the longest chain of rivers from a source to where it
// ends (the sea, a lake or a terminal sink).
double LongestRiverKm(const std::vector<River>& rivers);

// The files that WriteWaterVectors writes for `fileName` (.gpkg or
// .geojson); throws std::invalid_argument for another extension.
std::vector<std::string> WaterVectorFiles(const std::string& fileName);

// The writer of the rivers and lakes of a drainage to `fileName`: made
// before the drainage, so that a target that cannot be written is refused
// before any computation. All files appear together once complete or, on
// any failure (FileError) or cancellation, none, and the old ones stay.
class WaterVectorWriter {
 public:
  // Throws std::invalid_argument for a name that is neither .gpkg nor
  // .geojson, FileError for a target that is a folder or a folder that
  // takes no files.
  explicit WaterVectorWriter(const std::string& fileName);
  ~WaterVectorWriter();
  WaterVectorWriter(const WaterVectorWriter&) = delete;
  WaterVectorWriter& operator=(const WaterVectorWriter&) = delete;

  // Writes the files and moves them into place.
  void Write(const CubeSphere& grid, const Drainage& d, const std::vector<River>& rivers,
             const Exec::RowControl* control = nullptr);

 private:
  std::string fileName_;
  std::vector<std::string> files_;
  std::unique_ptr<StagingFolder> staging_;
};

}  // namespace Water
