// The dialog of "Export Whole Planet…": what map of the whole planet to make
// (maps/MapRequest.h), before the file is chosen.
//
// It offers every kind of the kinds' table (maps/MapKinds.h), the projection
// (equirectangular, cube map, or warped from equirectangular: Mollweide,
// Equal Earth, Robinson, or an orthographic disc with its centre), the
// label of an equirectangular map (the planet's sphere or the Earth's), the
// codec of a GeoTIFF and the level of its compression or a PNG's, the
// colours' speckle seed, the size (the equirectangular width or the
// cube face side, in the core's ranges; each projection keeps its own value
// while the user switches), the formats the table gives the kind, the
// options of some kinds (lit relief, the sea floor, the normals'
// exaggeration, space and convention, the heights' units and their range
// of metres), each enabled
// for the kinds the table says take it, and the octaves: 0 in the octaves box is
// "auto (N)", N being the count the core takes for this planet and size. A
// choice the core would refuse (an odd equirectangular width, or a size
// outside the projection's range, typed in) is named under the fields,
// wrapped to the dialog's width, and cannot be accepted. Lit relief shows
// unticked while heights are chosen.
//
// The window runs the dialog through DialogService::AskMapExport, so tests
// answer it without showing it.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DialogParts.h"
#include "formats/RasterWriter.h"
#include "maps/MapOptions.h"
#include "maps/MapRequest.h"
#include "planet/UnitPlanet.h"

#include <string_view>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QWidget;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The sizes each projection starts with: 4096 × 2048 cells, or six faces of
// 1024 × 1024 (the same cells at the equator).
inline constexpr int DefaultEquirectWidth = 4096;
inline constexpr int DefaultCubeSide = 1024;

// What the window proposes before any choice: a height map 4096 wide as
// png16, octaves auto, one tile, the default speckle seed.
Maps::MapRequest DefaultMapChoice();

// Why the core would refuse the request (CheckMapRequest's message); empty
// when it would make the map.
QString MapChoiceProblem(const Maps::MapRequest& request);
// The map `request` makes of `planet`, as the tool makes it of the planet's
// file: with the planet's erosion where the request has none and its kind
// takes one.
Maps::MapRequest WithPlanetErosion(Maps::MapRequest request, const UnitPlanet::PlanetRec& planet);

// ".png", ".tif" or ".r16".
QString MapExtension(Raster::Format format);

// The save dialog's filter for a format: "16-bit PNG (*.png)|*.png|All
// Files (*.*)|*.*" and the like.
QString MapFilter(Raster::Format format);

// The proposed name of a map (no folder): the stem of the planet's file, or,
// for a planet never saved (empty planetFile), its name, + "-map" + the
// format's extension. A name turns into a file name by keeping letters,
// digits, spaces, '-', '_' and '.', other characters becoming '_', without
// leading dots or spaces and at most 64 characters; "planet" when nothing
// is left.
QString ProposedMapName(const QString& planetFile, const QString& planetName,
                        Raster::Format format);

// Why the dialog has no control for an option of the tool's map (an entry of
// maps/MapOptions.h); null for an option it has a control for
// (MapExportDialog::ControlOf).
const char* MapOptionNotInDialog(std::string_view option);

class MapExportDialog : public QDialog {
  Q_OBJECT

 public:
  // Starts with `proposal`; `planet` gives the automatic octave count.
  MapExportDialog(const UnitPlanet::PlanetRec& planet, const Maps::MapRequest& proposal,
                  QWidget* parent = nullptr);

  // The proposal with the fields' choice: kind, projection, size, format
  // (always named), the kinds' options and octaves; what the dialog does not
  // show stays as proposed.
  Maps::MapRequest Choice() const;

  // The control of an option of the tool's map (maps/MapOptions.h); null
  // for one the dialog does not show (MapOptionNotInDialog says why).
  QWidget* ControlOf(std::string_view option) const;

  QComboBox* KindBox;
  QComboBox* ProjectionBox;
  QSpinBox* SizeBox;
  QLabel* SizeInfo;  // "4096 × 2048 cells, one file"
  QComboBox* FormatBox;
  QCheckBox* ReliefBox;
  QCheckBox* SeaFloorBox;
  QDoubleSpinBox* ExaggerationBox;
  QComboBox* SpaceBox;
  QCheckBox* DirectXBox;
  QComboBox* UnitsBox;
  // Heights in metres: the planet's own range, or the metres of heights 0
  // and 1 (the tool's --relief-m)
  std::unique_ptr<ReliefFields> Relief;
  QSpinBox* OctavesBox;  // 0: auto
  // The orthographic disc's centre, degrees (enabled for that projection)
  QDoubleSpinBox* CentreLonBox;
  QDoubleSpinBox* CentreLatBox;
  QComboBox* CrsBox;    // the planet's sphere, or labelled as the Earth's
  QComboBox* CodecBox;  // tif and cog: automatic (the core's), or a codec
  QSpinBox* LevelBox;   // tif, cog, png16 and png: 0 automatic, else the level
  QLineEdit* SeedBox;   // colours: the speckle's seed
  QLabel* ProblemLabel;
  QDialogButtonBox* Buttons;
  // A box for each flag of the tool's table that has no control of its own
  // above and no reason to be left out (a flag added to the table shows up
  // here, captioned with its help, enabled for the kinds that take it).
  std::vector<std::pair<const Maps::MapOption*, QCheckBox*>> TableFlags;

 private:
  // The choice of the fields above, without the table flags.
  Maps::MapRequest BaseChoice() const;
  // The control named for an option above, or null.
  QWidget* OwnControlOf(std::string_view option) const;
  // `c` with the table flags ticked, through the table's builder; the
  // builder's refusal, if any, into `problem`.
  Maps::MapRequest WithTableFlags(Maps::MapRequest c, QString* problem) const;
  void KindChanged();
  void SeaFloorFollowsRelief();
  void ProjectionChanged();
  void FormatChanged();
  void Update();
  // The seed typed, when it is one.
  std::optional<std::uint64_t> SeedTyped() const;

  UnitPlanet::PlanetRec mapPlanet;
  Maps::MapRequest proposed;
  // The size of the projection not shown, kept for a switch back.
  int otherSize;
  Maps::Projection shownProjection;
};
