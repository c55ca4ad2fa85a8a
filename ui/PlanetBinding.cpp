/*
 * Moves values between the planet's fields and the window's controls by walking one table,
 * AllRows, so binding a control means adding a row. Show goes from planet to controls through
 * Target, scaling and clamping; Write and Read come back through ValueAt and Take, which differ
 * only in the rows they pick and the planet they fill. The functions share form.Planet and
 * form.CurrentLayer, the latter deciding which layer the layer page's rows touch. Row order
 * matters: sliders with a common handler must stand next to each other to be shown as one group.
 */
#include "PlanetBinding.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "MainGenesis.h"
#include "NumberFormat.h"
#include "planet/Numerics.h"

namespace Binding {

namespace {

// Rows name the window's handlers and its controls.
using F = TForm1;
using C = TForm1Controls;

// The two temperature sliders stand for mean and span.
constexpr SliderDesign Temperature(int y) {
  // These rows keep the default scale of 1:1, so a position is the temperature in degrees. Both
  // ends use the same range, so either slider can reach any value of the other. For y = 166 the
  // label stands at 142.
  return {.y = y, .labelY = y - 24, .min = -100, .max = 200, .tick = 10, .position = 50};
}
constexpr SliderDesign Light(int y) {
  // With the rows' scale of 100, positions -100 to 100 stand for -1.00 to 1.00, and the initial 0
  // for no share of that axis.
  return {.y = y, .labelY = y - 24, .min = -100, .max = 100, .tick = 10, .position = 0};
}
constexpr SliderDesign Shaping(int labelY, int y, const char* caption, int min, int max,
                               int position) {
  // Ranges are in positions, not field values: with a scale of 100, the rise slider's 100 to 800
  // means 1.00 to 8.00. Gamma's minimum of 1 keeps its value at 0.01 or more, so the slider cannot
  // produce zero.
  return {.y = y, .labelY = labelY, .designCaption = caption, .min = min, .max = max,
          .position = position};
}
constexpr SliderDesign Weight(int x, int y, int labelX, int labelY, const char* caption) {
  // The range is left at the default 0 to 100, which the rows' scale turns into weights of 0.00 to
  // 1.00; the initial position 100 is full weight.
  return {.x = x, .y = y, .width = 360, .labelX = labelX, .labelY = labelY,
          .designCaption = caption, .position = 100};
}

// A row names only what it uses; the rest keep their defaults (which GCC's
// -Wextra would otherwise point out member by member).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Row AllRows[] = {
    // "General"
    {.page = Page::General, .slider = &C::Wasser, .field = &PlanetRec::Wasseranteil,
     .scale = {100, 1},
     .design = {.y = 104, .labelY = 80, .min = 0, .max = 100, .tick = 5, .position = 50},
     .label = &C::Label1, .caption = "Water: ", .format = "%8.2f", .suffix = "%",
     .handler = &F::WasserChange},
    {.page = Page::General, .slider = &C::Temperatur1, .field = &PlanetRec::MittlereTemperatur,
     .fit = Fit::RangeLow, .partner = &PlanetRec::TemperaturDifferenz,
     .design = Temperature(166), .label = &C::Label2, .caption = "Min. Temperature: ",
     .format = "%8.2f", .suffix = "°C", .labelOf = LabelOf::Position,
     .handler = &F::TemperaturChange},
    {.page = Page::General, .slider = &C::Temperatur2, .field = &PlanetRec::MittlereTemperatur,
     .fit = Fit::RangeHigh, .partner = &PlanetRec::TemperaturDifferenz,
     .design = Temperature(224), .label = &C::Label3, .caption = "Max. Temperature: ",
     .format = "%8.2f", .suffix = "°C", .labelOf = LabelOf::Position,
     .handler = &F::TemperaturChange},
    {.page = Page::General, .slider = &C::Radius, .field = &PlanetRec::Radius, .scale = {1, 10},
     .design = {.y = 284, .labelY = 260, .min = 200, .max = 2000, .tick = 100, .position = 300},
     .label = &C::Label4, .caption = "Radius: ", .format = "%5d", .suffix = " km",
     .handler = &F::RadiusChange},
    {.page = Page::General, .slider = &C::AmbientLicht, .field = &PlanetRec::Ambient,
     .fit = Fit::Complement, .partner = &PlanetRec::Diffus, .scale = {1000, 1},
     .design = {.y = 358, .labelY = 334, .min = 0, .max = 1000, .tick = 50, .position = 0},
     .label = &C::Label17, .caption = "Ambient/Direct Light: ", .format = "%5.3f",
     .handler = &F::AmbientLichtChange},
    {.page = Page::General, .slider = &C::LichtX, .field = &PlanetRec::LichtX,
     .scale = {100, 1}, .design = Light(416), .label = &C::Label14, .caption = "Light X: ",
     .format = "%4.2f", .handler = &F::LichtXChange},
    {.page = Page::General, .slider = &C::LichtY, .field = &PlanetRec::LichtY,
     .scale = {100, 1}, .design = Light(464), .label = &C::Label15, .caption = "Light Y: ",
     .format = "%4.2f", .handler = &F::LichtXChange},
    {.page = Page::General, .slider = &C::LichtZ, .field = &PlanetRec::LichtZ,
     .scale = {100, 1}, .design = Light(524), .label = &C::Label16, .caption = "Light Z: ",
     .format = "%4.2f", .handler = &F::LichtXChange},
    {.page = Page::General, .edit = &C::Edit2, .field = &PlanetRec::Name,
     .handler = &F::Edit2Exit},

