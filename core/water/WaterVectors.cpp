#include "water/WaterVectors.h"

#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "formats/RasterGdal.h"
#include "formats/StagingFolder.h"
#include "formats/Temporaries.h"
#include "water/Coastline.h"
#include "terrain/SphereFrame.h"

namespace Water {

namespace fs = std::filesystem;

namespace {

constexpr double Degrees = 180.0 / std::numbers::pi;

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

struct Point {
  double lon, lat;  // degrees
};

Point PointOf(const Vector3D& d) {
  const Maps::LonLat ll = Maps::LonLatOf(d);
  return Point{ll.lon * Degrees, ll.lat * Degrees};
}

// The longitude of `lon` nearest to `near`, beyond -180..180 if need be.
double Unwrapped(double lon, double near) {
  while (lon - near > 180.0) lon -= 360.0;
  while (lon - near < -180.0) lon += 360.0;
  return lon;
}

// A line cut at the date line into parts within -180..180: each point's
// longitude taken nearest to the one before, and where that leaves
// -180..180 the part ends on the date line and the next starts on its
// other side
std::unique_ptr<OGRMultiLineString> SplitLine(const std::vector<Point>& points) {
  auto lines = std::make_unique<OGRMultiLineString>();
  OGRLineString part;
  double lastLon = 0.0, lastLat = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    double lon = i == 0 ? points[i].lon : Unwrapped(points[i].lon, lastLon);
    const double lat = points[i].lat;
    if (lon > 180.0 || lon < -180.0) {
      const double edge = lon > 180.0 ? 180.0 : -180.0;
      const double crossing = lastLat + (edge - lastLon) / (lon - lastLon) * (lat - lastLat);
      part.addPoint(edge, crossing);
      lines->addGeometry(&part);
      part.empty();
      part.addPoint(-edge, crossing);
      lon -= 2.0 * edge;
    }
    part.addPoint(lon, lat);
    lastLon = lon;
    lastLat = lat;
  }
  if (part.getNumPoints() >= 2) lines->addGeometry(&part);
  return lines;
}

void InsideWorld(const OGRPolygon& polygon, std::vector<std::unique_ptr<OGRPolygon>>& parts);

// A ring of points as polygons within -180..180, in one or two parts: the
// longitudes made continuous, then the parts beyond the date line moved
// round to the other side
std::vector<std::unique_ptr<OGRPolygon>> SplitRing(std::vector<Point> points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    points[i].lon = Unwrapped(points[i].lon, points[i - 1].lon);
  }
  OGRLinearRing ring;
  for (const Point& p : points) ring.addPoint(p.lon, p.lat);
  ring.closeRings();
  OGRPolygon polygon;
  polygon.addRing(&ring);
  // The first point lies within -180..180, the others at most half a turn
  // beyond
  OGREnvelope box;
  polygon.getEnvelope(&box);
  // Close to a pole the grid's lines sweep through many degrees of longitude
  // in a cell, and a run's outline can cross itself there: such rings are
  // checked and made valid, which keeps the cells they cover (the union of
  // a lake's runs refuses a ring that crosses itself)
  std::vector<OGRPolygon> valid;
  // GEOS's reasons for an invalid ring are none of the file's errors
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const bool crosses =
      std::max(std::abs(box.MinY), std::abs(box.MaxY)) > 88.0 && !polygon.IsValid();
  std::unique_ptr<OGRGeometry> fixed(crosses ? polygon.MakeValid() : nullptr);
  CPLPopErrorHandler();
  if (crosses) {
    if (fixed) {
      const OGRwkbGeometryType type = wkbFlatten(fixed->getGeometryType());
      if (type == wkbPolygon) {
        valid.push_back(*fixed->toPolygon());
      } else if (type == wkbMultiPolygon) {
        for (const OGRPolygon* p : *fixed->toMultiPolygon()) valid.push_back(*p);
      } else if (type == wkbGeometryCollection) {
        for (const OGRGeometry* g : *fixed->toGeometryCollection()) {
          if (wkbFlatten(g->getGeometryType()) == wkbPolygon) valid.push_back(*g->toPolygon());
        }
      }
    }
  } else {
    valid.push_back(polygon);
  }
  std::vector<std::unique_ptr<OGRPolygon>> parts;
  for (const OGRPolygon& part : valid) {
    OGREnvelope b;
    part.getEnvelope(&b);
    if (b.MinX >= -180.0 && b.MaxX <= 180.0) {
      parts.push_back(std::make_unique<OGRPolygon>(part));
    } else {
      InsideWorld(part, parts);
    }
  }
  return parts;
}

