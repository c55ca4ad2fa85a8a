/*
 * Checks the text form of a planet in both directions: FormatPlanet and SavePlanet write it,
 * ReadPlanetLine applies one line to a PlanetRec, and LoadPlanet reads a whole file. Expected
 * bytes are built by hand from StartLines and Lines, while reading starts from Other(), a planet
 * unlike the start planet, so that a field left alone differs from a field that was read. Loads
 * that are refused must leave the planet as it was. The erosion keys come after the classic 79
 * lines and follow stricter rules: a bad value there refuses the whole file instead of being read
 * as 0.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "TestPlanets.h"
#include "erosion/Erosion.h"
#include "formats/PlanetFile.h"
#include "maps/MapSampler.h"
#include "planet/Random.h"

using namespace UnitPlanet;
using testfiles::ReadText;
using testfiles::TempDir;
using testfiles::WriteText;

namespace {

// The start planet with its one random value fixed.
PlanetRec Start() { return testplanets::StartFixedLight(); }

// The start planet as its file gives it back: layer 3's weight 1/3 keeps
// the 4 decimals of its format.
PlanetRec StartReloaded() {
  PlanetRec p = Start();
  p.NumberedLayer(3).Anteil = 0.3333;
  return p;
}

// A planet unlike the start planet in every field a file sets.
PlanetRec Other() {
  // The fixed seed makes each call return the same planet. The tests rely on this, since they load
  // into one Other() and compare with a fresh one.
  RandomGenerator rng(77);
  PlanetRec p;
  RandomPlanet(p, rng);
  p.Name = "Andere";
  p.LichtX = 0.5;
  p.LichtY = 0.25;
  p.LichtZ = -2.0;
  p.Drehung = 1.0;
  p.NumberedLayer(2).vorhanden = true;
  p.NumberedLayer(3).Invertieren = true;
  return p;
}

// Every line gets its CR LF, the last one too, so n entries give exactly n terminated lines. The
// line counts in the load tests depend on that.
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The expected file of Start(), spelled out without the formatter so that the two can disagree.
// Only fractional numbers pass through f, which swaps the point for sep. It yields 22 head lines,
// four layer blocks of 14 and a closing empty line: 22 + 56 + 1 = 79.
std::vector<std::string> StartLines(char sep) {
  auto f = [sep](std::string s) {
    for (char& c : s)
      if (c == '.') c = sep;
    return s;
  };
  std::vector<std::string> l = {
      "Brovens Kugelwerkstattler",
      "",
      "Name: \tErde",
      "Radius: \t" + f("12000.00"),
      "MittlereTemperatur: \t" + f("    0.00"),
      "TemperaturDifferenz: \t" + f("  100.00"),
      "Wasseranteil: \t" + f("0.5000"),
      "Einwohner: \t    6000",
      "Stadium: \t 2",
      "System: \t 2",
      "Ambient: \t" + f("0.1500"),
      "Diffus: \t" + f("0.8500"),
      "Glanz: \t" + f("0.0000"),
      "Blur: \t" + f("0.0000"),
      "x: \t" + f("    0.00"),
      "y: \t" + f("    0.00"),
      "Drehung: \t" + f("    0.00"),
      "Neigung: \t" + f("    0.00"),
      "Schwenkung: \t" + f("    0.00"),
      "LichtX: \t" + f("-1.000000"),
      "LichtY: \t" + f("-1.000000"),
      "LichtZ: \t" + f("1.000000"),
  };
  // Layer k has the weight 1/k, cut to 4 decimals; this is why the third comes back as 0.3333 in
  // StartReloaded().
  const char* anteil[] = {"1.0000", "0.5000", "0.3333", "0.2500"};
  for (int k = 1; k <= 4; ++k) {
    // Layer lines carry the layer number as a field of its own, so layer 2 gives "Seed:
    // \t2\t13571".
    const std::string K = std::to_string(k) + "\t";
    const std::vector<std::string> block = {
        "",
        "Noise: \t" + K,
        "vorhanden: \t" + K + (k == 1 ? "1" : "0"),
        "Anteil: \t" + K + f(anteil[k - 1]),
        "Verknuepfung: \t" + K + "    1",
        "Typ: \t" + K + "0",
        "Seed: \t" + K + "13571",
        "Anstieg: \t" + K + f("2.0000"),
        "Offset: \t" + K + f("0.5000"),
        "FracDim: \t" + K + f("1.0000"),
        "Gamma: \t" + K + f("1.0000"),
        "Invertieren: \t" + K + "0",
        "SchnittU: \t" + K + f("0.0000"),
        "SchnittO: \t" + K + f("1.0000"),
    };
    l.insert(l.end(), block.begin(), block.end());
  }
  l.push_back("");
  return l;
}

// The line of a formatted planet that starts with `key`.
std::string LineOf(const std::string& text, const std::string& key) {
  // Searching for the line break together with the key keeps a key from matching in the middle of
  // a line. The first line has no break before it and so cannot be found. For layer keys the
  // caller includes the number, as in "Seed: \t1".
  const std::size_t at = text.find("\r\n" + key);
  if (at == std::string::npos) return "";
  const std::size_t end = text.find("\r\n", at + 2);
  // The 2 skips the CR LF that was matched. With no further line break, end is npos and the huge
  // length is cut by substr to the rest of the text.
  return text.substr(at + 2, end - at - 2);
}

}  // namespace

TEST(PlanetFile, StartPlanetBytesWithPointAndComma) {
  for (char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    const std::vector<std::string> lines = StartLines(sep);
    // An assertion, because the line numbers expected in the erosion tests count on these 79
    // lines.
    ASSERT_EQ(lines.size(), 79u);
    // FormatPlanet gives the text and SavePlanet the file; both must match the same bytes, so
    // saving adds and translates nothing.
    EXPECT_EQ(FormatPlanet(Start(), sep), Lines(lines));

    TempDir dir;
    const std::string file = dir.File("start.pla");
    SavePlanet(file, Start(), sep);
    EXPECT_EQ(ReadText(file), Lines(lines));
  }
  // Any other separator is written as a point.
  EXPECT_EQ(FormatPlanet(Start(), ';'), Lines(StartLines('.')));
}

// Field widths are minimums: 12000.00 fills its 8 characters, while 123456789.00 needs 12 and is
// written whole, never cut. Likewise Stadium and System pad to 2 characters, but 123 keeps all its
// digits.
TEST(PlanetFile, NumberFormatsLikePrintfWithTiesToEven) {
  PlanetRec p = Start();
  p.Drehung = 0.125;       // exactly halfway: to the even 0.12
  p.Neigung = 0.375;       // exactly halfway: to the even 0.38
  p.Schwenkung = -0.001;   // printf keeps the sign of a negative zero result
  p.Einwohner = 2.5;       // "%8.0f": to the even 2
  p.Radius = 123456789.0;  // wider than the field
  p.MittlereTemperatur = -20.5;
  p.Stadium = -3;
  p.System = 123;
  p.NumberedLayer(1).Seed = 1234567;
  p.NumberedLayer(1).Typ = 12;
  p.LichtX = 0.1234565;  // below the half in binary: down
  const std::string text = FormatPlanet(p, ',');
  EXPECT_EQ(LineOf(text, "Drehung:"), "Drehung: \t    0,12");
  EXPECT_EQ(LineOf(text, "Neigung:"), "Neigung: \t    0,38");
  EXPECT_EQ(LineOf(text, "Schwenkung:"), "Schwenkung: \t   -0,00");
  EXPECT_EQ(LineOf(text, "Einwohner:"), "Einwohner: \t       2");
  EXPECT_EQ(LineOf(text, "Radius:"), "Radius: \t123456789,00");
  EXPECT_EQ(LineOf(text, "MittlereTemperatur:"), "MittlereTemperatur: \t  -20,50");
  EXPECT_EQ(LineOf(text, "Stadium:"), "Stadium: \t-3");
  EXPECT_EQ(LineOf(text, "System:"), "System: \t123");
  EXPECT_EQ(LineOf(text, "Seed: \t1"), "Seed: \t1\t1234567");
  EXPECT_EQ(LineOf(text, "Typ: \t1"), "Typ: \t1\t12");
  EXPECT_EQ(LineOf(text, "LichtX:"), "LichtX: \t0,123456");
  // The counterpart to 2.5 above: rounding halves upward would give 3 and 4, rounding to even
  // gives 2 and 4.
  p.Einwohner = 3.5;
  EXPECT_EQ(LineOf(FormatPlanet(p), "Einwohner:"), "Einwohner: \t       4");
}

TEST(PlanetFile, RoundTrip) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  for (char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    // The start planet comes back whole, mean temperature 0 included.
    SavePlanet(file, Start(), sep);
    // Loading into a planet with other values shows that the file sets the fields; starting from
    // Start() would hide a key that is never read.
    PlanetRec p = Other();
    p.Glanz = 0.0;  // Glanz, Blur, x and y of 0 are not taken from a file
    p.Blur = 0.0;
    ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
    EXPECT_EQ(p, StartReloaded());

    // The second planet has values with more digits than the file keeps. The exact comparisons
    // below hold because reading "0.12" gives the same double as the literal 0.12, with either
    // separator.
    PlanetRec q = Start();
    q.MittlereTemperatur = -20.5;
    q.Drehung = 0.123456;
    q.Neigung = -2.718;
    q.Schwenkung = 3.14159;
    q.LichtX = 0.1234567;
    q.NumberedLayer(3).vorhanden = true;
    q.NumberedLayer(4).Invertieren = true;
    q.NumberedLayer(2).Seed = 15999;
    q.NumberedLayer(2).Typ = 5;
    q.Glanz = 0.7;
    SavePlanet(file, q, sep);
    // Reset, or the values left by the first load could pass for values read from this file.
    p = Other();
    ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
    EXPECT_EQ(p.MittlereTemperatur, -20.5);
    EXPECT_EQ(p.Drehung, 0.12);  // angles keep 2 decimals
    EXPECT_EQ(p.Neigung, -2.72);
    EXPECT_EQ(p.Schwenkung, 3.14);
    EXPECT_EQ(p.LichtX, 0.123457);  // the light keeps 6
    EXPECT_TRUE(p.NumberedLayer(3).vorhanden);
    EXPECT_TRUE(p.NumberedLayer(4).Invertieren);
    EXPECT_FALSE(p.NumberedLayer(3).Invertieren);
    EXPECT_EQ(p.NumberedLayer(2).Seed, 15999);
    EXPECT_EQ(p.NumberedLayer(2).Typ, 5);
    EXPECT_EQ(p.Glanz, 0.7);
    EXPECT_EQ(p.NumberedLayer(3).Anteil, 0.3333);
  }
}

// A zero that is written does not always come back. For Ambient, Diffus and Radius the reader
// ignores it and the planet keeps what it held before the load, while Wasseranteil accepts 0.
TEST(PlanetFile, ZeroIsNotTakenWhereOnlyPositiveValuesAre) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  PlanetRec zero = Start();
  zero.Ambient = 0.0;
  zero.Diffus = 0.0;
  zero.Radius = 0.0;
  zero.Wasseranteil = 0.0;
  SavePlanet(file, zero);
  PlanetRec p = Other();
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  EXPECT_EQ(p.Ambient, Other().Ambient);
  EXPECT_EQ(p.Diffus, Other().Diffus);
  EXPECT_EQ(p.Radius, Other().Radius);
  EXPECT_EQ(p.Wasseranteil, 0.0);  // any value taken
}

// One line applied to a known planet: which field changes, to what.
TEST(PlanetFile, ReaderCases) {
  struct Case {
    std::string line;
    std::function<void(PlanetRec&)> expect;  // changes to Other() that the line makes
  };
  // Text that is no valid number counts as 0, and the key's own rule then decides. "12000abc"
  // leaves Radius alone because it takes positive values only, whereas "viel" sets Wasseranteil to
  // 0. Names lose their outer blanks and end at the next tab. Layer numbers outside 1 to 4 change
  // nothing; 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits.
  const Case cases[] = {
      {"Radius: \t12000,00", [](PlanetRec& p) { p.Radius = 12000.0; }},
      {"Radius: \t12000.00", [](PlanetRec& p) { p.Radius = 12000.0; }},
      {"  Radius:\t  12000.00", [](PlanetRec& p) { p.Radius = 12000.0; }},
      {"Radius: \t0.00", [](PlanetRec&) {}},
      {"Radius: \t-5", [](PlanetRec&) {}},
      {"Radius: \t", [](PlanetRec&) {}},
      {"Radius: \t1e999", [](PlanetRec&) {}},           // too large: 0, rejected
      {"Radius: \t12000abc", [](PlanetRec&) {}},        // malformed: 0, rejected
      {"Radius: \t12000.00 ", [](PlanetRec&) {}},       // trailing blank: malformed
      {"radius: \t500", [](PlanetRec&) {}},             // key spelling
      {"Radius= 500", [](PlanetRec&) {}},
      {"Radius:\t500", [](PlanetRec& p) { p.Radius = 500.0; }},
      {"Radius :\t500", [](PlanetRec&) {}},
      {"Wasseranteil: \t", [](PlanetRec& p) { p.Wasseranteil = 0.0; }},
      {"Wasseranteil: \tviel", [](PlanetRec& p) { p.Wasseranteil = 0.0; }},
      {"MittlereTemperatur: \t  -20,50", [](PlanetRec& p) { p.MittlereTemperatur = -20.5; }},
      {"Drehung: \t-0.5", [](PlanetRec& p) { p.Drehung = -0.5; }},
      {"x: \t3", [](PlanetRec& p) { p.x = 3.0; }},
      {"x: \t-3", [](PlanetRec&) {}},
      {"Einwohner: \t    6000", [](PlanetRec& p) { p.Einwohner = 6000.0; }},
      {"Stadium: \t 7", [](PlanetRec& p) { p.Stadium = 7; }},
      {"Stadium: \t 0", [](PlanetRec&) {}},
      {"Stadium: \t99999999999", [](PlanetRec&) {}},    // no 32-bit value: 0, rejected
      {"System: \t 4", [](PlanetRec& p) { p.System = 4; }},
      {"LichtZ: \t-0,5", [](PlanetRec& p) { p.LichtZ = -0.5; }},
      {"Name: \t  Neue Welt  ", [](PlanetRec& p) { p.Name = "Neue Welt"; }},
      {"Name: \tNeue\tWelt", [](PlanetRec& p) { p.Name = "Neue"; }},
      {"Name: \t   ", [](PlanetRec&) {}},
      {"Name: \t" + std::string(300, ' ') + "Lang" + std::string(300, ' '),
       [](PlanetRec& p) { p.Name = "Lang"; }},
      {"vorhanden: \t2\t1", [](PlanetRec& p) { p.NumberedLayer(2).vorhanden = true; }},
      {"vorhanden: \t2\t2", [](PlanetRec& p) { p.NumberedLayer(2).vorhanden = false; }},
      {"vorhanden: \t5\t1", [](PlanetRec&) {}},  // layer number out of range
      {"vorhanden: \t0\t1", [](PlanetRec&) {}},
      {"vorhanden: \t-1\t1", [](PlanetRec&) {}},
      {"vorhanden: \t4294967297\t1", [](PlanetRec&) {}},  // no wrap to layer 1
      {"Invertieren: \t3\t1", [](PlanetRec& p) { p.NumberedLayer(3).Invertieren = true; }},
      {"Invertieren: \t3\tja", [](PlanetRec& p) { p.NumberedLayer(3).Invertieren = false; }},
      {"Typ: \t4\t7", [](PlanetRec& p) { p.NumberedLayer(4).Typ = 7; }},
      {"Verknuepfung: \t1\t    3", [](PlanetRec& p) { p.NumberedLayer(1).Verknuepfung = 3; }},
      {"Seed: \t1\t-5", [](PlanetRec& p) { p.NumberedLayer(1).Seed = -5; }},
      {"Anteil: \t2\t0,25", [](PlanetRec& p) { p.NumberedLayer(2).Anteil = 0.25; }},
      {"SchnittU: \t1\t0.1", [](PlanetRec& p) { p.NumberedLayer(1).SchnittU = 0.1; }},
      {"SchnittO: \t1\t0.9", [](PlanetRec& p) { p.NumberedLayer(1).SchnittO = 0.9; }},
      {"Gamma: \t1\t", [](PlanetRec& p) { p.NumberedLayer(1).Gamma = 0.0; }},
      {"Anstieg: \t\t3", [](PlanetRec&) {}},  // empty layer number: 0
      {"Noise: \t1\t", [](PlanetRec&) {}},
      {"Brovens Kugelwerkstattler", [](PlanetRec&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PlanetRec p = Other();
    ReadPlanetLine(c.line, p);
    // The expected planet is Other() with the one change applied. Comparing whole records also
    // catches a line that sets a second field by mistake.
    PlanetRec want = Other();
    c.expect(want);
    EXPECT_EQ(p, want);
  }
}

TEST(PlanetFile, LoadCountsLines) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  const std::vector<std::string> start = StartLines('.');
  auto firstLines = [&](std::size_t n) {
    // The cast gives the iterator a signed offset, since n is unsigned.
    return std::vector<std::string>(start.begin(), start.begin() + static_cast<long>(n));
  };
  struct Case {
    std::string text;
    LoadStatus status;
  };
  const std::string radius = "Radius: \t500\r\n";
  // Acceptance depends on the number of lines, not on their content, and 13 is the least. Twelve
  // line feeds followed by an unterminated Radius line make 13 lines; eleven followed by a
  // terminated one make 12. The ELF string passes its length, 8, because the constructor would
  // otherwise stop at the first zero byte, and it is split after \x7f so that the E is not read as
  // another hex digit.
  const Case cases[] = {
      {Lines(firstLines(12)), LoadStatus::TooFewLines},  // valid lines, but only 12
      {Lines(firstLines(13)), LoadStatus::Accepted},
      {Lines(std::vector<std::string>(13, "")), LoadStatus::Accepted},  // 13 empty lines
      {std::string(12, '\n') + "Radius: \t500", LoadStatus::Accepted},  // last line, no end
      {std::string(12, '\n') + radius, LoadStatus::Accepted},
      {std::string(11, '\n') + radius, LoadStatus::TooFewLines},
      {"", LoadStatus::TooFewLines},
      // A zero byte makes any file binary, however many lines it has.
      {Lines(firstLines(30)) + std::string(1, '\0'), LoadStatus::NotText},
      {std::string("\x7f" "ELF\x02\x01\0\0", 8) + std::string(40, '\n'), LoadStatus::NotText},
  };
  for (const Case& c : cases) {
    // PrintToString escapes control and zero bytes, and the cut to 40 bytes keeps the trace short.
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 40)));
    WriteText(file, c.text);
    PlanetRec p = Other();
    std::string reason;
    EXPECT_EQ(LoadPlanet(file, p, reason), c.status);
    if (c.status != LoadStatus::Accepted) {
      EXPECT_EQ(p, Other());  // unchanged, though some lines were valid
      EXPECT_NE(reason.find("not a planet file"), std::string::npos) << reason;
    } else {
      EXPECT_EQ(reason, "");
    }
  }
}

TEST(PlanetFile, LoneLineFeedsAndCarriageReturns) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  std::string lf;
  for (const std::string& l : StartLines(',')) lf += l + "\n";
  WriteText(file, lf);
  PlanetRec p = Other();
  // Zeros for these four keys are not taken from the file, so they must be 0 beforehand for the
  // planets to be equal.
  p.Glanz = p.Blur = p.x = p.y = 0.0;
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  EXPECT_EQ(p, StartReloaded());

  // A carriage return that ends no line stays in the field: malformed, 0.
  WriteText(file, std::string(13, '\n') + "Wasseranteil: \t0.3\r5\r\nLichtX: \t0.5\r");
  // In "0.3\r5" the CR stands inside the field, which makes the number malformed; Wasseranteil
  // takes the resulting 0. A fresh Other() is needed, as the first load has changed p.
  p = Other();
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  EXPECT_EQ(p.Wasseranteil, 0.0);
  EXPECT_EQ(p.LichtX, 0.5);  // the CR at the end of the file is removed
}

TEST(PlanetFile, LaterLinesOverwriteEarlierOnes) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  // The 13 empty lines satisfy the minimum count. Radius goes to 100, then 200, and the final 0 is
  // ignored rather than clearing it, so 200 remains.
  WriteText(file, std::string(13, '\n') + "Radius: \t100\nRadius: \t200\nRadius: \t0\n");
  PlanetRec p = Other();
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  EXPECT_EQ(p.Radius, 200.0);
}

TEST(PlanetFile, LoadSaysWhyAFileCannotBeOpened) {
  TempDir dir;
  PlanetRec p = Other();
  std::string reason;
  EXPECT_EQ(LoadPlanet(dir.File("missing.pla"), p, reason), LoadStatus::CannotOpen);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(LoadPlanet(dir.Path().string(), p, reason), LoadStatus::CannotOpen);
  // The second call must replace the reason left in the string by the first, not add to it.
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_EQ(p, Other());
  EXPECT_EQ(LoadStatusText(LoadStatus::TooFewLines), "not a planet file (12 lines or fewer)");
}

// What is no regular file is refused without being read (or waited for: a
// pipe without a writer), and so is a file too large to be a planet file.
TEST(PlanetFile, NoFilesAndHugeFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string pipe = dir.File("pipe.pla");
  // Nobody ever opens this pipe for writing, so a plain blocking open or read would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = dir.File("huge.pla");
  // Each line is 14 bytes with its CR LF, so a tenth of the limit in lines gives about 1.4 times
  // the limit. The lines are valid ones, which leaves the size as the sole ground for refusal.
  WriteText(huge, Lines(std::vector<std::string>(MaxPlanetFileBytes / 10, "Radius: \t500")));
  const std::string largest = dir.File("largest.pla");
  std::string text = Lines(std::vector<std::string>(13, "Radius: \t500"));
  // Padding the 13 lines with line feeds to exactly MaxPlanetFileBytes shows that the limit itself
  // is still allowed.
  text.resize(MaxPlanetFileBytes, '\n');
  WriteText(largest, text);
  struct Case {
    std::string file;
    LoadStatus status;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/zero", LoadStatus::NotText, "not a planet file: a character device, not a regular file"},
      {pipe, LoadStatus::NotText, "not a planet file: a pipe, not a regular file"},
      {huge, LoadStatus::NotText, "not a planet file: larger than 1 MiB"},
      {largest, LoadStatus::Accepted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Device paths may be absent on some systems; such a case is skipped, not failed.
    if (!std::filesystem::exists(c.file)) continue;
    PlanetRec p = Other();
    std::string reason;
    EXPECT_EQ(LoadPlanet(c.file, p, reason), c.status);
    EXPECT_EQ(reason, c.reason);
    if (c.status != LoadStatus::Accepted) {
      EXPECT_EQ(p, Other());
    }
  }
}

TEST(PlanetFile, ReadErrorAfterOpeningThrowsAndKeepsThePlanet) {
  // Reading a process's memory at address 0 fails after the file was opened.
  const std::string file = "/proc/self/mem";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  PlanetRec p = Other();
  // Unlike a failed open, which LoadPlanet reports as a status, an error while reading arrives as
  // a FileError. ADD_FAILURE marks the run if the call returns normally.
  try {
    LoadPlanet(file, p);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), file);
    EXPECT_EQ(e.Reason(), "Input/output error");
  }
  EXPECT_EQ(p, Other());
}

TEST(PlanetFile, SaveFailuresNameTheFileAndTheReason) {
  TempDir dir;
  const std::string regular = dir.File("regular.pla");
  SavePlanet(regular, Start());
  struct Case {
    std::string path, reason;
  };
  // The path in the error must be the one the caller gave, the empty one included, whose message
  // then begins with ": ".
  const Case cases[] = {
      {dir.File("missing/p.pla"), "No such file or directory"},
      {regular + "/p.pla", "Not a directory"},
      {dir.Path().string(), "Is a directory"},
      {"/dev/full", "No space left on device"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      SavePlanet(c.path, Start());
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.path);
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_EQ(std::string(e.what()), c.path + ": " + c.reason);
    }
  }
  // The case below regular.pla uses that file as a folder; it must fail without harming the file.
  EXPECT_EQ(ReadText(regular), FormatPlanet(Start()));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"regular.pla"});  // no temporary left
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(PlanetFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  SavePlanet(file, Start());
  const std::string old = ReadText(file);
  PlanetRec q = Start();
  // The name alone is 5000 bytes, so the text passes the 4096 byte limit whatever the other lines
  // take.
  q.Name = std::string(5000, 'N');  // more than the limit below
  {
    testfiles::FileSizeLimit limit(4096);
    try {
      SavePlanet(file, q);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), file);
      EXPECT_EQ(e.Reason(), "File too large");
    }
  }
  EXPECT_EQ(ReadText(file), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.pla"});
  // Without the limit the same save succeeds and replaces the file.
  SavePlanet(file, q);
  EXPECT_EQ(ReadText(file), FormatPlanet(q));
}

namespace {

// The start planet with an erosion of every field away from its default,
// the doubles ones that no short decimal gives exactly.
PlanetRec Eroded() {
  // Values are chosen to expose lost digits: nextafter gives the double just above 0.5, which
  // fewer than 16 decimals would turn back into 0.5.
  PlanetRec p = Start();
  p.Erosion.steps = 37;
  p.Erosion.years = 12345.678;
  p.Erosion.k = 1.0 / 3.0 * 1e-6;
  p.Erosion.m = std::nextafter(0.5, 1.0);
  p.Erosion.n = 1.5;
  p.Erosion.diffusion = 123.456;
  p.Erosion.uplift = 1e-4;
  return p;
}

}  // namespace

TEST(PlanetFile, ErosionOffKeepsTheClassicBytes) {
  // Parameters away from their defaults are not written while the steps are 0
  PlanetRec p = Start();
  p.Erosion.k = 5e-6;
  p.Erosion.diffusion = 1.0;
  for (char sep : {'.', ','}) EXPECT_EQ(FormatPlanet(p, sep), Lines(StartLines(sep))) << sep;
}

TEST(PlanetFile, ErosionKeysFollowTheClassicLinesAndReadBackToTheBit) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  for (char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    const std::string text = FormatPlanet(Eroded(), sep);
    // The classic 79 lines first, unchanged
    const std::string classic = Lines(StartLines(sep));
    // An assertion, because substr below throws if the text is shorter than the classic part.
    ASSERT_EQ(text.compare(0, classic.size(), classic), 0);
    const std::string comma = sep == ',' ? "," : ".";
    // These values are written with as many digits as it takes to read the same double back, in
    // exponent form where that is shorter, as in 1e-04. The separator applies to them as well.
    EXPECT_EQ(text.substr(classic.size()),
              Lines({"Erosion: \t37", "ErosionJahre: \t12345" + comma + "678",
                     "ErosionK: \t3" + comma + "333333333333333e-07",
                     "ErosionM: \t0" + comma + "5000000000000001", "ErosionN: \t1" + comma + "5",
                     "Diffusion: \t123" + comma + "456", "Hebung: \t1e-04", ""}));
    SavePlanet(file, Eroded(), sep);
    PlanetRec p = Other();
    p.Glanz = 0.0;  // as the round trip of the start planet
    p.Blur = 0.0;
    ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
    PlanetRec want = StartReloaded();
    // The classic fields come back rounded to their formats, but the erosion has to match exactly.
    want.Erosion = Eroded().Erosion;
    EXPECT_EQ(p, want);
  }
}

TEST(PlanetFile, TheErosionIsTheFilesOwnNeverWhatThePlanetHeld) {
  TempDir dir;
  const std::string file = dir.File("p.pla");
  // A classic file read over an eroded planet: erosion off
  SavePlanet(file, Start());
  PlanetRec p = Eroded();
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  // Loading starts the erosion from its defaults, so the 37 steps of Eroded() must not survive a
  // file that has no erosion keys.
  EXPECT_EQ(p.Erosion, ErosionRec{});
  // Keys written by hand, in any order, some missing: the defaults there
  WriteText(file, Lines(StartLines('.')) +
                      Lines({"Hebung: \t0,002", "Erosion: \t 12 ", "ErosionK:\t2e-6"}));
  // The blank after "12 " is accepted here, whereas Radius treats a trailing blank as malformed.
  // Only steps, uplift and k appear in the file; the other fields must be the defaults, not those
  // of Eroded().
  p = Eroded();
  ASSERT_EQ(LoadPlanet(file, p), LoadStatus::Accepted);
  ErosionRec want;
  want.steps = 12;
  want.uplift = 0.002;
  want.k = 2e-6;
  EXPECT_EQ(p.Erosion, want);
  // What the classic lines set is the same with and without the keys
  PlanetRec classic = Eroded();
  SavePlanet(file, Start());
  ASSERT_EQ(LoadPlanet(file, classic), LoadStatus::Accepted);
  // Clearing the erosion leaves only what the classic lines set, which must equal a load of the
  // plain start file.
  p.Erosion = {};
  EXPECT_EQ(p, classic);
}

// A bad erosion value refuses the file with its line, key and range, and
// leaves the planet as it was.
TEST(PlanetFile, BadErosionValuesRefuseTheFile) {
  struct Case {
    std::string line, reason;
  };
  const std::string steps = "a whole number of steps from 0 to 10000";
  // An out of range message shows the number as it was read, so 1e8 appears as 1e+08 and "0,5" as
  // 0.5. Text that does not parse is quoted as it stands; nan, inf, hexadecimal and empty fields
  // belong here.
  const Case cases[] = {
      {"Erosion: \t-1", "Erosion: -1 is out of range; " + steps},
      {"Erosion: \t10001", "Erosion: 10001 is out of range; " + steps},
      {"Erosion: \t2.5", "Erosion: 2.5 is out of range; " + steps},
      {"Erosion: \tviele", "Erosion: 'viele' is not a number; " + steps},
      {"ErosionJahre: \t0", "ErosionJahre: 0 is out of range; years a step, above 0 and at most 1e7"},
      {"ErosionJahre: \t1e8", "ErosionJahre: 1e+08 is out of range; years a step, above 0 and at most 1e7"},
      {"ErosionK: \t-1", "ErosionK: -1 is out of range; an erodibility from 0 to 1"},
      {"ErosionK: \tnan", "ErosionK: 'nan' is not a number; an erodibility from 0 to 1"},
      {"ErosionK: \tinf", "ErosionK: 'inf' is not a number; an erodibility from 0 to 1"},
      {"ErosionK: \t1e-6x", "ErosionK: '1e-6x' is not a number; an erodibility from 0 to 1"},
      {"ErosionK: \t0x1p-20", "ErosionK: '0x1p-20' is not a number; an erodibility from 0 to 1"},
      {"ErosionK: \t", "ErosionK: '' is not a number; an erodibility from 0 to 1"},
      {"ErosionM: \t2.5", "ErosionM: 2.5 is out of range; an exponent of the area from 0 to 2"},
      {"ErosionN: \t0.4", "ErosionN: 0.4 is out of range; an exponent of the slope from 0.5 to 4"},
      {"Diffusion: \t1e10", "Diffusion: 1e+10 is out of range; m2 a year from 0 to 1e9"},
      {"Hebung: \t0,5", "Hebung: 0.5 is out of range; metres a year from 0 to 0.1"},
  };
  TempDir dir;
  const std::string file = dir.File("p.pla");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PlanetRec line = Other();
    // ReadPlanetLine returns the reason for a refusal and an empty string otherwise. LoadPlanet
    // puts the line number in front of it.
    EXPECT_EQ(ReadPlanetLine(c.line, line), c.reason);
    EXPECT_EQ(line, Other());
    WriteText(file, Lines(StartLines('.')) + Lines({"Erosion: \t5", c.line}));
    PlanetRec p = Other();
    std::string reason;
    EXPECT_EQ(LoadPlanet(file, p, reason), LoadStatus::BadValue);
    EXPECT_EQ(reason, "line 81: " + c.reason);
    EXPECT_EQ(p, Other());
  }
}

// The file takes what the erosion takes: at each end of each range both
// accept, just beyond both refuse.
TEST(PlanetFile, ErosionKeysTakeTheErosionsOwnRanges) {
  for (const ErosionKey& k : ErosionKeys()) {
    SCOPED_TRACE(k.key);
    // A key without a field pointer stands for the whole number of steps, where the nearest value
    // outside is 1 away: -1 and 10001. For doubles it is the adjacent double, so even a limit off
    // by the smallest possible amount shows up.
    const double below = k.field ? std::nextafter(k.least, -1e300) : k.least - 1;
    const double above = k.field ? std::nextafter(k.most, 1e300) : k.most + 1;
    for (const auto& [value, good] : {std::pair{k.least, true}, std::pair{k.most, true},
                                      std::pair{below, false}, std::pair{above, false}}) {
      SCOPED_TRACE(value);
      char text[64];
      // to_chars without a precision writes digits that read back to the same double; a fixed
      // number of decimals could round a value just outside onto the limit. It adds no terminating
      // zero, hence the length taken from r.ptr.
      const auto r = std::to_chars(text, text + sizeof text, value);
      PlanetRec p = Start();
      const bool taken = ReadPlanetLine(std::string(k.key) + ": \t" + std::string(text, r.ptr), p).empty();
      EXPECT_EQ(taken, good);
      ErosionRec e;
      // The same value goes straight into a record and through Validate, without the text. If the
      // ranges of the reader and the erosion drift apart, one of the two checks fails.
      if (k.field) e.*k.field = value;
      else e.steps = static_cast<std::int32_t>(value);
      bool valid = true;
      try {
        Erosion::Validate(Maps::ErosionOptionsOf(e));
      } catch (const std::invalid_argument&) {
        valid = false;
      }
      EXPECT_EQ(valid, good);
    }
  }
}
