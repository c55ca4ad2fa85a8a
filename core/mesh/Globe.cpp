#include "mesh/Globe.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <utility>

#include "exec/ParallelRows.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/PlanetFile.h"
#include "formats/RasterWriter.h"
#include "formats/StagingFolder.h"
#include "formats/Temporaries.h"
#include "maps/Maps.h"

namespace Globe {

using namespace UnitPlanet;
using namespace Terrain;
using Maps::CubeFace;
namespace fs = std::filesystem;

// glTF's buffers are little-endian; the vertices are copied as they lie in
// memory.
static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian");

namespace {

// The planet's radius in metres that a mesh in 32-bit floats can hold: from
// a millimetre to 1e30 m, far below the floats' limit even at the largest
// exaggeration.
constexpr double MinRadiusMetres = 1e-3, MaxRadiusMetres = 1e30;

// Bytes of a face's vertices (position, normal: 3 floats; texture
// coordinates: 2 floats; tangent: 4 floats) and of its triangles' indices
// (32-bit).
std::uint64_t VertexBytes(int n) { return static_cast<std::uint64_t>(FaceVertices(n)) * 48; }
std::uint64_t IndexBytes(int n) {
  return static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * 6 * 4;
}

std::uint64_t Padded4(std::uint64_t bytes) { return (bytes + 3) / 4 * 4; }

// The meshes a face has: its levels of detail, one without them.
int LevelsOf(const GlobeRequest& r) { return std::max(r.levels, 1); }

// Bytes of a face's vertices and indices at every level.
std::uint64_t FaceBytes(const GlobeRequest& r) {
  std::uint64_t bytes = 0;
  for (int k = 0; k < LevelsOf(r); ++k) {
    bytes += VertexBytes(r.subdivisions >> k) + IndexBytes(r.subdivisions >> k);
  }
  return bytes;
}

// The share of a 1920 x 1080 screen that a face of n subdivisions covers
// when its 2 n^2 triangles average 2 pixels, at most a half: where a viewer
// changes to the next coarser level, whose triangles, a quarter as many,
// then cover 8 pixels. Level k of detail then takes over at a 4^-k of it,
// where its triangles are as large (and still at a 4^-k of the half where
// the finest is drawn from a half).
double ScreenCoverage(int n, int k) {
  const double triangles = 2.0 * n * n;
  return std::min(0.5, 2.0 * triangles / (1920.0 * 1080.0)) /
         static_cast<double>(1ULL << (2 * k));
}

// The masks map whose cube faces give the textures: its albedo colours (the
// colour map's) and its water mask.
Maps::MapRequest TextureRequest(const GlobeRequest& r) {
  Maps::MapRequest map;
  map.kind = Maps::Kind::Masks;
  map.projection = Maps::Projection::Cube;
  map.cube = r.cube;
  map.width = r.textureWidth;
  map.palette = r.palette;
  map.water = r.water;
  map.grid = r.grid;
  map.runoff = r.runoff;
  map.climateRunoff = r.climateRunoff;
  map.minAreaKm2 = r.minAreaKm2;
  map.drainageFile = r.drainageFile;
  map.erosion = r.erosion;
  map.climate = r.climate;
  return map;
}

// The normal map whose cube faces are the normal textures: the mesh's
// metres, exaggeration and sea.
Maps::MapRequest NormalRequest(const GlobeRequest& r) {
  Maps::MapRequest map = TextureRequest(r);
  map.kind = Maps::Kind::Normal;
  map.palette = Maps::ColorPalette::Classic;
  map.exaggeration = r.exaggeration;
  map.units.range = r.relief;
  map.seaFloor = r.sea == Sea::Floor;
  return map;
}

// A file name as a relative URI reference: characters other than letters,
// digits and "-._~" percent-encoded.
std::string UriOf(const std::string& name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += hex[u >> 4];
      uri += hex[u & 15];
    }
  }
  return uri;
}

