#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "formats/FileError.h"
#include "formats/PlanetFile.h"
#include "formats/RasterRead.h"
#include "maps/Maps.h"
#include "mesh/Globe.h"
#include "planet/Random.h"

using namespace Globe;
using UnitPlanet::PlanetRec;
using testfiles::TempDir;

namespace {

// A random planet with sea and land, several layers and a name that is not
// plain ASCII.
PlanetRec Planet() {
  PlanetRec p = testplanets::Random(29);
  p.Name = "Welt \xc3\xa4";  // UTF-8
  return p;
}

GlobeRequest Request(int subdivisions, double exaggeration, Sea sea) {
  GlobeRequest r;
  r.subdivisions = subdivisions;
  r.exaggeration = exaggeration;
  r.sea = sea;
  r.textureWidth = 256;
  return r;
}

tinygltf::Model Load(const std::string& file) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  const bool ok = Globe::IsTextGltf(file) ? loader.LoadASCIIFromFile(&model, &err, &warn, file)
                                          : loader.LoadBinaryFromFile(&model, &err, &warn, file);
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(err, "");
  return model;
}

// The values of an accessor of floats (no stride), `width` per element.
std::vector<float> Floats(const tinygltf::Model& m, int accessor, int width) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor));
  EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(v.buffer)).data;
  std::vector<float> out(a.count * static_cast<std::size_t>(width));
  EXPECT_LE(v.byteOffset + a.byteOffset + out.size() * sizeof(float), data.size());
  std::memcpy(out.data(), data.data() + v.byteOffset + a.byteOffset, out.size() * sizeof(float));
  return out;
}

std::vector<std::uint32_t> Indices(const tinygltf::Model& m, int accessor) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor));
  EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  std::vector<std::uint32_t> out(a.count);
  std::memcpy(out.data(), m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset,
              out.size() * sizeof(std::uint32_t));
  return out;
}

// A globe written to a file of the name, for a table of cases.
struct GlobeCase {
  const char* name;
  const char* file;
  GlobeRequest request;
};

