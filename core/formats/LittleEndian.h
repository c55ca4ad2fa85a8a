// The bytes of a binary file, numbers least significant byte first: the
// layout of the bitmap, Terragen and Zentarik files. Floats and doubles are
// written as their IEEE 754 bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
  // n values at once, for the points of a file.
  void I16s(const std::int16_t* v, std::size_t n) { PutAll(v, n); }
  void F64s(const double* v, std::size_t n) { PutAll(v, n); }

  const std::uint8_t* Data() const { return bytes.data(); }
  std::size_t Size() const { return bytes.size(); }
  // Empties the buffer, keeping its storage for the next row.
  void Clear() { bytes.clear(); }

 private:
  void Put(std::uint64_t v, int count) {
    for (int b = 0; b < count; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  // On a little-endian processor the bytes of the values as they lie in memory
  template <class T>
  void PutAll(const T* v, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      const std::size_t at = bytes.size();
      bytes.resize(at + n * sizeof(T));
      std::memcpy(bytes.data() + at, v, n * sizeof(T));
    } else {
      using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint16_t>;
      for (std::size_t i = 0; i < n; ++i) Put(std::bit_cast<Bits>(v[i]), sizeof(T));
    }
  }
  std::vector<std::uint8_t> bytes;
};