    // "Landscape Layer": the layer the page shows
    {.page = Page::Layer, .slider = &C::Noise1Anstieg, .field = &NoiseRec::Anstieg,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(214, 232, "Label1", 100, 800, 100), .label = &C::Label5,
     .caption = "Noise1 - Rise: ", .format = "%4.2f", .handler = &F::Noise1AnstiegChange},
    {.page = Page::Layer, .slider = &C::Noise1Offset, .field = &NoiseRec::Offset,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(269, 287, "Label1", 0, 200, 100), .label = &C::Label6,
     .caption = "Noise1 - Offset: ", .format = "%4.2f", .handler = &F::Noise1OffsetChange},
    {.page = Page::Layer, .slider = &C::Noise1FracDim, .field = &NoiseRec::FracDim,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(324, 342, "Label1", 0, 200, 100), .label = &C::Label7,
     .caption = "Noise1 - FracDim: ", .format = "%4.2f", .handler = &F::Noise1FracDimChange},
    {.page = Page::Layer, .slider = &C::Noise1Gamma, .field = &NoiseRec::Gamma,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(380, 398, "Gamma", 1, 300, 100), .label = &C::Label8,
     .caption = "Noise1 - Gamma: ", .format = "%4.2f", .handler = &F::Noise1GammaChange},
    {.page = Page::Layer, .slider = &C::Noise1SchnittU, .field = &NoiseRec::SchnittU,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(435, 453, "Schnitt Unten", 0, 100, 0), .label = &C::Label9,
     .caption = "Noise1 - Cut Bottom: ", .format = "%4.2f",
     .handler = &F::Noise1SchnittUChange},
    {.page = Page::Layer, .slider = &C::Noise1SchnittO, .field = &NoiseRec::SchnittO,
     .record = OfCurrentLayer, .scale = {100, 1},
     .design = Shaping(490, 508, "Schnitt Oben", 0, 100, 100), .label = &C::Label10,
     .caption = "Noise1 - Cut Top: ", .format = "%4.2f", .handler = &F::Noise1SchnittOChange},
    {.page = Page::Layer, .choice = &C::RadioGroup1, .field = &NoiseRec::Typ,
     .record = OfCurrentLayer, .handler = &F::RadioGroup1Click},
    // The seed is shown, never read from the field as it stands: a typed
    // seed is taken by the window when the typing ends (Edit1Exit).
    {.page = Page::Layer, .edit = &C::Edit1, .field = &NoiseRec::Seed, .record = OfCurrentLayer,
     .format = "%5d"},
    {.page = Page::Layer, .check = &C::CheckBox1, .field = &NoiseRec::Invertieren,
     .record = OfCurrentLayer, .handler = &F::CheckBox1Click},

