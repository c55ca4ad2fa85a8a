/*
 * Builds the dialog that turns form fields into a Maps::MapRequest for a whole-planet map, with
 * free functions that make a default request, check one, add the planet's erosion and propose a
 * file name and filter. The constructor fills the fields from a proposal while no handler is
 * connected. After that an edit first adjusts the fields that depend on it and then runs Update.
 * Update builds the request the same way Choice does, shows the first reason to refuse it and
 * enables OK only when there is none. Which options and formats a kind has is asked of the Maps
 * tables, so the fields follow those tables.
 */
#include "MapExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "maps/MapKinds.h"

namespace {

// The longest stem a proposed name takes from a planet's name.
constexpr qsizetype MaxStemLength = 64;
// The largest size the size field takes (the refusal names the range).
constexpr int MaxTypedSize = 9999999;

// One row of the format tables. The texts are untranslated literals, so whoever shows one passes
// it through Tr first.
struct FormatEntry {
  Raster::Format format;
  const char* caption;
  const char* description;  // in the save dialog's filter
};

// Every format a kind's entry may name (maps/MapKinds.h).
constexpr FormatEntry Formats[] = {
    {Raster::Format::Png16, "16-bit PNG (png16)", "16-bit PNG"},
    {Raster::Format::Float32Tiff, "32-bit float GeoTIFF (tif)", "32-bit float GeoTIFF"},
    {Raster::Format::Float32Cog, "Cloud-Optimized GeoTIFF (cog)", "Cloud-Optimized GeoTIFF"},
    {Raster::Format::Raw16, "Raw 16-bit with a VRT header (r16)", "Raw 16-bit heights"},
    {Raster::Format::RgbPng, "8-bit RGB PNG (png)", "RGB PNG"},
    {Raster::Format::Rgb16Png, "16-bit RGB PNG (png16)", "16-bit RGB PNG"},
    {Raster::Format::Rgb16Tiff, "16-bit RGB GeoTIFF (tif)", "16-bit RGB GeoTIFF"},
    {Raster::Format::GrayPng, "8-bit grayscale PNG (png8)", "Grayscale PNG"},
};
// The formats of a kind of several values a cell (the masks): one band a
// value, or one PNG a value.
constexpr FormatEntry BandFormats[] = {
    {Raster::Format::Float32Tiff, "Float GeoTIFF of bands (tif)", "32-bit float GeoTIFF"},
    {Raster::Format::RgbPng, "8-bit PNG per mask (png)", "PNG per mask"},
};

// Kinds with several values a cell are looked up in BandFormats first and fall through to Formats
// when the format is not there. Float32Tiff thus reads "Float GeoTIFF of bands (tif)" for Values
// and "32-bit float GeoTIFF (tif)" for Heights. The reference points into a constant table and
// stays valid for the whole run.
const FormatEntry& EntryOf(Raster::Format format, Maps::KindCells cells = Maps::KindCells::Heights) {
  if (cells == Maps::KindCells::Values) {
    for (const FormatEntry& e : BandFormats)
      if (e.format == format) return e;
  }
  for (const FormatEntry& e : Formats)
    if (e.format == format) return e;
  // A format in neither table gets the first row, so callers need no null check; a new format
  // needs its own row, or it is shown with the 16-bit PNG texts.
  return Formats[0];
}

// The options of the tool's map that the dialog has no control for, and why.
constexpr std::pair<const char*, const char*> NotInDialog[] = {
    {"cube",
     "cube maps from the window keep the gnomonic cube of the files made before; the "
     "equiangular cube is given on the tool's command line or in Python"},
    {"grid",
     "flow maps from the window drain the planet on the default grid (1024 cells a face side); "
     "another grid is given on the tool's command line or in Python"},
    {"channels",
     "splat maps from the window pack the default water, rock, ice and land; other masks are "
     "given on the tool's command line or in Python"},
    {"palette",
     "colour maps from the window keep the classic colours; the biome palette is given on the "
     "tool's command line or in Python"},
    {"water",
     "rivers and lakes in the window's maps come with its own water choice; the tool and Python "
     "take --water"},
    {"runoff", "the window's water takes the default runoff (500 mm a year)"},
    {"min-area", "the window's water starts rivers at the default upstream area of its grid"},
    {"drainage", "the window makes a map whole, with its drainage made once for it"},
    {"lapse-rate", "the window's climate takes the default lapse rate (6.5 K a km); another is "
                   "given on the tool's command line or in Python"},
    {"trade-limit", "the window's climate takes the default trade-wind limit (30 degrees); "
                    "another is given on the tool's command line or in Python"},
    {"polar-front", "the window's climate takes the default polar front (60 degrees); another is "
                    "given on the tool's command line or in Python"},
    {"erosion", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"erosion-years", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"erosion-k", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"erosion-m", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"erosion-n", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"diffusion", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"uplift", "the window's maps take the planet's own erosion, set in the erosion panel"},
    {"tiles",
     "the window makes a map whole; tiles spread one map over processes or machines (the tool, "
     "vendrola.dask)"},
    {"tile", "the window makes a map whole, not one of its tiles"},
    {"mosaic", "the window makes a map whole, not the mosaic of tiles made elsewhere"},
    {"tile-overlap", "the window makes a map whole: no tiles to share their edges"},
};

// The free functions and the dialog share one translation context, so the string here has to match
// the context used in the translation files.
QString Tr(const char* text) { return QCoreApplication::translate("MapExportDialog", text); }

// The projection box's entries: the two projections of the cells, then the
// warped ones (data WarpedData + the warp).
constexpr int WarpedData = 100;
// An entry's item data is WarpedData plus the enum value. BaseChoice subtracts WarpedData again,
// so the plain projections' values have to stay below 100 for the two groups to be told apart.
constexpr std::pair<Maps::Warp, const char*> WarpEntries[] = {
    {Maps::Warp::Mollweide, "Mollweide (equal area)"},
    {Maps::Warp::EqualEarth, "Equal Earth (equal area)"},
    {Maps::Warp::Robinson, "Robinson"},
    {Maps::Warp::Orthographic, "Orthographic (a centre's hemisphere)"},
};

// Formats whose compression is a GeoTIFF codec, and those that take a level.
bool TakesCodec(Raster::Format f) {
  return f == Raster::Format::Float32Tiff || f == Raster::Format::Float32Cog ||
         f == Raster::Format::Rgb16Tiff;
}
// Each codec format takes a level too, so this set contains the one of TakesCodec and adds the PNG
// formats. Of the formats in the table above, Raw16 alone takes neither.
bool TakesLevel(Raster::Format f) {
  return TakesCodec(f) || f == Raster::Format::Png16 || f == Raster::Format::RgbPng ||
         f == Raster::Format::GrayPng || f == Raster::Format::Rgb16Png;
}

// A planet's name as the stem of a file name.
QString FileStem(const QString& name) {
  // Letters, digits, blanks, '-', '_' and '.' stay; the rest become '_', so a slash in a planet's
  // name cannot turn into a folder. " .Mars/2" first becomes " .Mars_2" and ends as "Mars_2". The
  // loop goes by UTF-16 units, so a character made of two units gives two underscores.
  QString stem;
  for (const QChar c : name) {
    const bool kept = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                      c == QLatin1Char('_') || c == QLatin1Char('.');
    stem += kept ? c : QLatin1Char('_');
  }
  // No hidden file, no name that begins with a blank.
  while (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char(' '))) stem.remove(0, 1);
  // The cut comes before the trim because it can leave a blank at the new end.
  stem.truncate(MaxStemLength);
  stem = stem.trimmed();
  // An empty name, or one of nothing but dots and blanks, has no characters left here and still
  // needs a usable stem.
  return stem.isEmpty() ? QStringLiteral("planet") : stem;
}

}  // namespace

