// Parts that the export dialogs share.
//
// - A range of metres (terrain/Relief.h) as the settings keep it:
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

#include "planet/UnitPlanet.h"
#include "terrain/Relief.h"

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;

QString ReliefText(const std::optional<Terrain::ReliefRange>& range);
// None for an empty text and for one that is not a range (CheckReliefRange).
std::optional<Terrain::ReliefRange> ReliefFromText(const QString& text);

struct ReliefFields {
  // Made under `dialog`, showing `given` or, ticked, the planet's default
  // range; their rows go at the end of `form`, the first captioned `caption`.
  ReliefFields(QDialog* dialog, QFormLayout* form, const QString& caption,
               const UnitPlanet::PlanetRec& planet,
               const std::optional<Terrain::ReliefRange>& given);
  // None while "the planet's own" is ticked.
  std::optional<Terrain::ReliefRange> Range() const;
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
