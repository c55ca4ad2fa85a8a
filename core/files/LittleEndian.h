// The bytes of a binary file, numbers least significant byte first: the
// layout of the bitmap, Terragen and Zentarik files. Floats and doubles are
// written as their IEEE 754 bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class LittleEndianWriter {
 public:
  // The characters of `text`, without a terminator.
  void Text(std::string_view text) {
    for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  }
  void U16(std::uint16_t v) { Put(v, 2); }
  void I16(std::int16_t v) { Put(static_cast<std::uint16_t>(v), 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void F32(float v) { Put(std::bit_cast<std::uint32_t>(v), 4); }
  void F64(double v) { Put(std::bit_cast<std::uint64_t>(v), 8); }

  const std::uint8_t* Data() const { return bytes.data(); }
  std::size_t Size() const { return bytes.size(); }
  // Empties the buffer, keeping its storage for the next row.
  void Clear() { bytes.clear(); }

 private:
  void Put(std::uint64_t v, int count) {
    for (int b = 0; b < count; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  std::vector<std::uint8_t> bytes;
};
