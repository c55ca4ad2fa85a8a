// The erosion panel: the planet's erosion (its steps, years a step,
// erodibility K, hillslope diffusivity D and uplift; the exponents m and n
// are kept as the planet has them), the Erode command with its progress
// and Cancel, and "Show the eroded ground", which is off at the start.
//
// The panel holds no planet: the window shows the planet's erosion in it
// (Show) and hears of every accepted change (OnEdited). A value out of the
// erosion's range is refused where it was typed: the field goes back to the
// planet's value and the panel's line says what is allowed.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "planet/UnitPlanet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TErosionPanel : public QWidget {
 public:
  explicit TErosionPanel(QWidget* parent);

  // Shows the planet's erosion (no OnEdited).
  void Show(const UnitPlanet::ErosionRec& erosion);
  // The erosion the fields show.
  const UnitPlanet::ErosionRec& Values() const { return values; }

  // Progress 0..100 of the erosion under way (Erode disabled, Cancel
  // enabled), or none: idle, the bar full when `done` (the erosion made)
  // and empty otherwise.
  void SetProgress(std::optional<int> percent, bool done = false);
  // The panel's line: what the erosion did, or why a value was refused.
  void SetStatus(const QString& text);
  QString Status() const;
  bool ShowsEroded() const;

  std::function<void(const UnitPlanet::ErosionRec&)> OnEdited;
  std::function<void()> OnErode, OnCancel;
  std::function<void(bool)> OnShowEroded;

  // The controls, for the tests.
  QSpinBox* Steps;
  QLineEdit *Years, *K, *Diffusion, *Uplift;
  QPushButton *ErodeButton, *CancelButton;
  QCheckBox* ShowEroded;
  QProgressBar* Progress;

 private:
  // A typed value: taken when the erosion's range allows it.
  void Typed(QLineEdit* field, double UnitPlanet::ErosionRec::*member, const QString& name);
  void Refresh();

  UnitPlanet::ErosionRec values;
  QLabel* StatusLine;
};
