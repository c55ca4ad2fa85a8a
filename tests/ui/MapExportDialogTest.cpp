// The dialog of "Export Whole Planet…", the window's first proposal and the
// names and filters the dialog's choice gives the window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "DialogService.h"
#include "MapExportDialog.h"
#include "maps/MapKinds.h"
#include "maps/MapOptions.h"
#include "planet/Random.h"

// Registers the request with Qt's meta types, which the data tables need: addColumn keeps each
// proposal as a variant and QFETCH takes it back by the same type.
Q_DECLARE_METATYPE(Maps::MapRequest)

namespace {

// A test that compares texts computed from the planet keeps the returned record and gives the same
// one to the dialog and to AutoText.
UnitPlanet::PlanetRec StartPlanet() {
  UnitPlanet::PlanetRec p;
  RandomGenerator rng;
  UnitPlanet::DefaultPlanet(p, rng);
  return p;
}

// The expected text comes from the core's own octave count for this planet and request, so no
// number has to be kept here when that count changes.
QString AutoText(const UnitPlanet::PlanetRec& planet, const Maps::MapRequest& r) {
  return QStringLiteral("auto (%1)").arg(Maps::DefaultOctaves(planet, r));
}

// The window's first proposal as `change` leaves it.
template <typename Change>
Maps::MapRequest Proposal(Change change) {
  Maps::MapRequest r = DefaultMapChoice();
  change(r);
  return r;
}

// Reads the formats from the items' data, not their visible texts, and in the order of the box, so
// comparing with a list checks both the set and the order.
QList<Raster::Format> Formats(const MapExportDialog& d) {
  QList<Raster::Format> formats;
  for (int i = 0; i < d.FormatBox->count(); ++i)
    formats << static_cast<Raster::Format>(d.FormatBox->itemData(i).toInt());
  return formats;
}

bool OkEnabled(const MapExportDialog& d) {
  return d.Buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

}  // namespace

// Most tests drive the dialog without showing it: they set its public widgets, then read Choice(),
// the OK button and ProblemLabel straight away. The dialog therefore has to bring all three up to
// date within the widgets' own change signals.
class MapExportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
  // row that one adds, so the two names must change together.
  void ProposedNames_data();
  void ProposedNames();
  void DefaultsAndFilters();
  void ShowsProposal_data();
  void ShowsProposal();
  void FormatsFollowKind();
  void OffersEveryKindOfTheTable();
  void ExpressesEveryOptionOfTheTool();
  void NormalMapsAndTheirOptions();
  void EachProjectionKeepsItsSize();
  void OctavesAutoOrNumber();
  void RefusedChoiceCannotBeAccepted();
  void MnemonicsReachFields();
  void ServiceRunsDialog();
  void WarpedLabelledCompressed_data();
  void WarpedLabelledCompressed();
  void MapsTakeThePlanetsErosion();
};

