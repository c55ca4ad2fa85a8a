// Field readers of the planet file: a line is cut into tab-separated fields.
// None of them reports a conversion error; the caller always takes the value.
// None depends on the C locale (the window may have set one).
#pragma once

#include <cstdint>
#include <string>

namespace FieldReaders {

// Removes the blanks (code 32 only, not tabs) at both ends of s.
void TrimBlanks(std::string& s);

// Cuts the text before the first tab (or the whole line) off `line`, removing
// the tab too, and returns it with its blanks trimmed.
std::string NextField(std::string& line);

// The next field (trimmed) as an optionally signed decimal integer; empty
// gives 0. A field that is not exactly a sign and digits ("12abc", "1.5",
// "0x10") gives 0, and so does one outside -2147483648..2147483647: a
// too-large integer is never wrapped or clamped.
std::int32_t NextInt(std::string& line);

// Replaces the first comma by a point and converts: optional leading blanks,
// sign, digits, optional fraction and exponent. Empty gives 0. Correctly
// rounded to the nearest double. A malformed text (trailing blanks or
// letters, a second comma, "inf", "nan") gives 0; a number too large for a
// double gives 0 (no infinity); one too small rounds to 0 with its sign.
double ParseReal(const std::string& text);

// The next field, untrimmed, through ParseReal.
double NextReal(std::string& line);

}  // namespace FieldReaders
