/*
 * Pins down the text field helpers that split a tab-separated line and turn its pieces into
 * numbers. The splitting helpers consume the line they are given, so successive calls walk through
 * it from left to right, while the number parser leaves its argument alone. Bad numeric text is
 * never reported as an error: it yields 0, and callers cannot tell it from a written zero.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "formats/FieldReaders.h"

using namespace FieldReaders;

TEST(FieldReaders, TrimBlanksRemovesOnlyBlanksAtTheEnds) {
  // Only the space counts as a blank. Tabs separate fields, so "\ta \t" must come back unchanged,
  // inner space included.
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"}, {"\ta \t", "\ta \t"}, {"   ", ""}, {"", ""}, {"x", "x"},
      {std::string(300, ' ') + "long" + std::string(300, ' '), "long"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    TrimBlanks(s);
    EXPECT_EQ(s, out) << "'" << in << "'";
  }
}

TEST(FieldReaders, NextFieldCutsAtTheFirstTab) {
  std::string line = "  Radius: \t12000\tmore";
  EXPECT_EQ(NextField(line), "Radius:");
  EXPECT_EQ(line, "12000\tmore");
  EXPECT_EQ(NextField(line), "12000");
  EXPECT_EQ(NextField(line), "more");
  EXPECT_EQ(line, "");
  // An exhausted line keeps giving empty fields, so reading past the last one is harmless.
  EXPECT_EQ(NextField(line), "");

  // Two tabs in a row enclose an empty field. Merging them would shift the later values one place
  // to the left.
  line = "a\t\tb";
  EXPECT_EQ(NextField(line), "a");
  EXPECT_EQ(NextField(line), "");
  EXPECT_EQ(NextField(line), "b");
}

TEST(FieldReaders, NextIntAcceptsOnlyWholeDecimalIntegersInRange) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"5", 5}, {"  -7  ", -7}, {"+3", 3}, {"0005", 5}, {"", 0}, {"   ", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      // No 32-bit value, or no integer at all: 0, never wrapped or clamped.
      {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999999999", 0},
      {"abc", 0}, {"12abc", 0}, {"1.5", 0}, {"1 2", 0}, {"-", 0}, {"+", 0}, {"0x10", 0},
      {"1e3", 0},
  };
  for (const Case& c : cases) {
    // The extra field shows that a rejected number is still consumed: "12abc\trest" gives 0 and
    // leaves "rest", so the next read stays aligned.
    std::string line = std::string(c.text) + "\trest";
    EXPECT_EQ(NextInt(line), c.value) << "'" << c.text << "'";
    EXPECT_EQ(line, "rest");
  }
}

TEST(FieldReaders, ParseRealGrammarAndChoices) {
  struct Case {
    std::string text;
    double value;
  };
  // Either separator is allowed, but only once and without grouping. The smallest positive double
  // is about 4.9e-324, so 2e-324 lies below half of it and rounds to zero.
  const Case cases[] = {
      {"12000.00", 12000.0}, {"12000,00", 12000.0}, {"  -20.5", -20.5}, {"-20,5", -20.5},
      {"+7", 7.0}, {"1e3", 1000.0}, {"1E+3", 1000.0}, {"2,5e-3", 0.0025}, {".5", 0.5},
      {"5.", 5.0}, {"0.123456", 0.123456}, {"", 0.0}, {"   ", 0.0},
      {"1.7976931348623157e308", DBL_MAX}, {"4.9e-324", 4.9e-324},
      // Malformed: 0.
      {".", 0.0}, {"12000.00 ", 0.0}, {"12abc", 0.0}, {"abc", 0.0}, {"1,5,3", 0.0},
      {"1.000,5", 0.0}, {"inf", 0.0}, {"-inf", 0.0}, {"nan", 0.0}, {"0x10", 0.0},
      {"1e", 0.0}, {"1e+", 0.0}, {"- 1", 0.0}, {"\t1", 0.0},
      // Too large for a double: 0, no infinity.
      {"1e999", 0.0}, {"-1e999", 0.0}, {"1" + std::string(400, '0'), 0.0},
      {"1e99999999999999999999", 0.0},
      // Too small: rounds to zero.
      {"1e-400", 0.0}, {"0." + std::string(400, '0') + "1", 0.0}, {"2e-324", 0.0},
  };
  for (const Case& c : cases) {
    const double v = ParseReal(c.text);
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    EXPECT_FALSE(std::isinf(v) || std::isnan(v)) << c.text;
  }
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of a zero result needs its own check.
  EXPECT_TRUE(std::signbit(ParseReal("-1e-400")));
  EXPECT_FALSE(std::signbit(ParseReal("1e-400")));
  EXPECT_TRUE(std::signbit(ParseReal("-0,0")));
}

TEST(FieldReaders, NextRealKeepsBlanksOfTheField) {
  std::string line = "  12000.5\tX";
  EXPECT_EQ(NextReal(line), 12000.5);
  EXPECT_EQ(line, "X");
  line = "12000.5 \tX";  // a trailing blank makes the field malformed
  EXPECT_EQ(NextReal(line), 0.0);
  line = "-1,25";
  EXPECT_EQ(NextReal(line), -1.25);
  EXPECT_EQ(line, "");
}