    // "Landscape Connect": ticks and joins have no handler of their own, they
    // are read with the page; the weights' handler reads the whole page.
    {.page = Page::Connect, .check = &C::LGCheckBox1, .field = &NoiseRec::vorhanden,
     .record = 1},
    {.page = Page::Connect, .check = &C::LGCheckBox2, .field = &NoiseRec::vorhanden,
     .record = 2},
    {.page = Page::Connect, .check = &C::LGCheckBox3, .field = &NoiseRec::vorhanden,
     .record = 3},
    {.page = Page::Connect, .check = &C::LGCheckBox4, .field = &NoiseRec::vorhanden,
     .record = 4},
    {.page = Page::Connect, .choice = &C::LGRadioGroup2, .field = &NoiseRec::Verknuepfung,
     .record = 2, .offset = 1},
    {.page = Page::Connect, .choice = &C::LGRadioGroup3, .field = &NoiseRec::Verknuepfung,
     .record = 3, .offset = 1},
    {.page = Page::Connect, .choice = &C::LGRadioGroup4, .field = &NoiseRec::Verknuepfung,
     .record = 4, .offset = 1},
    {.page = Page::Connect, .slider = &C::LGTrackBar1, .field = &NoiseRec::Anteil, .record = 1,
     .scale = {100, 1}, .design = Weight(22, 56, 134, 30, "LGLabel1"), .label = &C::LGLabel1,
     .format = "%4.2f", .handler = &F::AuslesenLandGesamt, .runAfterShow = false},
    {.page = Page::Connect, .slider = &C::LGTrackBar2, .field = &NoiseRec::Anteil, .record = 2,
     .scale = {100, 1}, .design = Weight(18, 224, 134, 200, "LGLabel2"), .label = &C::LGLabel2,
     .format = "%4.2f", .handler = &F::AuslesenLandGesamt, .runAfterShow = false},
    {.page = Page::Connect, .slider = &C::LGTrackBar3, .field = &NoiseRec::Anteil, .record = 3,
     .scale = {100, 1}, .design = Weight(22, 384, 140, 362, "LGLabel3"), .label = &C::LGLabel3,
     .format = "%4.2f", .handler = &F::AuslesenLandGesamt, .runAfterShow = false},
    {.page = Page::Connect, .slider = &C::LGTrackBar4, .field = &NoiseRec::Anteil, .record = 4,
     .scale = {100, 1}, .design = Weight(24, 532, 142, 508, "LGLabel4"), .label = &C::LGLabel4,
     .format = "%4.2f", .handler = &F::AuslesenLandGesamt, .runAfterShow = false},
};

#pragma GCC diagnostic pop

// The record of `planet` that holds the row's field; null for the planet's
// own fields.
template <class Planet>
auto* LayerOf(Planet& planet, const Row& row, int currentLayer) {
  // OfCurrentLayer is -1 and becomes the layer on the page; 1 to 4 name a layer directly. A row
  // with a NoiseRec field must therefore not keep the default OfPlanet, or Number and SetNumber
  // would dereference null. Being a template, it gives a const layer for a const planet and a
  // writable one otherwise.
  return row.record == OfPlanet
             ? nullptr
             : &planet.NumberedLayer(row.record == OfCurrentLayer ? currentLayer : row.record);
}

// The row's field of `planet` as a number (a tick as 0 or 1).
double Number(const PlanetRec& planet, const Row& row, int currentLayer) {
  const NoiseRec* layer = LayerOf(planet, row, currentLayer);
  // The variant holds one member pointer, so at most one of these tests succeeds. In planet.**p,
  // the inner star fetches that member pointer from the variant and .* applies it to the planet.
  if (auto p = std::get_if<double PlanetRec::*>(&row.field)) return planet.**p;
  if (auto p = std::get_if<double NoiseRec::*>(&row.field)) return layer->**p;
  if (auto p = std::get_if<std::int32_t NoiseRec::*>(&row.field)) return layer->**p;
  if (auto p = std::get_if<bool NoiseRec::*>(&row.field)) return layer->**p ? 1.0 : 0.0;
  // Only a text field gets here; callers handle text themselves before asking for a number.
  return 0.0;
}

void SetNumber(PlanetRec& planet, const Row& row, int currentLayer, double v) {
  // The mirror of Number: a new numeric type in Field needs a branch in both. A text field matches
  // no branch and stays as it is.
  NoiseRec* layer = LayerOf(planet, row, currentLayer);
  if (auto p = std::get_if<double PlanetRec::*>(&row.field)) planet.**p = v;
  if (auto p = std::get_if<double NoiseRec::*>(&row.field)) layer->**p = v;
  // Whole numbers come from item indexes, ticks from check boxes: exact.
  if (auto p = std::get_if<std::int32_t NoiseRec::*>(&row.field))
    layer->**p = static_cast<std::int32_t>(v);
  if (auto p = std::get_if<bool NoiseRec::*>(&row.field)) layer->**p = v != 0.0;
}

// What a slider's position stands for.
double ValueAt(const Row& row, int position) {
  // Converting to double first keeps fractions that integer division would drop. Water at position
  // 50 with scale {100, 1} gives 0.5; the radius at 300 with {1, 10} gives 3000.
  return static_cast<double>(position) * row.scale.down / row.scale.up;
}

// The value a slider shows for the planet's fields.
double Target(const PlanetRec& planet, const Row& row, int currentLayer) {
  // For a mean of 50 and a span of 40, the low slider gets 50 - 20 = 30 and the high one 50 + 20 =
  // 70. A Complement row shows its own field alone, since the partner follows from it.
  const double v = Number(planet, row, currentLayer);
  switch (row.fit) {
    case Fit::RangeLow:
      return v - planet.*row.partner / 2.0;
    case Fit::RangeHigh:
      return v + planet.*row.partner / 2.0;
    case Fit::Plain:
    case Fit::Complement:
      break;
  }
  return v;
}

// Copies the controls of the rows that pick accepts into planet, in table order. Most rows are
// stored at once, but a mean and span pair waits until the loop ends, because neither field can be
// worked out from one end. If pick accepts only one end, the pair is left unchanged.
template <class Pick>
void Take(const TForm1Controls& ui, int layer, PlanetRec& planet, Pick pick) {
  // The two ends of a mean and span pair, once both are read.
  std::optional<double> low, high;
  // Either row of the pair will do here, as both name the same field and partner. There is room
  // for one pair per call: a second one among the picked rows would overwrite the first one's
  // ends.
  const Row* range = nullptr;
  for (const Row& row : AllRows) {
    if (!pick(row)) continue;
    if (row.slider) {
      const double v = ValueAt(row, (ui.*row.slider)->Position());
      switch (row.fit) {
        case Fit::Plain:
          SetNumber(planet, row, layer, v);
          break;
        case Fit::Complement:
          SetNumber(planet, row, layer, v);
          // The partner is computed from the field just stored, so the two add up to 1: position
          // 300 of 1000 stores 0.3 and 0.7.
          planet.*row.partner = 1.0 - Number(planet, row, layer);
          break;
        case Fit::RangeLow:
          low = v;
          range = &row;
          break;
        case Fit::RangeHigh:
          high = v;
          range = &row;
          break;
      }
    } else if (row.check) {
      SetNumber(planet, row, layer, (ui.*row.check)->Checked() ? 1.0 : 0.0);
    } else if (row.choice) {
      // Undoes the shift made in Show: with offset 1, the first item (index 0) is stored as 1.
      // With no item chosen, index -1 is stored as 0.
      SetNumber(planet, row, layer, (ui.*row.choice)->ItemIndex() + row.offset);
    } else if (row.edit) {
      // The test for a text field is what keeps the seed's row out: it has an edit control but a
      // whole-number field, so nothing is stored.
      if (auto p = std::get_if<std::string PlanetRec::*>(&row.field))
        planet.**p = (ui.*row.edit)->Text().toStdString();
    }
  }
  if (range && low && high) {
    // Sliders at low 70 and high 30 give a span of 40 and a mean of 50, so the next Show puts them
    // at 30 and 70. Without the absolute value the span would be negative.
    planet.*range->partner = std::fabs(*high - *low);
    SetNumber(planet, *range, layer, (*low + *high) / 2.0);
  }
}

// Labels by Position are for fields that do not hold what the slider shows, as with the
// temperatures, where the field is the mean but the label names one end. Such a row must be a
// slider, because its control is read without a check.
void ShowLabel(const TForm1Controls& ui, const PlanetRec& planet, int layer, const Row& row) {
  if (!row.label) return;
  const double v = row.labelOf == LabelOf::Value
                       ? Number(planet, row, layer)
                       : ValueAt(row, (ui.*row.slider)->Position());
  (ui.*row.label)->SetCaption(Caption(row, v));
}

}  // namespace

