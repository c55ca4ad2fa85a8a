#include "ErosionFlags.h"

#include <sstream>

#include "maps/OptionText.h"

namespace ErosionFlags {

namespace {

std::string Default(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void Add(CLI::App* cmd, Flags& f) {
  const Erosion::ErosionOptions d;
  cmd->add_option("--erosion", f.steps,
                  "Steps of erosion of the whole planet on the drainage's grid, 0.." +
                      std::to_string(Erosion::MaxSteps) +
                      " (default 0: off); each step incises rivers, diffuses hillslopes, "
                      "deposits in lakes and re-routes the water")
      ->type_name("STEPS");
  cmd->add_option("--erosion-years", f.years,
                  "Years an erosion step, above 0, at most 1e7 (default " +
                      Default(d.yearsPerStep) + ")")
      ->type_name("YEARS");
  cmd->add_option("--erosion-k", f.k,
                  "Erodibility K of the stream-power law dz/dt = U - K A^m S^n (A in m2), "
                  "0..1 (default " + Default(d.k) + ")")
      ->type_name("K");
  cmd->add_option("--erosion-m", f.m,
                  "Exponent m of the upstream area, 0..2 (default " + Default(d.m) + ")")
      ->type_name("M");
  cmd->add_option("--erosion-n", f.n,
                  "Exponent n of the slope, 0.5..4 (default " + Default(d.n) + ")")
      ->type_name("N");
  cmd->add_option("--diffusion", f.diffusion,
                  "Hillslope diffusivity D, m2 a year, 0..1e9 (default " + Default(d.diffusion) +
                      "); D times the step's years is refused where the step would be unstable "
                      "on the grid")
      ->type_name("M2");
  cmd->add_option("--uplift", f.uplift,
                  "Uplift of the land, metres a year, 0..0.1 (default " + Default(d.uplift) + ")")
      ->type_name("M");
}

Erosion::ErosionOptions Read(const Flags& f) {
  Erosion::ErosionOptions o;
  if (!f.steps.empty()) {
    o.steps = OptionText::WholeInt(f.steps, "--erosion", 0, Erosion::MaxSteps);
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
  Erosion::Validate(o);
  return o;
}

}  // namespace ErosionFlags
