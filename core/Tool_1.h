// Field readers of the planet file: a line is cut into tab-separated fields.
// None of them reports a conversion error; the caller always takes the value.
#pragma once

#include <cstdint>
#include <string>

namespace Tool_1 {

// Removes the blanks (code 32 only, not tabs) at both ends of s.
void TrimBlanks(std::string& s);

// Cuts the text before the first tab (or the whole line) off `line`, removing
// the tab too, and returns it with its blanks trimmed.
std::string NextField(std::string& line);

// The next field (trimmed) as an optionally signed decimal integer; empty
// gives 0.
std::int32_t NextInt(std::string& line);

// Replaces the first comma by a point and converts: optional leading blanks,
// sign, digits, optional fraction and exponent. Empty gives 0.
double ParseReal(const std::string& text);

// The next field, untrimmed, through ParseReal.
double NextReal(std::string& line);

}  // namespace Tool_1
