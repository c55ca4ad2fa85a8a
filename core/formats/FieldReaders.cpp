#include "formats/FieldReaders.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace FieldReaders {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TrimBlanks(std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  const std::size_t last = s.find_last_not_of(' ');
  s = s.substr(first, last - first + 1);
}

namespace {

// The text before the first tab, removed from `line` together with the tab.
std::string CutField(std::string& line) {
  const std::size_t tab = line.find('\t');
  std::string field;
  if (tab == std::string::npos) {
    field.swap(line);
  } else {
    field = line.substr(0, tab);
    line.erase(0, tab + 1);
  }
  return field;
}

}  // namespace

std::string NextField(std::string& line) {
  std::string field = CutField(line);
  TrimBlanks(field);
  return field;
}

// The field must be exactly an optional sign and one or more decimal digits.
// Anything else that is not empty (letters, inner blanks, a decimal point)
// has no integer value and gives 0, and so does a number outside the 32-bit
// range -2147483648..2147483647: it is never wrapped or clamped. Such values
// fall to 0 like a missing one, which a field taking only values > 0 rejects.
std::int32_t NextInt(std::string& line) {
  const std::string field = NextField(line);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
    negative = field[pos] == '-';
    ++pos;
  }
  if (pos == field.size()) return 0;  // empty, or a sign alone
  // Accumulate the magnitude with a bound, so that no digit count overflows.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; pos < field.size(); ++pos) {
    if (!IsDigit(field[pos])) return 0;
    magnitude = magnitude * 10 + (field[pos] - '0');
    if (magnitude > limit) return 0;
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);
  if (magnitude == limit) return 0;
  return static_cast<std::int32_t>(magnitude);
}

// The grammar: blanks (code 32), an optional sign, digits with an optional
// point and fraction (at least one digit before or after the point: "5.",
// ".5" and "5" are numbers, "." is not), then optionally E or e, an optional
// sign and at least one digit; nothing may follow (a trailing blank makes the
// text malformed, as the file format says). Conversion is locale-independent
// and correctly rounded to the nearest double.
//
// Choices where the format leaves one open:
// - A malformed text (letters after the digits, "1,5,3" with a second comma,
//   "inf", "nan", hexadecimal, an exponent without digits) gives 0, like an
//   empty one.
// - A number too large for a double (beyond about 1.8e308) gives 0 too: no
//   infinity ever enters a planet from a file.
// - A number too small for a double rounds to zero with its sign (1e-400
//   gives 0, -1e-400 gives -0).
double ParseReal(const std::string& input) {
  std::string text = input;
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';

  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos) return 0.0;  // empty or only blanks

  // Validate the grammar and note where the parts lie.
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t mantissaStart = pos;
  std::size_t intDigits = 0;
  while (pos < text.size() && IsDigit(text[pos])) ++pos, ++intDigits;
  std::size_t fracDigits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return 0.0;
  const std::size_t mantissaEnd = pos;
  std::int64_t exponent = 0;  // saturated: only its sign and size matter below
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool expNegative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      expNegative = text[pos] == '-';
      ++pos;
    }
    std::size_t expDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (exponent < 1000000000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos, ++expDigits;
    }
    if (expDigits == 0) return 0.0;
    if (expNegative) exponent = -exponent;
  }
  if (pos != text.size()) return 0.0;

  // std::from_chars takes no '+' and no leading blanks; it gets the unsigned
  // number and the sign is applied afterwards.
  const char* first = text.data() + mantissaStart;
  const char* last = text.data() + text.size();
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the decimal magnitude, the
    // position of the first non-zero digit plus the exponent.
    std::int64_t magnitude = exponent;
    std::size_t i = mantissaStart;
    std::int64_t leadingZeros = 0;
    while (i < mantissaEnd && (text[i] == '0' || text[i] == '.')) {
      if (text[i] == '0' && i >= mantissaStart + intDigits) ++leadingZeros;
      ++i;
    }
    std::int64_t significantIntDigits = 0;
    for (std::size_t k = i; k < mantissaStart + intDigits; ++k) ++significantIntDigits;
    magnitude += significantIntDigits > 0 ? significantIntDigits : -leadingZeros;
    if (magnitude > 0) return 0.0;   // too large: no value
    return negative ? -0.0 : 0.0;    // too small: rounds to zero
  }
  if (ec != std::errc() || ptr != last) return 0.0;  // not expected after validation
  return negative ? -value : value;
}

double NextReal(std::string& line) { return ParseReal(CutField(line)); }

}  // namespace FieldReaders