void MapExportDialogTest::ProposedNames_data() {
  QTest::addColumn<QString>("planetFile");
  QTest::addColumn<QString>("planetName");
  QTest::addColumn<int>("format");
  QTest::addColumn<QString>("name");
  // The column is an int, so the rows cast the enumerator and ProposedNames casts it back.
  const int png16 = int(Raster::Format::Png16);
  QTest::newRow("file stem") << "/maps/Mars.pla" << "Erde" << png16 << "Mars-map.png";
  // Only the last suffix goes: "my.world.pla" leaves "my.world", and the extension comes from the
  // format.
  QTest::newRow("stem with dots") << "/maps/my.world.pla" << "" << int(Raster::Format::Float32Tiff)
                                  << "my.world-map.tif";
  // Without a planet file the planet's name takes the stem's place; in the first row the file wins
  // over "Erde".
  QTest::newRow("untitled: name") << "" << "Erde" << int(Raster::Format::Raw16) << "Erde-map.r16";
  QTest::newRow("colour") << "" << "Erde" << int(Raster::Format::RgbPng) << "Erde-map.png";
  QTest::newRow("splat tif") << "" << "Erde" << int(Raster::Format::RgbaTiff) << "Erde-map.tif";
  QTest::newRow("splat png") << "" << "Erde" << int(Raster::Format::RgbaPng) << "Erde-map.png";
  QTest::newRow("biome classes") << "" << "Erde" << int(Raster::Format::ClassTiff)
                                 << "Erde-map.tif";
  // The escaped text is a/b\c:d*e, and each of its four separators becomes one underscore.
  QTest::newRow("separators") << "" << "a/b\\c:d*e" << png16 << "a_b_c_d_e-map.png";
  QTest::newRow("letters kept") << "" << "Ärde 2" << png16 << "Ärde 2-map.png";
  // Leading dots and blanks are dropped, not replaced, so the proposed file does not start with a
  // dot.
  QTest::newRow("no hidden file") << "" << ". .hidden" << png16 << "hidden-map.png";
  QTest::newRow("empty name") << "" << "" << png16 << "planet-map.png";
  // A name of blanks alone counts as no name and falls back to "planet".
  QTest::newRow("blank name") << "" << "   " << png16 << "planet-map.png";
  // The name is cut to 64 characters before "-map.png" is added, so 40000 letters give a file name
  // of 64 + 8 = 72 characters.
  QTest::newRow("long name") << "" << QString(40000, 'x') << png16
                             << QString(64, 'x') + "-map.png";
}

void MapExportDialogTest::ProposedNames() {
  QFETCH(QString, planetFile);
  QFETCH(QString, planetName);
  QFETCH(int, format);
  QFETCH(QString, name);
  QCOMPARE(ProposedMapName(planetFile, planetName, static_cast<Raster::Format>(format)), name);
}

void MapExportDialogTest::DefaultsAndFilters() {
  // The window's first proposal: heights 4096 wide as png16, octaves auto,
  // every other field the core's default.
  const Maps::MapRequest d = DefaultMapChoice();
  // Comparing the whole request against a default one with two fields changed catches a change to
  // any other field in DefaultMapChoice too.
  Maps::MapRequest expected;
  expected.width = 4096;
  expected.format = Raster::Format::Png16;
  QCOMPARE(d, expected);
  QCOMPARE(d.kind, Maps::Kind::Height);
  QCOMPARE(d.projection, Maps::Projection::Equirect);
  QCOMPARE(d.octaves, std::nullopt);
  // An empty problem text means the choice is accepted.
  QVERIFY(MapChoiceProblem(d).isEmpty());
  // The filter is a list of pairs, a description and its pattern, all separated by bars; the pair
  // for all files comes last.
  QCOMPARE(MapFilter(Raster::Format::Png16),
           QStringLiteral("16-bit PNG (*.png)|*.png|All Files (*.*)|*.*"));
  QCOMPARE(MapFilter(Raster::Format::Raw16),
           QStringLiteral("Raw 16-bit heights (*.r16)|*.r16|All Files (*.*)|*.*"));
  QCOMPARE(MapFilter(Raster::Format::RgbPng),
           QStringLiteral("RGB PNG (*.png)|*.png|All Files (*.*)|*.*"));
}

void MapExportDialogTest::ShowsProposal_data() {
  QTest::addColumn<Maps::MapRequest>("proposal");
  QTest::newRow("defaults") << DefaultMapChoice();
  // 65536 is the widest equirect map accepted; the cube rows below take the smallest and the
  // largest face, 256 and 16384.
  QTest::newRow("heights tif, 9 octaves")
      << Proposal([](Maps::MapRequest& r) {
           r.width = 65536;
           r.octaves = 9;
           r.format = Raster::Format::Float32Tiff;
         });
  QTest::newRow("cube r16") << Proposal([](Maps::MapRequest& r) {
    r.projection = Maps::Projection::Cube;
    r.width = 256;
    r.format = Raster::Format::Raw16;
  });
  QTest::newRow("cube colour relief") << Proposal([](Maps::MapRequest& r) {
    r.kind = Maps::Kind::Color;
    r.projection = Maps::Projection::Cube;
    r.width = 16384;
    r.octaves = 24;
    r.format = Raster::Format::RgbPng;
    r.relief = true;
  });
  // What the dialog does not show stays as proposed.
  QTest::newRow("colour, own seed and tiles") << Proposal([](Maps::MapRequest& r) {
    r.kind = Maps::Kind::Color;
    r.width = 1024;
    r.format = Raster::Format::RgbPng;
    r.seed = 77;
    r.tilesX = 2;
  });
}