// Returns the reason as a constant string, or null when the option is not in the list. The
// constructor uses the null to decide whether a flag gets a check box, so adding an option here
// also removes its automatic box.
const char* MapOptionNotInDialog(std::string_view option) {
  for (const auto& [name, reason] : NotInDialog)
    if (option == name) return reason;
  return nullptr;
}

// Sets only the fields named here; the others keep the defaults of MapRequest itself.
Maps::MapRequest DefaultMapChoice() {
  Maps::MapRequest r;
  r.kind = Maps::Kind::Height;
  r.projection = Maps::Projection::Equirect;
  r.width = DefaultEquirectWidth;
  r.format = Raster::Format::Png16;
  return r;
}

// Turns the exception of the core's check into text for the user; an empty string means that the
// request passed. Only std::invalid_argument counts as a refusal, and other exceptions go on to
// the caller.
QString MapChoiceProblem(const Maps::MapRequest& request) {
  try {
    Maps::CheckMapRequest(request);
  } catch (const std::invalid_argument& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// The planet's erosion fills a gap and does not override: with 0 steps in the request and 5 in the
// planet the planet's settings are taken, while a request that already has 3 steps keeps its own.
// A kind that does not take erosion is left as it was.
Maps::MapRequest WithPlanetErosion(Maps::MapRequest request, const UnitPlanet::PlanetRec& planet) {
  if (request.erosion.steps <= 0 && planet.Erosion.steps > 0 &&
      Maps::KindTakes(request.kind, "erosion")) {
    request.erosion = planet.Erosion;
  }
  return request;
}

// Several formats share an extension, so the format cannot be told back from the file name alone.
// The switch has no default label, which lets a compiler warn about an enum value that is not
// listed; the PNG formats leave it by break and share the last return.
QString MapExtension(Raster::Format format) {
  switch (format) {
    case Raster::Format::Float32Tiff:
    case Raster::Format::Float32Cog:
    case Raster::Format::Rgb16Tiff:
    case Raster::Format::ClassTiff:
    case Raster::Format::RgbaTiff:
      return QStringLiteral(".tif");
    case Raster::Format::Raw16:
      return QStringLiteral(".r16");
    case Raster::Format::Png16:
    case Raster::Format::RgbPng:
    case Raster::Format::GrayPng:
    case Raster::Format::Rgb16Png:
    case Raster::Format::RgbaPng:
      break;
  }
  return QStringLiteral(".png");
}

// The result is caption and pattern pairs parted by '|', not Qt's own ";;" form. Png16 gives
// "16-bit PNG (*.png)|*.png|All Files (*.*)|*.*".
QString MapFilter(Raster::Format format) {
  const QString pattern = QLatin1Char('*') + MapExtension(format);
  return Tr(EntryOf(format).description) + QStringLiteral(" (") + pattern +
         QStringLiteral(")|") + pattern + QStringLiteral("|All Files (*.*)|*.*");
}

// The planet's file wins over its name when there is one. completeBaseName drops only the last
// suffix, so "mars.v2.json" with a PNG format gives "mars.v2-map.png". Both sources go through
// FileStem.
QString ProposedMapName(const QString& planetFile, const QString& planetName,
                        Raster::Format format) {
  const QString stem =
      FileStem(planetFile.isEmpty() ? planetName : QFileInfo(planetFile).completeBaseName());
  return stem + QStringLiteral("-map") + MapExtension(format);
}

// Runs in a fixed order: make the controls, lay them out, add the table's flags, show the
// proposal, connect the handlers. otherSize starts as the default of the projection that is not
// shown, so the first switch between flat and cube has a sensible size to offer.
MapExportDialog::MapExportDialog(const UnitPlanet::PlanetRec& planet,
                                 const Maps::MapRequest& proposal, QWidget* parent)
    : QDialog(parent),
      mapPlanet(planet),
      proposed(proposal),
      otherSize(proposal.projection == Maps::Projection::Equirect ? DefaultCubeSide
                                                                 : DefaultEquirectWidth),
      shownProjection(proposal.projection) {
  setWindowTitle(Tr("Export Whole Planet"));

  KindBox = new QComboBox(this);
  for (const Maps::MapKind& k : Maps::MapKinds()) {
    const QString plural = Tr(k.plural);
    // The item data carries the enum value and later code reads only that, so captions can be
    // translated or reordered freely.
    KindBox->addItem(plural.left(1).toUpper() + plural.mid(1), static_cast<int>(k.kind));
    KindBox->setItemData(KindBox->count() - 1, Tr(k.description), Qt::ToolTipRole);
  }
  ProjectionBox = new QComboBox(this);
  ProjectionBox->addItem(Tr("Equirectangular (width 2 × height)"),
                         static_cast<int>(Maps::Projection::Equirect));
  ProjectionBox->addItem(Tr("Cube map (six square faces)"),
                         static_cast<int>(Maps::Projection::Cube));
  for (const auto& [warp, caption] : WarpEntries)
    ProjectionBox->addItem(Tr(caption), WarpedData + static_cast<int>(warp));
  CentreLonBox = new QDoubleSpinBox(this);
  CentreLonBox->setRange(-180.0, 180.0);
  CentreLonBox->setDecimals(2);
  CentreLonBox->setSuffix(QStringLiteral("°"));
  CentreLonBox->setToolTip(Tr("Longitude of the disc's centre"));
  CentreLatBox = new QDoubleSpinBox(this);
  CentreLatBox->setRange(-90.0, 90.0);
  CentreLatBox->setDecimals(2);
  CentreLatBox->setSuffix(QStringLiteral("°"));
  CentreLatBox->setToolTip(Tr("Latitude of the disc's centre"));
  CrsBox = new QComboBox(this);
  CrsBox->addItem(Tr("The planet's own sphere"), false);
  CrsBox->addItem(Tr("The Earth's (EPSG:4326)"), true);
  CrsBox->setToolTip(Tr("Equirectangular maps: the label for tools that take no other body"));
  CodecBox = new QComboBox(this);
  // -1 stands for no codec chosen; BaseChoice takes any value below zero as such and leaves the
  // request's codec unset.
  CodecBox->addItem(Tr("Automatic"), -1);
  for (const Raster::Codec codec :
       {Raster::Codec::Deflate, Raster::Codec::Zstd, Raster::Codec::Lzw, Raster::Codec::None})
    CodecBox->addItem(QString::fromLatin1(Raster::CodecName(codec)), static_cast<int>(codec));
  LevelBox = new QSpinBox(this);
  LevelBox->setRange(0, 22);  // 0: automatic; each codec's range is named when refused
  LevelBox->setSpecialValueText(Tr("automatic"));
  LevelBox->setToolTip(Tr("Compression level: deflate 1..12 (PNG 1..9), zstd 1..22"));
  SeedBox = new QLineEdit(this);
  SeedBox->setToolTip(Tr("Seed of the colours' speckle of ice, snow and rock"));
  SizeBox = new QSpinBox(this);
  SizeInfo = new QLabel(this);
  FormatBox = new QComboBox(this);
  ReliefBox = new QCheckBox(Tr("Lit &relief (unlit albedo otherwise)"), this);
  SeaFloorBox = new QCheckBox(Tr("Sea f&loor's slopes (the flat sea otherwise)"), this);
  ExaggerationBox = new QDoubleSpinBox(this);
  // Any value typed: one outside the core's range is refused by name
  ExaggerationBox->setRange(0.0, 1e6);
  ExaggerationBox->setDecimals(2);
  ExaggerationBox->setToolTip(Tr("The heights' metres times this factor"));
  SpaceBox = new QComboBox(this);
  SpaceBox->addItem(Tr("Tangent"), QStringLiteral("tangent"));
  SpaceBox->setItemData(0, Tr("East, north, up; on a cube face, the face's frame"), Qt::ToolTipRole);
  SpaceBox->addItem(Tr("Object"), QStringLiteral("object"));
  SpaceBox->setItemData(1, Tr("The cube's frame, +Y north"), Qt::ToolTipRole);
  DirectXBox = new QCheckBox(Tr("&DirectX convention (y down)"), this);
  UnitsBox = new QComboBox(this);
  // The data strings "m" and "unit" are what the code compares, so a translated caption does not
  // change the choice. SpaceBox works the same way.
  UnitsBox->addItem(Tr("Metres above sea level"), QStringLiteral("m"));
  UnitsBox->addItem(Tr("Heights 0..1"), QStringLiteral("unit"));
  OctavesBox = new QSpinBox(this);
  OctavesBox->setRange(0, Maps::MaxMapOctaves);  // 0: auto; the core's range is 1..24 beyond it
  ProblemLabel = new QLabel(this);
  // A refusal wraps within the dialog's width instead of widening it.
  ProblemLabel->setWordWrap(true);
  ProblemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(SizeBox);
  sizeRow->addWidget(SizeInfo, 1);
  auto* form = new QFormLayout(this);
  form->addRow(Tr("&Kind:"), KindBox);
  form->addRow(Tr("&Projection:"), ProjectionBox);
  auto* centreRow = new QHBoxLayout;
  centreRow->addWidget(CentreLonBox);
  centreRow->addWidget(CentreLatBox);
  auto* centreLabel = new QLabel(Tr("&Centre:"), this);
  centreLabel->setBuddy(CentreLonBox);
  form->addRow(centreLabel, centreRow);
  form->addRow(Tr("La&bel:"), CrsBox);
  auto* sizeLabel = new QLabel(Tr("&Size:"), this);  // a row of a layout gets no buddy itself
  sizeLabel->setBuddy(SizeBox);
  form->addRow(sizeLabel, sizeRow);
  form->addRow(Tr("&Format:"), FormatBox);
  form->addRow(Tr("Co&mpression:"), CodecBox);
  form->addRow(Tr("Le&vel:"), LevelBox);
  form->addRow(QString(), ReliefBox);
  form->addRow(QString(), SeaFloorBox);
  form->addRow(Tr("E&xaggeration:"), ExaggerationBox);
  form->addRow(Tr("Norm&al space:"), SpaceBox);
  form->addRow(QString(), DirectXBox);
  form->addRow(Tr("&Units:"), UnitsBox);
  // Relief is null up to this line, and OwnControlOf returns null for "relief-m" until then.
  Relief = std::make_unique<ReliefFields>(this, form, Tr("Hei&ghts' range:"), planet,
                                          proposal.units.range);
  form->addRow(Tr("&Octaves:"), OctavesBox);
  form->addRow(Tr("Speckle s&eed:"), SeedBox);
  // A box for each flag of the table without a control above (made after
  // them, so that OwnControlOf knows every one)
  for (const Maps::MapOption& o : Maps::MapOptions()) {
    // Options that take a value cannot be a check box, and those with a control or a stated reason
    // are already accounted for. A plain flag added to the option table therefore appears in the
    // dialog without a change here.
    if (o.valueName || OwnControlOf(o.name) || MapOptionNotInDialog(o.name)) continue;
    auto* box = new QCheckBox(QString::fromUtf8(o.help), this);
    box->setToolTip(QStringLiteral("--") + QString::fromLatin1(o.name));
    // The address of the table's entry is kept and read again on later edits, so the entry has to
    // outlive the dialog.
    TableFlags.emplace_back(&o, box);
  }
  for (const auto& [o, box] : TableFlags) form->addRow(QString(), box);
  form->addRow(ProblemLabel);
  form->addRow(Buttons);

  // The proposal, then the handlers: each field shows it as it stands.
  KindBox->setCurrentIndex(KindBox->findData(static_cast<int>(proposal.kind)));
  ProjectionBox->setCurrentIndex(ProjectionBox->findData(
      proposal.warped ? WarpedData + static_cast<int>(proposal.warped->warp)
                      : static_cast<int>(proposal.projection)));
  if (proposal.warped) {
    CentreLonBox->setValue(proposal.warped->lon);
    CentreLatBox->setValue(proposal.warped->lat);
  }
  CrsBox->setCurrentIndex(proposal.earthCrs ? 1 : 0);
  // Index 0 is the automatic entry, shown when the proposal names no codec. The level and the
  // octaves show a missing value as 0 in the same way.
  CodecBox->setCurrentIndex(
      proposal.codec ? CodecBox->findData(static_cast<int>(*proposal.codec)) : 0);
  LevelBox->setValue(proposal.level.value_or(0));
  SeedBox->setText(QString::number(proposal.seed));
  for (const Maps::NamedOption& given : Maps::OptionsOf(proposal))
    for (const auto& [o, box] : TableFlags)
      if (given.name == o->name) box->setChecked(true);
  // FormatBox is empty until this call fills it with the kind's formats; the proposal's format
  // could not be selected before.
  KindChanged();
  // findData gives -1 for a format the kind does not have, and the first entry is taken then.
  FormatBox->setCurrentIndex(
      std::max(0, FormatBox->findData(static_cast<int>(Maps::MapFormat(proposal)))));
  ReliefBox->setChecked(proposal.relief);
  SeaFloorBox->setChecked(proposal.seaFloor);
  ExaggerationBox->setValue(proposal.exaggeration);
  SpaceBox->setCurrentIndex(proposal.space == Maps::NormalSpace::Object ? 1 : 0);
  DirectXBox->setChecked(proposal.directX);
  UnitsBox->setCurrentIndex(proposal.units.metres ? 0 : 1);
  // The first call ran while ReliefBox was still unticked, which left the sea floor disabled. This
  // one sees the proposal's values, enables the sea floor if relief allows it and resets what the
  // kind does not take.
  KindChanged();  // the options the kind does not take, off
  // A new QSpinBox only takes 0 to 99, so the range has to be widened here before the proposal's
  // width is set, or the width would be cut to 99.
  ProjectionChanged();  // the projection's range, then its size
  SizeBox->setValue(proposal.width);
  OctavesBox->setValue(proposal.octaves.value_or(0));
  FormatChanged();
  Update();

  // The handlers that change other fields do so first and call Update last, so that it reads the
  // final state. Those changes are made with signals blocked, which keeps one edit to one Update.
  connect(KindBox, &QComboBox::currentIndexChanged, this, [this] {
    KindChanged();
    Update();
  });
  connect(ProjectionBox, &QComboBox::currentIndexChanged, this, [this] {
    ProjectionChanged();
    Update();
  });
  connect(SizeBox, &QSpinBox::valueChanged, this, [this] { Update(); });
  connect(FormatBox, &QComboBox::currentIndexChanged, this, [this] {
    FormatChanged();
    Update();
  });
  for (QComboBox* box : {CrsBox, CodecBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(LevelBox, &QSpinBox::valueChanged, this, [this] { Update(); });
  for (QDoubleSpinBox* box : {CentreLonBox, CentreLatBox})
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Update(); });
  connect(SeedBox, &QLineEdit::textChanged, this, [this] { Update(); });
  for (const auto& [o, box] : TableFlags)
    connect(box, &QCheckBox::toggled, this, [this] { Update(); });
  Relief->OnChange(this, [this] { Update(); });
  connect(OctavesBox, &QSpinBox::valueChanged, this, [this] { Update(); });
  connect(ReliefBox, &QCheckBox::toggled, this, [this] {
    SeaFloorFollowsRelief();
    Update();
  });
  for (QCheckBox* box : {SeaFloorBox, DirectXBox})
    connect(box, &QCheckBox::toggled, this, [this] { Update(); });
  connect(ExaggerationBox, &QDoubleSpinBox::valueChanged, this, [this] { Update(); });
  for (QComboBox* box : {SpaceBox, UnitsBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Builds the same request that Update last checked, but drops the message of a failed build and
// checks nothing itself. The result is meant to be read once OK was enabled.
Maps::MapRequest MapExportDialog::Choice() const {
  return WithTableFlags(BaseChoice(), nullptr);
}

// Starts from the proposal, so what it holds beyond the fields carries over. The optional members
// are cleared before they are set, since a field on automatic must not leave the proposal's value
// behind.
Maps::MapRequest MapExportDialog::BaseChoice() const {
  Maps::MapRequest c = proposed;
  c.kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  const int projection = ProjectionBox->currentData().toInt();
  c.warped.reset();
  if (projection >= WarpedData) {
    // A warped map is an equirectangular request with a warp added. Item data 100 + n gives warp
    // n. The centre is read only for the orthographic map, whose fields are then enabled; the
    // other warps keep 0, 0.
    c.projection = Maps::Projection::Equirect;
    c.warped = Maps::WarpedProjection{static_cast<Maps::Warp>(projection - WarpedData), 0.0, 0.0};
    if (c.warped->warp == Maps::Warp::Orthographic) {
      c.warped->lon = CentreLonBox->value();
      c.warped->lat = CentreLatBox->value();
    }
  } else {
    c.projection = static_cast<Maps::Projection>(projection);
  }
  c.width = SizeBox->value();
  c.octaves.reset();
  if (OctavesBox->value() > 0) c.octaves = OctavesBox->value();
  c.format = static_cast<Raster::Format>(FormatBox->currentData().toInt());
  c.earthCrs = CrsBox->currentData().toBool();
  c.codec.reset();
  if (CodecBox->currentData().toInt() >= 0)
    c.codec = static_cast<Raster::Codec>(CodecBox->currentData().toInt());
  c.level.reset();
  if (LevelBox->value() > 0) c.level = LevelBox->value();
  // Text that is not a valid seed, or a disabled field, leaves the proposal's seed in place.
  // Update reports the bad text on its own, as the request does not show it.
  if (const std::optional<std::uint64_t> seed = SeedTyped(); seed && SeedBox->isEnabled())
    c.seed = *seed;
  // The kinds' options: a disabled control's option is off (its default)
  const Maps::MapRequest off;
  // Qt disables child widgets along with their parent, so reading the choice while the whole
  // dialog is disabled would give these defaults as well.
  c.relief = ReliefBox->isEnabled() && ReliefBox->isChecked();
  c.seaFloor = SeaFloorBox->isEnabled() && SeaFloorBox->isChecked();
  c.exaggeration = ExaggerationBox->isEnabled() ? ExaggerationBox->value() : off.exaggeration;
  c.space = SpaceBox->isEnabled() && SpaceBox->currentData().toString() == QLatin1String("object")
                ? Maps::NormalSpace::Object
                : off.space;
  c.directX = DirectXBox->isEnabled() && DirectXBox->isChecked();
  // Metres are the default, so here a disabled box means true, the reverse of the check boxes
  // above.
  c.units.metres = !UnitsBox->isEnabled() || UnitsBox->currentData().toString() == QLatin1String("m");
  c.units.range.reset();
  if (Relief->DefaultBox->isEnabled()) c.units.range = Relief->Range();
  return c;
}

// Looks among the fixed controls first, then among the boxes made from the option table; null
// means that the dialog has no control for the option.
QWidget* MapExportDialog::ControlOf(std::string_view option) const {
  if (QWidget* own = OwnControlOf(option)) return own;
  for (const auto& [o, box] : TableFlags)
    if (option == o->name) return box;
  return nullptr;
}

// Writes the request out as named options, adds each enabled and ticked flag with an empty value
// and has the core build a request from the list, so a new flag needs no code of its own here.
// When the build is refused, the request comes back without the flags and the message goes to
// problem, if one was given. On success problem is not touched, so the caller has to pass it in
// empty.
Maps::MapRequest MapExportDialog::WithTableFlags(Maps::MapRequest c, QString* problem) const {
  Maps::NamedOptions options = Maps::OptionsOf(c);
  bool any = false;
  for (const auto& [o, box] : TableFlags)
    if (box->isEnabled() && box->isChecked()) {
      options.push_back({o->name, ""});
      any = true;
    }
  // With nothing ticked the request is returned untouched rather than sent through the list of
  // options and back.
  if (!any) return c;
  try {
    return Maps::BuildMapRequest(Maps::KindName(c.kind), "", options);
  } catch (const std::invalid_argument& e) {
    if (problem) *problem = QString::fromUtf8(e.what());
  }
  return c;
}

QWidget* MapExportDialog::OwnControlOf(std::string_view option) const {
  // The list is put together on each call from the current pointers, so it holds good only for
  // controls already made. "level" and "png-level" both lead to LevelBox. A new control needs a
  // row here, or a flag of that name would get a second box.
  const std::pair<const char*, QWidget*> controls[] = {
      {"projection", ProjectionBox}, {"width", SizeBox},         {"octaves", OctavesBox},
      {"format", FormatBox},         {"relief", ReliefBox},      {"sea-floor", SeaFloorBox},
      {"exaggeration", ExaggerationBox}, {"space", SpaceBox},    {"directx", DirectXBox},
      {"units", UnitsBox},           {"crs", CrsBox},            {"compress", CodecBox},
      {"level", LevelBox},           {"png-level", LevelBox},    {"seed", SeedBox},
      {"relief-m", Relief ? Relief->DefaultBox : nullptr},
  };
  for (const auto& [name, control] : controls)
    if (option == name) return control;
  return nullptr;
}

// Fits the form to the chosen kind: refills the formats, then enables or resets each option's
// control. It does not call Update; the caller does that when the form is settled.
void MapExportDialog::KindChanged() {
  // The formats of the kind; a format the kind has stays chosen.
  const QVariant shown = FormatBox->currentData();
  const auto kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  const Maps::MapKind& entry = Maps::KindEntry(kind);
  {
    // Clearing and refilling the box changes its index several times. Without the blocker
    // FormatChanged and Update would run on a half-filled list. The braces end the block as soon
    // as the list is complete.
    const QSignalBlocker quiet(FormatBox);
    FormatBox->clear();
    for (const Maps::KindFormat& f : entry.formats)
      FormatBox->addItem(Tr(EntryOf(f.format, entry.cells).caption), static_cast<int>(f.format));
    FormatBox->setCurrentIndex(std::max(0, FormatBox->findData(shown)));
  }
  // An option the kind does not take shows off (unticked, its default).
  const Maps::MapRequest off;
  const auto takes = [&](const char* option) { return Maps::KindTakes(kind, option); };
  // A value survives a change between two kinds that both take the option, but not a detour
  // through one that does not: an exaggeration of 2.5 goes back to the default there and stays so
  // on return.
  const auto enable = [](QWidget* control, bool enabled, auto reset) {
    const QSignalBlocker quiet(control);
    control->setEnabled(enabled);
    if (!enabled) reset();
  };
  enable(ReliefBox, takes("relief"), [&] { ReliefBox->setChecked(false); });
  // Has to come after ReliefBox is settled, because it reads whether that box is ticked.
  SeaFloorFollowsRelief();
  enable(ExaggerationBox, takes("exaggeration"),
         [&] { ExaggerationBox->setValue(off.exaggeration); });
  enable(SpaceBox, takes("space"), [&] { SpaceBox->setCurrentIndex(0); });
  enable(DirectXBox, takes("directx"), [&] { DirectXBox->setChecked(false); });
  enable(UnitsBox, takes("units"), [&] { UnitsBox->setCurrentIndex(0); });
  // The typed seed is kept while disabled, as BaseChoice ignores it then and it is there again
  // when a kind takes it.
  SeedBox->setEnabled(takes("seed"));
  for (const auto& [o, box] : TableFlags) {
    // A flag that no kind lists is treated as general and stays enabled; one that at least one
    // kind lists is enabled only for kinds that take it.
    bool perKind = false;
    for (const Maps::MapKind& k : Maps::MapKinds())
      perKind = perKind || Maps::KindTakes(k.kind, o->name);
    // The capture copies box into a variable of its own because C++17 does not let a lambda
    // capture a structured binding.
    enable(box, !perKind || takes(o->name), [box = box] { box->setChecked(false); });
  }
}

void MapExportDialog::FormatChanged() {
  // A format without a codec or level takes the automatic one; a choice
  // made again for it is refused by name.
  const auto format = static_cast<Raster::Format>(FormatBox->currentData().toInt());
  // Both boxes have handlers that call Update, and the caller runs it once afterwards. From
  // Float32Tiff with zstd at level 19, a change to Raw16 resets both fields, while a change to
  // Png16 resets the codec and keeps the 19.
  const QSignalBlocker quietCodec(CodecBox), quietLevel(LevelBox);
  if (!TakesCodec(format)) CodecBox->setCurrentIndex(0);
  if (!TakesLevel(format)) LevelBox->setValue(0);
}

// Reads a decimal number with blanks around it allowed. Empty text, a sign of minus, other
// characters or a value above 64 bits give nullopt, which is distinct from a valid seed of 0.
std::optional<std::uint64_t> MapExportDialog::SeedTyped() const {
  bool ok = false;
  const qulonglong seed = SeedBox->text().trimmed().toULongLong(&ok);
  if (!ok) return std::nullopt;
  return seed;
}

// There are two ways to have the option: the kind lists it itself, or the kind takes relief and
// relief is ticked. In the second case unticking relief also unticks the sea floor, and ticking it
// again does not bring the tick back.
void MapExportDialog::SeaFloorFollowsRelief() {
  // The sea floor: normals, or colours lit as relief
  const auto kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  const bool enabled = Maps::KindTakes(kind, "sea-floor") ||
                       (Maps::KindTakes(kind, "relief") && ReliefBox->isChecked());
  const QSignalBlocker quiet(SeaFloorBox);
  SeaFloorBox->setEnabled(enabled);
  if (!enabled) SeaFloorBox->setChecked(false);
}

void MapExportDialog::ProjectionChanged() {
  // Each projection keeps its size: a switch shows the other one's (the
  // warped maps share the equirectangular width).
  const int entry = ProjectionBox->currentData().toInt();
  const auto projection =
      entry >= WarpedData ? Maps::Projection::Equirect : static_cast<Maps::Projection>(entry);
  const bool orthographic = entry == WarpedData + static_cast<int>(Maps::Warp::Orthographic);
  CentreLonBox->setEnabled(orthographic);
  CentreLatBox->setEnabled(orthographic);
  // With 4096 shown for a flat map and 1024 kept in otherSize, a switch to the cube shows 1024 and
  // keeps 4096; switching back swaps them again. Going from equirectangular to Mollweide is no
  // change here, as both count as Equirect, so the width stays.
  int size = SizeBox->value();
  if (projection != shownProjection) {
    std::swap(size, otherSize);
    shownProjection = projection;
  }
  // Setting the range and the value can both emit valueChanged, and Update must not run before the
  // new projection's size is in the field.
  const QSignalBlocker quiet(SizeBox);
  // The field takes any size typed, so that one outside the projection's
  // range is refused by name rather than changed without a word.
  SizeBox->setRange(1, MaxTypedSize);
  if (projection == Maps::Projection::Equirect) {
    SizeBox->setSingleStep(512);
    SizeBox->setToolTip(Tr("Width of the map in cells (even, %1 to %2); its height is half of it")
                            .arg(Maps::MinEquirectWidth)
                            .arg(Maps::MaxEquirectWidth));
  } else {
    SizeBox->setSingleStep(256);
    SizeBox->setToolTip(Tr("Side of each of the six faces in cells (%1 to %2)")
                            .arg(Maps::MinCubeSide)
                            .arg(Maps::MaxCubeSide));
  }
  SizeBox->setValue(size);
}

void MapExportDialog::Update() {
  // Metres of one's own: for the kinds that take them, in metres
  const auto kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  // The same rule as in BaseChoice: disabled units mean metres. A range in metres makes no sense
  // for heights given as 0..1.
  const bool metres = !UnitsBox->isEnabled() ||
                      UnitsBox->currentData().toString() == QLatin1String("m");
  // Comes before BaseChoice, which reads DefaultBox's enabled state to decide whether the range
  // counts.
  Relief->Enable(Maps::KindTakes(kind, "relief-m") && metres);
  QString flagProblem;
  const Maps::MapRequest c = WithTableFlags(BaseChoice(), &flagProblem);
  // Warped is tested first because such a request also has the Equirect projection and would
  // otherwise be shown with a height of half its width. A plain width of 4096 reads "4096 × 2048
  // cells".
  if (c.warped)
    SizeInfo->setText(Tr("%1 cells across").arg(c.width));
  else if (c.projection == Maps::Projection::Equirect)
    SizeInfo->setText(Tr("%1 × %2 cells").arg(c.width).arg(c.width / 2));
  else
    SizeInfo->setText(Tr("six faces of %1 × %1 cells").arg(c.width));
  // The spin box shows this text in place of its minimum, 0. The number is worked out again on
  // each edit since it is computed from the current request.
  OctavesBox->setSpecialValueText(
      Tr("auto (%1)").arg(Maps::DefaultOctaves(mapPlanet, c)));
  // One problem is shown at a time. The range's comes first, then that of the flags, then the
  // core's check of the request. If the flags failed, c was built without them, so checking it
  // would not explain the refusal.
  QString problem = Relief->Problem();
  if (problem.isEmpty()) problem = flagProblem.isEmpty() ? MapChoiceProblem(c) : flagProblem;
  // Tested last and put over any other message. BaseChoice falls back to the proposal's seed for
  // unreadable text, so the check of c cannot notice it.
  if (SeedBox->isEnabled() && !SeedTyped())
    problem = Tr("the speckle seed is a whole number from 0 to %1")
                  .arg(std::numeric_limits<std::uint64_t>::max());
  ProblemLabel->setText(problem.left(1).toUpper() + problem.mid(1));
  ProblemLabel->setVisible(!problem.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
  // Taller, not wider, for the lines of a refusal.
  if (isVisible() && layout()->hasHeightForWidth()) {
    // The label's new text and visibility only reach the layout when it is activated, and the
    // height asked for next would otherwise be the old one. The dialog only grows: when the
    // problem is gone it keeps its height, so it does not jump while the user types.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (height() < needed) resize(width(), needed);
  }
}