using Vec = std::array<double, 3>;
Vec At(const std::vector<float>& v, std::size_t i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// Written and read back by tinygltf: the vertices, their bounds, the shared
// cube edges, the triangles' winding, the normals and the planet's record.
TEST(Globe, ReadsBackAsDescribed) {
  const PlanetRec planet = Planet();
  auto kilometres = [](GlobeRequest r) {
    r.scale = 1e-3;
    return r;
  };
  auto equiangular = [](GlobeRequest r) {
    r.cube = Maps::CubeMapping::Equiangular;
    return r;
  };
  using Case = GlobeCase;
  const Case cases[] = {
      {"binary, sea level", "g.glb", Request(12, 30.0, Sea::Level)},
      {"JSON and bin, sea floor", "g.gltf", Request(9, 30.0, Sea::Floor)},
      {"one subdivision, flat", "g.GLB", Request(1, 0.0, Sea::Level)},
      {"kilometres", "g.glb", kilometres(Request(12, 30.0, Sea::Level))},
      {"equiangular", "g.glb", equiangular(Request(9, 30.0, Sea::Level))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The positions in the request's units; the extras in metres
    const double radius = planet.Radius * 1000.0 * c.request.scale;
    TempDir dir;
    WriteGlobe(dir.File(c.file), c.request, planet, testexec::Fast());
    std::set<std::string> expected;
    for (const std::string& f : GlobeFiles(dir.File(c.file)))
      expected.insert(std::filesystem::path(f).filename().string());
    const std::vector<std::string> names = dir.Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

    const tinygltf::Model m = Load(dir.File(c.file));
    ASSERT_EQ(m.meshes.size(), 1u);
    ASSERT_EQ(m.meshes[0].primitives.size(), 6u);
    ASSERT_EQ(m.images.size(), 18u);  // albedo, roughness, then normals of each face
    EXPECT_EQ(m.asset.version, "2.0");
    EXPECT_EQ(m.asset.extras.Get("planet").Get<std::string>(), planet.Name);
    EXPECT_EQ(m.asset.extras.Get("pla").Get<std::string>(), FormatPlanet(planet, '.'));
    EXPECT_EQ(m.nodes.at(0).name, planet.Name);
    EXPECT_EQ(m.asset.extras.Get("radius_m").GetNumberAsDouble(), planet.Radius * 1000.0);
    EXPECT_EQ(m.asset.extras.Has("scale"), c.request.scale != 1.0);
    if (c.request.scale != 1.0) {
      EXPECT_EQ(m.asset.extras.Get("scale").GetNumberAsDouble(), c.request.scale);
    }

    const int n = c.request.subdivisions;
    const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
    const double relief = (range.high - range.low) * c.request.exaggeration * c.request.scale;
    const double slack = radius * 1e-6;  // the floats' rounding
    double lowest = 1e300, highest = 0.0;
    // Border vertices by their position's bits: the faces that hold them
    std::map<std::array<std::uint32_t, 3>, std::set<int>> border;
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      const tinygltf::Primitive& p = m.meshes[0].primitives[static_cast<std::size_t>(f)];
      EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
      const std::vector<float> pos = Floats(m, p.attributes.at("POSITION"), 3);
      const std::vector<float> nrm = Floats(m, p.attributes.at("NORMAL"), 3);
      const std::vector<float> uv = Floats(m, p.attributes.at("TEXCOORD_0"), 2);
      const std::vector<std::uint32_t> idx = Indices(m, p.indices);
      const std::size_t count = static_cast<std::size_t>((n + 1) * (n + 1));
      ASSERT_EQ(pos.size(), 3 * count);
      ASSERT_EQ(nrm.size(), 3 * count);
      ASSERT_EQ(idx.size(), static_cast<std::size_t>(6 * n * n));

      // The image of the face's material decodes to the texture's size
      const int texture = m.materials.at(static_cast<std::size_t>(p.material))
                              .pbrMetallicRoughness.baseColorTexture.index;
      const tinygltf::Image& image =
          m.images.at(static_cast<std::size_t>(m.textures.at(static_cast<std::size_t>(texture)).source));
      EXPECT_EQ(image.width, c.request.textureWidth);
      EXPECT_EQ(image.height, c.request.textureWidth);
      const int normals = m.materials.at(static_cast<std::size_t>(p.material)).normalTexture.index;
      EXPECT_EQ(m.textures.at(static_cast<std::size_t>(normals)).source, 12 + f);
      // Tangents of unit length across the normal, right-handed
      const std::vector<float> tan = Floats(m, p.attributes.at("TANGENT"), 4);
      ASSERT_EQ(tan.size(), 4 * count);
      for (std::size_t v = 0; v < count; ++v) {
        const Vec t{tan[4 * v], tan[4 * v + 1], tan[4 * v + 2]};
        EXPECT_NEAR(std::sqrt(Dot(t, t)), 1.0, 1e-6);
        EXPECT_NEAR(Dot(t, At(nrm, v)), 0.0, 1e-6);
        EXPECT_EQ(tan[4 * v + 3], 1.0f);
      }

      for (std::size_t v = 0; v < count; ++v) {
        const Vec q = At(pos, v);
        const double r = std::sqrt(Dot(q, q));
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        // Normals of unit length, out of the planet
        const Vec nv = At(nrm, v);
        EXPECT_NEAR(std::sqrt(Dot(nv, nv)), 1.0, 1e-6);
        EXPECT_GT(Dot(nv, q), 0.0);
        EXPECT_GT(uv[2 * v], 0.0f);
        EXPECT_LT(uv[2 * v], 1.0f);
        const std::size_t i = v % static_cast<std::size_t>(n + 1), j = v / static_cast<std::size_t>(n + 1);
        if (i == 0 || j == 0 || i == static_cast<std::size_t>(n) || j == static_cast<std::size_t>(n)) {
          border[{std::bit_cast<std::uint32_t>(pos[3 * v]), std::bit_cast<std::uint32_t>(pos[3 * v + 1]),
                  std::bit_cast<std::uint32_t>(pos[3 * v + 2])}]
              .insert(f);
        }
      }
      // Every triangle turns counter-clockwise seen from outside
      for (std::size_t t = 0; t < idx.size(); t += 3) {
        const Vec a = At(pos, idx[t]), b = At(pos, idx[t + 1]), d = At(pos, idx[t + 2]);
        const Vec centre{a[0] + b[0] + d[0], a[1] + b[1] + d[1], a[2] + b[2] + d[2]};
        ASSERT_GT(Dot(Cross(Minus(b, a), Minus(d, a)), centre), 0.0) << "triangle " << t / 3;
      }
    }
    // Within the radius and the relief; the sea at its level lies on the
    // sphere of the radius, with land above
    EXPECT_GE(lowest, radius - relief - slack);
    EXPECT_LE(highest, radius + relief + slack);
    if (c.request.exaggeration > 0.0) {
      EXPECT_GT(highest, radius + slack);
      if (c.request.sea == Sea::Level) {
        EXPECT_NEAR(lowest, radius, slack);
      } else {
        EXPECT_LT(lowest, radius - slack);
      }
    } else {
      EXPECT_NEAR(lowest, radius, slack);
      EXPECT_NEAR(highest, radius, slack);
    }
    // Each vertex on a cube edge shared, bit for bit, by the two faces of the
    // edge, and each corner by its three: 12 edges of n - 1 inner vertices
    // and 8 corners
    std::size_t unshared = 0, corners = 0;
    for (const auto& [position, faces] : border) {
      unshared += faces.size() < 2 ? 1 : 0;
      corners += faces.size() == 3 ? 1 : 0;
    }
    EXPECT_EQ(unshared, 0u);
    EXPECT_EQ(border.size(), static_cast<std::size_t>(12 * (n - 1) + 8));
    EXPECT_EQ(corners, 8u);
  }
}

// Each face's texture is the face of the unlit cube colour map, and the
// mesh faces point where the map's faces do.
// The albedo textures are the cube colour map's faces, the roughness
// textures smooth exactly on the water of the cube masks map.
// The globe's textures are the cube maps' faces, with water (rivers and
// lakes painted in the colours and carved in the normals, on one drainage)
// or without, of the eroded ground (the water on the eroded drainage) or
// not. Equiangular globes' textures are the equiangular cube maps.
void ExpectTexturesAreTheCubeMaps(bool withWater, bool eroded = false,
                                  Maps::CubeMapping mapping = Maps::CubeMapping::Gnomonic) {
  const PlanetRec planet = Planet();
  TempDir dir;
  Maps::MapErosion erosion;
  if (eroded) {
    erosion.steps = 2;
    erosion.k = 1e-5;
  }
  GlobeRequest globe = Request(4, 1.0, Sea::Level);
  globe.water = withWater;
  globe.grid = 64;
  globe.cube = mapping;
  globe.erosion = erosion;
  WriteGlobe(dir.File("g.glb"), globe, planet, testexec::Fast());
  Maps::MapRequest map;
  map.kind = Maps::Kind::Color;
  map.projection = Maps::Projection::Cube;
  map.cube = mapping;
  map.width = 256;
  map.water = withWater;
  map.grid = 64;
  map.erosion = erosion;
  Maps::WriteMap(dir.File("c.png"), map, planet, testexec::Fast());
  map.kind = Maps::Kind::Masks;
  Maps::WriteMap(dir.File("m.tif"), map, planet, testexec::Fast());
  map.kind = Maps::Kind::Normal;  // of the mesh's exaggeration 1 and sea level
  Maps::WriteMap(dir.File("n.png"), map, planet, testexec::Fast());
  const tinygltf::Model m = Load(dir.File("g.glb"));
  std::size_t wet = 0;  // water cells of all faces
  std::size_t freshTotal = 0;  // lake and river cells of all faces
  for (const Maps::CubeFace face : Maps::CubeFaces) {
    SCOPED_TRACE(Maps::CubeFaceName(face));
    const auto f = static_cast<std::size_t>(face);
    const tinygltf::Image& image = m.images.at(f);
    auto ds = rasterread::Open(dir.File(std::string("c_") + Maps::CubeFaceSuffix(face) + ".png"));
    ASSERT_TRUE(ds);
    const int comp = image.component;
    ASSERT_GE(comp, 3);
    for (int b = 1; b <= 3; ++b) {
      const std::vector<std::uint8_t> expected = rasterread::ReadBand<std::uint8_t>(*ds, b, GDT_Byte);
      std::size_t differing = 0;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        differing += image.image[k * static_cast<std::size_t>(comp) + static_cast<std::size_t>(b - 1)] != expected[k];
      }
      EXPECT_EQ(differing, 0u) << "band " << b;
    }
    // Roughness: the green channel of the face's metallic-roughness texture
    const tinygltf::Material& material = m.materials.at(f);
    EXPECT_EQ(material.pbrMetallicRoughness.roughnessFactor, 1.0);
    EXPECT_EQ(material.pbrMetallicRoughness.metallicFactor, 0.0);
    const int rough = material.pbrMetallicRoughness.metallicRoughnessTexture.index;
    ASSERT_GE(rough, 0);
    const tinygltf::Image& roughness =
        m.images.at(static_cast<std::size_t>(m.textures.at(static_cast<std::size_t>(rough)).source));
    ASSERT_EQ(roughness.width, image.width);
    const auto green = static_cast<std::size_t>(roughness.component >= 2 ? 1 : 0);
    auto masks = rasterread::Open(dir.File(std::string("m_") + Maps::CubeFaceSuffix(face) + ".tif"));
    ASSERT_TRUE(masks);
    const std::vector<float> water = rasterread::ReadBand<float>(*masks, 1, GDT_Float32);
    // With water the lakes and rivers (bands 8 and 9) are smooth as well
    const std::vector<float> lake =
        withWater ? rasterread::ReadBand<float>(*masks, 8, GDT_Float32) : std::vector<float>();
    const std::vector<float> river =
        withWater ? rasterread::ReadBand<float>(*masks, 9, GDT_Float32) : std::vector<float>();
    std::size_t wrong = 0, fresh = 0;
    for (std::size_t k = 0; k < water.size(); ++k) {
      const int g = roughness.image[k * static_cast<std::size_t>(roughness.component) + green];
      const bool inland = withWater && (lake[k] == 1.0f || river[k] == 1.0f);
      wet += water[k] == 1.0f;
      fresh += inland;
      wrong += g != (water[k] == 1.0f || inland ? 26 : 204);  // 0.1 and 0.8 of 255
    }
    EXPECT_EQ(wrong, 0u);
    freshTotal += fresh;
    // The normal texture: the face of the cube normal map
    const tinygltf::Image& normals = m.images.at(12 + f);
    auto nds = rasterread::Open(dir.File(std::string("n_") + Maps::CubeFaceSuffix(face) + ".png"));
    ASSERT_TRUE(nds);
    for (int b = 1; b <= 3; ++b) {
      const std::vector<std::uint8_t> expected = rasterread::ReadBand<std::uint8_t>(*nds, b, GDT_Byte);
      std::size_t differing = 0;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        differing += normals.image[k * static_cast<std::size_t>(normals.component) +
                                   static_cast<std::size_t>(b - 1)] != expected[k];
      }
      EXPECT_EQ(differing, 0u) << "normal band " << b;
    }
    // Each vertex's texture coordinates name the texel of its own direction
    // (within a texel, where a vertex falls between texel centres): the
    // faces' images are neither swapped, flipped nor transposed against the
    // mesh
    const tinygltf::Primitive& p = m.meshes[0].primitives.at(f);
    const std::vector<float> pos = Floats(m, p.attributes.at("POSITION"), 3);
    const std::vector<float> uv = Floats(m, p.attributes.at("TEXCOORD_0"), 2);
    const int w = image.width;
    for (std::size_t v = 0; v < uv.size() / 2; ++v) {
      const auto column = std::lround(static_cast<double>(uv[2 * v]) * w - 0.5);
      const auto row = std::lround(static_cast<double>(uv[2 * v + 1]) * w - 0.5);
      const UnitPlanet::Vector3D d = Maps::Unit(Maps::CubeFacePoint(
          face, Maps::CubeCoordinate(column, w, mapping), Maps::CubeCoordinate(row, w, mapping)));
      const Vec q = At(pos, v);
      const double cosine = Dot(q, Vec{d.x, -d.y, d.z}) / std::sqrt(Dot(q, q));
      EXPECT_GT(cosine, std::cos(2.0 / w)) << "vertex " << v;
    }
    // The corner vertices at the centres of the corner texels
    EXPECT_EQ(uv.front(), static_cast<float>(0.5 / w));
    EXPECT_EQ(uv.back(), static_cast<float>((w - 0.5) / w));
  }
  EXPECT_GT(wet, 1000u);
  // Rivers and lakes to be smooth, with water
  EXPECT_EQ(freshTotal > 100u, withWater) << freshTotal;
  EXPECT_EQ(m.asset.extras.Has("water_grid"), withWater);
  // The cube's kind in the extras, equiangular ones only
  const bool equiangular = mapping == Maps::CubeMapping::Equiangular;
  ASSERT_EQ(m.asset.extras.Has("cube"), equiangular);
  if (equiangular) {
    EXPECT_EQ(m.asset.extras.Get("cube").Get<std::string>(), "equiangular");
  }
  EXPECT_EQ(m.asset.extras.Has("erosion_steps"), eroded);
}