void MapExportDialogTest::ShowsProposal() {
  QFETCH(Maps::MapRequest, proposal);
  const UnitPlanet::PlanetRec planet = StartPlanet();
  // Nothing is touched after construction, so the constructor alone has to carry the proposal into
  // the widgets and Choice() has to read it back whole.
  const MapExportDialog d(planet, proposal);
  QCOMPARE(d.Choice(), proposal);
  QVERIFY(OkEnabled(d));
  // The special text is held by the box even while it shows a number, so it can be checked for
  // rows with fixed octaves too.
  QCOMPARE(d.OctavesBox->specialValueText(), AutoText(planet, proposal));
}

void MapExportDialogTest::FormatsFollowKind() {
  MapExportDialog d(StartPlanet(), DefaultMapChoice());
  using F = Raster::Format;
  // The order matters as well as the set: the steps below choose formats by their index in this
  // list.
  QCOMPARE(Formats(d), QList<F>({F::Png16, F::Float32Tiff, F::Float32Cog, F::Raw16}));
  QVERIFY(!d.ReliefBox->isEnabled());
  // Selects the float GeoTIFF, which colours do not offer, so the switch of kind below has to
  // replace it.
  d.FormatBox->setCurrentIndex(1);
  // Disabling a box stops only the user, so setChecked still ticks it here; Choice() has to leave
  // the tick out while the kind is heights.
  d.ReliefBox->setChecked(true);
  QVERIFY(!d.Choice().relief);  // heights have no relief
  d.KindBox->setCurrentIndex(1);
  QCOMPARE(Formats(d), QList<F>({F::RgbPng}));
  QVERIFY(d.ReliefBox->isEnabled());
  QCOMPARE(d.Choice().format, F::RgbPng);
  // The tick set while the box was disabled counts as soon as the kind takes relief.
  QVERIFY(d.Choice().relief);
  QVERIFY(OkEnabled(d));
  // Back to heights: the first of their formats.
  d.KindBox->setCurrentIndex(0);
  QCOMPARE(d.Choice().kind, Maps::Kind::Height);
  QCOMPARE(d.Choice().format, F::Png16);
  QVERIFY(!d.Choice().relief);
  QVERIFY(!d.ReliefBox->isChecked());  // a disabled option shows unticked
  d.KindBox->setCurrentIndex(1);
  // Leaving colours cleared the tick for good; coming back does not restore it.
  QVERIFY(!d.Choice().relief);
  // Masks: the float GeoTIFFs or a PNG per mask, no relief; the colour PNG
  // stays chosen
  d.ReliefBox->setChecked(true);
  d.KindBox->setCurrentIndex(2);
  QCOMPARE(d.Choice().kind, Maps::Kind::Masks);
  QCOMPARE(Formats(d), QList<F>({F::Float32Tiff, F::Float32Cog, F::RgbPng}));
  // A format that the new kind also offers is kept, here the last of the three. Falling back to
  // the first entry happens only when the old format is not in the new list.
  QCOMPARE(d.Choice().format, F::RgbPng);
  QVERIFY(!d.ReliefBox->isEnabled());
  QVERIFY(!d.Choice().relief);
  QVERIFY(OkEnabled(d));
  d.FormatBox->setCurrentIndex(0);
  QCOMPARE(d.Choice().format, F::Float32Tiff);
  QVERIFY(OkEnabled(d));
}

