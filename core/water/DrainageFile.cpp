/*
 * Saves a drainage as one flat byte image and rebuilds it from those bytes. Writing puts out a
 * header that identifies planet, grid and runoff, then the per-cell arrays and the stack; parsing
 * takes the same fields in the same order, so the two must change together, along with the version
 * number. Parsing first settles whether the bytes are this format and belong to the caller's key,
 * then whether their length fits, and only then copies the arrays and checks their values. A
 * failed check throws, so a caller gets a whole drainage or none.
 */
#include "water/DrainageFile.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "formats/FileError.h"
#include "formats/FileWriter.h"

namespace Water {

namespace {

constexpr char Magic[] = "VENDROLA-DRAINAGE\n";
// Leaves out the literal's terminating null, which is not written to the file.
constexpr std::size_t MagicSize = sizeof Magic - 1;
// 2: flats drained away from higher terrain too (a file of version 1 holds
// other directions on lake surfaces)
constexpr std::uint32_t Version = 2;
constexpr std::size_t HeaderSize = MagicSize + 4 + 8 + 4 + 8 + 8;
// Bytes a cell: sea 1, filled 4, downstream 4, area 8, lake 4
constexpr std::size_t CellBytes = 1 + 4 + 4 + 8 + 4;

// Values are copied to and from the file as they lie in memory, with no byte swapping.
static_assert(std::endian::native == std::endian::little, "the file is little-endian");

template <class T>
void Put(std::vector<std::uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

template <class T>
void PutAll(AtomicFileWriter& w, const std::vector<T>& values) {
  w.Write(values.data(), values.size() * sizeof(T));
}

// Reads the bytes in order, refusing to read past their end.
class Reader {
 public:
  // Keeps a view of the bytes and a reference to the name, so both must outlive the reader.
  Reader(std::span<const std::uint8_t> bytes, const std::string& name) : b_(bytes), name_(name) {}
  template <class T>
  T Next() {
    T v;
    Need(sizeof v);
    // Copied rather than cast, since fields need not be aligned: the version starts at byte 18.
    std::memcpy(&v, b_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  template <class T>
  void Into(std::vector<T>& out, std::size_t count) {
    Need(count * sizeof(T));
    out.resize(count);
    std::memcpy(out.data(), b_.data() + at_, count * sizeof(T));
    at_ += count * sizeof(T);
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error(name_ + ": not a drainage file of this program (" + why + ")");
  }
  std::size_t Left() const { return b_.size() - at_; }

 private:
  void Need(std::size_t n) const {
    // at_ stays within the size, so the subtraction cannot wrap, whereas at_ + n could.
    if (b_.size() - at_ < n) Fail("it ends early");
  }
  std::span<const std::uint8_t> b_;
  const std::string& name_;
  std::size_t at_ = 0;
};

std::string Shortest(double v) {
  char text[32];
  // Seventeen significant digits tell any two different doubles apart, so a mismatch shows in the
  // message.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

std::uint64_t PlanetKey(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast, a signed char above 127 would be sign-extended and change the high bits of
    // the hash too.
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

void WriteDrainageFile(const std::string& fileName, const DrainageKey& key, const Drainage& d) {
  std::vector<std::uint8_t> header(Magic, Magic + MagicSize);
  Put(header, Version);
  Put(header, key.planet);
  Put(header, static_cast<std::uint32_t>(key.grid));
  Put(header, key.runoff);
  Put(header, static_cast<std::uint64_t>(d.stack.size()));
  AtomicFileWriter w(fileName);
  w.Write(header.data(), header.size());
  PutAll(w, d.sea);
  PutAll(w, d.filled);
  PutAll(w, d.downstream);
  PutAll(w, d.areaKm2);
  PutAll(w, d.lake);
  PutAll(w, d.stack);
  w.Commit();
}

Drainage ParseDrainage(std::span<const std::uint8_t> bytes, const DrainageKey& key,
                       const std::string& name) {
  Reader r(bytes, name);
  if (bytes.size() < MagicSize || std::memcmp(bytes.data(), Magic, MagicSize) != 0) {
    r.Fail("no drainage header");
  }
  for (std::size_t k = 0; k < MagicSize; ++k) r.Next<char>();
  if (const auto version = r.Next<std::uint32_t>(); version != Version) {
    r.Fail("version " + std::to_string(version) + ", not " + std::to_string(Version));
  }
  const auto planet = r.Next<std::uint64_t>();
  const auto grid = r.Next<std::uint32_t>();
  const auto runoff = r.Next<double>();
  const auto land = r.Next<std::uint64_t>();
  if (grid < static_cast<std::uint32_t>(MinGrid) || grid > static_cast<std::uint32_t>(MaxGrid)) {
    r.Fail("a grid of " + std::to_string(grid));
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(runoff >= 0.0 && runoff <= 1e12)) r.Fail("a runoff out of range");
  // The runoff is compared exactly: it was stored bit for bit, so the same setting reads back
  // equal.
  if (planet != key.planet || static_cast<int>(grid) != key.grid || !(runoff == key.runoff)) {
    throw std::runtime_error(
        name + ": the drainage of " + (planet != key.planet ? "another planet" : "this planet") +
        " on grid " + std::to_string(grid) + " with runoff " + Shortest(runoff) +
        " mm, not of this map's planet on grid " + std::to_string(key.grid) + " with runoff " +
        Shortest(key.runoff) + " mm; make it again or name another file");
  }
  const std::size_t cells = 6 * static_cast<std::size_t>(grid) * grid;
  // Testing land first bounds the product after it. For N = 4 there are 96 cells, so 2016 bytes
  // plus 4 per land cell must remain; extra bytes at the end are refused too.
  if (land > cells || r.Left() != cells * CellBytes + land * 4) r.Fail("its size is wrong");
  Drainage d;
  d.n = static_cast<int>(grid);
  d.runoffMmPerYear = runoff;
  r.Into(d.sea, cells);
  r.Into(d.filled, cells);
  r.Into(d.downstream, cells);
  r.Into(d.areaKm2, cells);
  r.Into(d.lake, cells);
  r.Into(d.stack, static_cast<std::size_t>(land));
  std::size_t seaCells = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    if (d.sea[c] > 1) r.Fail("a sea flag of " + std::to_string(d.sea[c]));
    seaCells += d.sea[c];
    if (!std::isfinite(d.filled[c])) r.Fail("a filled height that is no number");
    // Must hold before the stack check below, which uses these values as indices.
    if (d.downstream[c] != NoCell && d.downstream[c] >= cells) r.Fail("a downstream cell off the grid");
    if (!(d.areaKm2[c] >= 0.0 && std::isfinite(d.areaKm2[c]))) r.Fail("an area out of range");
    if (d.lake[c] < -1) r.Fail("a lake id of " + std::to_string(d.lake[c]));
  }
  // With the counts equal, a stack free of sea cells and repeats must hold every land cell exactly
  // once.
  if (seaCells + land != cells) r.Fail("a stack that is not the land's");
  // Every land cell once, after its downstream cell
  std::vector<std::uint8_t> seen(cells, 0);
  for (const CellIndex c : d.stack) {
    if (c >= cells || d.sea[c] || seen[c]) r.Fail("a stack that is not the land's");
    const CellIndex down = d.downstream[c];
    // This also rules out loops: the first cell of a loop on the stack would have a downstream
    // cell not yet seen. A cell draining to itself fails likewise, as it is marked only
    // afterwards.
    if (down != NoCell && !d.sea[down] && !seen[down]) r.Fail("a stack out of order");
    seen[c] = 1;
  }
  return d;
}

Drainage ReadDrainageFile(const std::string& fileName, const DrainageKey& key) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw FileError(fileName, std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError(fileName, "cannot be read");
  return ParseDrainage(bytes, key, fileName);
}

}  // namespace Water