// Appends a buffer view of `bytes` bytes at `offset` of buffer 0.
int AddView(tinygltf::Model& model, std::uint64_t offset, std::uint64_t bytes, int target) {
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = static_cast<std::size_t>(offset);
  view.byteLength = static_cast<std::size_t>(bytes);
  view.target = target;
  model.bufferViews.push_back(view);
  return static_cast<int>(model.bufferViews.size() - 1);
}

int AddAccessor(tinygltf::Model& model, int view, int componentType, int type, std::size_t count) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  model.accessors.push_back(accessor);
  return static_cast<int>(model.accessors.size() - 1);
}

// The glTF's one buffer, written view by view as the views are made into a
// file of its own: the ".bin" of a ".gltf", or for a ".glb" the staging file
// of its BIN chunk, which follows the JSON once every view (and so the
// JSON) is known. Failures name `name`, the file as the caller knows it;
// the file is removed unless kept.
class BufferFile {
 public:
  BufferFile(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {
    file_ = std::fopen(path_.c_str(), "w+b");
    if (file_ == nullptr) throw FileError(name_, std::generic_category().message(errno));
  }
  BufferFile(const BufferFile&) = delete;
  BufferFile& operator=(const BufferFile&) = delete;
  ~BufferFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ec;
    if (!kept_) fs::remove(path_, ec);
  }

  // Appends the values; returns the offset after them.
  template <class T>
  std::uint64_t Put(const std::vector<T>& values) {
    Write(values.data(), values.size() * sizeof(T));
    return size_;
  }
  // Zeros up to the next multiple of 4 bytes.
  void Pad4() {
    static constexpr std::uint8_t zeros[4] = {};
    Write(zeros, Padded4(size_) - size_);
  }
  std::uint64_t Size() const { return size_; }

  // Hands every byte written, in pieces of a few MiB, to `out`.
  void CopyTo(AtomicFileWriter& out) {
    Check(std::fflush(file_) == 0);
    Check(std::fseek(file_, 0, SEEK_SET) == 0);
    std::vector<std::uint8_t> piece(std::size_t{4} << 20);
    for (std::uint64_t left = size_; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      errno = 0;
      Check(std::fread(piece.data(), 1, n, file_) == n);
      out.Write(piece.data(), n);
      left -= n;
    }
  }
  // Closes the file, to stay where it is (the ".bin" in its staging folder).
  void Keep() {
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0) Fail();
    kept_ = true;
  }

 private:
  void Write(const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    errno = 0;
    Check(std::fwrite(data, 1, bytes, file_) == bytes);
    size_ += bytes;
  }
  void Check(bool ok) {
    if (!ok) Fail();
  }
  [[noreturn]] void Fail() {
    const int err = errno;
    throw FileError(name_, err != 0 ? std::generic_category().message(err)
                                    : "the buffer could not be written completely");
  }

  std::string path_, name_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  bool kept_ = false;
};