void MapExportDialogTest::OffersEveryKindOfTheTable() {
  // Every kind of the table, in its order, each with the table's formats
  MapExportDialog d(StartPlanet(), DefaultMapChoice());
  const auto kinds = Maps::MapKinds();
  QCOMPARE(d.KindBox->count(), static_cast<int>(kinds.size()));
  // The box's index is the table's index. Other tests rely on this when they pass 0 for heights, 1
  // for colours and 2 for masks.
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    d.KindBox->setCurrentIndex(static_cast<int>(k));
    QCOMPARE(d.Choice().kind, kinds[k].kind);
    QList<Raster::Format> formats;
    for (const Maps::KindFormat& f : kinds[k].formats) formats << f.format;
    QCOMPARE(Formats(d), formats);
    // Each switch alone must leave an acceptable choice, with no further field to correct; the
    // kind's name is printed on failure.
    QVERIFY2(OkEnabled(d), kinds[k].name);
  }
}

void MapExportDialogTest::ExpressesEveryOptionOfTheTool() {
  // Each option of the tool's map has a control, enabled for the kinds the
  // table says take it, or a reason why the window does without it.
  MapExportDialog d(StartPlanet(), DefaultMapChoice());
  const auto kinds = Maps::MapKinds();
  for (const Maps::MapOption& o : Maps::MapOptions()) {
    QWidget* control = d.ControlOf(o.name);
    const char* reason = MapOptionNotInDialog(o.name);
    // The inequality of the two tests is an exclusive or: an option with both a control and a
    // reason fails, and so does one with neither.
    QVERIFY2((control != nullptr) != (reason != nullptr), o.name);
    if (!control) continue;
    // Stays false for an option that the table assigns to no kind. Such an option is a general
    // one, and its control must then be enabled for every kind.
    bool perKind = false;
    for (const Maps::MapKind& k : kinds) perKind = perKind || Maps::KindTakes(k.kind, o.name);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      d.KindBox->setCurrentIndex(static_cast<int>(k));
      // Relief also enables the sea floor box for colours, so it is cleared first and the
      // control's state depends on the kind alone.
      d.ReliefBox->setChecked(false);
      const bool takes = !perKind || Maps::KindTakes(kinds[k].kind, o.name);
      QVERIFY2(control->isEnabled() == takes,
               qPrintable(QStringLiteral("%1 for %2").arg(o.name, kinds[k].name)));
    }
  }
  // The sea floor of colours: with their relief
  d.KindBox->setCurrentIndex(1);
  QVERIFY(!d.SeaFloorBox->isEnabled());
  d.ReliefBox->setChecked(true);
  QVERIFY(d.SeaFloorBox->isEnabled());
  d.SeaFloorBox->setChecked(true);
  QVERIFY(d.Choice().seaFloor);
  d.ReliefBox->setChecked(false);
  // Unticking relief takes the sea floor out of the choice with it, though its own box was ticked.
  QVERIFY(!d.Choice().seaFloor);
  // A choice is what the tool's options of it make
  d.KindBox->setCurrentIndex(0);
  d.UnitsBox->setCurrentIndex(1);
  const Maps::MapRequest c = d.Choice();
  QVERIFY(!c.units.metres);
  // A round trip: OptionsOf writes the choice as the tool's options and BuildMapRequest reads them
  // back. A field that either side drops makes the two requests differ, which is why the units
  // were moved off their default first.
  QCOMPARE(Maps::BuildMapRequest(Maps::KindName(c.kind), "", Maps::OptionsOf(c)), c);
  // A codec is a GeoTIFF's: chosen for a PNG it is refused by name, and a
  // switch to a PNG takes the automatic one again.
  d.FormatBox->setCurrentIndex(0);  // png16
  // The codec is set after the format because switching to a PNG resets it. Chosen in this order
  // it stays and is refused; the switch to tif below then makes the same codec valid.
  d.CodecBox->setCurrentIndex(d.CodecBox->findData(static_cast<int>(Raster::Codec::Lzw)));
  QVERIFY(!OkEnabled(d));
  QVERIFY(d.ProblemLabel->text().contains(QStringLiteral("codec applies to tif")));
  d.FormatBox->setCurrentIndex(1);  // tif
  QVERIFY(OkEnabled(d));
  // The expected value is wrapped in an optional so that both sides of QCOMPARE have the same
  // type.
  QCOMPARE(d.Choice().codec, std::optional(Raster::Codec::Lzw));
  d.FormatBox->setCurrentIndex(0);
  QVERIFY(OkEnabled(d));
  QVERIFY(!d.Choice().codec);
}

