// Rounding and truncation of doubles into integers, defined for every input.
//
// The computation rounds to the nearest integer with ties to even and
// truncates toward zero into 64-bit integers. A plain C++ conversion of a
// value outside the target range (or of NaN) is undefined behaviour, so every
// conversion of a value that a planet file could drive goes through here.
#pragma once

#include <cmath>
#include <cstdint>

namespace Numerics {

// 2^63 as a double: the first magnitude that has no signed 64-bit integer part.
inline constexpr double TwoTo63 = 9223372036854775808.0;

// Nearest integer, ties to even, as a double (no integer conversion).
inline double RoundHalfEven(double v) {
  // The default floating-point environment rounds to nearest, ties to even.
  return std::nearbyint(v);
}

// True when v truncated toward zero fits a signed 64-bit integer.
inline bool FitsInt64(double v) { return v > -TwoTo63 - 1.0 && v < TwoTo63; }

// Truncation toward zero into a 64-bit integer. Values without a 64-bit
// integer part (|v| >= 2^63, NaN) give 0.
inline std::int64_t TruncToInt64(double v) {
  return (v < TwoTo63 && v >= -TwoTo63) ? static_cast<std::int64_t>(v) : 0;
}

// Clamp into [lo, hi] with NaN going to lo; for any other value this equals
// "if v < lo then lo; if v > hi then hi".
inline double ClampNaNLow(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}

// Rounds v to the nearest integer (ties to even) and clamps it into [lo, hi];
// NaN gives lo. Used where a byte or a 16-bit value is produced.
inline std::int64_t RoundClamped(double v, std::int64_t lo, std::int64_t hi) {
  const double r = RoundHalfEven(v);
  if (!(r >= static_cast<double>(lo))) return lo;
  if (r > static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(r);
}

// RoundClamped(v, 0, 255) without a call to nearbyint: below 2^52 adding and
// taking away 2^52 rounds a positive double to the nearest integer, ties to
// even, in the default floating-point environment.
inline std::uint8_t RoundClampedByte(double v) {
  if (!(v > 0.0)) return 0;  // NaN, and everything that rounds to 0 or below
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>((v + 0x1.0p52) - 0x1.0p52);
}

}  // namespace Numerics
