// The options of a whole-planet map, in one table, and the one builder of a
// request from them: the tool passes its parsed options, the Python module
// its keyword arguments (as text, `-` as `_`), the window's dialog the values
// of its controls. The same defaults and the same checks for every one of
// them, the rule of the file name's extension included (FormatForName).
//
// An option's entry names it (as the tool's --NAME), gives its value's name
// in the help (none for a flag), its help line and its choices. Which kinds
// it applies to is said by the kinds' table (MapKinds.h); an option given
// for a kind that does not take it is refused naming the kinds that do.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maps/MapRequest.h"

namespace Maps {

struct MapOption {
  const char* name;       // "projection": the tool's --projection, Python's projection
  const char* valueName;  // the help's name of its value ("W"); null for a flag
  const char* help;
  std::span<const char* const> choices;  // empty: any text its reader takes
  bool required;          // the tool requires it (Python takes it by position)
  // A kind that does not take the option still does with this option given
  // (--sea-floor with --relief), and the refusal then says `appliesTo`.
  const char* with;
  const char* appliesTo;
};

// The options of `vendrola-cli map`, in the order of its help.
std::span<const MapOption> MapOptions();

// The entry named `name` (without "--"); null for any other text.
const MapOption* MapOptionNamed(std::string_view name);

// An option given: its name (without "--", `-` or `_` between words) and
// its value as text ("" for a flag given).
struct NamedOption {
  std::string name;
  std::string value;
};
using NamedOptions = std::vector<NamedOption>;

// How the refusals spell an option: the tool's "--relief-m" or Python's
// "relief_m".
enum class OptionSpelling { Tool, Keyword };
std::string OptionSpelled(std::string_view name, OptionSpelling spelling);

// The options given, each checked against `table`: an entry of it (else
// "NAME: not an option of WHAT"), given once, a choice it offers, required
// ones present; flags given as false left out. Throws std::invalid_argument.
struct CheckedOption {
  const MapOption* option;
  std::string value;
};
std::vector<CheckedOption> CheckOptions(std::span<const MapOption> table,
                                        const NamedOptions& given, OptionSpelling spelling,
                                        const char* what);
// The value of the option named `name`; null when it was not given.
const std::string* OptionValue(const std::vector<CheckedOption>& options, std::string_view name);

// The climate's options of the table, in its order.
inline constexpr const char* ClimateOptionNames[] = {"lapse-rate", "trade-limit", "polar-front"};

// The climate's options among `options` (the defaults for those not given),
// each a number in its range; throws std::invalid_argument, one line naming
// the option as `spelling` spells it, its value and what is allowed.
MapClimate ClimateOf(const std::vector<CheckedOption>& options, OptionSpelling spelling);
// Refuses the climate's options among `options` for a map or globe that
// makes no climate: one line naming the first given and what makes a
// climate (with `palette`, the biome palette too).
void RefuseClimateOptions(const std::vector<CheckedOption>& options, OptionSpelling spelling,
                          bool palette);

// The request of a map of kind `kind` written to `fileName` (empty for a
// map computed in memory: no extension) with the options given; throws
// std::invalid_argument with one line naming the option, the value and what
// is allowed, as the tool says it. An option given twice, or not of the
// table, is refused.
//
// The erosion is the planet's (`planetErosion`, PlanetRec::Erosion) for the
// kinds that take erosion when its steps are above 0, each erosion option
// given replacing one of its values (--erosion 0 turns it off and drops
// its values); otherwise only what the options say.
MapRequest BuildMapRequest(const std::string& kind, const std::string& fileName,
                           const NamedOptions& options,
                           OptionSpelling spelling = OptionSpelling::Tool,
                           const MapErosion& planetErosion = {});

// The options that give `request` back through BuildMapRequest (for the
// file name `fileName`): what the dialog's controls say, as the tool's
// command line would.
NamedOptions OptionsOf(const MapRequest& request);

}  // namespace Maps