void MapExportDialogTest::NormalMapsAndTheirOptions() {
  MapExportDialog d(StartPlanet(), DefaultMapChoice());
  d.KindBox->setCurrentIndex(d.KindBox->findData(static_cast<int>(Maps::Kind::Normal)));
  using F = Raster::Format;
  QCOMPARE(Formats(d), QList<F>({F::RgbPng, F::Rgb16Png, F::Rgb16Tiff}));
  // Index 2 is the 16-bit GeoTIFF in the list just checked.
  d.FormatBox->setCurrentIndex(2);
  d.ExaggerationBox->setValue(20.0);
  d.SpaceBox->setCurrentIndex(1);
  d.SeaFloorBox->setChecked(true);
  Maps::MapRequest c = d.Choice();
  QCOMPARE(c.kind, Maps::Kind::Normal);
  QCOMPARE(c.format, F::Rgb16Tiff);
  QCOMPARE(c.exaggeration, 20.0);
  QCOMPARE(c.space, Maps::NormalSpace::Object);
  QVERIFY(c.seaFloor);
  QVERIFY(OkEnabled(d));
  QCOMPARE(Maps::BuildMapRequest("normal", "", Maps::OptionsOf(c)), c);
  QCOMPARE(MapExtension(*c.format), QStringLiteral(".tif"));
  // Refused by the core, named under the fields
  d.DirectXBox->setChecked(true);
  QVERIFY(!OkEnabled(d));
  QCOMPARE(d.ProblemLabel->text(),
           QStringLiteral("The DirectX convention applies to tangent-space normals only"));
  // Back to tangent space first, which lifts the DirectX refusal and leaves the exaggeration as
  // the only problem to name.
  d.SpaceBox->setCurrentIndex(0);
  // The box takes 20000 as it is, beyond the core's limit of 10000, so the refusal can quote the
  // number entered.
  d.ExaggerationBox->setValue(20000.0);
  QCOMPARE(d.ProblemLabel->text(), QStringLiteral("Exaggeration: 0 to 10000, not 20000"));
  // Back to heights: the normals' options off
  d.KindBox->setCurrentIndex(0);
  c = d.Choice();
  // The exaggeration was last set to 20000, yet heights report 1.0 and are accepted: options that
  // a kind does not take neither reach the choice nor block it.
  QCOMPARE(c.exaggeration, 1.0);
  QVERIFY(!c.directX && !c.seaFloor && c.space == Maps::NormalSpace::Tangent);
  QVERIFY(OkEnabled(d));
}

void MapExportDialogTest::EachProjectionKeepsItsSize() {
  const UnitPlanet::PlanetRec planet = StartPlanet();
  MapExportDialog d(planet, DefaultMapChoice());
  QCOMPARE(d.SizeBox->value(), DefaultEquirectWidth);
  QCOMPARE(d.SizeInfo->text(), QStringLiteral("4096 × 2048 cells"));
  d.ProjectionBox->setCurrentIndex(1);
  QCOMPARE(d.SizeBox->value(), DefaultCubeSide);
  QCOMPARE(d.SizeInfo->text(), QStringLiteral("six faces of 1024 × 1024 cells"));
  // The cube keeps this 300 and the equirect map the 65536 set below; each switch brings back the
  // projection's own size. Carried over, 300 would fall below the equirect minimum of 512.
  d.SizeBox->setValue(300);
  QCOMPARE(d.OctavesBox->specialValueText(), AutoText(planet, d.Choice()));
  d.ProjectionBox->setCurrentIndex(0);
  QCOMPARE(d.Choice().width, DefaultEquirectWidth);
  d.SizeBox->setValue(65536);
  d.ProjectionBox->setCurrentIndex(1);
  QCOMPARE(d.Choice().width, 300);
  QCOMPARE(d.Choice().projection, Maps::Projection::Cube);
  d.ProjectionBox->setCurrentIndex(0);
  QCOMPARE(d.Choice().width, 65536);
}