TEST(Globe, TexturesAreTheCubeColourMap) { ExpectTexturesAreTheCubeMaps(false); }
TEST(Globe, TexturesWithWaterAreTheCubeMapsWithWater) { ExpectTexturesAreTheCubeMaps(true); }
TEST(Globe, EquiangularTexturesAreTheEquiangularCubeMaps) {
  ExpectTexturesAreTheCubeMaps(false, false, Maps::CubeMapping::Equiangular);
}
TEST(Globe, TexturesOfErodedGroundAreTheErodedCubeMaps) {
  ExpectTexturesAreTheCubeMaps(true, true);
}

TEST(Globe, RefusesBadRequestsBeforeWriting) {
  struct Case {
    const char* name;
    GlobeRequest request;
  };
  auto with = [](auto change) {
    GlobeRequest r;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"no subdivisions", with([](GlobeRequest& r) { r.subdivisions = 0; })},
      {"too many subdivisions", with([](GlobeRequest& r) { r.subdivisions = MaxSubdivisions + 1; })},
      {"negative exaggeration", with([](GlobeRequest& r) { r.exaggeration = -1.0; })},
      {"NaN exaggeration", with([](GlobeRequest& r) { r.exaggeration = std::nan(""); })},
      {"too much exaggeration", with([](GlobeRequest& r) { r.exaggeration = 101.0; })},
      {"small texture", with([](GlobeRequest& r) { r.textureWidth = 255; })},
      {"large texture", with([](GlobeRequest& r) { r.textureWidth = 16385; })},
      {"over the size guard", with([](GlobeRequest& r) { r.subdivisions = 4096; })},
      {"textures over the size guard", with([](GlobeRequest& r) { r.textureWidth = 16384; })},
      {"zero scale", with([](GlobeRequest& r) { r.scale = 0.0; })},
      {"negative scale", with([](GlobeRequest& r) { r.scale = -1e-3; })},
      {"NaN scale", with([](GlobeRequest& r) { r.scale = std::nan(""); })},
      {"large scale", with([](GlobeRequest& r) { r.scale = 2e6; })},
      {"negative levels of detail", with([](GlobeRequest& r) { r.levels = -1; })},
      {"too many levels of detail", with([](GlobeRequest& r) { r.levels = MaxLevels + 1; })},
      {"levels that do not halve the subdivisions",
       with([](GlobeRequest& r) { r.subdivisions = 12, r.levels = 4; })},
      {"levels over the size guard",
       with([](GlobeRequest& r) { r.subdivisions = 2048, r.levels = 2; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EXPECT_THROW(CheckGlobeRequest(c.request), std::invalid_argument);
    EXPECT_THROW(WriteGlobe(dir.File("g.glb"), c.request, Planet(), testexec::Fast()),
                 std::invalid_argument);
    EXPECT_TRUE(dir.Names().empty());
  }
  // The guard's message names the size and the way out
  try {
    CheckGlobeRequest(with([](GlobeRequest& r) { r.subdivisions = 4096; }));
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("MiB"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("fewer subdivisions"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(CheckGlobeRequest(with([](GlobeRequest& r) { r.subdivisions = 2048; })));

  // A planet whose radius gives no mesh
  PlanetRec huge = Planet();
  huge.Radius = 1e300;
  TempDir dir;
  EXPECT_THROW(WriteGlobe(dir.File("g.glb"), Request(2, 1.0, Sea::Level), huge, testexec::Fast()),
               std::invalid_argument);
  EXPECT_TRUE(dir.Names().empty());
}

// A failure or a cancellation leaves no file behind and the old ones as
// they were, for one binary file and for a JSON file and its buffer.
TEST(Globe, FailureLeavesNothing) {
  const PlanetRec planet = Planet();
  for (const char* name : {"g.glb", "g.gltf"}) {
    SCOPED_TRACE(name);
    {
      TempDir dir;
      const std::vector<std::string> files = GlobeFiles(dir.File(name));
      for (const std::string& f : files) testfiles::WriteText(f, "old");
      // Cancelled once half the rows are through
      testexec::CancelPartWay half(2);
      EXPECT_THROW(WriteGlobe(dir.File(name), Request(64, 1.0, Sea::Level), planet,
                              testexec::Fast(), &half.control),
                   Exec::Cancelled);
      EXPECT_GT(half.seen, 0);
      EXPECT_LT(half.seen, half.total);
      EXPECT_EQ(dir.Names().size(), files.size());
      for (const std::string& f : files) EXPECT_EQ(testfiles::ReadText(f), "old");
    }
    {
      // A folder that does not exist: refused before any computation
      TempDir dir;
      bool computed = false;
      Exec::RowControl control;
      control.progress = [&](long long, long long) { computed = true; };
      EXPECT_THROW(WriteGlobe(dir.File(std::string("missing/") + name), Request(2, 1.0, Sea::Level),
                              planet, testexec::Fast(), &control),
                   FileError);
      EXPECT_FALSE(computed);
      EXPECT_TRUE(dir.Names().empty());
    }
  }
}

TEST(Globe, ProgressCountsEveryRowOnce) {
  TempDir dir;
  testexec::ProgressWatch progress;
  WriteGlobe(dir.File("g.glb"), Request(8, 1.0, Sea::Level), Planet(), testexec::Fast(),
             &progress.control);
  EXPECT_TRUE(progress.rising);
  EXPECT_EQ(progress.last, progress.total);
  // Per face: the mesh's two loops over 8 + 3 and 8 + 1 rows; the albedo
  // texture's heights of one row more, then its pixels; the normal
  // texture's rows
  EXPECT_EQ(progress.total, 6 * ((8 + 3) + (8 + 1)) + 6 * (2 * 256 + 1) + 6 * 256);

  // With water the drainage comes first, and a cancel while it is made
  // stops the globe there
  GlobeRequest water = Request(8, 1.0, Sea::Level);
  water.water = true;
  water.grid = 64;
  testexec::ProgressWatch wet;
  WriteGlobe(dir.File("w.glb"), water, Planet(), testexec::Fast(), &wet.control);
  EXPECT_TRUE(wet.rising);
  EXPECT_EQ(wet.last, wet.total);
  EXPECT_GT(wet.total, progress.total);
  const long long drainage = wet.total - progress.total;
  testexec::CancelPartWay early(10 * wet.total / drainage);
  TempDir cancelled;
  EXPECT_THROW(WriteGlobe(cancelled.File("w.glb"), water, Planet(), testexec::Fast(),
                          &early.control),
               Exec::Cancelled);
  EXPECT_GT(early.seen, 0);
  EXPECT_LT(early.seen, drainage);
  EXPECT_TRUE(cancelled.Names().empty());
}

namespace {

// FNV-1a over a file's bytes: a pin of its contents.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

}  // namespace

// The files are written as they were when the whole glTF was built in
// memory before it was written: the sizes and contents pinned then, for a
// binary glTF and for JSON with its buffer, at an even and an odd number of
// subdivisions.
TEST(Globe, BytesAsPinned) {
  struct Case {
    const char* name;
    int subdivisions;
    std::uint64_t size, fnv;  // of every file of the globe, in GlobeFiles' order
    std::uint64_t binSize = 0, binFnv = 0;
  };
  const Case cases[] = {
      {"g.glb", 16, 733528, 17116731271730621478ULL},
      {"g.gltf", 16, 17905, 9436428793556734555ULL, 722416, 4549164197718550009ULL},
      {"g.glb", 7, 638852, 15090154279992723502ULL},
  };
  const PlanetRec planet = Planet();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.subdivisions));
    TempDir dir;
    WriteGlobe(dir.File(c.name), Request(c.subdivisions, 2.0, Sea::Level), planet, testexec::Fast());
    const std::vector<std::string> files = GlobeFiles(dir.File(c.name));
    const std::vector<std::uint8_t> main = testfiles::ReadBytes(files[0]);
    EXPECT_EQ(main.size(), c.size);
    EXPECT_EQ(Fnv1a(main), c.fnv);
    if (files.size() > 1) {
      const std::vector<std::uint8_t> bin = testfiles::ReadBytes(files[1]);
      EXPECT_EQ(bin.size(), c.binSize);
      EXPECT_EQ(Fnv1a(bin), c.binFnv);
    }
  }
}

namespace {

// The bytes of an accessor's values (no stride).
std::vector<std::uint8_t> AccessorBytes(const tinygltf::Model& m, int accessor) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const std::uint8_t* data = m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset;
  return {data, data + v.byteLength};
}

// A primitive's attributes and indices, each as its bytes, in a fixed order.
std::vector<std::vector<std::uint8_t>> PrimitiveBytes(const tinygltf::Model& m,
                                                      const tinygltf::Primitive& p) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const char* name : {"POSITION", "NORMAL", "TEXCOORD_0", "TANGENT"})
    out.push_back(AccessorBytes(m, p.attributes.at(name)));
  out.push_back(AccessorBytes(m, p.indices));
  return out;
}

}  // namespace

