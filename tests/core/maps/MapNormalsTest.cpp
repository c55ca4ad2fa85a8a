/*
 * Tests normal maps from the encoding of a single channel up to whole files, tiled output, refused
 * requests and cancellation. A MapRequest drives each path: WriteMap turns it into files that are
 * read back through GDAL, while a MapSampler built from the request answers directly, by direction
 * through NormalAt or by bands through FillNormals. Direction takes a cell's unit vector from the
 * grid geometry, so that cells on different faces and normals in different frames can be compared
 * at the same point. Variants of a request are copies with a few fields changed, and a sampler is
 * built only after its request is complete.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "formats/RasterRead.h"
#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "maps/MapNormals.h"
#include "maps/Maps.h"

using namespace Maps;
using namespace rasterread;
using testfiles::TempDir;
using UnitPlanet::PlanetRec;
using UnitPlanet::Vector3D;

namespace {

// Leaves the other fields at their defaults for the caller to change. The sea test sets no format
// and compares with 128 128 255, so it relies on the default being an 8-bit one.
MapRequest NormalRequest(Projection projection, int width) {
  MapRequest r;
  r.kind = Kind::Normal;
  r.projection = projection;
  r.width = width;
  return r;
}

// A planet without relief: no layer present.
PlanetRec Flat() {
  // Starts from an ordinary random planet, so only the missing layers set it apart. NumberedLayer
  // counts from 1, hence the loop from 1 up to and including LayerCount.
  PlanetRec p = testplanets::Random(5);
  for (int k = 1; k <= UnitPlanet::LayerCount; ++k) p.NumberedLayer(k).vorhanden = false;
  return p;
}

// The three channels of every cell of a grid (cube face `face`), as the
// sampler fills them in bands, widened to 16 bits.
struct Channels {
  // Cells are stored row by row with their three channels side by side. At width 256, row 1,
  // column 2 starts at 3 * (256 + 2) = 774. At does not check its arguments, so they must lie
  // inside the grid.
  int width = 0, height = 0;
  std::vector<std::uint16_t> v;  // 3 a cell
  std::array<std::uint16_t, 3> At(int row, int column) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(row) * width + column);
    return {v[i], v[i + 1], v[i + 2]};
  }
};

// The sampler must have been built from the same request, because the part's size and the choice
// of 8 or 16 bits are taken from r here. Part (0, 0) is the whole grid only while the request is
// not split into tiles.
Channels FillNormals(const MapSampler& sampler, const MapRequest& r, CubeFace face) {
  const MapPart part = TilePart(r, face, 0, 0);
  Channels c{part.width, part.height, {}};
  const std::size_t n = 3 * static_cast<std::size_t>(part.width) * part.height;
  c.v.resize(n);
  // A 16-bit format is sampled straight into c.v. An 8-bit one goes through bytes first, since the
  // band's rgb span needs 8-bit storage; for wide formats that buffer stays empty.
  const bool wide = Raster::IsRgb16(MapFormat(r));
  std::vector<std::uint8_t> bytes(wide ? 0 : n);
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    // The last band is cut short when BandRows does not divide the height; a full band there would
    // run past the end of the buffer.
    const int rows = std::min(Raster::BandRows, part.height - first);
    const std::size_t at = 3 * static_cast<std::size_t>(first) * part.width;
    const std::size_t count = 3 * static_cast<std::size_t>(rows) * part.width;
    // The spans start out empty, and only the one that fits the request's format is set below.
    Raster::RowBand band{first, rows, part.width, {}, {}, {}, {}, {}};
    if (wide) {
      band.rgb16 = std::span<std::uint16_t>(&c.v[at], count);
    } else {
      band.rgb = std::span<std::uint8_t>(&bytes[at], count);
    }
    sampler.Fill(part, band);
  }
  // Copying widens the type but does not rescale: 255 stays 255, not 65535. Values from an 8-bit
  // request must therefore be compared or decoded as bytes.
  if (!wide) std::copy(bytes.begin(), bytes.end(), c.v.begin());
  return c;
}

// The unit direction of cell (row, column) of a grid of the request.
Vector3D Direction(const MapRequest& r, CubeFace face, int row, int column) {
  // A grid of one column starting at the wanted one makes RowDirections write a single value
  // through each pointer, so the members of d can serve as its output arrays.
  const MapGrid grid(r.projection, face, r.width, column, 1);
  Vector3D d;
  grid.RowDirections(row, &d.x, &d.y, &d.z);
  return d;
}

// Maps the code range back to -1..1: 65535 / 32767.5 - 1 = 1 and 0 gives -1. Zero has no exact
// code, so 32768 decodes to about 0.000015, and decoded values need a tolerance.
double Decode(std::uint16_t v, bool wide) { return v / (wide ? 32767.5 : 127.5) - 1.0; }

}  // namespace

// Zero falls on 127.5, halfway between two codes, and must go up to 128; minus zero must do the
// same, or flat cells would differ by the sign of a zero. Values above 1 are clamped. NaN has to
// be caught before the conversion, because converting it to an integer is undefined in C++.
TEST(MapNormals, EncodingPutsZeroAtTheMiddleAndUpAtTheTop) {
  EXPECT_EQ(NormalByte(0.0), 128);
  EXPECT_EQ(NormalByte(-0.0), 128);
  EXPECT_EQ(NormalByte(1.0), 255);
  EXPECT_EQ(NormalByte(-1.0), 0);
  EXPECT_EQ(NormalByte(2.0), 255);
  EXPECT_EQ(NormalByte(std::nan("")), 0);
  EXPECT_EQ(NormalWord(0.0), 32768);
  EXPECT_EQ(NormalWord(1.0), 65535);
  EXPECT_EQ(NormalWord(-1.0), 0);
}

TEST(MapNormals, FlatPlanetIsUpEverywhereInEveryFormatAndFrame) {
  // Tangent space: (0, 0, 1) exactly, 128 128 255 (32768 32768 65535) in
  // every cell of every grid; object space: the cell's own direction
  using Raster::Format;
  struct Case {
    const char* name;
    PlanetRec planet;
    Projection projection;
    Format format;
    NormalSpace space;
    bool directX;
    double exaggeration;
  };
  // The same seed as Flat uses, but with its layers kept. At exaggeration 0 its relief must vanish
  // entirely, while the flat cube case shows that a factor of 50 adds no slope of its own.
  const PlanetRec rough = testplanets::Random(5);
  const Case cases[] = {
      {"equirect png", Flat(), Projection::Equirect, Format::RgbPng, NormalSpace::Tangent, false, 1.0},
      {"equirect png16", Flat(), Projection::Equirect, Format::Rgb16Png, NormalSpace::Tangent, false, 1.0},
      {"equirect tif directx", Flat(), Projection::Equirect, Format::Rgb16Tiff, NormalSpace::Tangent, true, 1.0},
      {"cube png", Flat(), Projection::Cube, Format::RgbPng, NormalSpace::Tangent, false, 50.0},
      {"cube tif", Flat(), Projection::Cube, Format::Rgb16Tiff, NormalSpace::Tangent, true, 1.0},
      {"relief exaggerated by 0", rough, Projection::Cube, Format::RgbPng, NormalSpace::Tangent, false, 0.0},
      {"cube object png16", Flat(), Projection::Cube, Format::Rgb16Png, NormalSpace::Object, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MapRequest r = NormalRequest(c.projection, c.projection == Projection::Cube ? 256 : 512);
    r.format = c.format;
    r.space = c.space;
    r.directX = c.directX;
    r.exaggeration = c.exaggeration;
    const bool wide = Raster::IsRgb16(c.format);
    const std::string file = dir.File(c.format == Format::Rgb16Tiff ? "n.tif" : "n.png");
    WriteMap(file, r, c.planet, testexec::Fast());
    for (const std::string& name : MapFiles(file, r)) {
      const DatasetPtr ds = Open(name);
      ASSERT_TRUE(ds);
      ASSERT_EQ(ds->GetRasterCount(), 3);
      const Raster::RasterFile read = Raster::ReadRasterFile(name);
      EXPECT_EQ(read.format, c.format);
      EXPECT_EQ(Metadata(*ds, MetadataKind), "normal");
      EXPECT_EQ(Metadata(*ds, MetadataNormalSpace), NormalSpaceName(c.space));
      std::array<std::vector<std::uint16_t>, 3> bands;
      // GDAL converts bytes to 16 bits without scaling them, so both depths can be read the same
      // way and only mid and top depend on the format.
      for (int b = 0; b < 3; ++b) bands[b] = ReadBand<std::uint16_t>(*ds, b + 1, GDT_UInt16);
      const std::uint16_t mid = wide ? 32768 : 128, top = wide ? 65535 : 255;
      int bad = 0;
      // Each cube face has its own file, and the suffix in the name tells which one it is. An
      // equirect file matches no suffix and keeps PosX, which does no harm: only the object-space
      // case uses the face, and that is a cube map.
      CubeFace face = CubeFace::PosX;
      for (const CubeFace f : CubeFaces) {
        if (name.find(std::string("_") + CubeFaceSuffix(f) + ".") != std::string::npos) face = f;
      }
      const int w = ds->GetRasterXSize();
      for (std::size_t i = 0; i < bands[0].size(); ++i) {
        std::array<std::uint16_t, 3> expected{mid, mid, top};
        if (c.space == NormalSpace::Object) {
          const Vector3D d = Direction(r, face, static_cast<int>(i / w), static_cast<int>(i % w));
          // The planet's north is -y but object space has y pointing north, so y changes sign.
          // Subtracting from 0.0 gives plus zero for a zero, where a plain minus would give minus
          // zero.
          const double xyz[3] = {d.x, 0.0 - d.y, d.z};
          for (int k = 0; k < 3; ++k) {
            expected[k] = wide ? NormalWord(xyz[k]) : NormalByte(xyz[k]);
          }
        }
        const std::array<std::uint16_t, 3> got{bands[0][i], bands[1][i], bands[2][i]};
        // The counter moves only on a mismatch and starts again for each file, so at most three
        // bad cells per file are reported.
        if (got != expected && bad++ < 3) {
          ADD_FAILURE() << name << " cell " << i << ": " << got[0] << " " << got[1] << " " << got[2];
        }
      }
    }
  }
}

TEST(MapNormals, CubeEdgesAgreeInObjectSpaceBitForBitAndTurnedInTangentSpace) {
  // Every cell on a face's edge has a partner of the same direction on the
  // adjacent face (three at a corner): object space gives them the same
  // bytes; tangent space the same normal once each face's turn is undone
  constexpr int N = 256;
  // The exaggeration of 30 set below is shared by both requests and makes the slopes large enough
  // for a wrong turn between faces to show.
  const PlanetRec planet = testplanets::Random(7);
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  struct Cell {
    CubeFace face;
    int row, column;
  };
  std::map<Key, std::vector<Cell>> byDirection;
  MapRequest object = NormalRequest(Projection::Cube, N);
  object.space = NormalSpace::Object;
  object.exaggeration = 30.0;
  for (const CubeFace face : CubeFaces) {
    for (int k = 0; k < N; ++k) {
      for (const auto& [row, column] : {std::pair(0, k), std::pair(N - 1, k), std::pair(k, 0), std::pair(k, N - 1)}) {
        const Vector3D d = Direction(object, face, row, column);
        // Adding 0.0 turns minus zero into plus zero. Without it, two faces that reach the same
        // direction with zeros of different sign would get different keys and never be paired.
        std::vector<Cell>& cells = byDirection[Key{std::bit_cast<std::uint64_t>(d.x + 0.0),
                                                   std::bit_cast<std::uint64_t>(d.y + 0.0),
                                                   std::bit_cast<std::uint64_t>(d.z + 0.0)}];
        // The four edge runs visit each corner of a face twice; (0, 0) comes from both the top row
        // and the left column. Storing it twice would pair a cell with itself and upset the count
        // at the end.
        bool seen = false;
        for (const Cell& c : cells) seen |= c.face == face && c.row == row && c.column == column;
        if (!seen) cells.push_back({face, row, column});
      }
    }
  }
  MapRequest tangent = object;
  tangent.space = NormalSpace::Tangent;
  // 16 bits keep the rounding small, since tangent normals are compared after a rotation. Object
  // space is compared code for code and needs no such precision.
  tangent.format = Raster::Format::Rgb16Png;
  const MapSampler objectSampler(object, planet, testexec::Fast());
  const MapSampler tangentSampler(tangent, planet, testexec::Fast());
  // Filled in the order of CubeFaces but indexed by the enum's value, so the two orders must stay
  // the same.
  std::vector<Channels> objects, tangents;
  for (const CubeFace face : CubeFaces) {
    objects.push_back(FillNormals(objectSampler, object, face));
    tangents.push_back(FillNormals(tangentSampler, tangent, face));
  }
  int pairs = 0, sloped = 0, bad = 0;
  for (const auto& [key, cells] : byDirection) {
    const Vector3D d{std::bit_cast<double>(std::get<0>(key)), std::bit_cast<double>(std::get<1>(key)),
                     std::bit_cast<double>(std::get<2>(key))};
    // The tangent normal turned back into east, north, up
    auto local = [&](const Cell& c) {
      // The frame is turned about the up axis, so only x and y are rotated and z passes through.
      // With a = 0 and b = 1, a texel normal leaning along x = 1 leans north, (0, 1).
      const auto v = tangents[static_cast<int>(c.face)].At(c.row, c.column);
      const CubeTurn t = CubeTurnAt(c.face, d);
      const double x = Decode(v[0], true), y = Decode(v[1], true);
      return std::array<double, 3>{x * t.a - y * t.b, x * t.b + y * t.a, Decode(v[2], true)};
    };
    // Each further cell is compared with the first, which gives one pair along an edge and two at
    // a corner. For N = 256 that is 12 * 254 + 8 * 2 = 3064, the same as 12 * 256 - 8.
    for (std::size_t k = 1; k < cells.size(); ++k) {
      ++pairs;
      const Cell& a = cells[0];
      const Cell& b = cells[k];
      if (objects[static_cast<int>(a.face)].At(a.row, a.column) !=
              objects[static_cast<int>(b.face)].At(b.row, b.column) &&
          bad++ < 3) {
        ADD_FAILURE() << "object space differs at " << CubeFaceName(a.face) << " " << a.row << ","
                      << a.column << " / " << CubeFaceName(b.face) << " " << b.row << "," << b.column;
      }
      const auto la = local(a), lb = local(b);
      // Rounding to the nearest code costs up to half a step per channel, and the rotation can
      // combine two such errors into about 0.71 step. Two cells may thus differ by about 1.4
      // steps, so three leaves some room.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(la[i], lb[i], 3.0 / 32767.5);
      sloped += la[2] < 0.9999;
    }
  }
  // 12 edges of N cells, 8 corners of three faces each: 12 N - 8 pairs
  EXPECT_EQ(pairs, 12 * N - 8);
  EXPECT_GT(sloped, pairs / 10);  // the relief is no flat accident
}

TEST(MapNormals, FramesAndConventionsAgreeAtEachDirection) {
  // One direction, its normal in each frame: the cube face's tangent turned
  // back, the equirect tangent and object space all say the same; DirectX
  // negates y alone; the exaggeration scales the slope; the flat sea
  const PlanetRec planet = testplanets::Random(11);
  MapRequest equirect = NormalRequest(Projection::Equirect, 1024);
  equirect.seaFloor = true;  // every cell sloped
  MapRequest cube = NormalRequest(Projection::Cube, 256);
  cube.seaFloor = true;
  MapRequest object = cube;
  object.space = NormalSpace::Object;
  MapRequest directX = equirect;
  directX.directX = true;
  MapRequest steep = equirect;
  steep.exaggeration = 10.0;
  // Same cell angle for the equirect and the cube map: 1024 = 4 * 256
  const MapSampler e(equirect, planet, testexec::Fast()), c(cube, planet, testexec::Fast()),
      o(object, planet, testexec::Fast()), dx(directX, planet, testexec::Fast()),
      s(steep, planet, testexec::Fast());
  // Cube-map face +Y's top is toward -Z, so its frame is turned: a case
  // that a frame taken as east/north would get wrong
  int tilted = 0;
  for (const CubeFace face : CubeFaces) {
    // An inner cell, one beside the centre and one near a corner, where the face is seen most
    // obliquely. The rows are above 0, so the row - 1 used below stays on the face.
    for (const auto& [row, column] : {std::pair(40, 200), std::pair(128, 128), std::pair(250, 3)}) {
      SCOPED_TRACE(std::string(CubeFaceName(face)) + " " + std::to_string(row) + "," + std::to_string(column));
      const Vector3D d = Direction(cube, face, row, column);
      // Without a face the equirect sampler answers in east, north and up; this is the reference
      // that the other frames are converted to or from.
      const Vector3D l = e.NormalAt(d);
      const Vector3D t = c.NormalAt(d, face);
      const CubeTurn turn = CubeTurnAt(face, d);
      EXPECT_NEAR(t.x * turn.a - t.y * turn.b, l.x, 1e-12);
      EXPECT_NEAR(t.x * turn.b + t.y * turn.a, l.y, 1e-12);
      // Exact equality is fair here because the turn about the up axis does not touch z.
      EXPECT_EQ(t.z, l.z);
      // The top of the texel's frame points toward the face's rows going up
      const Vector3D up = Direction(cube, face, row - 1, column);
      const EastNorth f = EastNorthAt(d);
      // The texel frame's y axis in planet coordinates: the same turn applied to (0, 1) gives -b
      // east and a north.
      const Vector3D top{-turn.b * f.east.x + turn.a * f.north.x, -turn.b * f.east.y + turn.a * f.north.y,
                         -turn.b * f.east.z + turn.a * f.north.z};
      // A positive dot product only asks for less than 90 degrees between the two. That is enough
      // to catch a frame that is upside down; the exact angle is covered by the comparisons with l
      // above.
      EXPECT_GT(top.x * (up.x - d.x) + top.y * (up.y - d.y) + top.z * (up.z - d.z), 0.0);
      // Object space: the local normal in the cube frame (y north)
      const Vector3D n = o.NormalAt(d, face);
      // Rebuilds the planet-frame vector from its east, north and up parts; up is the direction d
      // itself. Object space then differs from it only in the sign of y.
      const Vector3D world{l.x * f.east.x + l.y * f.north.x + l.z * d.x,
                           l.x * f.east.y + l.y * f.north.y + l.z * d.y,
                           l.x * f.east.z + l.y * f.north.z + l.z * d.z};
      EXPECT_NEAR(n.x, world.x, 1e-12);
      EXPECT_NEAR(n.y, -world.y, 1e-12);
      EXPECT_NEAR(n.z, world.z, 1e-12);
      const Vector3D x = dx.NormalAt(d);
      EXPECT_EQ(x.x, l.x);
      EXPECT_EQ(x.y, 0.0 - l.y);
      EXPECT_EQ(x.z, l.z);
      const Vector3D st = s.NormalAt(d);
      if (l.z < 1.0) {
        ++tilted;
        // Exaggeration multiplies the slope, which is x / z, and not x itself, because the normal
        // is brought back to unit length. A slope of 0.1 becomes 1, so z drops to about 0.71. The
        // tolerance grows with the slope, as the rounding error does.
        EXPECT_NEAR(st.x / st.z, 10.0 * l.x / l.z, 1e-9 * (1.0 + std::fabs(st.x / st.z)));
        EXPECT_NEAR(st.y / st.z, 10.0 * l.y / l.z, 1e-9 * (1.0 + std::fabs(st.y / st.z)));
      }
    }
  }
  // There are 18 samples, three on each of six faces. This bound keeps the slope checks from
  // passing just because nearly all samples were flat and skipped.
  EXPECT_GT(tilted, 6);
}

TEST(MapNormals, SeaIsFlatUnlessTheFloorIsAsked) {
  PlanetRec planet = testplanets::Random(3);
  planet.Wasseranteil = 0.6;  // most of the planet under water
  MapRequest surface = NormalRequest(Projection::Equirect, 512);
  // Steeper slopes move more normals away from 128 128 255, which in 8 bits is also the code of
  // very gentle ones.
  surface.exaggeration = 20.0;
  MapRequest floor = surface;
  // The only difference between the two requests, so a cell that is flat in one and sloped in the
  // other owes it to the sea floor.
  floor.seaFloor = true;
  const MapSampler a(surface, planet, testexec::Fast()), b(floor, planet, testexec::Fast());
  const Channels sa = FillNormals(a, surface, CubeFace::PosX);
  const Channels sb = FillNormals(b, floor, CubeFace::PosX);
  // Cells deep under water: (0, 0, 1) on the surface, sloped on the floor
  MapRequest heights = surface;
  heights.kind = Kind::Height;
  heights.units = {};
  const MapSampler h(heights, planet, testexec::Fast());
  int deep = 0, flat = 0, floorSloped = 0;
  for (int row = 0; row < sa.height; row += 3) {
    for (int column = 0; column < sa.width; column += 3) {
      const Vector3D d = Direction(surface, CubeFace::PosX, row, column);
      // Tested on the unrounded normals: the sea surface must give z of exactly 1, not merely a
      // value that rounds to 255.
      if (a.NormalAt(d).z == 1.0 && b.NormalAt(d).z < 1.0) ++floorSloped;
      if (sa.At(row, column) == std::array<std::uint16_t, 3>{128, 128, 255}) ++flat;
      // Counts every sampled cell of the floor map that is not coded flat, on land as well as
      // under water.
      if (sb.At(row, column) != std::array<std::uint16_t, 3>{128, 128, 255}) ++deep;
    }
  }
  EXPECT_GT(floorSloped, 1000);
  EXPECT_GT(flat, floorSloped / 2);
  EXPECT_GT(deep, 1000);
}

TEST(MapNormals, TilesMosaicAndRefusals) {
  TempDir dir;
  const PlanetRec planet = testplanets::Random(21);
  MapRequest r = NormalRequest(Projection::Cube, 256);
  r.format = Raster::Format::Rgb16Tiff;
  WriteMap(dir.File("whole.tif"), r, planet, testexec::Fast());
  // 256 rows cannot be split into three equal parts, so the mosaic is also tested with tiles of
  // unequal height.
  r.tilesX = 2;
  r.tilesY = 3;
  WriteMap(dir.File("tiles.tif"), r, planet, testexec::Fast());
  for (const CubeFace face : CubeFaces) {
    SCOPED_TRACE(CubeFaceName(face));
    const std::string suffix = std::string("_") + CubeFaceSuffix(face);
    const DatasetPtr whole = Open(dir.File("whole" + suffix + ".tif"));
    const DatasetPtr mosaic = Open(dir.File("tiles" + suffix + ".vrt"));
    ASSERT_TRUE(whole && mosaic);
    for (int b = 1; b <= 3; ++b) {
      // Comparing inside EXPECT_TRUE reports a mismatch without printing the contents of the
      // bands.
      EXPECT_TRUE(ReadBand<std::uint16_t>(*whole, b, GDT_UInt16) ==
                  ReadBand<std::uint16_t>(*mosaic, b, GDT_UInt16));
    }
  }

  struct Case {
    const char* name;
    void (*change)(MapRequest&);
    const char* message;
  };
  // Each change is applied to a fresh request that is otherwise valid, so the message belongs to
  // that change. Some entries set further fields to get past other checks: the exaggerated heights
  // switch to Png16, since the starting format would already be refused for heights.
  const Case cases[] = {
      {"unit heights", [](MapRequest& q) { q.units.metres = false; }, "not of heights 0..1"},
      {"negative exaggeration", [](MapRequest& q) { q.exaggeration = -1.0; }, "exaggeration: 0 to 10000"},
      {"exaggeration NaN", [](MapRequest& q) { q.exaggeration = std::nan(""); }, "exaggeration: 0 to 10000"},
      {"object directx", [](MapRequest& q) { q.space = NormalSpace::Object; q.directX = true; }, "tangent-space normals only"},
      {"warped", [](MapRequest& q) { q.projection = Projection::Equirect; q.width = 512; q.warped = WarpedProjection{}; }, "equirect or cube"},
      {"as cog", [](MapRequest& q) { q.format = Raster::Format::Float32Cog; }, "png, png16 or tif"},
      {"as r16", [](MapRequest& q) { q.format = Raster::Format::Raw16; }, "png, png16 or tif"},
      {"relief", [](MapRequest& q) { q.relief = true; }, "color maps only"},
      {"heights as rgb16", [](MapRequest& q) { q.kind = Kind::Height; }, "a normal map's format"},
      {"exaggerated heights", [](MapRequest& q) { q.kind = Kind::Height; q.format = Raster::Format::Png16; q.exaggeration = 2.0; }, "normal maps only"},
      {"png level 10", [](MapRequest& q) { q.level = 10; q.format = Raster::Format::Rgb16Png; }, "compression levels are 1 to 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir empty;
    MapRequest q = NormalRequest(Projection::Cube, 256);
    q.format = Raster::Format::Rgb16Tiff;
    c.change(q);
    try {
      WriteMap(empty.File("n.tif"), q, planet, testexec::Fast());
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Refusal has to come before any output is created; a check made after opening the file would
    // leave it behind.
    EXPECT_TRUE(empty.Names().empty());
  }

  // Names and formats: 16-bit formats are named as the heights' are
  using Raster::Format;
  // An explicit format decides over the extension, and the extension is read without regard to
  // case. Height formats stand for their three-channel counterparts, so Png16 becomes Rgb16Png and
  // Float32Tiff becomes Rgb16Tiff. Float32Cog and .r16 have no counterpart and throw.
  EXPECT_EQ(FormatForName("n.png", Kind::Normal, std::nullopt), Format::RgbPng);
  EXPECT_EQ(FormatForName("n.png", Kind::Normal, Format::Png16), Format::Rgb16Png);
  EXPECT_EQ(FormatForName("n.TIF", Kind::Normal, std::nullopt), Format::Rgb16Tiff);
  EXPECT_EQ(FormatForName("n", Kind::Normal, Format::Float32Tiff), Format::Rgb16Tiff);
  EXPECT_THROW(FormatForName("n.tif", Kind::Normal, Format::Float32Cog), std::invalid_argument);
  EXPECT_THROW(FormatForName("n.r16", Kind::Normal, std::nullopt), std::invalid_argument);
}

TEST(MapNormals, CancelledNormalMapLeavesNoFile) {
  const PlanetRec planet = testplanets::Start();
  TempDir dir;
  MapRequest r = NormalRequest(Projection::Cube, 512);
  r.format = Raster::Format::Rgb16Png;
  testexec::CancelPartWay third(3);
  EXPECT_THROW(WriteMap(dir.File("n.png"), r, planet, testexec::Fast(), &third.control),
               Exec::Cancelled);
  // Fewer steps seen than the total shows that the work really stopped part way. The empty
  // directory then means that nothing begun before the cancel was left, for any of the faces.
  EXPECT_LT(third.seen, third.total);
  EXPECT_TRUE(dir.Names().empty());
}
