#include "formats/PlanetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "formats/FileWriter.h"
#include "formats/FieldReaders.h"

namespace UnitPlanet {

namespace {

const char* const LineEnd = "\r\n";

// printf's "%W.Df" without the locale: fixed-point with D decimals,
// right-aligned in W characters, a leading minus for negative numbers
// (-0.001 gives "-0.00", as printf does), the decimal point replaced by
// `separator`. std::to_chars rounds the double's exact binary value to the
// nearest output, and a value exactly halfway between two outputs (0.125 to
// 2 decimals, 2.5 to none) goes to the even one: "0.12", "2". Most decimal
// halves (0.005, say) are not exactly representable, so the side of the half
// that the double lies on decides. This is what glibc's printf gives too.
std::string FormatFixed(double v, int width, int decimals, char separator) {
  char buf[400];  // the largest double has 309 integer digits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  const std::size_t point = s.find('.');
  if (point != std::string::npos) s[point] = separator;
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// printf's "%Wd".
std::string FormatInt(std::int32_t v, int width) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

class PlanetWriter {
 public:
  explicit PlanetWriter(char separator) : sep(separator) {}

  void Line(const std::string& text) { out += text + LineEnd; }
  void General(const char* key, const std::string& value) {
    Line(std::string(key) + ": \t" + value);
  }
  void Layer(const char* key, int k, const std::string& value) {
    Line(std::string(key) + ": \t" + static_cast<char>('0' + k) + "\t" + value);
  }
  std::string F(double v, int width, int decimals) const {
    return FormatFixed(v, width, decimals, sep);
  }
  static std::string Bool(bool b) { return b ? "1" : "0"; }

  std::string out;

 private:
  char sep;
};

// Which values a key takes when read.
enum class Take { Any, Positive };

bool Taken(double v, Take take) { return take == Take::Any || v > 0.0; }

// The fewest digits that read back to the same double ("1e-06", "0.5").
std::string ShortestReal(double v, char separator) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  const std::size_t point = s.find('.');
  if (point != std::string::npos) s[point] = separator;
  return s;
}

// An erosion value as written: blanks around it allowed, one comma for the
// point; anything else (letters after the number, "inf", "nan", "0x1p3",
// an empty field) is no number.
std::optional<double> ErosionNumber(std::string text) {
  FieldReaders::TrimBlanks(text);
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  if (text.empty() || text[0] == '+') return std::nullopt;
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Applies an erosion key's value; what is wrong with it, or empty.
std::string ReadErosionValue(const ErosionKey& k, const std::string& field, ErosionRec& e) {
  std::string text = field;
  FieldReaders::TrimBlanks(text);
  const std::string name = std::string(k.key) + ": ";
  const std::optional<double> v = ErosionNumber(text);
  if (!v) return name + "'" + text + "' is not a number; " + k.range;
  const bool whole = k.field || *v == std::floor(*v);
  if (!whole || *v < k.least || *v > k.most) {
    return name + ShortestReal(*v, '.') + " is out of range; " + k.range;
  }
  if (k.field) e.*k.field = *v;
  else e.steps = static_cast<std::int32_t>(*v);
  return {};
}

}  // namespace

std::span<const ErosionKey> ErosionKeys() {
  // The erosion's own ranges (erosion/Erosion.h), which its tests hold these to
  static const ErosionKey keys[] = {
      {"Erosion", nullptr, 0.0, 10000.0, "a whole number of steps from 0 to 10000"},
      {"ErosionJahre", &ErosionRec::years, 1e-300, 1e7, "years a step, above 0 and at most 1e7"},
      {"ErosionK", &ErosionRec::k, 0.0, 1.0, "an erodibility from 0 to 1"},
      {"ErosionM", &ErosionRec::m, 0.0, 2.0, "an exponent of the area from 0 to 2"},
      {"ErosionN", &ErosionRec::n, 0.5, 4.0, "an exponent of the slope from 0.5 to 4"},
      {"Diffusion", &ErosionRec::diffusion, 0.0, 1e9, "m2 a year from 0 to 1e9"},
      {"Hebung", &ErosionRec::uplift, 0.0, 0.1, "metres a year from 0 to 0.1"},
  };
  return keys;
}

std::string FormatPlanet(const PlanetRec& p, char decimalSeparator) {
  const char sep = decimalSeparator == ',' ? ',' : '.';
  PlanetWriter w(sep);
  w.Line("Brovens Kugelwerkstattler");
  w.Line("");
  w.General("Name", p.Name);
  w.General("Radius", w.F(p.Radius, 8, 2));
  w.General("MittlereTemperatur", w.F(p.MittlereTemperatur, 8, 2));
  w.General("TemperaturDifferenz", w.F(p.TemperaturDifferenz, 8, 2));
  w.General("Wasseranteil", w.F(p.Wasseranteil, 6, 4));
  w.General("Einwohner", w.F(p.Einwohner, 8, 0));
  w.General("Stadium", FormatInt(p.Stadium, 2));
  w.General("System", FormatInt(p.System, 2));
  w.General("Ambient", w.F(p.Ambient, 6, 4));
  w.General("Diffus", w.F(p.Diffus, 6, 4));
  w.General("Glanz", w.F(p.Glanz, 6, 4));
  w.General("Blur", w.F(p.Blur, 6, 4));
  w.General("x", w.F(p.x, 8, 2));
  w.General("y", w.F(p.y, 8, 2));
  w.General("Drehung", w.F(p.Drehung, 8, 2));
  w.General("Neigung", w.F(p.Neigung, 8, 2));
  w.General("Schwenkung", w.F(p.Schwenkung, 8, 2));
  w.General("LichtX", w.F(p.LichtX, 8, 6));
  w.General("LichtY", w.F(p.LichtY, 8, 6));
  w.General("LichtZ", w.F(p.LichtZ, 8, 6));
  for (int k = 1; k <= LayerCount; ++k) {
    const NoiseRec& l = p.NumberedLayer(k);
    w.Line("");
    w.Line(std::string("Noise: \t") + static_cast<char>('0' + k) + "\t");
    w.Layer("vorhanden", k, PlanetWriter::Bool(l.vorhanden));
    w.Layer("Anteil", k, w.F(l.Anteil, 6, 4));
    w.Layer("Verknuepfung", k, FormatInt(l.Verknuepfung, 5));
    w.Layer("Typ", k, FormatInt(l.Typ, 1));
    w.Layer("Seed", k, FormatInt(l.Seed, 5));
    w.Layer("Anstieg", k, w.F(l.Anstieg, 6, 4));
    w.Layer("Offset", k, w.F(l.Offset, 6, 4));
    w.Layer("FracDim", k, w.F(l.FracDim, 6, 4));
    w.Layer("Gamma", k, w.F(l.Gamma, 6, 4));
    w.Layer("Invertieren", k, PlanetWriter::Bool(l.Invertieren));
    w.Layer("SchnittU", k, w.F(l.SchnittU, 6, 4));
    w.Layer("SchnittO", k, w.F(l.SchnittO, 6, 4));
  }
  w.Line("");
  if (p.Erosion.steps > 0) {
    for (const ErosionKey& k : ErosionKeys()) {
      w.General(k.key, k.field ? ShortestReal(p.Erosion.*k.field, sep)
                               : FormatInt(p.Erosion.steps, 1));
    }
    w.Line("");
  }
  return w.out;
}

void SavePlanet(const std::string& fileName, const PlanetRec& p, char decimalSeparator) {
  WriteFileAtomically(fileName, FormatPlanet(p, decimalSeparator));
}

std::string ReadPlanetLine(std::string line, PlanetRec& p) {
  using FieldReaders::NextField;
  using FieldReaders::NextInt;
  using FieldReaders::NextReal;
  const std::string first = NextField(line);

  for (const ErosionKey& k : ErosionKeys()) {
    if (first != std::string(k.key) + ":") continue;
    return ReadErosionValue(k, NextField(line), p.Erosion);
  }

  struct GeneralReal {
    const char* key;
    double PlanetRec::*field;
    Take take;
  };
  // In the reader's key order; Stadium, System and Name are handled apart.
  static const GeneralReal generalsA[] = {
      {"Radius:", &PlanetRec::Radius, Take::Positive},
      {"MittlereTemperatur:", &PlanetRec::MittlereTemperatur, Take::Any},
      {"TemperaturDifferenz:", &PlanetRec::TemperaturDifferenz, Take::Positive},
      {"Wasseranteil:", &PlanetRec::Wasseranteil, Take::Any},
      {"Ambient:", &PlanetRec::Ambient, Take::Positive},
      {"Diffus:", &PlanetRec::Diffus, Take::Positive},
      {"Glanz:", &PlanetRec::Glanz, Take::Positive},
      {"Blur:", &PlanetRec::Blur, Take::Positive},
      {"x:", &PlanetRec::x, Take::Positive},
      {"y:", &PlanetRec::y, Take::Positive},
      {"Drehung:", &PlanetRec::Drehung, Take::Any},
      {"Neigung:", &PlanetRec::Neigung, Take::Any},
      {"Schwenkung:", &PlanetRec::Schwenkung, Take::Any},
  };
  for (const GeneralReal& g : generalsA) {
    if (first != g.key) continue;
    const double v = NextReal(line);
    if (Taken(v, g.take)) p.*g.field = v;
    return {};
  }

  struct LayerKey {
    const char* key;
    double NoiseRec::*real;
    std::int32_t NoiseRec::*integer;
    bool NoiseRec::*flag;
  };
  static const LayerKey layerKeys[] = {
      {"vorhanden:", nullptr, nullptr, &NoiseRec::vorhanden},
      {"Anteil:", &NoiseRec::Anteil, nullptr, nullptr},
      {"Verknuepfung:", nullptr, &NoiseRec::Verknuepfung, nullptr},
      {"Typ:", nullptr, &NoiseRec::Typ, nullptr},
      {"Seed:", nullptr, &NoiseRec::Seed, nullptr},
      {"Anstieg:", &NoiseRec::Anstieg, nullptr, nullptr},
      {"Offset:", &NoiseRec::Offset, nullptr, nullptr},
      {"FracDim:", &NoiseRec::FracDim, nullptr, nullptr},
      {"Gamma:", &NoiseRec::Gamma, nullptr, nullptr},
      {"Invertieren:", nullptr, nullptr, &NoiseRec::Invertieren},
      {"SchnittU:", &NoiseRec::SchnittU, nullptr, nullptr},
      {"SchnittO:", &NoiseRec::SchnittO, nullptr, nullptr},
  };
  for (const LayerKey& l : layerKeys) {
    if (first != l.key) continue;
    const std::int32_t k = NextInt(line);
    if (k < 1 || k > LayerCount) return {};
    NoiseRec& layer = p.NumberedLayer(k);
    if (l.real) {
      layer.*l.real = NextReal(line);
    } else if (l.integer) {
      layer.*l.integer = NextInt(line);
    } else {
      layer.*l.flag = NextInt(line) == 1;
    }
    return {};
  }

  if (first == "Einwohner:") {
    const double v = NextReal(line);
    if (v > 0.0) p.Einwohner = v;
  } else if (first == "Stadium:") {
    const std::int32_t v = NextInt(line);
    if (v > 0) p.Stadium = v;
  } else if (first == "System:") {
    const std::int32_t v = NextInt(line);
    if (v > 0) p.System = v;
  } else if (first == "Name:") {
    std::string name = NextField(line);
    if (!name.empty()) p.Name = std::move(name);
  } else if (first == "LichtX:") {
    p.LichtX = NextReal(line);
  } else if (first == "LichtY:") {
    p.LichtY = NextReal(line);
  } else if (first == "LichtZ:") {
    p.LichtZ = NextReal(line);
  }
  return {};
}

namespace {

// An open file, closed when the handle goes (reading: nothing to check on close).
struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, CloseFile>;

// What a file that is not a regular one is, for a message.
const char* FileKind(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string TooLargeReason() {
  static_assert(MaxPlanetFileBytes % (1 << 20) == 0, "the cap in whole MiB");
  return "not a planet file: larger than " + std::to_string(MaxPlanetFileBytes >> 20) + " MiB";
}

// Lines of a text: a line feed ends a line, and a carriage return directly
// before it (or at the very end of the text) is removed, so CR LF files and
// LF-only files read alike. A carriage return anywhere else stays in the
// line. A last line without a line end counts as a line when it is not empty.
class LineSplitter {
 public:
  template <typename OnLine>
  void Feed(const char* data, std::size_t size, OnLine&& onLine) {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        onLine(current);
        current.clear();
      } else {
        current += data[i];
      }
    }
  }
  template <typename OnLine>
  void Finish(OnLine&& onLine) {
    if (current.empty()) return;
    if (current.back() == '\r') current.pop_back();
    onLine(current);
    current.clear();
  }

