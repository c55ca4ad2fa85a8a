/*
 * Builds an export's request in stages: the given options are checked against the table, size and
 * extent are parsed, the format is looked up, and only then are the options tested against what
 * that format takes. The order decides which refusal the user sees when several things are wrong.
 * The names listed in the refusals are gathered from the table of exports, so they follow it when
 * a format is added.
 */
#include "maps/ViewOptions.h"

#include <stdexcept>

#include "maps/MapKinds.h"
#include "maps/OptionText.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;

namespace {

constexpr const char* UnitChoices[] = {"m", "unit"};

// BuildViewRequest looks these entries up by their literal names, so a name changed here must
// change there too. Only size has true in its fifth field, and its value is read there without a
// test for its absence.
const MapOption Options[] = {
    {"size", "N+1", "Points (pixels) a side: N + 1", {}, true, nullptr, nullptr},
    {"extent", "KM", "View extent in km: what the view's half-width stands for (default 24000)",
     {}, false, nullptr, nullptr},
    {"gray", nullptr, "Shade in gray instead of color", {}, false, nullptr, nullptr},
    {"units", "UNITS", "Heights in m (metres above sea level, the default) or unit (0..1)",
     UnitChoices, false, nullptr, nullptr},
    {"relief-m", "LOW,HIGH",
     "Metres of the heights 0 and 1 from the planet's sphere (default: -11000,9000 for a radius "
     "of 6371 km, in proportion to the radius; write --relief-m=LOW,HIGH when LOW is negative)",
     {}, false, nullptr, nullptr},
};

// The names of the exports that `take`: "a, b and c" (or "or").
template <class Take>
std::string ExportNamesWhere(Take take, const char* last) {
  std::vector<std::string> names;
  for (const ExportFormat& f : ExportFormats())
    if (take(f)) names.emplace_back(f.name);
  return ListText(names, last);
}

}  // namespace

std::span<const MapOption> ViewOptions() { return Options; }

std::string ExportNames(bool pictures, const char* last) {
  // With pictures false this selects every export whose content is not a picture.
  return ExportNamesWhere(
      [&](const ExportFormat& f) { return (f.content == ExportContent::Picture) == pictures; },
      last);
}

std::string UnitExportNames() {
  return ExportNamesWhere([](const ExportFormat& f) { return f.takesUnits; }, "and");
}

double ViewExtent(const std::string& text, const std::string& option) {
  // Stays 0 when Number refuses the text, so "abc", "0" and "-5" all end in the one message below,
  // which also names the unit.
  double v = 0.0;
  try {
    v = OptionText::Number(text, option);
  } catch (const std::invalid_argument&) {
  }
  if (!(v > 0.0)) {
    throw std::invalid_argument(option + ": '" + text + "' is not a positive number of km");
  }
  return v;
}

std::pair<const ExportFormat*, ViewRequest> BuildViewRequest(const std::string& formatName,
                                                             const NamedOptions& given,
                                                             OptionSpelling spelling) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  auto spelled = [&](std::string_view name) { return OptionSpelled(name, spelling); };
  const std::vector<CheckedOption> options =
      CheckOptions(ViewOptions(), given, spelling, "an export");
  auto value = [&](std::string_view name) { return OptionValue(options, name); };
  const std::string& sizeText = *value("size");
  // Stays a long long until the format's limits have been tested. A number too long even for that
  // comes back as the nearest one, and the refusal quotes sizeText, the digits as typed.
  const long long size = OptionText::Whole(sizeText, spelled("size"));
  const std::string* extentText = value("extent");
  // Without the option the extent is that of a default ViewRequest, so the default value is not
  // repeated here.
  const double extent = extentText ? ViewExtent(*extentText, spelled("extent")) : ViewRequest{}.extent;
  const ExportFormat* format = ExportNamed(formatName);
  // Must come before the size test, which reads the format's limits through this pointer.
  if (!format) fail("format: '" + formatName + "' is not an export");
  if (size < format->minSide || size > format->maxSide) {
    fail(spelled("size") + ": " + formatName + " takes " + std::to_string(format->minSide) +
         " to " + std::to_string(format->maxSide) + " points a side, not " + sizeText);
  }
  const bool picture = format->content == ExportContent::Picture;
  // Whether the option has a value is what counts, here and for shadeMode below; its text is not
  // read.
  if (value("gray") && !picture) {
    fail(spelled("gray") + " applies to " + ExportNames(true) + " only");
  }
  const std::string* units = value("units");
  const std::string* range = value("relief-m");
  // Either option alone is enough for the refusal, though the message names both.
  if (!format->takesUnits && (units || range)) {
    fail(spelled("units") + " and " + spelled("relief-m") + " apply to " + UnitExportNames() +
         " only");
  }
  ViewRequest view;
  // The size counts points and the request holds the index of the last one: 401 points give 400.
  view.lastIndex = static_cast<int>(size) - 1;
  view.extent = extent;
  view.shadeMode = value("gray") ? ShadeMode::Gray : ShadeMode::Color;
  // Metres unless the text is exactly "unit". The null test comes first because units may be
  // absent.
  view.units.metres = !units || *units != "unit";
  if (range) {
    // A range in metres contradicts heights of 0..1, so the pair is refused instead of one being
    // ignored. Without relief-m the request keeps its default range.
    if (!view.units.metres) {
      fail(spelled("relief-m") + " gives metres, not heights 0..1 (" + spelled("units") +
           " unit)");
    }
    view.units.range = OptionText::ReliefRange(*range, spelled("relief-m"));
  }
  return {format, view};
}

}  // namespace Maps
