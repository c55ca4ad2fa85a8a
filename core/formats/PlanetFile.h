// The planet file ".pla": 79 tab-separated key/value lines ending in CR LF.
//
// A planet whose erosion is on (PlanetRec::Erosion, steps above 0) has eight
// lines more after the classic ones: the keys Erosion (steps), ErosionJahre
// (years a step), ErosionK, ErosionM, ErosionN, Diffusion and Hebung (uplift,
// metres a year), then an empty line. A reader that passes over keys it does
// not know reads such a file as the planet without its erosion; a planet
// with the erosion off writes the classic 79 lines exactly. Its numbers are
// written in the fewest digits that read back to the same double.
#pragma once

#include <span>
#include <string>

#include "formats/FileError.h"
#include "planet/UnitPlanet.h"

namespace UnitPlanet {

// Writes the planet; numbers use `decimalSeparator` ('.' or ','; any other
// character is taken as '.', since the reader knows only those two). The
// file is written beside the target under a temporary name and replaces the
// target only when complete. Throws FileError (name and reason) on any
// failure; the previous file is then left as it was.
//
// Numbers are formatted without the C locale's influence (the window may
// have set one): printf-style fields, rounded to the nearest output with an
// exact half going to the even neighbour (0.125 with 2 decimals is "0.12").
void SavePlanet(const std::string& fileName, const PlanetRec& p, char decimalSeparator = '.');

// The lines that SavePlanet writes, CR LF included.
std::string FormatPlanet(const PlanetRec& p, char decimalSeparator = '.');

// The largest planet file that LoadPlanet reads. A planet file is 79 short
// lines (about 2 KB); 1 MiB leaves room for any hand-edited one and keeps a
// file chosen by mistake (a disk image, a log) from being read whole.
inline constexpr long long MaxPlanetFileBytes = 1 << 20;

// Why a file was not taken.
// A file holding a zero byte is binary data, not single-byte text: it is
// refused whatever its line count, so that a file opened by mistake never
// becomes the target of the next save. NotText also refuses what is no
// regular file (a device such as /dev/zero, a pipe: looked at, never read)
// and a file larger than MaxPlanetFileBytes.
// BadValue: an erosion key whose value is no number, or one out of the
// erosion's range (the classic keys never refuse a file: see ReadPlanetLine).
enum class LoadStatus { Accepted, CannotOpen, TooFewLines, NotText, BadValue };

// Reads the file into p. Only a file of 13 lines or more, and without a bad
// erosion value, replaces p; otherwise p keeps its values and the status
// says why. The erosion is what the file's erosion keys say, the default
// record's values (off) where a key is missing, never what p held. A read error after opening
// throws FileError and leaves p unchanged.
//
// Lines end with CR LF or with a lone LF (a CR directly before the LF, or at
// the end of the file, is removed); a last line without a line end counts
// when it is not empty. What malformed or out-of-range numbers give is
// written at FieldReaders' NextInt and ParseReal: 0 in every case.
LoadStatus LoadPlanet(const std::string& fileName, PlanetRec& p);

// The same, and `reason` says why a file was not taken, ready to follow the
// file's name in a message: the system's reason ("No such file or
// directory") for CannotOpen, the line count for TooFewLines, the zero
// byte for NotText, the line, key, value and range for BadValue ("line 81:
// ErosionK: -1 is out of range; an erodibility from 0 to 1"); empty when
// accepted.
LoadStatus LoadPlanet(const std::string& fileName, PlanetRec& p, std::string& reason);

// A short English text for a status ("cannot be opened", ...).
std::string LoadStatusText(LoadStatus status);

// Applies one line (without its line end) to p. A classic key takes whatever
// its reader makes of the value; an erosion key takes only a number in its
// range, and otherwise leaves p as it was and says what is wrong ("ErosionK:
// -1 is out of range; an erodibility from 0 to 1"). Empty when nothing is
// wrong.
std::string ReadPlanetLine(std::string line, PlanetRec& p);

// An erosion key: its name in the file, its field and the values it takes,
// `least` to `most` (whole numbers only for the steps), as `range` says.
struct ErosionKey {
  const char* key;
  double ErosionRec::*field;  // null for the steps
  double least, most;
  const char* range;
};
// The seven keys in the order they are written: Erosion (the steps) first.
std::span<const ErosionKey> ErosionKeys();

}  // namespace UnitPlanet
