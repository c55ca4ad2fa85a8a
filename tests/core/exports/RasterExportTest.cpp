/*
 * Exports views of a test planet as raster files, reads them back through GDAL and compares them
 * cell by cell with what the surface and shading code computes directly. The reference grids come
 * from ComputeSurface, ComputeView or ProjectSphere, called with the same planet, size and extent
 * as the export, so row i and column j mean the same cell on both sides. Heights, metres above sea
 * level, colours, metadata and map placement each have their own test, and the last parts cover
 * refused arguments and views that have no place on a map. Tests share only constants and small
 * helpers; each writes into its own temporary directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <cstdint>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "formats/PlanetFile.h"
#include "planet/Random.h"
#include "formats/RasterRead.h"
#include "shading/Shading.h"
#include "surface/Surface.h"
#include "exports/RasterExport.h"
#include "formats/RasterMetadata.h"
#include "terrain/HeightMetadata.h"

#include <ogr_spatialref.h>

using namespace UnitPlanet;
using namespace Terrain;
using Raster::MetadataExtent;
using Raster::MetadataOctaves;
using Raster::MetadataPlanet;
using Raster::MetadataProjection;
using Raster::MetadataShading;
using namespace rasterread;  // the tests' GDAL readers
using testfiles::ReadText;
using testfiles::TempDir;
using testfiles::WriteText;

namespace {

using testplanets::Turned;

// The turned planet framed so that the corners are off the disc: a flipped,
// transposed or shifted file cannot match.
constexpr double Extent = 20000.0;
// The exports take the index of the last row and column, not the side length. Keep it even: the
// centre cell is then exactly N / 2 = 20, which the georeferencing test relies on.
constexpr int N = 40;  // 41 points a side
constexpr int Side = N + 1;

// Gives the name to hand to GDAL: a raw file holds bare samples, so it is opened through its
// header file, the other formats directly.
std::string ReadableName(const std::string& file, Raster::Format format) {
  return format == Raster::Format::Raw16 ? Raster::Raw16HeaderName(file) : file;
}

}  // namespace

// Computes the surface once and holds each height format against it, so a disagreement between
// formats shows up as well as a wrong value.
TEST(RasterExport, HeightsAreThoseOfTheSurface) {
  TempDir dir;
  const PlanetRec planet = Turned();
  const SurfaceGrid grid = ComputeSurface(planet, N, N, Extent, testexec::Fast());
  // Gets the bands of the two 16-bit formats in the order of the loop, PNG first and raw second;
  // the float values are left out because their scale differs.
  std::vector<std::vector<double>> sixteenBit;
  for (const Raster::Format format :
       {Raster::Format::Png16, Raster::Format::Float32Tiff, Raster::Format::Raw16}) {
    SCOPED_TRACE(Raster::FormatName(format));
    const std::string file = dir.File(std::string("v.") + Raster::FormatName(format));
    // No metres and no relief range: floats hold the height itself and 16-bit samples hold it
    // times 65535.
    ExportHeightRaster(file, N, planet, Extent, format, testexec::Fast(), nullptr,
                       HeightUnits{false, std::nullopt});
    const DatasetPtr ds = Open(ReadableName(file, format));
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->GetRasterXSize(), Side);
    ASSERT_EQ(ds->GetRasterYSize(), Side);
    const bool isFloat = format == Raster::Format::Float32Tiff;
    int hasNoData = 0;
    // Floats mark cells off the disc with -99, 16-bit samples with 0, the one value that no cell
    // on the disc may then take.
    EXPECT_EQ(ds->GetRasterBand(1)->GetNoDataValue(&hasNoData), isFloat ? -99.0 : 0.0);
    EXPECT_TRUE(hasNoData);

    const std::vector<double> v = ReadBand<double>(*ds, 1, GDT_Float64);
    int on = 0, off = 0, bad = 0;
    for (int i = 0; i < Side; ++i) {
      for (int j = 0; j < Side; ++j) {
        const double h = grid(i, j).Height;
        const double got = v[static_cast<std::size_t>(i) * Side + j];
        bool ok;
        if (h == OutsideHeight) {
          ++off;
          ok = got == (isFloat ? -99.0 : 0.0);
        } else {
          ++on;
          // A float must match exactly after the same narrowing from double. A 16-bit sample may
          // be off by up to one step: h = 0.5 gives 32767.5, so 32767 and 32768 both pass. Zero
          // fails even for the lowest height, since a reader would take it for a cell off the
          // disc.
          ok = isFloat ? got == static_cast<double>(static_cast<float>(h))
                       : std::fabs(got - 65535.0 * h) <= 1.0 && got != 0.0;
        }
        // The count rises only on a wrong cell, so at most five are reported per format; one is
        // enough to fail the test.
        if (!ok && bad++ < 5) ADD_FAILURE() << "row " << i << " column " << j << ": " << got;
      }
    }
    // Both kinds of cell must occur, or one of the branches above would have passed without
    // checking anything.
    EXPECT_GT(on, 0);
    EXPECT_GT(off, 0);
    if (!isFloat) sixteenBit.push_back(v);
  }
  ASSERT_EQ(sixteenBit.size(), 2u);
  EXPECT_TRUE(sixteenBit[0] == sixteenBit[1]);  // the PNG and the raw file agree
}

TEST(RasterExport, HeightsInMetresAreAboveSeaLevelOverTheRange) {
  TempDir dir;
  PlanetRec planet = Turned();
  // Sea level follows from this share of the height range, so the expected metres below subtract
  // the same 0.3.
  planet.Wasseranteil = 0.3;
  const SurfaceGrid grid = ComputeSurface(planet, N, N, Extent, testexec::Fast());
  const ReliefRange range{-2000.0, 6000.0};  // sea level 0.3 of the way: 400 m
  for (const Raster::Format format :
       {Raster::Format::Png16, Raster::Format::Float32Tiff, Raster::Format::Raw16}) {
    SCOPED_TRACE(Raster::FormatName(format));
    const std::string file = dir.File(std::string("m.") + Raster::FormatName(format));
    ExportHeightRaster(file, N, planet, Extent, format, testexec::Fast(), nullptr,
                       HeightUnits{true, range});
    const DatasetPtr ds = Open(ReadableName(file, format));
    ASSERT_TRUE(ds);
    GDALRasterBand& band = *ds->GetRasterBand(1);
    EXPECT_EQ(std::string(band.GetUnitType()), "m");
    EXPECT_EQ(Metadata(*ds, MetadataUnits), "m");
    EXPECT_EQ(Metadata(*ds, MetadataRelief), "-2000,6000");
    EXPECT_EQ(Metadata(*ds, MetadataSeaLevel), "400");
    const bool isFloat = format == Raster::Format::Float32Tiff;
    int hasNoData = 0;
    const double noData = band.GetNoDataValue(&hasNoData);
    EXPECT_TRUE(hasNoData);
    // -99 m is a height like any other: the float's nodata lies below every height
    EXPECT_EQ(noData, isFloat ? static_cast<double>(Raster::FloatNoDataMetres) : 0.0);
    // Reading the samples through the band's own scale and offset checks that a GIS program gets
    // metres from either sample type by the same formula.
    const double scale = band.GetScale(), offset = band.GetOffset();
    const std::vector<double> v = ReadBand<double>(*ds, 1, GDT_Float64);
    int bad = 0, below = 0, above = 0;
    for (int i = 0; i < Side; ++i) {
      for (int j = 0; j < Side; ++j) {
        const double h = grid(i, j).Height;
        const double got = v[static_cast<std::size_t>(i) * Side + j];
        if (h == OutsideHeight) {
          // Cells off the disc are compared before scaling, because nodata is defined on the
          // stored sample and not on the metres.
          if (got != noData && bad++ < 5) ADD_FAILURE() << "row " << i << " column " << j;
          continue;
        }
        const double metres = got * scale + offset;
        // The range spans 8000 m, so h = 0.3 gives 0 m, h = 0 gives -2400 m and h = 1 gives 5600
        // m, which is 6000 less the sea level of 400.
        const double want = (h - 0.3) * 8000.0;
        (want < 0.0 ? below : above) += 1;
        // A 16-bit step is 8000 / 65535, about 0.122 m, so correct rounding stays within half of
        // it, about 0.061 m. Floats between 4096 and 8192 lie about 0.0005 m apart, well inside
        // the millimetre allowed.
        const double tolerance = isFloat ? 1e-3 : 0.5 * 8000.0 / 65535.0 + 1e-9;
        if (std::fabs(metres - want) > tolerance && bad++ < 5) {
          ADD_FAILURE() << "row " << i << " column " << j << ": " << metres << " m, not " << want;
        }
      }
    }
    EXPECT_GT(below, 0);  // sea and land both present: sea level inside the view
    EXPECT_GT(above, 0);
  }
}

TEST(RasterExport, ColorIsTheBitmapsPictureWithAlphaOffTheDisc) {
  TempDir dir;
  const PlanetRec planet = Turned();
  const SurfaceGrid grid = ComputeSurface(planet, N, N, Extent, testexec::Fast());
  for (const ShadeMode mode : {ShadeMode::Color, ShadeMode::Gray}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Two generators with the same seed, one for each path: sharing one would give the export
    // later draws than the view it is compared with.
    RandomGenerator viewRng(7), exportRng(7);
    const PixelBuffer pixels = ComputeView(planet, N, N, mode, Extent, viewRng, testexec::Fast());
    const std::string file = dir.File("v.png");
    ExportColorRaster(file, N, planet, mode, Extent, exportRng, testexec::Fast());
    EXPECT_EQ(viewRng.NextReal(), exportRng.NextReal());  // the same draws

    const DatasetPtr ds = Open(file);
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->GetRasterCount(), 4);
    EXPECT_EQ(ds->GetRasterBand(4)->GetColorInterpretation(), GCI_AlphaBand);
    EXPECT_EQ(Metadata(*ds, MetadataShading), mode == ShadeMode::Gray ? "gray" : "color");
    std::vector<std::vector<std::uint8_t>> bands;
    // GDAL counts bands from 1 and the vector from 0, so bands[3] below is the alpha band.
    for (int b = 1; b <= 4; ++b) bands.push_back(ReadBand<std::uint8_t>(*ds, b, GDT_Byte));
    int bad = 0;
    for (int i = 0; i < Side; ++i) {
      for (int j = 0; j < Side; ++j) {
        const std::size_t k = static_cast<std::size_t>(i) * Side + j;
        const PixelRGB& px = pixels(i, j);
        // Alpha is expected from the height grid and not from the picture, as a colour alone does
        // not tell whether a cell lies on the disc.
        const std::uint8_t alpha = grid(i, j).Height == OutsideHeight ? 0 : 255;
        const bool ok = bands[0][k] == px.R && bands[1][k] == px.G && bands[2][k] == px.B &&
                        bands[3][k] == alpha;
        if (!ok && bad++ < 5) ADD_FAILURE() << "row " << i << " column " << j;
      }
    }
  }
}

TEST(RasterExport, MetadataSaysHowToMakeTheFileAgain) {
  TempDir dir;
  PlanetRec planet = Turned();
  planet.Name = "Mond";
  const double extent = 1500.0;
  for (const Raster::Format format : {Raster::Format::Png16, Raster::Format::Float32Tiff,
                                      Raster::Format::Raw16, Raster::Format::RgbPng}) {
    SCOPED_TRACE(Raster::FormatName(format));
    const std::string file = dir.File(std::string("m.") + Raster::FormatName(format));
    // A new generator for each format, so no file depends on the draws of the one before it.
    RandomGenerator rng;
    if (Raster::IsColor(format)) {
      ExportColorRaster(file, 16, planet, ShadeMode::Color, extent, rng, testexec::Fast());
    } else {
      ExportHeightRaster(file, 16, planet, extent, format, testexec::Fast());
    }
    const DatasetPtr ds = Open(ReadableName(file, format));
    ASSERT_TRUE(ds);
    const std::string text = Metadata(*ds, MetadataPlanet);
    // The decimal separator is given as a point, so the text does not depend on a locale's comma.
    EXPECT_EQ(text, FormatPlanet(planet, '.'));
    // The text reads back as the planet
    const std::string pla = dir.File("back.pla");
    WriteText(pla, text);
    // The record to load into does not start as a copy of the exported planet, so the values have
    // to come from the text. The comparison is again on the formatted text.
    PlanetRec back = testplanets::Start();
    ASSERT_EQ(LoadPlanet(pla, back), LoadStatus::Accepted);
    EXPECT_EQ(FormatPlanet(back, '.'), text);
    EXPECT_EQ(Metadata(*ds, MetadataOctaves), std::to_string(OctaveCount(extent)));
    EXPECT_EQ(Metadata(*ds, MetadataProjection), "view");
    EXPECT_EQ(Metadata(*ds, MetadataExtent), "1500");
  }
}

TEST(RasterExport, WrongKindOrSizeTouchesNoFile) {
  TempDir dir;
  const std::string file = dir.File("old");
  // The old content is the witness: an export that opened its target before checking its arguments
  // would have emptied or replaced it.
  WriteText(file, "OLD");
  RandomGenerator rng;
  EXPECT_THROW(ExportHeightRaster(file, 16, Turned(), Extent, Raster::Format::RgbPng, testexec::Fast()),
               std::invalid_argument);
  // One size below and one above what the exports accept; both kinds of export have to refuse
  // each.
  for (const int n : {0, 2050}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ExportHeightRaster(file, n, Turned(), Extent, Raster::Format::Float32Tiff, testexec::Fast()),
                 std::invalid_argument);
    EXPECT_THROW(ExportColorRaster(file, n, Turned(), ShadeMode::Color, Extent, rng, testexec::Fast()),
                 std::invalid_argument);
  }
  EXPECT_EQ(ReadText(file), "OLD");
  // The listing also catches a stray temporary or header file that the content check would miss.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old"});
}

TEST(RasterExport, GeoreferencedAsTheOrthographicViewOfItsCentre) {
  // Every format read back by GDAL: its CRS orthographic on the planet's
  // sphere, and each cell's centre, through the geotransform and PROJ,
  // where the view's disc places it: at the azimuth of the direction the
  // cell shows, asin(q) from the centre (q the cell's distance from the
  // centre in disc radii) where the cell shows atan2(q, 2 sqrt(1 - q^2) - 1);
  // the centre cell exactly. Turned views catch a mirrored or transposed
  // geotransform; one looks straight at a pole.
  struct Case {
    const char* name;
    double neigung, schwenkung, drehung;
  };
  const Case cases[] = {
      {"unturned", 0.0, 0.0, 0.0},
      {"turned", 0.4, 0.0, 0.6},
      {"every angle", -2.9, -1.2, 2.5},
      {"a pole", 0.3, std::numbers::pi / 2, 0.0},
  };
  // With a planet radius of twice this extent, the disc's radius r comes to N = 40 cells, and a
  // corner at hypot(20, 20) = 28.3 cells has q = 0.71.
  const double extent = 6000.0;  // the disc twice the image: q up to 0.71 in the corners
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetRec planet = Turned();
    planet.Neigung = c.neigung;
    planet.Schwenkung = c.schwenkung;
    planet.Drehung = c.drehung;
    // The planet's radius is in kilometres, the CRS in metres.
    const double radius = planet.Radius * 1000.0;
    // Only directions and the mark for cells off the disc are needed here, so the sphere is
    // projected without computing terrain.
    SurfaceGrid grid(N, N, testexec::Fast());
    ProjectSphere(grid, planet, extent, testexec::Fast());
    const double r = N * 0.5 * planet.Radius / extent;  // the disc's radius in cells
    for (const Raster::Format format : {Raster::Format::Png16, Raster::Format::Float32Tiff,
                                        Raster::Format::Raw16, Raster::Format::RgbPng}) {
      SCOPED_TRACE(Raster::FormatName(format));
      const std::string file = dir.File(std::string("g.") + Raster::FormatName(format));
      RandomGenerator rng;
      if (Raster::IsColor(format)) {
        ExportColorRaster(file, N, planet, ShadeMode::Color, extent, rng, testexec::Fast());
      } else {
        ExportHeightRaster(file, N, planet, extent, format, testexec::Fast());
      }
      const DatasetPtr ds = Open(ReadableName(file, format));
      ASSERT_TRUE(ds);
      const OGRSpatialReference* crs = ds->GetSpatialRef();
      ASSERT_NE(crs, nullptr);
      ASSERT_TRUE(crs->IsProjected());
      EXPECT_DOUBLE_EQ(crs->GetSemiMajor(), radius);
      EXPECT_EQ(crs->GetInvFlattening(), 0.0);
      char* proj4 = nullptr;
      crs->exportToProj4(&proj4);
      EXPECT_NE(std::string(proj4).find("+proj=ortho "), std::string::npos) << proj4;
      // exportToProj4 allocates the string and leaves it to the caller to free, after the message
      // above has used it.
      CPLFree(proj4);
      std::array<double, 6> t{};
      ASSERT_EQ(ds->GetGeoTransform(t.data()), CE_None);
      if (c.neigung == 0.0 && c.schwenkung == 0.0 && c.drehung == 0.0) {
        EXPECT_EQ(t[2], 0.0);  // north up: no rotation
        EXPECT_EQ(t[4], 0.0);
      }
      OGRSpatialReference sphere;
      // The same radius and an inverse flattening of 0 make this the CRS's own sphere, so the
      // transformation only undoes the projection and shifts no datum.
      sphere.SetGeogCS("Planet", "Planet", "Planet sphere", radius, 0.0);
      // Fixes the order as longitude, then latitude; without it x and y could come back swapped
      // from the transformation.
      sphere.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      std::unique_ptr<OGRCoordinateTransformation> back(
          OGRCreateCoordinateTransformation(crs, &sphere));
      ASSERT_TRUE(back);

      const Vector3D centre = grid(N / 2, N / 2).Direction;
      int bad = 0, checked = 0;
      for (int i = 0; i < Side; ++i) {
        for (int j = 0; j < Side; ++j) {
          const double q = std::hypot(i - N * 0.5, j - N * 0.5) / r;
          if (grid(i, j).Height == OutsideHeight || q > 0.85) continue;
          // A geotransform maps cell corners, so half a cell is added to reach the centre: column
          // 20 is read at 20.5.
          double x = t[0] + (j + 0.5) * t[1] + (i + 0.5) * t[2];
          double y = t[3] + (j + 0.5) * t[4] + (i + 0.5) * t[5];
          ASSERT_TRUE(back->Transform(1, &x, &y));
          const double lon = x * std::numbers::pi / 180.0, lat = y * std::numbers::pi / 180.0;
          // The planet's y axis points south: longitude 0 and latitude 0 give (0, 0, 1), and the
          // north pole gives (0, -1, 0).
          const Vector3D placed{std::cos(lat) * std::sin(lon), -std::sin(lat),
                                std::cos(lat) * std::cos(lon)};
          Vector3D shown = grid(i, j).Direction;
          NormalizeVector(shown);
          auto angle = [](const Vector3D& a, const Vector3D& b) {
            const Vector3D n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            // The arctangent of cross and dot product stays exact for tiny angles, where an
            // arccosine loses digits, and the lengths of both vectors cancel out.
            return std::atan2(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z),
                              a.x * b.x + a.y * b.y + a.z * b.z);
          };
          // For q = 0.6 the root is 0.8, so this is atan2(0.6, 0.6) = 0.7854, while asin(0.6) =
          // 0.6435: the placed and shown points must lie 0.1419 apart. The two arcs then add up to
          // the shown angle, which leaves no room for a sideways offset.
          const double shownAngle = std::atan2(q, 2.0 * std::sqrt(1.0 - q * q) - 1.0);
          // The placed point lies asin(q) from the centre and the difference
          // to the shown point on the same great circle
          const bool ok = std::fabs(angle(centre, placed) - std::asin(q)) < 1e-7 &&
                          std::fabs(angle(placed, shown) - (shownAngle - std::asin(q))) < 1e-7;
          if (!ok && bad++ < 5) {
            ADD_FAILURE() << "row " << i << " column " << j << ": placed " << x << ", " << y
                          << " at " << angle(centre, placed) << " from the centre, "
                          << angle(placed, shown) << " from the point shown";
          }
          ++checked;
        }
      }
      // More than 840 of the 1681 cells must have been compared, so the skips above cannot hollow
      // out the test.
      EXPECT_GT(checked, Side * Side / 2);
    }
  }
}

TEST(RasterExport, ViewsWithoutAPlaceAreWrittenWithoutGeoreferencing) {
  // A radius GDAL keeps no sphere of, angles of no rotation: the file as
  // before, without a CRS
  TempDir dir;
  PlanetRec huge = Turned();
  // Finite in kilometres, but times 1000 it exceeds the largest double, about 1.8e308, and becomes
  // infinite in metres.
  huge.Radius = 1e308;
  PlanetRec unturnable = Turned();
  unturnable.Neigung = 1e300;
  for (const PlanetRec& planet : {huge, unturnable}) {
    // The missing place must not stop the export: the file is still written and opens, only
    // without a CRS.
    EXPECT_FALSE(ViewPlace(N, planet, Extent));
    const std::string file = dir.File("n.tif");
    ExportHeightRaster(file, N, planet, Extent, Raster::Format::Float32Tiff, testexec::Fast(),
                       nullptr, HeightUnits{false, std::nullopt});
    const DatasetPtr ds = Open(file);
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetSpatialRef(), nullptr);
  }
  // The counterpart: an ordinary planet does get a place, so a ViewPlace that always came back
  // empty would fail here.
  EXPECT_TRUE(ViewPlace(N, Turned(), Extent));
}
