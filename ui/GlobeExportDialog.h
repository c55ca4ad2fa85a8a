// "Export Globe…": the choices of a glTF globe (Globe::GlobeRequest) in one
// dialog, in the ranges that mesh/Globe.h allows, with the choice's problem
// (CheckGlobeRequest) shown under the fields and OK off while there is one.
//
// - Subdivisions per face edge, the relief's exaggeration, the texture's
//   width per face, the sea drawn at its level or as its floor, the levels
//   of detail (0: none), and the
//   metres of heights 0 and 1 (the planet's default unless given); a box
//   for each flag of the tool's table that has no field of its own.
// - The last choice is kept between runs (QSettings "globe/..."), read back
//   within the ranges.
#pragma once

#include <QDialog>
#include <QString>

#include <string_view>
#include <utility>
#include <vector>

#include "DialogParts.h"
#include "maps/MapOptions.h"
#include "mesh/Globe.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QDoubleSpinBox;
class QSpinBox;

class GlobeExportDialog : public QDialog {
 public:
  // Starts from `proposal`; the planet gives the default range of metres.
  GlobeExportDialog(const UnitPlanet::PlanetRec& planet, const Globe::GlobeRequest& proposal,
                    QWidget* parent = nullptr);

  // The globe the fields describe.
  Globe::GlobeRequest Choice() const;
  // The control of an option of the tool's mesh (mesh/GlobeOptions.h); null
  // for any other name and for one the dialog does without
  // (GlobeOptionNotInDialog says why).
  QWidget* ControlOf(std::string_view option) const;

  QSpinBox* SubdivisionsBox;
  QDoubleSpinBox* ExaggerationBox;
  QSpinBox* TextureWidthBox;
  QComboBox* SeaBox;
  QSpinBox* LevelsBox;
  ReliefFields Relief;
  // A box for each flag of the tool's mesh table without a control above
  // (a flag added to the table shows up here, captioned with its help); a
  // ticked one goes into the globe through the table's builder.
  std::vector<std::pair<const Maps::MapOption*, QCheckBox*>> TableFlags;
  DialogEnd End;

 private:
  GlobeExportDialog(const UnitPlanet::PlanetRec& planet, const Globe::GlobeRequest& proposal,
                    QWidget* parent, QFormLayout* form);
  void Check();
};

// Why the dialog has no control for an option of the tool's mesh; null for
// one it has a control for.
const char* GlobeOptionNotInDialog(std::string_view option);

// The name proposed for a globe: the planet file's base name (or, for an
// untitled planet, the planet's name) made a file name, with "-globe.glb".
QString ProposedGlobeName(const QString& planetFile, const QString& planetName);

// The last globe chosen, from the settings (the tool's defaults at first);
// and the choice kept for the next run.
Globe::GlobeRequest RecallGlobeChoice();
void RememberGlobeChoice(const Globe::GlobeRequest& choice);
