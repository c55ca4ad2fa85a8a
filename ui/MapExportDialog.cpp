/*
 * Builds the dialog that gathers the settings for exporting a planet as a map, along with the
 * default request, file name and filter text that go with such an export. The constructor fills
 * the controls from a proposed request and connects their signals only afterwards. A change of
 * kind or projection first adjusts the dependent format or size field, then Update() reads the
 * controls back through Choice(), has the result checked, and enables OK or shows the refusal.
 * Choice() is thus the one path from controls to request, for the live check and for the caller
 * alike.
 */
#include "MapExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The longest stem a proposed name takes from a planet's name.
constexpr qsizetype MaxStemLength = 64;
// The largest size the size field takes (the refusal names the range).
constexpr int MaxTypedSize = 9999999;

// Captions are kept as untranslated literals, since these tables are compile-time constants; they
// go through Tr() at the moment they are shown.
struct FormatEntry {
  Raster::Format format;
  const char* caption;
  const char* description;  // in the save dialog's filter
};

// Order matters in these tables: the first entry is what KindChanged() selects when the format
// shown before is not among those of the new kind.
constexpr FormatEntry HeightFormats[] = {
    {Raster::Format::Png16, "16-bit PNG (png16)", "16-bit PNG"},
    {Raster::Format::Float32Tiff, "32-bit float GeoTIFF (tif)", "32-bit float GeoTIFF"},
    {Raster::Format::Float32Cog, "Cloud-Optimized GeoTIFF (cog)", "Cloud-Optimized GeoTIFF"},
    {Raster::Format::Raw16, "Raw 16-bit with a VRT header (r16)", "Raw 16-bit heights"},
};
constexpr FormatEntry ColorFormats[] = {
    {Raster::Format::RgbPng, "8-bit RGB PNG (png)", "RGB PNG"},
};
constexpr FormatEntry MaskFormats[] = {
    {Raster::Format::Float32Tiff, "Float GeoTIFF of bands (tif)", "32-bit float GeoTIFF"},
    {Raster::Format::Float32Cog, "Cloud-Optimized GeoTIFF (cog)", "Cloud-Optimized GeoTIFF"},
    {Raster::Format::RgbPng, "8-bit PNG per mask (png)", "PNG per mask"},
};

// Searching the height table is enough for the TIFF formats of masks too, because both tables
// describe them with the same words. RgbPng is not in it and gets the color entry.
const FormatEntry& EntryOf(Raster::Format format) {
  for (const FormatEntry& e : HeightFormats)
    if (e.format == format) return e;
  return ColorFormats[0];
}

// Free functions have no tr() of their own, so this names the dialog's translation context
// explicitly.
QString Tr(const char* text) { return QCoreApplication::translate("MapExportDialog", text); }

// A planet's name as the stem of a file name.
QString FileStem(const QString& name) {
  QString stem;
  // The loop sees UTF-16 units, so a character outside the basic plane becomes two underscores.
  // That also means the cut below cannot split a surrogate pair.
  for (const QChar c : name) {
    const bool kept = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                      c == QLatin1Char('_') || c == QLatin1Char('.');
    stem += kept ? c : QLatin1Char('_');
  }
  // No hidden file, no name that begins with a blank.
  while (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char(' '))) stem.remove(0, 1);
  // Cut before trimming, so that a blank left at the end by the cut goes as well. For example,
  // "..Nova/Prime " becomes "..Nova_Prime ", then "Nova_Prime ", then "Nova_Prime".
  stem.truncate(MaxStemLength);
  stem = stem.trimmed();
  return stem.isEmpty() ? QStringLiteral("planet") : stem;
}

}  // namespace

Maps::MapRequest DefaultMapChoice() {
  Maps::MapRequest r;
  r.kind = Maps::Kind::Height;
  r.projection = Maps::Projection::Equirect;
  r.width = DefaultEquirectWidth;
  r.format = Raster::Format::Png16;
  return r;
}

