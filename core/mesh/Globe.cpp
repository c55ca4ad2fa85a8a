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
#include <stdexcept>
#include <streambuf>
#include <system_error>

#include "exec/ParallelRows.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/PlanetFile.h"
#include "formats/RasterWriter.h"
#include "formats/StagingFolder.h"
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

// The masks map whose cube faces give the textures: its albedo colours (the
// colour map's) and its water mask.
Maps::MapRequest TextureRequest(const GlobeRequest& r) {
  Maps::MapRequest map;
  map.kind = Maps::Kind::Masks;
  map.projection = Maps::Projection::Cube;
  map.width = r.textureWidth;
  map.water = r.water;
  map.grid = r.grid;
  map.runoff = r.runoff;
  map.minAreaKm2 = r.minAreaKm2;
  return map;
}

// The normal map whose cube faces are the normal textures: the mesh's
// metres, exaggeration and sea.
Maps::MapRequest NormalRequest(const GlobeRequest& r) {
  Maps::MapRequest map = TextureRequest(r);
  map.kind = Maps::Kind::Normal;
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

// An output stream's bytes handed to an AtomicFileWriter; the writer's
// failure is kept, to be thrown once the stream is done.
class WriterStream : public std::streambuf {
 public:
  explicit WriterStream(AtomicFileWriter& writer) : writer_(writer) {}
  std::exception_ptr Failure() const { return failure_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (failure_) return 0;
    try {
      writer_.Write(data, static_cast<std::size_t>(count));
      return count;
    } catch (...) {
      failure_ = std::current_exception();
      return 0;
    }
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  AtomicFileWriter& writer_;
  std::exception_ptr failure_;
};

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

// Copies `values` into buffer 0 at `offset` and returns the offset after them.
template <class T>
std::uint64_t Put(tinygltf::Model& model, std::uint64_t offset, const std::vector<T>& values) {
  const std::size_t bytes = values.size() * sizeof(T);
  if (bytes > 0) std::memcpy(model.buffers[0].data.data() + offset, values.data(), bytes);
  return offset + bytes;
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
  if (r.water) {
    o["water_grid"] = tinygltf::Value(r.grid);
    o["water_runoff_mm"] = tinygltf::Value(r.runoff);
    o["water_min_area_km2"] = tinygltf::Value(Maps::WaterMinAreaKm2(planet, TextureRequest(r)));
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
  return 6 * (VertexBytes(r.subdivisions) + IndexBytes(r.subdivisions) + Padded4(png) +
              Padded4(gray)) +
         json;
}

void CheckGlobeRequest(const GlobeRequest& r) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  if (r.water) Maps::CheckMapRequest(TextureRequest(r));  // the drainage's grid and runoff
  if (r.subdivisions < MinSubdivisions || r.subdivisions > MaxSubdivisions) {
    fail("subdivisions: " + std::to_string(MinSubdivisions) + " to " +
         std::to_string(MaxSubdivisions) + " a face edge, not " + std::to_string(r.subdivisions));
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
  if (r.relief) CheckReliefRange(*r.relief);
  const std::uint64_t bound = GlobeBytesBound(r);
  if (bound > MaxGlobeBytes) {
    fail("a globe of " + std::to_string(r.subdivisions) + " subdivisions with textures " +
         std::to_string(r.textureWidth) + " texels wide could take " +
         std::to_string((bound + (1 << 20) - 1) >> 20) + " MiB, more than the " +
         std::to_string(MaxGlobeBytes >> 20) +
         " MiB a globe may take: choose fewer subdivisions or narrower textures");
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
                      request.sea, range.high - range.low};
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

  // Progress: the textures' bands, then the faces' loops
  const int n = request.subdivisions;
  const int w = request.textureWidth;
  const Maps::MapRequest textures = TextureRequest(request);
  const Maps::MapRequest normalTextures = NormalRequest(request);
  const Maps::MapPart facePart{CubeFace::PosX, 0, 0, w, w};
  Exec::RowPasses passes(control, 6 * (Maps::MapSampler::PartRows(textures, facePart) +
                                       Maps::MapSampler::PartRows(normalTextures, facePart) +
                                       FaceLoopRows(n)));

  // The colour textures, one PNG per face, the roughness textures after
  // them, computed with the colours (the face's water mask is kept
  // meanwhile, a byte a texel), then the normal textures; the mesh takes
  // the same heights
  const Maps::MapSampler sampler(textures, planet, exec);
  std::vector<std::vector<std::uint8_t>> pngs(18);
  std::vector<double> levels;
  std::vector<std::uint8_t> water;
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
      levels.assign(band.rgb.size() / 3, 0.0);
      band.heights = levels;
      sampler.FillMask(part, band, 0, &passes);  // water, 0 or 1
      const std::size_t at = static_cast<std::size_t>(band.firstRow) * static_cast<std::size_t>(w);
      for (std::size_t i = 0; i < levels.size(); ++i) water[at + i] = levels[i] > 0.5 ? 1 : 0;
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
  const Maps::MapSampler normals(normalTextures, planet, exec, nullptr, sampler.Drainage());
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
  std::uint64_t size = 6 * (VertexBytes(n) + IndexBytes(n));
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
  model.buffers.resize(1);
  model.buffers[0].data.resize(static_cast<std::size_t>(size));

  tinygltf::Sampler texels;
  texels.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  texels.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  texels.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  texels.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  model.samplers.push_back(texels);

  tinygltf::Mesh mesh;
  mesh.name = Raster::Utf8Text(planet.Name);
  std::uint64_t offset = 0;
  FaceMesh vertices;
  for (const CubeFace face : Maps::CubeFaces) {
    const auto f = static_cast<int>(face);
    const std::string name = std::string("face ") + Maps::CubeFaceName(face);
    MakeFace(face, n, w, sampler.Heights(), relief, exec, vertices, &passes, true,
             request.water ? &sampler : nullptr);
    const std::vector<std::uint32_t> indices = FaceIndices(face, n);
    const auto count = static_cast<std::size_t>(FaceVertices(n));

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = f;
    auto attribute = [&](const std::vector<float>& values, int type) {
      const int view = AddView(model, offset, values.size() * sizeof(float),
                               TINYGLTF_TARGET_ARRAY_BUFFER);
      offset = Put(model, offset, values);
      return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, type, count);
    };
    const int position = attribute(vertices.positions, TINYGLTF_TYPE_VEC3);
    model.accessors[static_cast<std::size_t>(position)].minValues = {
        vertices.min[0], vertices.min[1], vertices.min[2]};
    model.accessors[static_cast<std::size_t>(position)].maxValues = {
        vertices.max[0], vertices.max[1], vertices.max[2]};
    primitive.attributes["POSITION"] = position;
    primitive.attributes["NORMAL"] = attribute(vertices.normals, TINYGLTF_TYPE_VEC3);
    primitive.attributes["TEXCOORD_0"] = attribute(vertices.uvs, TINYGLTF_TYPE_VEC2);
    primitive.attributes["TANGENT"] = attribute(vertices.tangents, TINYGLTF_TYPE_VEC4);
    const int view = AddView(model, offset, indices.size() * sizeof(std::uint32_t),
                             TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    offset = Put(model, offset, indices);
    primitive.indices = AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                    TINYGLTF_TYPE_SCALAR, indices.size());
    mesh.primitives.push_back(primitive);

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

  for (std::size_t k = 0; k < pngs.size(); ++k) {
    std::vector<std::uint8_t>& png = pngs[k];
    tinygltf::Image image;
    image.name = std::string(k < 6 ? "albedo " : k < 12 ? "roughness " : "normals ") +
                 Maps::CubeFaceName(Maps::CubeFaces[k % 6]);
    image.mimeType = "image/png";
    image.bufferView = AddView(model, offset, png.size(), 0);
    Put(model, offset, png);
    offset += Padded4(png.size());
    model.images.push_back(image);
    png = {};
  }
  model.meshes.push_back(mesh);

  tinygltf::Node node;
  node.name = mesh.name;
  node.mesh = 0;
  model.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.name = mesh.name;
  scene.nodes = {0};
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  tinygltf::TinyGLTF gltf;
  if (binary) {
    WriterStream bytes(*binary);
    std::ostream out(&bytes);
    const bool written = gltf.WriteGltfSceneToStream(&model, out, false, true);
    if (bytes.Failure()) std::rethrow_exception(bytes.Failure());
    if (!written || !out.flush()) throw FileError(fileName, "the glTF could not be written");
    binary->Commit();
    return;
  }

  // JSON and the buffer beside it, made in the hidden folder under their
  // final names; tinygltf names the buffer's file after its URI
  const std::string bin = fs::path(fileName).replace_extension(".bin").filename().string();
  const std::string uri = UriOf(bin);
  model.buffers[0].uri = uri;
  const std::string json = staging->Place(fileName);
  errno = 0;
  const bool written = gltf.WriteGltfSceneToFile(&model, json, false, false, true, false);
  // The system's reason of the last failed write, which tinygltf's streams
  // keep to themselves
  const int writeError = errno;
  if (!written) throw FileError(fileName, "the glTF could not be written");
  std::error_code ec;
  if (uri != bin) fs::rename(staging->Place(uri), staging->Place(bin), ec);
  // tinygltf's streams are not checked as they close: a short file is a failed one
  if (ec || fs::file_size(staging->Place(bin), ec) != size || ec) {
    const bool storage = writeError == ENOSPC || writeError == EFBIG || writeError == EDQUOT ||
                         writeError == EIO;
    throw FileError(fs::path(fileName).replace_extension(".bin").string(),
                    ec        ? ec.message()
                    : storage ? std::generic_category().message(writeError)
                              : "the buffer could not be written completely");
  }
  if (fs::file_size(json, ec) == 0 || ec) {
    throw FileError(fileName, ec ? ec.message() : "the glTF could not be written completely");
  }
  staging->MoveIntoPlace({fs::path(fileName).filename().string()});  // the JSON last
}

}  // namespace Globe
