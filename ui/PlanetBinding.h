// The binding of the planet to the window's controls: one row per control,
// naming the control, the field it edits (a member of the planet or of a
// layer), how a field value becomes a position and back, its label's text,
// and the handler its change runs.
//
// - Showing a page (Show) goes through the page's rows in order. Rows of one
//   handler form a group: the group's targets are all taken from the planet
//   before its first control is set (setting a control runs the shared
//   handler, which writes the partners' old positions into the planet),
//   then its controls are set in order, then, for the rows that say so, the
//   handler runs once.
// - A handler (Write) writes every row bound to it from its control, then
//   the rows' labels.
// - Read takes a page's state into a planet, as the connect page is read
//   when a weight moves, on "Duvadad" and before a save.
//
// Slider scales: position = rounded(value x up / down), ties to even, clamped
// into the slider's range; value := position x down / up. Both are exact in
// double precision for the window's scales (up or down 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "Controls.h"
#include "planet/UnitPlanet.h"

class TForm1;
struct TForm1Controls;

namespace Binding {

using UnitPlanet::NoiseRec;
using UnitPlanet::PlanetRec;

enum class Page { General, Layer, Connect };

// The record that holds a row's field: the planet, the layer the layer page
// shows, or layer 1..4.
inline constexpr int OfPlanet = 0;
inline constexpr int OfCurrentLayer = -1;

using Field = std::variant<double PlanetRec::*, std::string PlanetRec::*, double NoiseRec::*,
                           std::int32_t NoiseRec::*, bool NoiseRec::*>;

// How a slider stands for its field.
enum class Fit {
  Plain,       // the field itself
  Complement,  // the field, and `partner` := 1 - field
  // The lower or upper end of the span `partner` around the mean `field`
  // (mean -/+ span / 2). The group's handler writes span := |high - low| and
  // mean := (low + high) / 2: the same two ends come back, in order, even
  // when the lower slider stands higher.
  RangeLow,
  RangeHigh,
};

struct Scale {
  int up = 1, down = 1;
};

// What a slider's label shows: the field after the handler wrote it (Value), or
// the value the slider stands for.
enum class LabelOf { Value, Position };

// A slider's place and range on its page; its label stands at labelX,
// labelY with `designCaption` until the planet is first shown.
struct SliderDesign {
  int x = 4, y = 0, width = 400;
  int labelX = 12, labelY = 0;
  const char* designCaption = "Label1";
  int min = 0, max = 100, tick = 10, position = 0;
};

struct Row {
  Page page;
  // The control: exactly one of these, by the row's kind.
  TTrackBar* TForm1Controls::*slider = nullptr;
  TCheckBox* TForm1Controls::*check = nullptr;
  TRadioGroup* TForm1Controls::*choice = nullptr;
  TEdit* TForm1Controls::*edit = nullptr;
  Field field;
  int record = OfPlanet;
  // Sliders
  Fit fit = Fit::Plain;
  double PlanetRec::*partner = nullptr;
  Scale scale;
  SliderDesign design;
  // Choices: item index = value - offset (clamped into the items).
  int offset = 0;
  // The slider's label, or the edit field's text: caption + `format` of the
  // value (a whole number for "%d" formats) + suffix.
  TLabel* TForm1Controls::*label = nullptr;
  const char* caption = "";
  const char* format = nullptr;
  const char* suffix = "";
  LabelOf labelOf = LabelOf::Value;
  // The handler the control's change runs, if any; a row without one is
  // read only with its page (Read).
  void (TForm1::*handler)() = nullptr;
  // Whether showing the row's group ends by running its handler (a weight
  // slider's handler runs only as the slider's change event).
  bool runAfterShow = true;
};

// Every control's row, pages in the order General, Layer, Connect.
std::span<const Row> Rows();

// Shows the page's rows from form.Planet (see the top of this file).
void Show(TForm1& form, Page page);
// Writes the rows bound to `handler` from their controls into form.Planet,
// then their labels.
void Write(TForm1& form, void (TForm1::*handler)());
// The state of the page's controls into `planet`.
void Read(const TForm1& form, Page page, PlanetRec& planet);

// The text a row's label or edit field shows for `value`.
QString Caption(const Row& row, double value);

}  // namespace Binding