 private:
  std::string current;
};

}  // namespace

LoadStatus LoadPlanet(const std::string& fileName, PlanetRec& p, std::string& reason) {
  reason.clear();
  // Opened without waiting (a pipe without a writer would block here) and
  // looked at before anything is read: only a regular file of a sane size is
  // read, never a device (/dev/zero would be read forever) or a pipe
  errno = 0;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::generic_category().message(errno != 0 ? errno : ENOENT);
    return LoadStatus::CannotOpen;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) {
      reason = std::generic_category().message(EISDIR);
      return LoadStatus::CannotOpen;
    }
    reason = std::string("not a planet file: ") + FileKind(st.st_mode) + ", not a regular file";
    return LoadStatus::NotText;
  }
  if (st.st_size > MaxPlanetFileBytes) {
    ::close(fd);
    reason = TooLargeReason();
    return LoadStatus::NotText;
  }
  errno = 0;
  const FileHandle file(::fdopen(fd, "rb"));
  std::FILE* f = file.get();
  if (!f) {
    const int err = errno != 0 ? errno : ENOMEM;
    ::close(fd);
    reason = std::generic_category().message(err);
    return LoadStatus::CannotOpen;
  }

  PlanetRec w = p;
  w.Erosion = {};  // a file without the erosion's keys is a planet without erosion
  long long lines = 0;
  std::string bad;  // the first bad value's line
  auto onLine = [&](const std::string& line) {
    ++lines;
    if (line.size() <= 3) return;
    std::string wrong = ReadPlanetLine(line, w);
    if (!wrong.empty() && bad.empty()) bad = "line " + std::to_string(lines) + ": " + wrong;
  };
  LineSplitter splitter;
  bool binary = false;
  char buf[1 << 16];
  long long total = 0;  // a file that grew after the look above is cut off at the cap too
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buf, 1, sizeof buf, f);
    total += static_cast<long long>(got);
    if (total > MaxPlanetFileBytes) {
      reason = TooLargeReason();
      return LoadStatus::NotText;
    }
    if (got > 0 && std::memchr(buf, 0, got) != nullptr) binary = true;
    if (got > 0 && !binary) splitter.Feed(buf, got, onLine);
    if (got < sizeof buf) {
      if (std::ferror(f)) {
        const int err = errno != 0 ? errno : EIO;
        throw FileError(fileName, std::generic_category().message(err));
      }
      break;
    }
  }
  splitter.Finish(onLine);

  if (binary) {
    reason = "not a planet file: it holds binary data (a zero byte)";
    return LoadStatus::NotText;
  }
  if (lines <= 12) {
    reason = "not a planet file: " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
             ", at least 13 are needed";
    return LoadStatus::TooFewLines;
  }
  if (!bad.empty()) {
    reason = std::move(bad);
    return LoadStatus::BadValue;
  }
  p = std::move(w);
  return LoadStatus::Accepted;
}

LoadStatus LoadPlanet(const std::string& fileName, PlanetRec& p) {
  std::string reason;
  return LoadPlanet(fileName, p, reason);
}

std::string LoadStatusText(LoadStatus status) {
  switch (status) {
    case LoadStatus::Accepted:
      return "accepted";
    case LoadStatus::CannotOpen:
      return "cannot be opened";
    case LoadStatus::TooFewLines:
      return "not a planet file (12 lines or fewer)";
    case LoadStatus::NotText:
      return "not a planet file (binary data)";
    case LoadStatus::BadValue:
      return "a bad erosion value";
  }
  return "unknown";
}

}  // namespace UnitPlanet