// The JSON that tinygltf writes for the model (compact for a binary glTF,
// indented for a ".gltf"), the model's one buffer holding no bytes in
// memory: its byteLength then set to `size` and, for a ".gltf", its
// (embedded, empty) data replaced by `uri`. The buffer's entry is the one
// object of the top-level key "buffers" (text values escape their quotes,
// so no value holds that key).
std::string ModelJson(const tinygltf::Model& model, bool binary, std::uint64_t size,
                      const std::string& uri) {
  tinygltf::TinyGLTF gltf;
  std::ostringstream out;
  const bool written = gltf.WriteGltfSceneToStream(&model, out, !binary, binary);
  std::string text = out.str();
  if (binary && written && text.size() >= 20) {
    // The JSON chunk of the file: its length at byte 12, the text at 20,
    // padded with spaces
    std::uint32_t length = 0;
    std::memcpy(&length, text.data() + 12, sizeof length);
    text = text.substr(20, length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  const std::size_t buffers = text.find("\"buffers\"");
  constexpr std::string_view key = "\"byteLength\"";
  const std::size_t at = buffers == std::string::npos ? buffers : text.find(key, buffers);
  const std::size_t zero = at == std::string::npos ? at : text.find('0', at + key.size());
  if (!written || zero == std::string::npos) {
    throw std::logic_error("the glTF's JSON has no buffer to describe");
  }
  text.replace(zero, 1, std::to_string(size));
  if (!binary) {
    constexpr std::string_view embedded = "\"data:application/octet-stream;base64,\"";
    const std::size_t data = text.find(embedded, buffers);
    if (data == std::string::npos) throw std::logic_error("the glTF's JSON has no buffer's URI");
    text.replace(data, embedded.size(), "\"" + uri + "\"");
  }
  return text;
}

// A face's mesh or node at level k of detail: "face +X", "face +X lod 1".
std::string LevelName(const std::string& face, int k) {
  return k == 0 ? face : face + " lod " + std::to_string(k);
}

// The nodes of a globe with levels of detail, the meshes being each face's
// levels in turn: `root` (the scene's one node, the planet) with the six
// faces' finest nodes as its children; each of them names its coarser
// nodes, which follow the six and are in no scene, in its MSFT_lod and
// their screen coverages in its extras' MSFT_screencoverage (one for each
// level, then 0: the coarsest is drawn however small).
void AddLevelNodes(tinygltf::Model& model, tinygltf::Node root, int levels, int n) {
  model.extensionsUsed.push_back("MSFT_lod");
  for (int f = 0; f < 6; ++f) root.children.push_back(1 + f);
  model.nodes.push_back(root);
  tinygltf::Value::Array coverage;
  for (int k = 0; k < levels; ++k) coverage.emplace_back(ScreenCoverage(n, k));
  coverage.emplace_back(0.0);
  for (int f = 0; f < 6; ++f) {
    tinygltf::Node finest;
    finest.mesh = f * levels;
    finest.name = model.meshes[static_cast<std::size_t>(finest.mesh)].name;
    tinygltf::Value::Array ids;
    for (int k = 1; k < levels; ++k) ids.emplace_back(7 + f * (levels - 1) + (k - 1));
    tinygltf::Value::Object lod;
    lod["ids"] = tinygltf::Value(std::move(ids));
    finest.extensions["MSFT_lod"] = tinygltf::Value(std::move(lod));
    tinygltf::Value::Object extras;
    extras["MSFT_screencoverage"] = tinygltf::Value(coverage);
    finest.extras = tinygltf::Value(std::move(extras));
    model.nodes.push_back(finest);
  }
  for (int f = 0; f < 6; ++f) {
    for (int k = 1; k < levels; ++k) {
      tinygltf::Node node;
      node.mesh = f * levels + k;
      node.name = model.meshes[static_cast<std::size_t>(node.mesh)].name;
      model.nodes.push_back(node);
    }
  }
}

tinygltf::Value Extras(const GlobeRequest& r, const PlanetRec& planet, int octaves,
                       const ReliefRange& range) {
  tinygltf::Value::Object o;
  o["planet"] = tinygltf::Value(Raster::Utf8Text(planet.Name));
  o["pla"] = tinygltf::Value(Raster::Utf8Text(FormatPlanet(planet, '.')));
  o["subdivisions"] = tinygltf::Value(r.subdivisions);
  o["exaggeration"] = tinygltf::Value(r.exaggeration);
  o["sea"] = tinygltf::Value(std::string(r.sea == Sea::Level ? "level" : "floor"));
  o["textureWidth"] = tinygltf::Value(r.textureWidth);
  o["octaves"] = tinygltf::Value(octaves);
  o["relief_m"] = tinygltf::Value(
      tinygltf::Value::Array{tinygltf::Value(range.low), tinygltf::Value(range.high)});
  o["seaLevel_m"] =
      tinygltf::Value(range.low + SeaLevelHeight(planet) * (range.high - range.low));
  o["radius_m"] = tinygltf::Value(planet.Radius * 1000.0);
  if (r.scale != 1.0) o["scale"] = tinygltf::Value(r.scale);
  if (r.cube != Maps::CubeMapping::Gnomonic) {
    o["cube"] = tinygltf::Value(std::string(Maps::CubeMappingName(r.cube)));
  }
  if (r.levels > 1) o["levels"] = tinygltf::Value(r.levels);
  if (r.water) {
    o["water_grid"] = tinygltf::Value(r.grid);
    if (r.climateRunoff) {
      o["water_runoff"] = tinygltf::Value(std::string("climate"));
    } else {
      o["water_runoff_mm"] = tinygltf::Value(r.runoff);
    }
    o["water_min_area_km2"] = tinygltf::Value(Maps::WaterMinAreaKm2(planet, TextureRequest(r)));
  }
  if (r.erosion.steps > 0) {
    const Maps::MapErosion& e = r.erosion;
    o["erosion_grid"] = tinygltf::Value(r.grid);
    o["erosion_steps"] = tinygltf::Value(e.steps);
    o["erosion_years"] = tinygltf::Value(e.years);
    o["erosion_k"] = tinygltf::Value(e.k);
    o["erosion_m"] = tinygltf::Value(e.m);
    o["erosion_n"] = tinygltf::Value(e.n);
    o["erosion_diffusion_m2"] = tinygltf::Value(e.diffusion);
    o["erosion_uplift_m"] = tinygltf::Value(e.uplift);
  }
  return tinygltf::Value(std::move(o));
}

}  // namespace

std::uint64_t GlobeBytesBound(const GlobeRequest& r) {
  // A PNG holds at most its rows (a filter byte and the pixels) and, for
  // data that does not compress, zlib's and the chunks' framing: far below
  // 1 % and a few kB
  const auto w = static_cast<std::uint64_t>(r.textureWidth);
  const std::uint64_t rows = w * (3 * w + 1);
  const std::uint64_t png = rows + rows / 100 + 4096;
  // ... and the roughness, one gray byte a texel
  const std::uint64_t grayRows = w * (w + 1);
  const std::uint64_t gray = grayRows + grayRows / 100 + 4096;
  // The JSON: the planet's text and the description of six primitives
  const std::uint64_t json = 1 << 20;
  return 6 * (FaceBytes(r) + Padded4(png) + Padded4(gray)) + json;
}

void CheckGlobeRequest(const GlobeRequest& r) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  if (r.water) Maps::CheckMapRequest(TextureRequest(r));  // the drainage's grid and runoff
  if (r.subdivisions < MinSubdivisions || r.subdivisions > MaxSubdivisions) {
    fail("subdivisions: " + std::to_string(MinSubdivisions) + " to " +
         std::to_string(MaxSubdivisions) + " a face edge, not " + std::to_string(r.subdivisions));
  }
  if (r.grid < Maps::MinFlowGrid || r.grid > Maps::MaxFlowGrid) {
    fail("grid: " + std::to_string(Maps::MinFlowGrid) + " to " + std::to_string(Maps::MaxFlowGrid) +
         " cells a face side, not " + std::to_string(r.grid));
  }
  if (!(r.exaggeration >= 0.0 && r.exaggeration <= MaxExaggeration)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", r.exaggeration);
    fail("exaggeration: 0 to " + std::to_string(static_cast<int>(MaxExaggeration)) + ", not " +
         text);
  }
  if (r.textureWidth < MinTextureWidth || r.textureWidth > MaxTextureWidth) {
    fail("texture width: " + std::to_string(MinTextureWidth) + " to " +
         std::to_string(MaxTextureWidth) + " texels a face, not " +
         std::to_string(r.textureWidth));
  }
  if (r.levels < 0 || r.levels > MaxLevels) {
    fail("lod: 0 to " + std::to_string(MaxLevels) + " levels of detail (0 or 1: none), not " +
         std::to_string(r.levels));
  }
  if (r.levels > 1 && r.subdivisions % (1 << (r.levels - 1)) != 0) {
    fail("lod: " + std::to_string(r.levels) + " levels need subdivisions a multiple of " +
         std::to_string(1 << (r.levels - 1)) + " (each level halves them), not " +
         std::to_string(r.subdivisions));
  }
  if (r.relief) CheckReliefRange(*r.relief);
  if (!(r.scale >= MinScale && r.scale <= MaxScale)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", r.scale);
    fail(std::string("scale: 1e-06 to 1e+06 units a metre (1e-3 for kilometres), not ") + text);
  }
  const std::uint64_t bound = GlobeBytesBound(r);
  if (bound > MaxGlobeBytes) {
    fail("a globe of " + std::to_string(r.subdivisions) + " subdivisions with textures " +
         std::to_string(r.textureWidth) + " texels wide could take " +
         std::to_string((bound + (1 << 20) - 1) >> 20) + " MiB, more than the " +
         std::to_string(MaxGlobeBytes >> 20) +
         " MiB a globe may take: choose fewer subdivisions" +
         (r.levels > 1 ? ", narrower textures or fewer levels of detail" : " or narrower textures"));
  }
}