void MapExportDialogTest::OctavesAutoOrNumber() {
  const UnitPlanet::PlanetRec planet = StartPlanet();
  MapExportDialog d(planet, DefaultMapChoice());
  QCOMPARE(d.Choice().octaves, std::nullopt);
  // The automatic count follows the size.
  const QString small = AutoText(planet, d.Choice());
  d.SizeBox->setValue(65536);
  QCOMPARE(d.OctavesBox->specialValueText(), AutoText(planet, d.Choice()));
  // The comparison above would also hold if the count ignored the size; this shows that 4096 and
  // 65536 cells give different counts.
  QVERIFY(d.OctavesBox->specialValueText() != small);
  // A spin box shows its special text only at its minimum, so equal texts mean that it still
  // stands on auto.
  QCOMPARE(d.OctavesBox->text(), d.OctavesBox->specialValueText());
  d.OctavesBox->setValue(12);
  QCOMPARE(d.Choice().octaves, 12);
  QCOMPARE(d.OctavesBox->maximum(), Maps::MaxMapOctaves);
  // Zero is the box's way of saying auto and becomes no value in the choice, not a map of zero
  // octaves.
  d.OctavesBox->setValue(0);
  QCOMPARE(d.Choice().octaves, std::nullopt);
}

void MapExportDialogTest::RefusedChoiceCannotBeAccepted() {
  MapExportDialog d(StartPlanet(), DefaultMapChoice());
  // A child of a hidden window is never visible, so the dialog has to be shown before the label's
  // visibility tells anything.
  d.show();
  QVERIFY(!d.ProblemLabel->isVisible());
  d.SizeBox->setValue(4097);  // typed: the arrows keep it even
  QVERIFY(d.ProblemLabel->isVisible());
  QCOMPARE(d.ProblemLabel->text(),
           QStringLiteral("An equirect map is 512 to 65536 cells wide, an even number: not 4097"));
  QVERIFY(!OkEnabled(d));
  // A cube face may be odd.
  d.ProjectionBox->setCurrentIndex(1);
  QVERIFY(OkEnabled(d));
  d.ProjectionBox->setCurrentIndex(0);
  // The equirect size comes back as 4097, and the refusal with it.
  QVERIFY(!OkEnabled(d));
  d.SizeBox->setValue(4098);
  QVERIFY(OkEnabled(d));
  QVERIFY(!d.ProblemLabel->isVisible());
  // Sizes outside each projection's range are refused as typed, not changed.
  const int width = d.fontMetrics().horizontalAdvance(
      QStringLiteral("An equirect map is 512 to 65536 cells wide, an even number: not 70000"));
  const struct {
    int projection, size;
    const char* problem;
  } outside[] = {
      {0, 100, "An equirect map is 512 to 65536 cells wide, an even number: not 100"},
      {0, 70000, "An equirect map is 512 to 65536 cells wide, an even number: not 70000"},
      {1, 255, "A cube face is 256 to 16384 cells a side: not 255"},
      {1, 16385, "A cube face is 256 to 16384 cells a side: not 16385"},
  };
  for (const auto& o : outside) {
    // The projection goes first: each keeps its own size, so a size set before the switch would go
    // to the other one.
    d.ProjectionBox->setCurrentIndex(o.projection);
    d.SizeBox->setValue(o.size);
    // The box must not clamp the number; Choice() returns what was entered and the refusal quotes
    // it.
    QCOMPARE(d.Choice().width, o.size);
    QVERIFY(!OkEnabled(d));
    QCOMPARE(d.ProblemLabel->text(), QString::fromUtf8(o.problem));
    // The refusal wraps within the dialog, which stays narrower than the
    // refusal's line and grows taller for its lines.
    QTRY_VERIFY(d.ProblemLabel->isVisible());
    QVERIFY(d.width() < width);
    QVERIFY(d.ProblemLabel->geometry().right() < d.width());
    // The height the wrapped text needs at the label's present width; a lower label would cut off
    // its last lines.
    QVERIFY(d.ProblemLabel->height() >=
            d.ProblemLabel->heightForWidth(d.ProblemLabel->width()));
  }
}

