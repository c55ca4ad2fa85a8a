// Parts that the export dialogs share.
//
// - A range of metres (formats/RasterMetadata.h) as the settings keep it:
//   "LOW,HIGH" in the shortest text that reads back the same, or empty for
//   the planet's default.
// - The fields of such a range: "the planet's own" ticked, or the metres of
//   heights 0 and 1.
// - A dialog's end: the choice's problem (hidden while there is none) and
//   OK, off while there is one, and Cancel.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "formats/RasterMetadata.h"

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;

QString ReliefText(const std::optional<UnitPlanet::ReliefRange>& range);
// None for an empty text and for one that is not a range (CheckReliefRange).
std::optional<UnitPlanet::ReliefRange> ReliefFromText(const QString& text);

struct ReliefFields {
  // Made under `dialog`, showing `given` or, ticked, the planet's default
  // range; their rows go at the end of `form`, the first captioned `caption`.
  ReliefFields(QDialog* dialog, QFormLayout* form, const QString& caption,
               const UnitPlanet::PlanetRec& planet,
               const std::optional<UnitPlanet::ReliefRange>& given);
  // None while "the planet's own" is ticked.
  std::optional<UnitPlanet::ReliefRange> Range() const;
  // Only the box when `on` is false; the metres too when it is not ticked.
  void Enable(bool on);
  // Why the range given is none (CheckReliefRange); empty when it is one.
  QString Problem() const;
  // Runs `changed` on every change of the three fields.
  void OnChange(QDialog* dialog, const std::function<void()>& changed);

  QCheckBox* DefaultBox;
  QDoubleSpinBox *LowBox, *HighBox;
};

struct DialogEnd {
  // Lays out `form`, then the problem and the buttons, as `dialog`'s layout.
  DialogEnd(QDialog* dialog, QFormLayout* form);
  void ShowProblem(const QString& problem);

  QLabel* ProblemLabel;
  QDialogButtonBox* Buttons;
};
