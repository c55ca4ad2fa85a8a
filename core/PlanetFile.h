// The planet file ".pla": 79 tab-separated key/value lines ending in CR LF.
#pragma once

#include <string>

#include "FileError.h"
#include "UnitPlanet.h"

namespace UnitPlanet {

// Writes the planet; numbers use `decimalSeparator` ('.' or ','). The file is
// written beside the target under a temporary name and replaces the target
// only when complete. Throws FileError (name and reason) on any failure; the
// previous file is then left as it was.
void SavePlanet(const std::string& fileName, const PlanetRec& p, char decimalSeparator = '.');

// Why a file was not taken.
enum class LoadStatus { Accepted, CannotOpen, TooFewLines };

// Reads the file into p. Only a file of 13 lines or more replaces p; otherwise
// p keeps its values and the status says why. A read error after opening
// throws FileError and leaves p unchanged.
LoadStatus LoadPlanet(const std::string& fileName, PlanetRec& p);

// Applies one line (without its line end) to p.
void ReadPlanetLine(std::string line, PlanetRec& p);

}  // namespace UnitPlanet