void MapExportDialogTest::MnemonicsReachFields() {
  const MapExportDialog d(StartPlanet(), DefaultMapChoice());
  QStringList keys;
  for (const QLabel* label : d.findChildren<QLabel*>()) {
    const qsizetype amp = label->text().indexOf('&');
    if (amp < 0) continue;
    // A label's mnemonic moves the focus to its buddy, so without one the key would do nothing.
    QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
    // The letter after the ampersand, in lower case because Alt with a letter does not tell the
    // cases apart.
    keys << label->text().mid(amp + 1, 1).toLower();
  }
  // "Lit &relief", "Sea f&loor's slopes", "&DirectX convention"
  keys << QStringLiteral("r") << QStringLiteral("l") << QStringLiteral("d");
  // 14 labels with a mnemonic and the three check boxes. A new field with a key changes this
  // number.
  QCOMPARE(keys.size(), 17);
  // removeDuplicates returns how many entries it took out, so zero means that no two fields share
  // a key.
  QCOMPARE(keys.removeDuplicates(), 0);
}

// The warped projections, the Earth's label, codecs and levels and the
// speckle seed: shown as proposed, taken back as the tool reads the same
// options, or refused by name where the tool refuses them.
void MapExportDialogTest::WarpedLabelledCompressed_data() {
  QTest::addColumn<Maps::MapRequest>("proposal");
  // A part of the expected message, not the whole of it.
  QTest::addColumn<QString>("refusal");  // empty: accepted
  using F = Raster::Format;
  QTest::newRow("mollweide") << Proposal([](Maps::MapRequest& r) {
    r.warped = Maps::WarpedProjection{Maps::Warp::Mollweide, 0.0, 0.0};
  }) << QString();
  QTest::newRow("orthographic 30,-20 colours seed 42") << Proposal([](Maps::MapRequest& r) {
    r.kind = Maps::Kind::Color;
    r.format = F::RgbPng;
    r.width = 1024;
    r.seed = 42;
    r.warped = Maps::WarpedProjection{Maps::Warp::Orthographic, 30.0, -20.0};
  }) << QString();
  QTest::newRow("earth label, tif zstd 5") << Proposal([](Maps::MapRequest& r) {
    r.format = F::Float32Tiff;
    r.earthCrs = true;
    r.codec = Raster::Codec::Zstd;
    r.level = 5;
  }) << QString();
  QTest::newRow("png16 level 9") << Proposal([](Maps::MapRequest& r) { r.level = 9; })
                                 << QString();
  QTest::newRow("heights of one's own range") << Proposal([](Maps::MapRequest& r) {
    r.units.range = Terrain::ReliefRange{-500.0, 2500.0};
  }) << QString();
  // Equal ends are refused too: LOW has to be strictly below HIGH.
  QTest::newRow("an empty range") << Proposal([](Maps::MapRequest& r) {
    r.units.range = Terrain::ReliefRange{100.0, 100.0};
  }) << QStringLiteral("with LOW below HIGH");
  // One past the accepted range would do; level 9 in the row above is the highest that a PNG
  // takes.
  QTest::newRow("png16 level 12") << Proposal([](Maps::MapRequest& r) { r.level = 12; })
                                  << QStringLiteral("levels are 1 to 9");
}