// An empty result means the request is accepted. Only std::invalid_argument counts as a refusal;
// any other exception passes through to the caller.
QString MapChoiceProblem(const Maps::MapRequest& request) {
  try {
    Maps::CheckMapRequest(request);
  } catch (const std::invalid_argument& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

QString MapExtension(Raster::Format format) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a format is added.
  switch (format) {
    case Raster::Format::Float32Tiff:
    case Raster::Format::Float32Cog:
    case Raster::Format::Rgb16Tiff:
      return QStringLiteral(".tif");
    case Raster::Format::Raw16:
      return QStringLiteral(".r16");
    case Raster::Format::Png16:
    case Raster::Format::RgbPng:
    case Raster::Format::GrayPng:
    case Raster::Format::Rgb16Png:
      break;
  }
  return QStringLiteral(".png");
}

// Captions and patterns alternate, separated by bars. Float32Tiff gives "32-bit float GeoTIFF
// (*.tif)|*.tif|All Files (*.*)|*.*" when untranslated.
QString MapFilter(Raster::Format format) {
  const QString pattern = QLatin1Char('*') + MapExtension(format);
  return Tr(EntryOf(format).description) + QStringLiteral(" (") + pattern +
         QStringLiteral(")|") + pattern + QStringLiteral("|All Files (*.*)|*.*");
}

// The file's name wins over the planet's name, and only its last suffix is dropped:
// "worlds/terra.v2.dat" with Png16 gives "terra.v2-map.png". The length limit applies to the stem
// alone, before "-map" and the extension.
QString ProposedMapName(const QString& planetFile, const QString& planetName,
                        Raster::Format format) {
  const QString stem =
      FileStem(planetFile.isEmpty() ? planetName : QFileInfo(planetFile).completeBaseName());
  return stem + QStringLiteral("-map") + MapExtension(format);
}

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
  // Each item carries its enum value as data, and all lookups go by that value, so items can be
  // reordered without touching other code.
  KindBox->addItem(Tr("Heights (metres)"), static_cast<int>(Maps::Kind::Height));
  KindBox->addItem(Tr("Colors"), static_cast<int>(Maps::Kind::Color));
  KindBox->addItem(Tr("Masks (water, ice, rock, …)"), static_cast<int>(Maps::Kind::Masks));
  ProjectionBox = new QComboBox(this);
  ProjectionBox->addItem(Tr("Equirectangular (width 2 × height)"),
                         static_cast<int>(Maps::Projection::Equirect));
  ProjectionBox->addItem(Tr("Cube map (six square faces)"),
                         static_cast<int>(Maps::Projection::Cube));
  SizeBox = new QSpinBox(this);
  SizeInfo = new QLabel(this);
  FormatBox = new QComboBox(this);
  ReliefBox = new QCheckBox(Tr("Lit &relief (unlit albedo otherwise)"), this);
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
  auto* sizeLabel = new QLabel(Tr("&Size:"), this);  // a row of a layout gets no buddy itself
  sizeLabel->setBuddy(SizeBox);
  form->addRow(sizeLabel, sizeRow);
  form->addRow(Tr("&Format:"), FormatBox);
  form->addRow(QString(), ReliefBox);
  form->addRow(Tr("&Octaves:"), OctavesBox);
  form->addRow(ProblemLabel);
  form->addRow(Buttons);

  // The proposal, then the handlers: each field shows it as it stands.
  KindBox->setCurrentIndex(KindBox->findData(static_cast<int>(proposal.kind)));
  ProjectionBox->setCurrentIndex(ProjectionBox->findData(static_cast<int>(proposal.projection)));
  // Fills FormatBox, which is still empty here; the proposal's format can only be selected after
  // this.
  KindChanged();
  // findData() returns -1 for a format the kind does not offer; max() turns that into the first
  // entry.
  FormatBox->setCurrentIndex(
      std::max(0, FormatBox->findData(static_cast<int>(Maps::MapFormat(proposal)))));
  ReliefBox->setChecked(proposal.relief);
  // Must come before setValue(): a new spin box stops at 99 and would clamp the proposed width. No
  // sizes are swapped here, as shownProjection already holds the proposal's projection.
  ProjectionChanged();  // the projection's range, then its size
  SizeBox->setValue(proposal.width);
  OctavesBox->setValue(proposal.octaves.value_or(0));
  Update();

  connect(KindBox, &QComboBox::currentIndexChanged, this, [this] {
    KindChanged();
    Update();
  });
  connect(ProjectionBox, &QComboBox::currentIndexChanged, this, [this] {
    ProjectionChanged();
    Update();
  });
  connect(SizeBox, &QSpinBox::valueChanged, this, [this] { Update(); });
  connect(FormatBox, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(OctavesBox, &QSpinBox::valueChanged, this, [this] { Update(); });
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

Maps::MapRequest MapExportDialog::Choice() const {
  // Starting from the proposal carries over any field of the request that has no control here.
  Maps::MapRequest c = proposed;
  c.kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  c.projection = static_cast<Maps::Projection>(ProjectionBox->currentData().toInt());
  c.width = SizeBox->value();
  // Zero in the box stands for auto and is passed on as an unset value, never as 0 octaves.
  c.octaves.reset();
  if (OctavesBox->value() > 0) c.octaves = OctavesBox->value();
  c.format = static_cast<Raster::Format>(FormatBox->currentData().toInt());
  c.relief = c.kind == Maps::Kind::Color && ReliefBox->isChecked();
  return c;
}

void MapExportDialog::KindChanged() {
  // The formats of the kind; a format the kind has stays chosen.
  const QVariant shown = FormatBox->currentData();
  const auto kind = static_cast<Maps::Kind>(KindBox->currentData().toInt());
  const bool color = kind == Maps::Kind::Color;
  // clear() and addItem() change the current index, which would run Update() on a half-filled
  // list. The callers run it once the list is complete.
  const QSignalBlocker quiet(FormatBox);
  FormatBox->clear();
  auto offer = [&](const auto& formats) {
    for (const FormatEntry& e : formats)
      FormatBox->addItem(Tr(e.caption), static_cast<int>(e.format));
  };
  if (color) {
    offer(ColorFormats);
  } else if (kind == Maps::Kind::Masks) {
    offer(MaskFormats);
  } else {
    offer(HeightFormats);
  }
  // Going from Heights to Masks, Float32Tiff stays selected, while Png16 is not found and gives
  // way to the first mask format.
  FormatBox->setCurrentIndex(std::max(0, FormatBox->findData(shown)));
  // An option the kind does not have shows unticked.
  ReliefBox->setEnabled(color);
  if (!color) ReliefBox->setChecked(false);
}

void MapExportDialog::ProjectionChanged() {
  // Each projection keeps its size: a switch shows the other one's.
  const auto projection = static_cast<Maps::Projection>(ProjectionBox->currentData().toInt());
  int size = SizeBox->value();
  if (projection != shownProjection) {
    // With 4096 typed for the equirectangular map and 1000 remembered for the cube, a switch shows
    // 1000 and remembers 4096; switching back restores 4096.
    std::swap(size, otherSize);
    shownProjection = projection;
  }
  // Setting range and value would otherwise call Update() before the field is consistent with the
  // new projection.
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
  const Maps::MapRequest c = Choice();
  if (c.projection == Maps::Projection::Equirect)
    SizeInfo->setText(Tr("%1 × %2 cells").arg(c.width).arg(c.width / 2));
  else
    SizeInfo->setText(Tr("six faces of %1 × %1 cells").arg(c.width));
  // The special text replaces the number at the box's minimum, 0. It is renewed on every update
  // because the automatic count is computed from the current choice.
  OctavesBox->setSpecialValueText(
      Tr("auto (%1)").arg(Maps::DefaultOctaves(mapPlanet, c)));
  const QString problem = MapChoiceProblem(c);
  ProblemLabel->setText(problem.left(1).toUpper() + problem.mid(1));
  ProblemLabel->setVisible(!problem.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
  // Taller, not wider, for the lines of a refusal.
  if (isVisible() && layout()->hasHeightForWidth()) {
    // Applies the label's new text and visibility to the layout first, so that the height measured
    // next includes them. The window only grows; it does not shrink back when the refusal goes
    // away.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (height() < needed) resize(width(), needed);
  }
}
