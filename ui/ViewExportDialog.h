// "Export View…": the view written in any format of the export table
// (exports/ExportTable.h), at any size the format takes, as the headless
// tool's `export` writes it: pictures in colour or gray, heights in metres
// above sea level (over the planet's range or one given) or 0..1 for the
// formats that take units. The fields follow the chosen format's entry: the
// side's range is the format's, the units show only for formats that take
// them. The view's framing is the window's (its extent and angles).
//
// The last choice is kept between runs (QSettings "viewExport/..."), read
// back within the table's ranges.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <string_view>

#include "DialogParts.h"
#include "exports/ExportTable.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QSpinBox;

// One export of the view as the dialog chooses it.
struct ViewExportChoice {
  std::string format = "png";  // an ExportFormats() name
  int side = 1025;             // points (pixels) a side: N + 1
  bool gray = false;           // pictures
  Terrain::HeightUnits units;  // formats that take units
  bool operator==(const ViewExportChoice&) const = default;
};

class ViewExportDialog : public QDialog {
 public:
  // Starts from `proposal`; the planet gives the default range of metres.
  ViewExportDialog(const UnitPlanet::PlanetRec& planet, const ViewExportChoice& proposal,
                   QWidget* parent = nullptr);

  ViewExportChoice Choice() const;
  // The control of an option of the tool's export (maps/ViewOptions.h);
  // null for one the dialog does not show (ViewOptionNotInDialog says why).
  QWidget* ControlOf(std::string_view option) const;

  QComboBox* FormatBox;   // the table's formats, in its order
  QSpinBox* SideBox;      // the format's sides
  QCheckBox* GrayBox;     // pictures
  QComboBox* UnitsBox;    // "metres" or "0..1"
  ReliefFields Relief;
  DialogEnd End;

 private:
  ViewExportDialog(const UnitPlanet::PlanetRec& planet, const ViewExportChoice& proposal,
                   QWidget* parent, QFormLayout* form);
  // The fields that the chosen format takes, and whether the choice is one.
  void Follow();
};

// The export table's entry of a choice (the first entry for an unknown
// name).
const UnitPlanet::ExportFormat& FormatOf(const ViewExportChoice& choice);

// Why the dialog has no control for an option of the tool's export; null
// for one it has a control for.
const char* ViewOptionNotInDialog(std::string_view option);

ViewExportChoice RecallViewExportChoice();
void RememberViewExportChoice(const ViewExportChoice& choice);