bool IsTextGltf(const std::string& fileName) {
  std::string ext = fs::path(fileName).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gltf";
}

std::vector<std::string> GlobeFiles(const std::string& fileName) {
  if (!IsTextGltf(fileName)) return {fileName};
  return {fileName, fs::path(fileName).replace_extension(".bin").string()};
}

void WriteGlobe(const std::string& fileName, const GlobeRequest& request, const PlanetRec& planet,
                const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckGlobeRequest(request);
  const double metres = planet.Radius * 1000.0;
  if (!(metres >= MinRadiusMetres && metres <= MaxRadiusMetres)) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", planet.Radius);
    throw std::invalid_argument(std::string("a globe needs a radius from 1e-06 to 1e+27 km, not ") +
                                text);
  }
  if (!std::isfinite(planet.Wasseranteil)) {
    throw std::invalid_argument("a globe needs a finite sea level (Wasseranteil)");
  }
  const ReliefRange range = UnitsRange(planet, HeightUnits{true, request.relief});
  const Relief relief{metres, request.exaggeration, std::clamp(planet.Wasseranteil, 0.0, 1.0),
                      request.sea, range.high - range.low, request.scale};
  // Every vertex between the lowest and the highest radius, away from the centre
  const double lowest = relief.RadiusAt(0.0), highest = relief.RadiusAt(1.0);
  if (!(lowest > 0.0 && std::isfinite(highest) && highest <= MaxRadiusMetres)) {
    char text[96];
    std::snprintf(text, sizeof text, "%g..%g m exaggerated %g times", range.low, range.high,
                  request.exaggeration);
    throw std::invalid_argument(std::string("a relief of ") + text +
                                " takes the globe's surface to its centre or beyond any size");
  }

  // The files are reserved before the computation, so an unwritable target
  // fails at once
  const bool text = IsTextGltf(fileName);
  std::optional<AtomicFileWriter> binary;
  std::optional<StagingFolder> staging;
  if (text) {
    staging.emplace(fileName);
  } else {
    binary.emplace(fileName);
  }

  // Progress: the textures' drainage (with water), bands, then the faces'
  // loops
  const int n = request.subdivisions;
  const int w = request.textureWidth;
  const Maps::MapRequest textures = TextureRequest(request);
  const Maps::MapRequest normalTextures = NormalRequest(request);
  const Maps::MapPart facePart{CubeFace::PosX, 0, 0, w, w};
  Exec::RowPasses passes(control, Maps::MapSampler::PrepareRows(textures) +
                                      6 * (Maps::MapSampler::PartRows(textures, facePart) +
                                           Maps::MapSampler::PartRows(normalTextures, facePart) +
                                           FaceLoopRows(n)));

  // The colour textures, one PNG per face, the roughness textures after
  // them, computed with the colours (the face's water mask is kept
  // meanwhile, a byte a texel), then the normal textures; the mesh takes
  // the same heights
  const Maps::MapSampler sampler(textures, planet, exec, nullptr, nullptr, nullptr, &passes);
  std::vector<std::vector<std::uint8_t>> pngs(18);
  std::vector<double> levels;
  std::vector<float> values;  // with water: every mask of a band, mask after mask
  std::vector<std::uint8_t> water;
  // With water the rivers and lakes are smooth too, as the albedo paints them
  const std::size_t masks = Maps::KindBands(Maps::KindEntry(textures.kind), true).size();
  auto maskAt = [](const char* name) {
    return static_cast<std::size_t>(
        std::find_if(Maps::MaskNames.begin(), Maps::MaskNames.end(),
                     [&](const char* m) { return std::string_view(m) == name; }) -
        Maps::MaskNames.begin());
  };
  const std::size_t lakeMask = maskAt("lake"), riverMask = maskAt("river");
  for (const CubeFace face : Maps::CubeFaces) {
    const auto f = static_cast<std::size_t>(face);
    Raster::RasterDescription d;
    d.width = w;
    d.height = w;
    d.format = Raster::Format::RgbPng;
    d.compression.threads = exec.threads();  // the same bytes on any number
    const Maps::MapPart part{face, 0, 0, w, w};
    water.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(w), 0);
    pngs[f] = Raster::EncodePng(d, [&](Raster::RowBand& band) {
      const std::size_t count = band.rgb.size() / 3;
      const std::size_t at = static_cast<std::size_t>(band.firstRow) * static_cast<std::size_t>(w);
      if (!request.water) {
        levels.assign(count, 0.0);
        band.heights = levels;
        sampler.FillMask(part, band, 0, &passes);  // water, 0 or 1
        for (std::size_t i = 0; i < count; ++i) water[at + i] = levels[i] > 0.5 ? 1 : 0;
        return;
      }
      values.assign(masks * count, 0.0f);
      band.values = values;
      sampler.Fill(part, band, &passes);  // the masks (water first) and the colours
      for (std::size_t i = 0; i < count; ++i) {
        water[at + i] = values[i] > 0.5f || values[lakeMask * count + i] > 0.5f ||
                                values[riverMask * count + i] > 0.5f
                            ? 1
                            : 0;
      }
    });
    d.format = Raster::Format::GrayPng;
    pngs[6 + f] = Raster::EncodePng(d, [&](Raster::RowBand& band) {
      const std::size_t at = static_cast<std::size_t>(band.firstRow) * static_cast<std::size_t>(w);
      for (std::size_t i = 0; i < band.heights.size(); ++i) {
        band.heights[i] = water[at + i] != 0 ? WaterRoughness : Roughness;
      }
    });
  }
  water = {};
  levels = {};
  values = {};
  const Maps::MapSampler normals(normalTextures, planet, exec, nullptr, sampler.Drainage(),
                                 sampler.ErosionChange());
  for (const CubeFace face : Maps::CubeFaces) {
    Raster::RasterDescription d;
    d.width = w;
    d.height = w;
    d.format = Raster::Format::RgbPng;
    d.compression.threads = exec.threads();
    const Maps::MapPart part{face, 0, 0, w, w};
    pngs[12 + static_cast<std::size_t>(face)] =
        Raster::EncodePng(d, [&](Raster::RowBand& band) { normals.Fill(part, band, &passes); });
  }

  // One buffer: each face's positions, normals, texture coordinates and
  // indices, then the PNGs
  std::uint64_t size = 6 * FaceBytes(request);
  for (const std::vector<std::uint8_t>& png : pngs) size += Padded4(png.size());
  if (size > MaxGlobeBytes) {
    throw std::invalid_argument("the globe takes " + std::to_string(size >> 20) +
                                " MiB, more than the " + std::to_string(MaxGlobeBytes >> 20) +
                                " MiB a globe may take");
  }

  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "Vendrola";
  model.asset.extras = Extras(request, planet, sampler.Octaves(), range);
  model.buffers.resize(1);  // its bytes written view by view, never held whole

  // The buffer's file: for a ".gltf" its ".bin", for a binary glTF the
  // staging file of its BIN chunk, beside the target's temporary (for a
  // target written in place, such as standard output, in the temporary
  // folder)
  const std::string binName = fs::path(fileName).replace_extension(".bin").string();
  const std::string bin = fs::path(binName).filename().string();
  std::optional<BufferFile> buffer;
  if (text) {
    buffer.emplace(staging->Place(bin), binName);
  } else if (!binary->TempPath().empty()) {
    buffer.emplace(Temporaries::Companion(binary->TempPath(), ".buffer"), fileName);
  } else {
    buffer.emplace((fs::temp_directory_path() /
                    Temporaries::Name(fs::path(fileName).filename().string(), ".tmp"))
                       .string(),
                   fileName);
  }

  tinygltf::Sampler texels;
  texels.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  texels.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  texels.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  texels.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  model.samplers.push_back(texels);

  tinygltf::Mesh mesh;
  mesh.name = Raster::Utf8Text(planet.Name);
  // With levels of detail, a mesh of one primitive for each face at each
  // level, face by face, the finest first
  const int lods = LevelsOf(request);
  std::vector<tinygltf::Mesh> levelMeshes;
  std::uint64_t offset = 0;
  FaceMesh vertices, coarser;
  // The views and accessors of a face's mesh of `subdivisions`, written to
  // the buffer: its primitive
  auto facePrimitive = [&](CubeFace face, const FaceMesh& v, int subdivisions) {
    const std::vector<std::uint32_t> indices = FaceIndices(face, subdivisions);
    const auto count = static_cast<std::size_t>(FaceVertices(subdivisions));
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = static_cast<int>(face);
    auto attribute = [&](const std::vector<float>& floats, int type) {
      const int view = AddView(model, offset, floats.size() * sizeof(float),
                               TINYGLTF_TARGET_ARRAY_BUFFER);
      offset = buffer->Put(floats);
      return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, type, count);
    };
    const int position = attribute(v.positions, TINYGLTF_TYPE_VEC3);
    model.accessors[static_cast<std::size_t>(position)].minValues = {v.min[0], v.min[1], v.min[2]};
    model.accessors[static_cast<std::size_t>(position)].maxValues = {v.max[0], v.max[1], v.max[2]};
    primitive.attributes["POSITION"] = position;
    primitive.attributes["NORMAL"] = attribute(v.normals, TINYGLTF_TYPE_VEC3);
    primitive.attributes["TEXCOORD_0"] = attribute(v.uvs, TINYGLTF_TYPE_VEC2);
    primitive.attributes["TANGENT"] = attribute(v.tangents, TINYGLTF_TYPE_VEC4);
    const int view = AddView(model, offset, indices.size() * sizeof(std::uint32_t),
                             TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    offset = buffer->Put(indices);
    primitive.indices = AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                    TINYGLTF_TYPE_SCALAR, indices.size());
    return primitive;
  };
  for (const CubeFace face : Maps::CubeFaces) {
    const auto f = static_cast<int>(face);
    const std::string name = std::string("face ") + Maps::CubeFaceName(face);
    MakeFace(face, n, w, sampler.Heights(), relief, exec, vertices, &passes, true,
             request.water || request.erosion.steps > 0 ? &sampler : nullptr, request.cube);
    const tinygltf::Primitive primitive = facePrimitive(face, vertices, n);
    if (lods == 1) {
      mesh.primitives.push_back(primitive);
    } else {
      for (int k = 0; k < lods; ++k) {
        tinygltf::Mesh level;
        level.name = LevelName(name, k);
        if (k == 0) {
          level.primitives.push_back(primitive);
        } else {
          CoarserFace(vertices, n, 1 << k, coarser);
          level.primitives.push_back(facePrimitive(face, coarser, n >> k));
        }
        levelMeshes.push_back(level);
      }
    }

    tinygltf::Material material;
    material.name = name;
    material.pbrMetallicRoughness.baseColorTexture.index = f;
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    // The roughness is the texture's (green) channel
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    material.pbrMetallicRoughness.metallicRoughnessTexture.index = 6 + f;
    material.normalTexture.index = 12 + f;
    model.materials.push_back(material);

    tinygltf::Texture texture;
    texture.name = name;
    texture.sampler = 0;
    texture.source = f;
    model.textures.push_back(texture);
  }
  for (const CubeFace face : Maps::CubeFaces) {
    tinygltf::Texture texture;
    texture.name = std::string("roughness ") + Maps::CubeFaceName(face);
    texture.sampler = 0;
    texture.source = 6 + static_cast<int>(face);
    model.textures.push_back(texture);
  }
  // The normal textures, after the colour and roughness ones
  for (const CubeFace face : Maps::CubeFaces) {
    tinygltf::Texture texture;
    texture.name = std::string("normals ") + Maps::CubeFaceName(face);
    texture.sampler = 0;
    texture.source = 12 + static_cast<int>(face);
    model.textures.push_back(texture);
  }
  vertices = FaceMesh{};
  coarser = FaceMesh{};

  for (std::size_t k = 0; k < pngs.size(); ++k) {
    std::vector<std::uint8_t>& png = pngs[k];
    tinygltf::Image image;
    image.name = std::string(k < 6 ? "albedo " : k < 12 ? "roughness " : "normals ") +
                 Maps::CubeFaceName(Maps::CubeFaces[k % 6]);
    image.mimeType = "image/png";
    image.bufferView = AddView(model, offset, png.size(), 0);
    buffer->Put(png);
    buffer->Pad4();
    offset = buffer->Size();
    model.images.push_back(image);
    png = {};
  }
  tinygltf::Node node;
  node.name = mesh.name;
  if (lods == 1) {
    model.meshes.push_back(mesh);
    node.mesh = 0;
    model.nodes.push_back(node);
  } else {
    model.meshes = std::move(levelMeshes);
    AddLevelNodes(model, node, lods, n);
  }
  tinygltf::Scene scene;
  scene.name = mesh.name;
  scene.nodes = {0};
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  if (buffer->Size() != size) throw std::logic_error("the glTF's buffer is not of its size");

  if (binary) {
    // The binary glTF's layout: its header, the JSON chunk padded with
    // spaces, the BIN chunk (the buffer, already a multiple of 4 bytes)
    std::string json = ModelJson(model, true, size, {});
    json.append(Padded4(json.size()) - json.size(), ' ');
    auto word = [&](std::uint32_t v) { binary->Write(&v, sizeof v); };
    binary->Write("glTF", 4);
    word(2);
    word(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + size));
    word(static_cast<std::uint32_t>(json.size()));
    word(0x4E4F534A);  // "JSON"
    binary->Write(json);
    word(static_cast<std::uint32_t>(size));
    word(0x004E4942);  // "BIN"
    buffer->CopyTo(*binary);
    buffer.reset();
    binary->Commit();
    return;
  }

  // JSON and the buffer beside it, made in the hidden folder under their
  // final names
  buffer->Keep();
  const std::string json = staging->Place(fileName);
  try {
    AtomicFileWriter out(json);
    out.Write(ModelJson(model, false, size, UriOf(bin)));
    out.Commit();
  } catch (const FileError& e) {
    throw FileError(fileName, e.Reason());
  }
  staging->MoveIntoPlace({fs::path(fileName).filename().string()});  // the JSON last
}

}  // namespace Globe