void MapExportDialogTest::WarpedLabelledCompressed() {
  QFETCH(Maps::MapRequest, proposal);
  QFETCH(QString, refusal);
  const MapExportDialog d(StartPlanet(), proposal);
  const Maps::MapRequest c = d.Choice();
  // Holds for the refused rows as well: the dialog shows a bad proposal as it came and does not
  // correct it.
  QCOMPARE(c, proposal);
  QCOMPARE(OkEnabled(d), refusal.isEmpty());
  QVERIFY2(d.ProblemLabel->text().contains(refusal), qPrintable(d.ProblemLabel->text()));
  const bool orthographic = c.warped && c.warped->warp == Maps::Warp::Orthographic;
  // Only the orthographic projection has a centre to choose; with Mollweide or no warp the field
  // is disabled.
  QCOMPARE(d.CentreLonBox->isEnabled(), orthographic);
  // Refused choices are left out, since the round trip through the tool's options is expected to
  // succeed only for accepted ones.
  if (refusal.isEmpty())
    QCOMPARE(Maps::BuildMapRequest(Maps::KindName(c.kind), "", Maps::OptionsOf(c)), c);
}

void MapExportDialogTest::ServiceRunsDialog() {
  // Qt's service shows the dialog modally: accepted it gives the choice
  // shown, cancelled nothing.
  QtDialogService service;
  const UnitPlanet::PlanetRec planet = StartPlanet();
  const Maps::MapRequest proposal = Proposal([](Maps::MapRequest& r) {
    r.projection = Maps::Projection::Cube;
    r.width = 512;
    r.octaves = 8;
    r.format = Raster::Format::Raw16;
  });
  for (const bool accept : {true, false}) {
    // AskMapExport does not return until the dialog closes, so the timer has to run before the
    // call. It fires inside the dialog's own event loop and acts there as the user would.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
      // There is no active modal widget until the dialog is up, so the earlier ticks find nothing
      // and the timer tries again 10 ms later.
      if (auto* d = qobject_cast<MapExportDialog*>(QApplication::activeModalWidget())) {
        poll.stop();
        // Changes 512 to 1024 so that an accepted result can be told from the proposal handed in.
        d->SizeBox->setValue(1024);
        if (accept)
          d->Buttons->button(QDialogButtonBox::Ok)->click();
        else
          d->reject();
      }
    });
    poll.start();
    const std::optional<Maps::MapRequest> chosen =
        service.AskMapExport(nullptr, planet, proposal);
    if (accept) {
      Maps::MapRequest expected = proposal;
      expected.width = 1024;
      QCOMPARE(chosen, expected);
    } else {
      QCOMPARE(chosen, std::nullopt);
    }
  }
}

// The window's maps are of the ground the tool makes from the planet's file:
// the planet's erosion for the kinds that take one, unless the request has
// its own; none for a planet without erosion or a kind without ground.
void MapExportDialogTest::MapsTakeThePlanetsErosion() {
  UnitPlanet::PlanetRec planet;
  Maps::MapRequest height = DefaultMapChoice();
  height.kind = Maps::Kind::Height;
  QCOMPARE(WithPlanetErosion(height, planet), height);  // no erosion kept
  planet.Erosion.steps = 3;
  planet.Erosion.uplift = 1e-4;
  QVERIFY(WithPlanetErosion(height, planet).erosion == planet.Erosion);
  // The request's own 7 steps must survive, not give way to the planet's 3.
  Maps::MapRequest own = height;
  own.erosion.steps = 7;
  QCOMPARE(WithPlanetErosion(own, planet), own);
  Maps::MapRequest flow = height;
  flow.kind = Maps::Kind::Flow;
  // Makes sure that Flow is a kind without erosion; otherwise the comparison below would not test
  // the case it is meant for.
  QVERIFY(!Maps::KindTakes(Maps::Kind::Flow, "erosion"));
  QCOMPARE(WithPlanetErosion(flow, planet), flow);
}

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MapExportDialogTest)
#include "MapExportDialogTest.moc"