// The parts of `polygon` (longitudes at most half a turn beyond -180..180)
// moved round into -180..180
void InsideWorld(const OGRPolygon& polygon, std::vector<std::unique_ptr<OGRPolygon>>& parts) {
  for (const double offset : {0.0, 360.0, -360.0}) {
    OGRPolygon moved(polygon);
    OGRLinearRing* r = moved.getExteriorRing();
    for (int i = 0; i < r->getNumPoints(); ++i) r->setPoint(i, r->getX(i) + offset, r->getY(i));
    OGRPolygon world;
    OGRLinearRing edge;
    edge.addPoint(-180.0, -90.0);
    edge.addPoint(180.0, -90.0);
    edge.addPoint(180.0, 90.0);
    edge.addPoint(-180.0, 90.0);
    edge.closeRings();
    world.addRing(&edge);
    std::unique_ptr<OGRGeometry> inside(moved.Intersection(&world));
    if (!inside || inside->IsEmpty()) continue;
    const OGRwkbGeometryType type = wkbFlatten(inside->getGeometryType());
    if (type == wkbPolygon) {
      parts.emplace_back(inside.release()->toPolygon());
    } else if (type == wkbMultiPolygon) {
      for (const OGRPolygon* p : *inside->toMultiPolygon()) {
        parts.push_back(std::make_unique<OGRPolygon>(*p));
      }
    }
  }
}

// The outline of a run of cells c0..c1 of one face row: the corners along
// its top edge, then back along its bottom edge. A corner at a pole (where
// longitude means nothing) becomes two points at the pole, at the
// longitudes of the corners beside it.
std::vector<Point> RunOutline(const CubeSphere& grid, int face, int row, int c0, int c1) {
  std::vector<Vector3D> corners;
  for (int c = c0; c <= c1 + 1; ++c) corners.push_back(grid.Corner(face, c, row));
  for (int c = c1 + 1; c >= c0; --c) corners.push_back(grid.Corner(face, c, row + 1));
  std::vector<Point> points;
  const std::size_t k = corners.size();
  for (std::size_t i = 0; i < k; ++i) {
    const Vector3D& v = corners[i];
    if (std::hypot(v.x, v.z) > 1e-12) {
      points.push_back(PointOf(v));
      continue;
    }
    const double lat = v.y < 0.0 ? 90.0 : -90.0;
    points.push_back(Point{PointOf(corners[(i + k - 1) % k]).lon, lat});
    points.push_back(Point{PointOf(corners[(i + 1) % k]).lon, lat});
  }
  return points;
}

void CheckCancel(const Exec::RowControl* control) {
  if (control && control->cancel && control->cancel->load()) throw Exec::Cancelled();
}

