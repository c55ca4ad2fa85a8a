/*
 * Checks that a drainage survives a trip through its file and that unsuitable bytes are refused
 * with a telling message. One drainage is computed, written and read back through the disk. The
 * file's raw bytes then serve as the pattern for the refusals: each case parses them from memory,
 * either altered or under a key they were not written for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "WaterFields.h"
#include "water/DrainageFile.h"

using namespace Water;

namespace {

// The iterators take the stream byte by byte, skipping no whitespace. A file that can't be opened
// gives an empty vector.
std::vector<std::uint8_t> Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The refusal of bytes read for `key`; "" when they are read.
std::string Refusal(const std::vector<std::uint8_t>& bytes, const DrainageKey& key) {
  // Only a runtime_error counts as a refusal; an exception of another kind escapes and fails the
  // test.
  try {
    ParseDrainage(bytes, key, "d.drainage");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(DrainageFile, ReadsBackWhatMapsTakeAndRefusesAnotherOrADamagedOne) {
  // A bowl: a lake, its outlet, rivers to the sea
  const CubeSphere grid(64, 6371.0);
  const Drainage d = ComputeDrainage(grid, waterfields::Bowl(), testexec::Fast(), {});
  // Without a lake the comparison of the lake arrays below would show little.
  ASSERT_FALSE(d.lakes.empty());
  const testfiles::TempDir dir;
  const DrainageKey key{PlanetKey("a planet"), 64, 500.0};
  WriteDrainageFile(dir.File("d.drainage"), key, d);
  const Drainage r = ReadDrainageFile(dir.File("d.drainage"), key);
  EXPECT_EQ(r.n, 64);
  EXPECT_EQ(r.runoffMmPerYear, 500.0);
  EXPECT_TRUE(r.sea == d.sea);
  EXPECT_TRUE(r.filled == d.filled);
  EXPECT_TRUE(r.downstream == d.downstream);
  EXPECT_TRUE(r.areaKm2 == d.areaKm2);
  EXPECT_TRUE(r.lake == d.lake);
  EXPECT_TRUE(r.stack == d.stack);

  const std::vector<std::uint8_t> good = Bytes(dir.File("d.drainage"));
  // The untouched bytes must parse, so that a refusal below comes from the case's own change.
  EXPECT_EQ(Refusal(good, key), "");
  // The header's fields: name 18, version 4, planet 8, grid 4, runoff 8, land 8
  constexpr std::size_t header = 18 + 4 + 8 + 4 + 8 + 8, cells = 6 * 64 * 64;
  // The offsets follow the file's order of arrays: sea, filled, downstream, area, lake, stack.
  // With 24576 cells, downstream starts at 50 + 24576 * 5 = 122930.
  const std::size_t downstream = header + cells * (1 + 4);
  const std::size_t stack = header + cells * (1 + 4 + 4 + 8 + 4);
  // Overwrites four bytes of a copy in the host's byte order, leaving the size unchanged.
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    DrainageKey key;
    const char* refusal;
  };
  const std::vector<std::uint8_t> empty;
  const Case cases[] = {
      {"another planet", good, {PlanetKey("another"), 64, 500.0},
       "d.drainage: the drainage of another planet on grid 64 with runoff 500 mm, not of this "
       "map's planet on grid 64 with runoff 500 mm"},
      {"another grid", good, {key.planet, 128, 500.0}, "this planet on grid 64 with runoff 500"},
      {"another runoff", good, {key.planet, 64, 250.0}, "not of this map's planet on grid 64 with runoff 250"},
      {"empty", empty, key, "no drainage header"},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), key, "its size is wrong"},
      {"another version", with(18, 1), key, "version 1, not 2"},
      {"a grid out of range", with(18 + 4 + 8, 5000), key, "a grid of 5000"},
      {"a downstream cell off the grid", with(downstream + 4 * 100, cells + 7), key,
       "a downstream cell off the grid"},
      {"a stack cell off the grid", with(stack, cells), key, "a stack that is not the land's"},
      {"a stack out of order", with(stack, d.stack.back()), key, "a stack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refusal = Refusal(c.bytes, c.key);
    // Bytes accepted by mistake give "", which holds none of the expected texts, so they fail here
    // too.
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
  }
}
