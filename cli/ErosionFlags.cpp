/*
 * Registers the erosion options as plain text and later turns that text into checked numbers. Add
 * ties each option to a string of Flags; Read, called once parsing is done, lays the strings that
 * are not empty over the planet's own values.
 */
#include "ErosionFlags.h"

#include <string>
#include <utility>

#include "maps/MapOptions.h"
#include "maps/MapSampler.h"
#include "maps/OptionText.h"

namespace ErosionFlags {

void Add(CLI::App* cmd, Flags& f) {
  cmd->add_option("--erosion", f.steps,
                  "Steps of erosion of the whole planet on the drainage's grid, 0.." +
                      std::to_string(Erosion::MaxSteps) +
                      " (default: the planet file's erosion, else 0: off); each step incises "
                      "rivers, diffuses hillslopes, deposits in lakes and re-routes the water; "
                      "each erosion option given replaces one of the planet's values, and 0 "
                      "turns the planet's erosion off")
      ->type_name("STEPS");
  // The parameters as maps have them
  const std::pair<const char*, std::string*> parameters[] = {
      {"erosion-years", &f.years}, {"erosion-k", &f.k},         {"erosion-m", &f.m},
      {"erosion-n", &f.n},         {"diffusion", &f.diffusion}, {"uplift", &f.uplift}};
  // The pointer from MapOptionNamed is used unchecked, so each name above has to stay in the maps'
  // option table.
  for (const auto& [name, into] : parameters) {
    const Maps::MapOption& o = *Maps::MapOptionNamed(name);
    cmd->add_option(std::string("--") + name, *into, o.help)->type_name(o.valueName);
  }
}

Erosion::ErosionOptions Read(const Flags& f, const UnitPlanet::ErosionRec& planet) {
  Erosion::ErosionOptions o = Maps::ErosionOptionsOf(planet);
  if (!f.steps.empty()) {
    o.steps = OptionText::WholeInt(f.steps, "--erosion", 0, Erosion::MaxSteps);
    // Runs before the parameters below, so `--erosion 0 --uplift 2` still puts 2 into the
    // defaults.
    if (o.steps == 0) o = {};  // off: nothing of the planet's
  }
  const auto number = [](const std::string& text, const char* option, double& into) {
    if (!text.empty()) into = OptionText::Number(text, option);
  };
  number(f.years, "--erosion-years", o.yearsPerStep);
  number(f.k, "--erosion-k", o.k);
  number(f.m, "--erosion-m", o.m);
  number(f.n, "--erosion-n", o.n);
  number(f.diffusion, "--diffusion", o.diffusion);
  number(f.uplift, "--uplift", o.uplift);
  // Checked after merging, so a flag is judged together with the planet values it leaves in place.
  Erosion::Validate(o);
  return o;
}

}  // namespace ErosionFlags