// A file in GDAL's memory (none for an empty name), removed at the end.
class MemoryFile {
 public:
  explicit MemoryFile(std::string name) : name_(std::move(name)) {}
  ~MemoryFile() {
    if (!name_.empty()) VSIUnlink(name_.c_str());
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Its bytes written to `path` (a staged file), every write checked; a
  // failure throws FileError naming `target`, the file it becomes.
  void WriteTo(const std::string& path, const std::string& target) const {
    vsi_l_offset size = 0;
    const GByte* bytes = VSIGetMemFileBuffer(name_.c_str(), &size, FALSE);
    if (!bytes) throw FileError(target, "GDAL made no file");
    try {
      AtomicFileWriter out(path);
      out.Write(bytes, static_cast<std::size_t>(size));
      out.Commit();
    } catch (const FileError& e) {
      throw FileError(target, e.Reason());
    }
  }

 private:
  std::string name_;
};

struct CloseDataset {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<GDALDataset, CloseDataset>;

OGRLayer* NewLayer(GDALDataset& ds, const char* name, OGRSpatialReference& crs,
                   OGRwkbGeometryType type,
                   std::span<const std::pair<const char*, OGRFieldType>> fields) {
  OGRLayer* layer = ds.CreateLayer(name, &crs, type, nullptr);
  if (!layer) return nullptr;
  for (const auto& [field, kind] : fields) {
    OGRFieldDefn defn(field, kind);
    if (layer->CreateField(&defn) != OGRERR_NONE) return nullptr;
  }
  return layer;
}

bool WriteRivers(OGRLayer& layer, const CubeSphere& grid, const std::vector<River>& rivers,
                 const Exec::RowControl* control) {
  for (std::size_t i = 0; i < rivers.size(); ++i) {
    if ((i & 1023) == 0) CheckCancel(control);
    const River& r = rivers[i];
    std::vector<Point> points;
    points.reserve(r.cells.size());
    for (CellIndex c : r.cells) points.push_back(PointOf(grid.Centre(c)));
    OGRFeature feature(layer.GetLayerDefn());
    feature.SetField("strahler", r.strahler);
    feature.SetField("area_km2", r.areaKm2);
    feature.SetField("discharge_m3s", r.dischargeM3s);
    feature.SetField("length_km", r.lengthKm);
    feature.SetField("to_sea", r.toSea ? 1 : 0);
    feature.SetGeometryDirectly(SplitLine(points).release());
    if (layer.CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return true;
}

bool WriteCoastline(OGRLayer& layer, const std::vector<Coastline>& lines,
                    const Exec::RowControl* control) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if ((i & 1023) == 0) CheckCancel(control);
    std::vector<Point> points;
    points.reserve(lines[i].points.size());
    for (const Vector3D& v : lines[i].points) points.push_back(PointOf(v));
    OGRFeature feature(layer.GetLayerDefn());
    feature.SetField("length_km", lines[i].lengthKm);
    feature.SetGeometryDirectly(SplitLine(points).release());
    if (layer.CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return true;
}

bool WriteLakes(OGRLayer& layer, const CubeSphere& grid, const Drainage& d,
                const Exec::RowControl* control) {
  // Each lake's cells as runs along the face rows, in cell order: those
  // under its water, or all of a salt flat
  std::vector<OGRMultiPolygon> pieces(d.lakes.size());
  const int n = grid.N();
  const auto shown = [&](CellIndex cell) {
    const std::int32_t id = d.lake[cell];
    return id >= 0 && (d.Wet(cell) || d.lakes[static_cast<std::size_t>(id)].dry) ? id : -1;
  };
  for (int face = 0; face < 6; ++face) {
    for (int row = 0; row < n; ++row) {
      CheckCancel(control);
      for (int c = 0; c < n;) {
        const std::int32_t id = shown(grid.Cell(face, c, row));
        int end = c;
        while (end + 1 < n && shown(grid.Cell(face, end + 1, row)) == id) ++end;
        if (id >= 0) {
          for (auto& part : SplitRing(RunOutline(grid, face, row, c, end))) {
            pieces[static_cast<std::size_t>(id)].addGeometryDirectly(part.release());
          }
        }
        c = end + 1;
      }
    }
  }
  for (std::size_t id = 0; id < d.lakes.size(); ++id) {
    CheckCancel(control);
    std::unique_ptr<OGRGeometry> merged(pieces[id].UnionCascaded());
    if (!merged) return false;
    std::unique_ptr<OGRGeometry> shape(OGRGeometryFactory::forceToMultiPolygon(merged.release()));
    const Lake& lake = d.lakes[id];
    OGRFeature feature(layer.GetLayerDefn());
    feature.SetField("area_km2", lake.areaKm2);
    feature.SetField("surface_m", lake.surfaceM);
    feature.SetField("terminal", lake.terminal ? 1 : 0);
    if (d.lakeBalance) feature.SetField("dry", lake.dry ? 1 : 0);
    if (!d.waterLevel.empty()) {
      static constexpr const char* Water[] = {"full", "partial", "salt flat"};
      feature.SetField("water", Water[static_cast<int>(lake.water)]);
      feature.SetField("level_m", lake.levelM);
      feature.SetField("volume_m3", lake.volumeM3);
      feature.SetField("wet_km2", lake.wetKm2);
      feature.SetField("spill_m3s", lake.spillM3s);
    }
    feature.SetGeometryDirectly(shape.release());
    if (layer.CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return true;
}

}  // namespace

double DefaultMinAreaKm2(const CubeSphere& grid) {
  const double sphere = 4.0 * std::numbers::pi * grid.RadiusKm() * grid.RadiusKm();
  return 50.0 * sphere / static_cast<double>(grid.CellCount());
}

std::vector<River> Rivers(const CubeSphere& grid, const Drainage& d, double minAreaKm2) {
  const std::size_t cells = grid.CellCount();
  const auto channel = [&](CellIndex c) {
    return !d.sea[c] && d.lake[c] < 0 && d.areaKm2[c] >= minAreaKm2;
  };
  // Channels flowing into each cell (2 standing for 2 or more), and where
  // each cell's water ends
  std::vector<std::uint8_t> inflows(cells, 0), toSea(cells, 0);
  for (CellIndex c : d.stack) {
    const CellIndex down = d.downstream[c];
    if (down == NoCell) continue;
    toSea[c] = d.sea[down] ? 1 : toSea[down];
    if (channel(c) && inflows[down] < 2) ++inflows[down];
  }
  std::vector<River> rivers;
  for (std::size_t k = d.stack.size(); k-- > 0;) {
    const CellIndex start = d.stack[k];
    if (!channel(start) || inflows[start] == 1) continue;
    River r;
    CellIndex last = start;
    for (CellIndex c = start;;) {
      r.cells.push_back(c);
      last = c;
      const CellIndex down = d.downstream[c];
      if (down == NoCell) break;
      if (channel(down) && inflows[down] == 1) {
        c = down;
        continue;
      }
      r.cells.push_back(down);
      r.mouth = down;
      break;
    }
    r.strahler = d.strahler[last];
    r.areaKm2 = d.areaKm2[last];
    r.dischargeM3s = d.DischargeM3s(last);
    r.toSea = toSea[last] != 0;
    for (std::size_t i = 1; i < r.cells.size(); ++i) {
      r.lengthKm += grid.DistanceKm(r.cells[i - 1], r.cells[i]);
    }
    rivers.push_back(std::move(r));
  }
  return rivers;
}

double LongestRiverKm(const std::vector<River>& rivers) {
  // Rivers come upstream first: the chains into a river's first cell are
  // complete when it comes
  std::unordered_map<CellIndex, double> into;
  double longest = 0.0;
  for (const River& r : rivers) {
    const auto found = into.find(r.cells.front());
    const double total = (found == into.end() ? 0.0 : found->second) + r.lengthKm;
    longest = std::max(longest, total);
    if (r.mouth != NoCell) {
      double& best = into[r.mouth];
      best = std::max(best, total);
    }
  }
  return longest;
}

std::vector<std::string> WaterVectorFiles(const std::string& fileName) {
  if (EndsWith(fileName, ".gpkg")) return {fileName};
  if (EndsWith(fileName, ".geojson")) {
    const std::string stem = fileName.substr(0, fileName.size() - 8);
    return {stem + "_rivers.geojson", stem + "_lakes.geojson", stem + "_coastline.geojson"};
  }
  throw std::invalid_argument(fileName + ": the water is written as .gpkg or .geojson");
}

WaterVectorWriter::WaterVectorWriter(const std::string& fileName)
    : fileName_(fileName), files_(WaterVectorFiles(fileName)) {
  for (const std::string& f : files_) {
    if (fs::is_directory(f)) throw FileError(f, "is a folder");
  }
  staging_ = std::make_unique<StagingFolder>(fileName);
}

WaterVectorWriter::~WaterVectorWriter() = default;

void WaterVectorWriter::Write(const CubeSphere& grid, const Drainage& d,
                              const std::vector<River>& rivers, const Exec::RowControl* control) {
  Raster::Gdal::RegisterDrivers();
  const std::string& fileName = fileName_;
  const std::vector<std::string>& files = files_;
  StagingFolder& staging = *staging_;
  const bool gpkg = files.size() == 1;
  OGRSpatialReference crs = Raster::Gdal::SphereCrs(grid.RadiusKm() * 1000.0);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(gpkg ? "GPKG" : "GeoJSON");
  if (!driver) throw FileError(fileName, "GDAL has no driver for it");

  const auto rivers_ = [&](GDALDataset& ds) {
    const std::pair<const char*, OGRFieldType> fields[] = {{"strahler", OFTInteger},
                                                           {"area_km2", OFTReal},
                                                           {"discharge_m3s", OFTReal},
                                                           {"length_km", OFTReal},
                                                           {"to_sea", OFTInteger}};
    OGRLayer* layer = NewLayer(ds, "rivers", crs, wkbMultiLineString, fields);
    return layer && WriteRivers(*layer, grid, rivers, control);
  };
  const auto lakes_ = [&](GDALDataset& ds) {
    // The field dry only with the lakes' evaporation
    std::vector<std::pair<const char*, OGRFieldType>> fields{
        {"area_km2", OFTReal}, {"surface_m", OFTReal}, {"terminal", OFTInteger}};
    if (d.lakeBalance) fields.emplace_back("dry", OFTInteger);
    // and how far each is filled, with lakes that fill only as far as their
    // water lets them
    if (!d.waterLevel.empty()) {
      fields.emplace_back("water", OFTString);
      for (const char* f : {"level_m", "volume_m3", "wet_km2", "spill_m3s"}) {
        fields.emplace_back(f, OFTReal);
      }
    }
    OGRLayer* layer = NewLayer(ds, "lakes", crs, wkbMultiPolygon, fields);
    return layer && WriteLakes(*layer, grid, d, control);
  };
  const auto coastline_ = [&](GDALDataset& ds) {
    const std::pair<const char*, OGRFieldType> fields[] = {{"length_km", OFTReal}};
    OGRLayer* layer = NewLayer(ds, "coastline", crs, wkbMultiLineString, fields);
    return layer && WriteCoastline(*layer, Coastlines(grid, d.metres, d.sea), control);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // GeoJSON is made in GDAL's memory and then written with every write
    // checked: GDAL's GeoJSON writer does not report a failed write
    const std::string place =
        gpkg ? staging.Place(files[i])
             : "/vsimem/" + Temporaries::Name(fs::path(files[i]).filename().string(), ".tmp");
    const MemoryFile memory(gpkg ? std::string() : place);
    const Raster::Gdal::ErrorTrap trap(files[i], place, files[i]);
    Dataset ds(driver->Create(place.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    trap.Check(ds != nullptr);
    bool ok = true;
    if (gpkg) ok = ds->StartTransaction() == OGRERR_NONE;
    if (gpkg || i == 0) ok = ok && rivers_(*ds);
    if (gpkg || i == 1) ok = ok && lakes_(*ds);
    if (gpkg || i == 2) ok = ok && coastline_(*ds);
    if (gpkg) ok = ok && ds->CommitTransaction() == OGRERR_NONE;
    trap.Check(ok);
    ds.reset();  // closed, its last bytes written
    trap.Check(true);
    if (!gpkg) memory.WriteTo(staging.Place(files[i]), files[i]);
  }
  staging.MoveIntoPlace();
}

}  // namespace Water