// Levels of detail, read back by tinygltf: each face a node of the scene
// whose MSFT_lod names its coarser nodes, every level with the vertices and
// triangles of its subdivisions, every second, fourth... vertex of the
// finest, faces that meet bit for bit at every level, the finest level and
// the textures the bytes of the globe without levels, and on a gnomonic
// cube a coarser level the bytes of the globe of its subdivisions.
TEST(Globe, LevelsOfDetailReadBackAsDescribed) {
  const PlanetRec planet = Planet();
  auto levels = [](GlobeRequest r, int l, Maps::CubeMapping cube) {
    r.levels = l;
    r.cube = cube;
    return r;
  };
  using Case = GlobeCase;
  const Case cases[] = {
      {"binary, three levels", "g.glb", levels(Request(16, 30.0, Sea::Level), 3, Maps::CubeMapping::Gnomonic)},
      {"JSON, down to one subdivision", "g.gltf",
       levels(Request(8, 30.0, Sea::Floor), 4, Maps::CubeMapping::Gnomonic)},
      {"equiangular", "g.glb", levels(Request(12, 30.0, Sea::Level), 2, Maps::CubeMapping::Equiangular)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.request.subdivisions, l = c.request.levels;
    TempDir dir;
    WriteGlobe(dir.File(c.file), c.request, planet, testexec::Fast());
    GlobeRequest plain = c.request;
    plain.levels = 1;
    WriteGlobe(dir.File(std::string("plain-") + c.file), plain, planet, testexec::Fast());
    const tinygltf::Model m = Load(dir.File(c.file));
    const tinygltf::Model one = Load(dir.File(std::string("plain-") + c.file));

    EXPECT_EQ(m.extensionsUsed, std::vector<std::string>{"MSFT_lod"});
    EXPECT_TRUE(m.extensionsRequired.empty());
    EXPECT_EQ(m.asset.extras.Get("levels").GetNumberAsInt(), l);
    ASSERT_EQ(m.meshes.size(), static_cast<std::size_t>(6 * l));
    ASSERT_EQ(m.nodes.size(), static_cast<std::size_t>(1 + 6 * l));
    ASSERT_EQ(m.scenes.size(), 1u);
    EXPECT_EQ(m.scenes[0].nodes, std::vector<int>{0});
    EXPECT_EQ(m.nodes[0].name, planet.Name);
    EXPECT_EQ(m.nodes[0].children, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The textures, materials and images as without levels
    EXPECT_EQ(m.images.size(), one.images.size());
    for (std::size_t k = 0; k < m.images.size(); ++k) {
      EXPECT_EQ(m.images[k].image, one.images[k].image) << k;
    }
    EXPECT_EQ(m.materials, one.materials);

    // The levels' meshes of each face, finest first
    std::vector<std::vector<const tinygltf::Primitive*>> level(static_cast<std::size_t>(l));
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      const tinygltf::Node& finest = m.nodes[static_cast<std::size_t>(1 + f)];
      ASSERT_TRUE(finest.extensions.count("MSFT_lod"));
      const tinygltf::Value& ids = finest.extensions.at("MSFT_lod").Get("ids");
      ASSERT_EQ(ids.ArrayLen(), static_cast<std::size_t>(l - 1));
      std::vector<int> nodes{1 + f};
      for (int k = 1; k < l; ++k) nodes.push_back(ids.Get(k - 1).GetNumberAsInt());
      // A share of the screen for each level, falling, then 0
      const tinygltf::Value& coverage = finest.extras.Get("MSFT_screencoverage");
      ASSERT_EQ(coverage.ArrayLen(), static_cast<std::size_t>(l + 1));
      for (int k = 0; k < l; ++k) {
        EXPECT_GT(coverage.Get(k).GetNumberAsDouble(), coverage.Get(k + 1).GetNumberAsDouble());
      }
      EXPECT_LE(coverage.Get(0).GetNumberAsDouble(), 0.5);
      EXPECT_EQ(coverage.Get(l).GetNumberAsDouble(), 0.0);

      std::vector<float> fine;
      for (int k = 0; k < l; ++k) {
        SCOPED_TRACE(k);
        const tinygltf::Node& node = m.nodes.at(static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)]));
        EXPECT_TRUE(k == 0 || node.extensions.empty());
        const tinygltf::Mesh& mesh = m.meshes.at(static_cast<std::size_t>(node.mesh));
        ASSERT_EQ(mesh.primitives.size(), 1u);
        const tinygltf::Primitive& p = mesh.primitives[0];
        EXPECT_EQ(p.material, f);
        level[static_cast<std::size_t>(k)].push_back(&p);
        const int nk = n >> k;
        const std::vector<float> pos = Floats(m, p.attributes.at("POSITION"), 3);
        ASSERT_EQ(pos.size(), static_cast<std::size_t>(3 * (nk + 1) * (nk + 1)));
        EXPECT_EQ(Indices(m, p.indices), FaceIndices(static_cast<Maps::CubeFace>(f), nk));
        // Every 2^k-th vertex of the finest, and the bounds of those
        const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(p.attributes.at("POSITION")));
        std::vector<double> low(3, 1e300), high(3, -1e300);
        if (k == 0) fine = pos;
        for (int j = 0; j <= nk; ++j) {
          for (int i = 0; i <= nk; ++i) {
            const std::size_t v = static_cast<std::size_t>(j * (nk + 1) + i);
            const std::size_t u = static_cast<std::size_t>((j << k) * (n + 1) + (i << k));
            for (std::size_t d = 0; d < 3; ++d) {
              ASSERT_EQ(std::bit_cast<std::uint32_t>(pos[3 * v + d]),
                        std::bit_cast<std::uint32_t>(fine[3 * u + d]));
              low[d] = std::min<double>(low[d], pos[3 * v + d]);
              high[d] = std::max<double>(high[d], pos[3 * v + d]);
            }
          }
        }
        EXPECT_EQ(a.minValues, low);
        EXPECT_EQ(a.maxValues, high);
      }
      // The finest level is the globe without levels, byte for byte
      EXPECT_EQ(PrimitiveBytes(m, *level[0].back()),
                PrimitiveBytes(one, one.meshes.at(0).primitives.at(static_cast<std::size_t>(f))));
    }

    // At every level each border vertex of a face is one of another face,
    // bit for bit: no cracks where the faces meet
    for (int k = 0; k < l; ++k) {
      SCOPED_TRACE(k);
      const int nk = n >> k;
      std::map<std::array<std::uint32_t, 3>, std::set<int>> border;
      for (int f = 0; f < 6; ++f) {
        const std::vector<float> pos =
            Floats(m, level[static_cast<std::size_t>(k)][static_cast<std::size_t>(f)]->attributes.at("POSITION"), 3);
        for (int j = 0; j <= nk; ++j) {
          for (int i = 0; i <= nk; ++i) {
            if (i != 0 && j != 0 && i != nk && j != nk) continue;
            const std::size_t v = static_cast<std::size_t>(j * (nk + 1) + i);
            border[{std::bit_cast<std::uint32_t>(pos[3 * v]), std::bit_cast<std::uint32_t>(pos[3 * v + 1]),
                    std::bit_cast<std::uint32_t>(pos[3 * v + 2])}]
                .insert(f);
          }
        }
      }
      // Each face edge's nk + 1 vertices, the corners on three faces
      EXPECT_EQ(border.size(), static_cast<std::size_t>(12 * (nk - 1) + 8));
      for (const auto& [position, faces] : border) EXPECT_GE(faces.size(), 2u);
    }

    // On a gnomonic cube a coarser level is the globe of its subdivisions
    if (&c == &cases[0]) {
      GlobeRequest half = plain;
      half.subdivisions = n / 2;
      WriteGlobe(dir.File(std::string("half-") + c.file), half, planet, testexec::Fast());
      const tinygltf::Model h = Load(dir.File(std::string("half-") + c.file));
      for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(PrimitiveBytes(m, *level[1][static_cast<std::size_t>(f)]),
                  PrimitiveBytes(h, h.meshes.at(0).primitives.at(static_cast<std::size_t>(f))))
            << f;
      }
    }
  }
}
