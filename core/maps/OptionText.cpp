/*
 * Checks the shape of an option's text first and its range second, so that each refusal can say
 * which of the two was wrong. Whole is the base of the signed integer readers: AllDigits settles
 * the shape, std::from_chars the value, and WholeInt, SaturatedInt and Pair differ in what they do
 * with a number too large for an int. Number and ReliefRange leave the shape to std::from_chars
 * and require it to consume the whole text. The functions share no state, and std::from_chars
 * ignores the locale, so a decimal point is a point everywhere.
 */
#include "maps/OptionText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace OptionText {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw std::invalid_argument(message); }

// False for no digits at all, which is how "" and a lone "-" are refused.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

long long Whole(const std::string& text, const std::string& option) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? std::string_view(text).substr(1) : text;
  if (!AllDigits(digits)) Refuse(option + ": '" + text + "' is not a whole number");
  long long v = 0;
  // The sign is parsed with the digits, so the lowest long long is read exactly. The shape is
  // already known to be right, which leaves overflow as the one possible error:
  // 99999999999999999999 becomes 9223372036854775807.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  }
  return v;
}

int WholeInt(const std::string& text, const std::string& option, long long lo, long long hi) {
  const long long v = Whole(text, option);
  // Here lo and hi only word the refusal: 5 with a range of 10 to 20 is returned as it is.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    Refuse(option + ": " + text + " is out of range: " + std::to_string(lo) + " to " +
           std::to_string(hi));
  }
  return static_cast<int>(v);
}

int SaturatedInt(const std::string& text, const std::string& option) {
  return static_cast<int>(std::clamp<long long>(Whole(text, option),
                                                std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::pair<int, int> Pair(const std::string& text, const std::string& option, const char* names,
                         long long lo, long long hi) {
  const std::size_t comma = text.find(',');
  std::pair<std::string, std::string> parts;
  // Splits at the first comma, so "1,2,3" leaves "2,3" as the second part, which Whole refuses.
  if (comma != std::string::npos) parts = {text.substr(0, comma), text.substr(comma + 1)};
  try {
    // The empty message is never seen: the catch below replaces it, as it does those of Whole, by
    // one that quotes the whole text.
    if (comma == std::string::npos) Refuse("");
    // Only the shape matters in these two calls. A part with too many digits passes them and is
    // refused by WholeInt, with the range.
    Whole(parts.first, option);
    Whole(parts.second, option);
  } catch (const std::invalid_argument&) {
    Refuse(option + ": '" + text + "' is not two whole numbers " + names);
  }
  return {WholeInt(parts.first, option, lo, hi), WholeInt(parts.second, option, lo, hi)};
}

std::uint64_t Seed(const std::string& text, const std::string& option) {
  const std::string range = "0 to 18446744073709551615";
  const bool negative = !text.empty() && text[0] == '-';
  // A minus sign passes the shape check so that "-1" is reported as out of range, not as something
  // other than a number.
  if (!AllDigits(negative ? std::string_view(text).substr(1) : text)) {
    Refuse(option + ": '" + text + "' is not a whole number from " + range);
  }
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (negative || ec != std::errc()) Refuse(option + ": " + text + " is out of range: " + range);
  return v;
}

double Number(const std::string& text, const std::string& option) {
  double v = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // Each test catches another case: ptr stops early at the x of "0x10", ec reports the overflow of
  // "1e999", and isfinite refuses "inf" and "nan", which std::from_chars accepts.
  if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(v)) {
    Refuse(option + ": '" + text + "' is not a number");
  }
  return v;
}

Terrain::ReliefRange ReliefRange(const std::string& text, const std::string& option) {
  // Reports failure by its result instead of throwing, so that a bad half is refused with the full
  // LOW,HIGH text.
  auto number = [&](const std::string& part, double& v) {
    const char* first = part.data();
    const char* last = first + part.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    return !part.empty() && ec == std::errc() && ptr == last;
  };
  const std::size_t comma = text.find(',');
  Terrain::ReliefRange r;
  if (comma == std::string::npos || !number(text.substr(0, comma), r.low) ||
      !number(text.substr(comma + 1), r.high)) {
    Refuse(option + ": '" + text + "' is not LOW,HIGH (metres, e.g. -11000,9000)");
  }
  try {
    Terrain::CheckReliefRange(r);
  } catch (const std::invalid_argument& e) {
    Refuse(option + ": " + e.what());
  }
  return r;
}

bool Flag(const std::string& text, const std::string& option) {
  if (text.empty() || text == "1" || text == "true" || text == "True") return true;
  if (text == "0" || text == "false" || text == "False") return false;
  Refuse(option + ": '" + text + "' is not true or false");
}

}  // namespace OptionText