std::span<const Row> Rows() { return AllRows; }

QString Caption(const Row& row, double value) {
  const char* format = row.format ? row.format : "%g";
  // A variadic argument is not converted to what the pattern expects, so a %d needs a real int;
  // passing the double would be undefined. Only the last character is tested, so a unit belongs in
  // suffix, not in the format. The cast drops any fraction.
  const QString number = std::string_view(format).ends_with('d')
                             ? FormatNumber(format, static_cast<int>(value))
                             : FormatNumber(format, value);
  return QString::fromUtf8(row.caption) + number + QString::fromUtf8(row.suffix);
}

// Fills the page's controls from form.Planet in table order. Sliders are taken a group at a time,
// since their handlers write back into the same planet; the other controls are set one by one.
void Show(TForm1& form, Page page) {
  const TForm1Controls& ui = form;
  std::vector<const Row*> rows;
  for (const Row& row : AllRows)
    if (row.page == page) rows.push_back(&row);
  for (std::size_t i = 0; i < rows.size();) {
    const Row& row = *rows[i];
    const int layer = form.CurrentLayer;
    if (row.slider) {
      // The group of sliders sharing the handler: every target first.
      std::size_t end = i + 1;
      while (end < rows.size() && rows[end]->slider && rows[end]->handler == row.handler) ++end;
      // With mean 50 and span 40 the targets are 30 and 70. Were the second taken after setting
      // the first, while the high slider still stood at 100, the handler would have stored mean 65
      // and span 70, and the second target would come out as 100.
      std::vector<double> targets;
      for (std::size_t k = i; k < end; ++k) targets.push_back(Target(form.Planet, *rows[k], layer));
      for (std::size_t k = i; k < end; ++k) {
        TTrackBar* slider = ui.*rows[k]->slider;
        // The inverse of ValueAt: a radius of 3000 with scale {1, 10} gives position 300. A field
        // beyond the slider's range is clamped, so 50000 stops at position 2000, and a later Write
        // stores 20000 in its place.
        const double v = targets[k - i] * rows[k]->scale.up / rows[k]->scale.down;
        slider->SetPosition(static_cast<int>(Numerics::RoundClamped(v, slider->Min(), slider->Max())));
      }
      // The first row decides for the whole group, so rows that share a handler must agree on
      // runAfterShow.
      if (row.runAfterShow && row.handler) {
        (form.*row.handler)();
      } else {
        // Setting a slider to the position it already has need not run anything, so the labels are
        // written here to match the planet in that case too.
        for (std::size_t k = i; k < end; ++k) ShowLabel(ui, form.Planet, layer, *rows[k]);
      }
      i = end;
      continue;
    }
    if (row.check) {
      (ui.*row.check)->SetChecked(Number(form.Planet, row, layer) != 0.0);
    } else if (row.choice) {
      // The subtraction is done in 64 bits so that even the smallest 32-bit value cannot overflow.
      // In a group of three items, a stored 9 with offset 1 becomes 8 and is clamped to 2; an
      // empty group leaves only -1.
      TRadioGroup* group = ui.*row.choice;
      // Any whole number: the group clamps into its items (-1 none).
      const std::int64_t item =
          static_cast<std::int64_t>(Number(form.Planet, row, layer)) - row.offset;
      group->SetItemIndex(static_cast<int>(std::clamp<std::int64_t>(item, -1, group->Count() - 1)));
    } else if (row.edit) {
      // Text is shown as it stands, while a number goes through Caption: a seed of 42 with %5d is
      // padded to five characters.
      if (auto p = std::get_if<std::string PlanetRec::*>(&row.field))
        (ui.*row.edit)->SetText(QString::fromStdString(form.Planet.**p));
      else
        (ui.*row.edit)->SetText(Caption(row, Number(form.Planet, row, layer)));
    }
    ++i;
  }
}

void Write(TForm1& form, void (TForm1::*handler)()) {
  // The handler is the key, so one call covers every row that names it, such as all three light
  // axes. It must not be null, which would match each row without a handler.
  auto bound = [handler](const Row& row) { return row.handler == handler; };
  const TForm1Controls& ui = form;
  // All fields are stored before the first label is made, because labels by Value read the planet,
  // not the control.
  Take(ui, form.CurrentLayer, form.Planet, bound);
  for (const Row& row : AllRows)
    if (bound(row)) ShowLabel(ui, form.Planet, form.CurrentLayer, row);
}

void Read(const TForm1& form, Page page, PlanetRec& planet) {
  // Only the page's own fields are written, so the caller should pass a planet already filled with
  // the rest. Labels are not touched, and form.Planet changes only if it is the planet passed in.
  Take(form, form.CurrentLayer, planet, [page](const Row& row) { return row.page == page; });
}

}  // namespace Binding
