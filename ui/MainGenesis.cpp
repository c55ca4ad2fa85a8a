#include "MainGenesis.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QStandardPaths>
#include <QToolTip>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "GlobeHand.h"
#include "GlobeExportDialog.h"
#include "NumberFormat.h"
#include "PlanetBinding.h"
#include "PlanetUndo.h"
#include "exports/Export.h"
#include "formats/OutputLock.h"
#include "formats/RasterMetadata.h"
#include "formats/RasterWriter.h"
#include "exports/ExportTable.h"
#include "maps/MapGeometry.h"
#include "terrain/SphereFrame.h"
#include "maps/Maps.h"
#include "mesh/Globe.h"
#include "planet/Numerics.h"
#include "shading/PlanetView.h"
#include "surface/Surface.h"

using UnitPlanet::NoiseRec;
using UnitPlanet::PlanetRec;

namespace {

// An export whose file another writer (the tool, another window, a script)
// is writing fails at once, naming that writer, instead of waiting for it
// unseen: the window's jobs show their failures in words.
constexpr bool OtherWriterWaits = false;

const QString UntitledPlanet = QStringLiteral("SUntitled.pla");
constexpr double StartExtent = 24000.0;
// The factor of one step of the zoom keys and the wheel.
constexpr double ZoomKeyFactor = 1.5;
// The largest extent a zoom-out reaches, in radii of the planet.
constexpr double MaxExtentRadii = 16.0;
const QString LivePreviewKey = QStringLiteral("livePreview");
const QString SteadySpeckleKey = QStringLiteral("view/steadySpeckle");
const QString RiversLakesKey = QStringLiteral("view/riversLakes");
const QString BiomesKey = QStringLiteral("view/biomes");
const QString RandomSeedKey = QStringLiteral("randomSeed");
// The window's geometry (maximized or not) and its docks and toolbars.
const QString GeometryKey = QStringLiteral("window/geometry");
const QString DockStateKey = QStringLiteral("window/state");
// What a sketch may take, and how long the hand rests before the full
// picture is drawn (the picture then takes what it takes).
constexpr double SketchBudgetMs = 20.0;
// The coarsest sketch: every 8th pixel each way.
constexpr int MostSketchDivisor = 8;

// The dialogs' folder variables and the settings keys that keep them
// between runs.
struct FolderKey {
  QString TForm1::*folder;
  const char* key;
};
constexpr FolderKey FolderKeys[] = {
    {&TForm1::PlanetFolder, "folders/planet"},     {&TForm1::BitmapFolder, "folders/bitmap"},
    {&TForm1::TerragenFolder, "folders/terragen"}, {&TForm1::ZentarikFolder, "folders/zentarik"},
    {&TForm1::MapFolder, "folders/map"},           {&TForm1::GlobeFolder, "folders/globe"},
    {&TForm1::ViewFolder, "folders/view"},
};

// A seed typed into the seed field: a whole number within the seed's range,
// blanks around it allowed; otherwise why it is refused.
struct TypedSeed {
  std::optional<std::int32_t> value;
  QString problem;
};

TypedSeed ReadTypedSeed(const QString& text) {
  const QString t = text.trimmed();
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
  if (!wholeNumber.match(t).hasMatch())
    return {std::nullopt, QCoreApplication::translate("TForm1", "The seed is a whole number: "
                                                                "\"%1\" was not taken.")
                              .arg(t)};
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);  // false beyond 64 bits
  if (!ok || v < lo || v > hi)
    return {std::nullopt, QCoreApplication::translate("TForm1", "The seed runs from %1 to %2: "
                                                                "%3 was not taken.")
                              .arg(lo)
                              .arg(hi)
                              .arg(t)};
  return {static_cast<std::int32_t>(v), QString()};
}

// Busy cursor for the lifetime of a long computation.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

std::optional<double> MetresAboveSea(const PlanetRec& planet, double height) {
  try {
    const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
    const double metres = (height - Terrain::SeaLevelHeight(planet)) * (range.high - range.low);
    if (std::isfinite(metres)) return metres;
  } catch (const std::invalid_argument&) {
    // A radius that gives no range of metres: 0..1 alone.
  }
  return std::nullopt;
}

QString FolderOf(const QString& fileName) {
  QString folder = QFileInfo(fileName).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QDir::toNativeSeparators(folder);
}

QString PresetFolder() {
  const QString installed =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vendrola/presets");
  if (QFileInfo(installed).isDir()) return QDir(installed).absolutePath();
#ifdef VENDROLA_SOURCE_PRESETS
  return QStringLiteral(VENDROLA_SOURCE_PRESETS);
#else
  return QString();
#endif
}

QString DefaultStartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

// ===========================================================================
// Creation

void TForm1::FormCreate() {
  BitmapFileName = QStringLiteral("SUntitled.bmp");
  TerragenFileName = QStringLiteral("SUntitled.ter");
  ZentarikFileName = QStringLiteral("SUntitled.fla");
  GlobeChoice = RecallGlobeChoice();
  ViewChoice = RecallViewExportChoice();
  RecallFolders();
  SetCurrentFile(QString());
  PlanetBild->PrepareImage();
  DirectoryListBox1->SetDirectory(PlanetFolder);
  {
    // The remembered choice, without the redraw that ticking the box asks for.
    const QSignalBlocker quiet(LivePreviewBox);
    LivePreviewBox->SetChecked(QSettings().value(LivePreviewKey, false).toBool());
  }
  SteadySpeckle = QSettings().value(SteadySpeckleKey, false).toBool();
  bool seedKept = false;
  const qulonglong kept = QSettings().value(RandomSeedKey).toString().toULongLong(&seedKept);
  if (seedKept) LastRandomSeed = kept;
  SteadySpeckleAction->setChecked(SteadySpeckle);
  RiversLakesWork = &water;
  water.receiver = this;
  water.OnProgress = [this](int percent) {
    statusBar()->showMessage(tr("Rivers and lakes: finding the drainage, %1%").arg(percent));
  };
  water.OnDone = [this](std::shared_ptr<const WaterMarks> marks) { WaterDone(marks); };
  water.OnFailed = [this](const QString& why) {
    statusBar()->showMessage(tr("Rivers and lakes cannot be drawn: %1").arg(why));
  };
  RiversLakes = QSettings().value(RiversLakesKey, false).toBool();
  RiversLakesAction->setChecked(RiversLakes);
  BiomesWork = &biomeWork;
  biomeWork.receiver = this;
  biomeWork.OnProgress = [this](int percent) {
    statusBar()->showMessage(tr("Biomes: finding the climate, %1%").arg(percent));
  };
  biomeWork.OnDone = [this](std::shared_ptr<const BiomeMarks> marks) { BiomesDone(marks); };
  biomeWork.OnFailed = [this](const QString& why) {
    statusBar()->showMessage(tr("Biomes cannot be painted: %1").arg(why));
  };
  Biomes = QSettings().value(BiomesKey, false).toBool();
  BiomesAction->setChecked(Biomes);
  MapPane->SetBiomes(Biomes);
  ErodeWork = &erosionWork;
  erosionWork.receiver = this;
  erosionWork.OnProgress = [this](int percent) { ErosionPanel->SetProgress(percent); };
  erosionWork.OnDone = [this](std::shared_ptr<const ErosionMarks> marks) { ErosionDone(marks); };
  erosionWork.OnFailed = [this](const QString& why) {
    ErosionPanel->SetProgress(std::nullopt);
    ErosionPanel->SetStatus(tr("Cannot erode: %1").arg(why));
  };
  ErosionPanel->Show(Planet.Erosion);
  ShowRecentFiles();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown) return;
  shown = true;
  const QSettings settings;
  const QByteArray geometry = settings.value(GeometryKey).toByteArray();
  if (!geometry.isEmpty() && restoreGeometry(geometry)) {
    // As the last run left it, its docks too, kept on the screen.
    restoreState(settings.value(DockStateKey).toByteArray());
    if (!isMaximized()) KeepOnScreen();
  } else {
    FitToScreen();
    ShowMapDockIfRoom();
    if (const QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      move(area.center() - frameGeometry().center() + pos());
    }
  }
  FormShow();
}

// ===========================================================================
// Start-up and whole-planet display

void TForm1::KeepOnScreen() {
  const QScreen* s = screen();
  if (!s) return;
  // The whole frame within the screen's room where it fits, its top-left
  // corner (the title bar) on the screen in any case.
  const QRect area = s->availableGeometry();
  QRect frame = frameGeometry();
  const QSize frameExtra = frame.size() - geometry().size();
  if (frame.width() > area.width() || frame.height() > area.height())
    resize(size().boundedTo(area.size() - frameExtra).expandedTo(minimumSize()));
  frame = frameGeometry();
  const int x = std::clamp(frame.left(), area.left(),
                           std::max(area.left(), area.right() + 1 - frame.width()));
  const int y = std::clamp(frame.top(), area.top(),
                           std::max(area.top(), area.bottom() + 1 - frame.height()));
  move(pos() + QPoint(x, y) - frame.topLeft());
}

void TForm1::FormShow() {
  UnitPlanet::DefaultPlanet(Planet, Rng);
  ViewExtent = StartExtent;
  CurrentLayer = 1;
  ShadeMode = UnitPlanet::ShadeMode::Color;
  CheckBox2->SetChecked(ShadeMode != UnitPlanet::ShadeMode::Color);
  AusgebenAlles();
  MarkUnmodified();
  ResetUndo();
}

void TForm1::AusgebenAlles() {
  AusgebenPlanetenDaten();
  for (CurrentLayer = 4; CurrentLayer >= 1; --CurrentLayer) AusgebenLandEinzeln();
  CurrentLayer = 1;
  AusgebenLandGesamt();
  AusgebenPlaneten();
  TabControl1->SetTabIndex(CurrentLayer - 1);
  PageControl1->setCurrentWidget(TabSheet1);
}

// ===========================================================================
// "General" page

void TForm1::AusgebenPlanetenDaten() { Binding::Show(*this, Binding::Page::General); }

void TForm1::WasserChange() { Binding::Write(*this, &TForm1::WasserChange); }

void TForm1::TemperaturChange() { Binding::Write(*this, &TForm1::TemperaturChange); }

void TForm1::RadiusChange() { Binding::Write(*this, &TForm1::RadiusChange); }

void TForm1::AmbientLichtChange() { Binding::Write(*this, &TForm1::AmbientLichtChange); }

void TForm1::LichtXChange() { Binding::Write(*this, &TForm1::LichtXChange); }

void TForm1::Edit2Exit() { Binding::Write(*this, &TForm1::Edit2Exit); }

void TForm1::CheckBox2Click() {
  ShadeMode = CheckBox2->Checked() ? UnitPlanet::ShadeMode::Gray : UnitPlanet::ShadeMode::Color;
}

void TForm1::AusgebenPlaneten() {
  // A running export has the generator to itself (every command that draws
  // is disabled meanwhile).
  if (jobs.Computing()) return;
  // This picture shows every change so far: a pending preview or sketch has
  // nothing left to draw (and must not replace a layer drawn alone).
  sketchTimer.stop();
  restTimer.stop();
  try {
    // A command shows the wait cursor while it draws. A live preview shows
    // it only when the last picture took 100 ms or more: quick redraws
    // following a drag would make the pointer flicker.
    std::optional<WaitCursor> wait;
    if (!previewing || lastDrawMs >= 100) wait.emplace();
    QElapsedTimer clock;
    clock.start();
    if (RiversLakes) ShowWater(aloneLayer == 0);
    if (Biomes) ShowBiomes(aloneLayer == 0);
    ErosionPanel->Show(Planet.Erosion);
    ShowErosion();
    RandomGenerator steady;
    PlanetBild->Render(Planet, ShadeMode, ViewExtent, PictureRng(steady), Execution,
                       aloneLayer == 0 ? tr("Whole planet")
                                       : tr("Layer %1 alone").arg(aloneLayer));
    lastDrawMs = clock.elapsed();
    // The next sketch's estimate: what a pixel took, sketch or not.
    const double pixels = std::max(1.0, double(PlanetBild->Width()) * PlanetBild->Height());
    sketchNsPerPixel = static_cast<double>(clock.nsecsElapsed()) / pixels;
    ShowOnMap(true);
  } catch (const std::bad_alloc&) {
    dialogs->ShowError(this, ProgramTitle(),
                       tr("Not enough memory to draw the planet."));
    return;
  }
  ShowViewLabels();
  emit ViewDrawn();
}

void TForm1::ShowViewLabels() {
  Label12->SetCaption(QStringLiteral("Size ") + FormatNumber("%9.2f", ViewExtent) +
                      QStringLiteral(" km"));
  // When the middle pixel is off the disc (an extent zoomed out past the
  // planet, or no disc at all), the label shows the zero vector.
  UnitPlanet::Vector3D d;
  UnitPlanet::PickSurfacePoint(PlanetBild->Width(), PlanetBild->Height(), Planet, ViewExtent,
                               PlanetBild->Width() / 2, PlanetBild->Height() / 2, d);
  Label13->SetCaption(QStringLiteral("Coordinates: ") +
                      FormatNumber("%7.5f, %7.5f, %7.5f", d.x, d.y, d.z));
  const double degrees = 180.0 / std::numbers::pi;
  // An angle of -0, or one that rounds to it, shows as 0.00°.
  auto angle = [degrees](double radians) {
    QString text = FormatNumber("%.2f", radians * degrees + 0.0);
    if (text == FormatNumber("%.2f", -0.0)) text = FormatNumber("%.2f", 0.0);
    return text + QStringLiteral("°");
  };
  AnglesLabel->SetCaption(tr("Turn, tilt, swing: ") + angle(Planet.Drehung) +
                          QStringLiteral(", ") + angle(Planet.Neigung) + QStringLiteral(", ") +
                          angle(Planet.Schwenkung));
}

int TForm1::SketchDivisor() const {
  // Time grows with the pixels: a divisor k draws a k-th of each side.
  const double pixels = double(PlanetBild->PictureSizeWanted().width()) *
                        PlanetBild->PictureSizeWanted().height();
  auto predictedMs = [&](int k) { return pixels / (double(k) * k) * sketchNsPerPixel * 1e-6; };
  int k = 1;
  while (k < MostSketchDivisor && predictedMs(k) > SketchBudgetMs) ++k;
  // A finer sketch only when it keeps well within the budget, so that the
  // divisor (and the sketch's cache) does not change with every picture.
  if (sketchDivisor > k && predictedMs(k) > 0.6 * SketchBudgetMs) k = sketchDivisor;
  return k;
}

void TForm1::RequestSketch(bool preview) {
  if (jobs.Computing()) return;
  restPreview = restPreview || preview;
  if (!sketchTimer.isActive()) sketchTimer.start();
  restTimer.start();
}

void TForm1::DrawSketch() {
  if (jobs.Computing()) return;
  if (restPreview) AuslesenLandGesamt();
  const int divisor = SketchDivisor();
  if (RiversLakes) ShowWater(false);
  if (Biomes) ShowBiomes(false);
  try {
    QElapsedTimer clock;
    clock.start();
    RandomGenerator steady;
    PlanetBild->RenderSketch(Planet, ShadeMode, ViewExtent,
                             SteadySpeckle ? PictureRng(steady) : sketchRng, Execution,
                             tr("Whole planet"), divisor);
    const QImage& sketch = PlanetBild->SketchPicture();
    const double pixels = std::max(1.0, double(sketch.width()) * sketch.height());
    sketchNsPerPixel = static_cast<double>(clock.nsecsElapsed()) / pixels;
    sketchDivisor = divisor;
  } catch (const std::bad_alloc&) {
    return;  // the full picture at rest tries again and says so
  }
  // The map's marks follow; its map waits for the full picture.
  ShowOnMap(false);
  ShowViewLabels();
  PlanetBild->repaint();
  emit ViewSketched();
}

// ===========================================================================
// Live preview and changes

void TForm1::LivePreviewClick() {
  QSettings().setValue(LivePreviewKey, LivePreviewBox->Checked());
  // Ticked: the view catches up with the settings at once.
  RequestPreview();
}

RandomGenerator& TForm1::PictureRng(RandomGenerator& steady) {
  if (!SteadySpeckle) return Rng;
  steady.Seed(SpeckleSeed);
  return steady;
}

void TForm1::SteadySpeckleClick() {
  SteadySpeckle = SteadySpeckleAction->isChecked();
  QSettings().setValue(SteadySpeckleKey, SteadySpeckle);
  AusgebenPlaneten();
}

void TForm1::RiversLakesClick() {
  RiversLakes = RiversLakesAction->isChecked();
  QSettings().setValue(RiversLakesKey, RiversLakes);
  if (!RiversLakes) {
    water.Cancel();
    PlanetBild->SetWater(nullptr);
    MapPane->SetWater(nullptr, Execution);
    statusBar()->clearMessage();
  }
  AusgebenPlaneten();
}

void TForm1::ShowWater(bool start) {
  std::shared_ptr<const WaterMarks> marks = water.Want(Planet, Execution, start);
  if (!marks && start && water.Working())
    statusBar()->showMessage(tr("Rivers and lakes: finding the drainage"));
  PlanetBild->SetWater(marks);
  MapPane->SetWater(std::move(marks), Execution);
}

void TForm1::WaterDone(const std::shared_ptr<const WaterMarks>& marks) {
  if (!RiversLakes || !marks->Fits(Planet)) return;
  statusBar()->showMessage(tr("Rivers and lakes drawn"), 5000);
  PlanetBild->SetWater(marks);
  MapPane->SetWater(marks, Execution);
  DrawAidAgain();
}

void TForm1::DrawAidAgain() {
  // A hand at work, or an export, draws the aids with its next picture.
  if (jobs.Computing() || sketchTimer.isActive() || restTimer.isActive() ||
      PlanetBild->Dragging())
    return;
  try {
    RandomGenerator steady;
    if (PlanetBild->RenderAgain(PictureRng(steady), Execution)) emit ViewDrawn();
  } catch (const std::bad_alloc&) {
    // The next picture tries again.
  }
}

void TForm1::BiomesClick() {
  Biomes = BiomesAction->isChecked();
  QSettings().setValue(BiomesKey, Biomes);
  MapPane->SetBiomes(Biomes);
  if (!Biomes) {
    biomeWork.Cancel();
    PlanetBild->SetBiomes(nullptr);
    statusBar()->clearMessage();
  }
  AusgebenPlaneten();
}

void TForm1::ShowBiomes(bool start) {
  std::shared_ptr<const BiomeMarks> marks = biomeWork.Want(Planet, Execution, start);
  if (!marks && start && biomeWork.Working())
    statusBar()->showMessage(tr("Biomes: finding the climate"));
  PlanetBild->SetBiomes(std::move(marks));
}

void TForm1::BiomesDone(const std::shared_ptr<const BiomeMarks>& marks) {
  if (!Biomes || !marks->Fits(Planet)) return;
  statusBar()->showMessage(tr("Biomes painted"), 5000);
  PlanetBild->SetBiomes(marks);
  DrawAidAgain();
}

void TForm1::ErosionEdited() {
  Planet.Erosion = ErosionPanel->Values();
  ErosionPanel->SetStatus(tr("Erode to see the planet with these settings"));
  // The erosion shown no longer fits: the picture without it
  if (ShowEroded) AusgebenPlaneten();
  else ShowErosion();
}

void TForm1::ErodeClick() {
  Planet.Erosion = ErosionPanel->Values();
  UpdateModifiedMark();
  if (Planet.Erosion.steps <= 0) {
    ErosionPanel->SetStatus(tr("The erosion is off: give it steps to erode"));
    return;
  }
  const int grid = erosionWork.Grid();
  if (std::shared_ptr<const ErosionMarks> made = erosionWork.Want(Planet, Execution)) {
    ErosionDone(made);
    return;
  }
  ErosionPanel->SetProgress(0);
  ErosionPanel->SetStatus(tr("Eroding on a grid of 6 × %1 × %1 cells").arg(grid));
}

void TForm1::ErosionDone(const std::shared_ptr<const ErosionMarks>& marks) {
  if (!marks->Fits(Planet)) return;
  ErosionPanel->SetProgress(std::nullopt, true);
  ErosionPanel->SetStatus(tr("Eroded: %1 steps").arg(marks->Erosion().steps));
  if (!ShowEroded) return;
  PlanetBild->SetErosion(marks);
  MapPane->SetErosion(marks);
  DrawAidAgain();
}

void TForm1::ShowErosion() {
  if (!ShowEroded && !erosionWork.Working()) return;
  std::shared_ptr<const ErosionMarks> marks = erosionWork.Want(Planet, Execution, false);
  if (!erosionWork.Working()) ErosionPanel->SetProgress(std::nullopt);
  if (!ShowEroded) return;
  PlanetBild->SetErosion(marks);
  MapPane->SetErosion(std::move(marks));
}

void TForm1::Edited() {
  UpdateModifiedMark();
  RequestPreview();
}

void TForm1::RequestPreview() {
  // One pending sketch at most; it reads the controls when it runs, so a
  // burst of changes gives one sketch of the latest state, and the full
  // picture follows once the changes rest.
  if (LivePreviewBox->Checked()) RequestSketch(true);
}

void TForm1::PreviewNow() {
  previewing = true;
  SpeedButton1Click();
  previewing = false;
  UpdateModifiedMark();
}

bool TForm1::PlanetModified() const { return document.Modified(PlanetAsShown()); }

bool TForm1::Untitled() const { return PlanetFileName == UntitledPlanet; }

void TForm1::UpdateModifiedMark() {
  RecordStep();
  setWindowModified(PlanetModified());
}

void TForm1::RecordStep() {
  if (showingStep || handlerDepth > 1 || jobs.Computing()) return;
  const PlanetRec now = PlanetAsShown();
  if (now == undoBase) return;
  // The steps of one drag of a slider or of the globe merge into one.
  int drag = PlanetBild->Dragging() ? dragNumber : -1;
  for (const QSlider* slider : findChildren<QSlider*>())
    if (slider->isSliderDown()) drag = dragNumber;
  auto* step = new PlanetStep(StepName(), undoBase, now, drag,
                              [this](const PlanetRec& state, const PlanetFile* file) {
                                ShowStep(state, file);
                              });
  // A step that made the planet another file (a random planet is untitled)
  if (stepFile && !(FileNow() == *stepFile)) {
    step->SetFiles(*stepFile, FileNow());
    stepFile = FileNow();
  }
  undoStack.push(step);
  undoBase = now;
  if (!PlanetModified()) undoStack.setClean();
}

QString TForm1::StepName() const {
  // A control's step: its label's caption, without the value.
  for (const Binding::Row& r : Binding::Rows()) {
    if (r.handler != stepHandler || !stepHandler) continue;
    QString caption = QString::fromLatin1(r.caption).trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    caption.remove(QStringLiteral("Noise1 - "));
    if (r.page == Binding::Page::Layer)
      return tr("%1 of Layer %2").arg(caption.isEmpty() ? tr("Type") : caption).arg(CurrentLayer);
    if (!caption.isEmpty()) return caption;
  }
  const struct {
    void (TForm1::*handler)();
    const char* name;
  } commands[] = {
      {&TForm1::SpeedButton7Click, "Random Planet"}, {&TForm1::SpeedButton6Click, "Random Seed"},
      {&TForm1::RandomFromSeedClick, "Random Planet"},
      {&TForm1::Edit1Exit, "Seed"},                  {&TForm1::Edit2Exit, "Name"},
      {&TForm1::SpeedButton2Click, "Turn to 0°"},    {&TForm1::CheckBox2Click, "Grayscale"},
      {&TForm1::ErosionEdited, "Erosion"},
  };
  for (const auto& c : commands)
    if (c.handler == stepHandler) return tr(c.name);
  // The connect page, read on "Duvadad" or a save; a turn of the view.
  if (undoBase.Drehung != Planet.Drehung || undoBase.Neigung != Planet.Neigung ||
      undoBase.Schwenkung != Planet.Schwenkung)
    return tr("Turn");
  return tr("Change");
}

PlanetFile TForm1::FileNow() const {
  return PlanetFile{Untitled() ? QString() : PlanetFileName, document.Unmodified()};
}

void TForm1::ShowStep(const PlanetRec& state, const PlanetFile* file) {
  if (jobs.Computing()) return;
  showingStep = true;
  Planet = state;
  if (file) {
    SetCurrentFile(file->fileName);
    document.MarkUnmodified(file->unmodified);
  }
  AusgebenPlanetenDaten();
  AusgebenLandEinzeln();
  AusgebenLandGesamt();
  AusgebenPlaneten();
  undoBase = PlanetAsShown();
  showingStep = false;
  setWindowModified(PlanetModified());
}

void TForm1::ResetUndo() {
  undoStack.clear();
  undoBase = PlanetAsShown();
}

void TForm1::MarkUnmodified() {
  // The planet as shown, after the controls wrote their values back: a file
  // whose values the sliders round is not a change the user made.
  document.MarkUnmodified(PlanetAsShown());
  undoStack.setClean();
  setWindowModified(false);
}

void TForm1::SetCurrentFile(const QString& fileName) {
  PlanetFileName = fileName.isEmpty() ? UntitledPlanet : fileName;
  if (!fileName.isEmpty()) UseFolderOf(PlanetFolder, fileName);
  setWindowFilePath(fileName);
  setWindowTitle(PlanetDocument::Title(fileName));
}

const PlanetRec& TForm1::TakePendingEdits() {
  Edit1Exit();
  AuslesenLandGesamt();
  return Planet;
}

bool TForm1::MaybeSave() {
  TakePendingEdits();
  return document.MaybeSave(PlanetAsShown(), [this] { return Speichern1Click(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A running export stops only when the user says so.
  if (jobs.Computing() &&
      dialogs->AskYesNoCancel(this, ProgramTitle(),
                              tr("An export is still running.\nStop it and close the window?")) !=
          DialogService::Answer::Yes) {
    event->ignore();
    return;
  }
  if (!MaybeSave()) {
    event->ignore();
    return;
  }
  // A running export stops at its next row and leaves no file.
  if (jobs.Computing()) jobs.Cancel();
  // The window's place, size and docks for the next run.
  QSettings settings;
  settings.setValue(GeometryKey, saveGeometry());
  settings.setValue(DockStateKey, saveState());
  event->accept();
}

// ===========================================================================
// Layer pages

void TForm1::AusgebenLandEinzeln() {
  // Shown anew: what was typed in the seed field and not taken is dropped.
  seedLayer = CurrentLayer;
  Binding::Show(*this, Binding::Page::Layer);
}

void TForm1::Noise1AnstiegChange() { Binding::Write(*this, &TForm1::Noise1AnstiegChange); }

void TForm1::Noise1OffsetChange() { Binding::Write(*this, &TForm1::Noise1OffsetChange); }

void TForm1::Noise1FracDimChange() { Binding::Write(*this, &TForm1::Noise1FracDimChange); }

void TForm1::Noise1GammaChange() { Binding::Write(*this, &TForm1::Noise1GammaChange); }

void TForm1::Noise1SchnittUChange() { Binding::Write(*this, &TForm1::Noise1SchnittUChange); }

void TForm1::Noise1SchnittOChange() { Binding::Write(*this, &TForm1::Noise1SchnittOChange); }

void TForm1::RadioGroup1Click() { Binding::Write(*this, &TForm1::RadioGroup1Click); }

void TForm1::Edit1Exit() {
  // Only what the user typed counts: text the program set is the seed.
  if (!Edit1->isModified()) return;
  std::int32_t& seed = Planet.NumberedLayer(seedLayer).Seed;
  const TypedSeed typed = ReadTypedSeed(Edit1->Text());
  const bool changed = typed.value && *typed.value != seed;
  if (typed.value) {
    seed = *typed.value;
  } else {
    // A tool tip under the field: no box interrupts the typing. It comes
    // once the focus has moved on (leaving the field is one way to get
    // here), since the focus moving hides a tool tip.
    QTimer::singleShot(0, Edit1, [this, problem = typed.problem] {
      QToolTip::showText(Edit1->mapToGlobal(QPoint(0, Edit1->height())), problem, Edit1);
    });
  }
  Edit1->SetText(FormatNumber("%5d", static_cast<int>(seed)));
  if (changed) Edited();
}

void TForm1::SpeedButton6Click() {
  const double r = Numerics::RoundHalfEven(Rng.NextReal() * 16000.0);
  Planet.NumberedLayer(CurrentLayer).Seed = static_cast<std::int32_t>(r);
  seedLayer = CurrentLayer;
  Edit1->SetText(FormatNumber("%5d", static_cast<int>(Planet.NumberedLayer(CurrentLayer).Seed)));
}

void TForm1::CheckBox1Click() { Binding::Write(*this, &TForm1::CheckBox1Click); }

void TForm1::SPGenesisEinzelnClick() {
  Edit1Exit();  // a seed typed for the layer shown so far
  CurrentLayer = TabControl1->TabIndex() + 1;
  AusgebenLandEinzeln();
  // Draw the current layer alone, then put the layers back.
  const auto saved = Planet.Layers;
  for (int k = 1; k <= UnitPlanet::LayerCount; ++k) {
    Planet.NumberedLayer(k).vorhanden = (k == CurrentLayer);
    Planet.NumberedLayer(k).Verknuepfung = 1;
  }
  aloneLayer = CurrentLayer;
  AusgebenPlaneten();
  aloneLayer = 0;
  Planet.Layers = saved;
}

void TForm1::TabControl1Change() {
  Edit1Exit();  // a seed typed for the layer shown so far
  CurrentLayer = TabControl1->TabIndex() + 1;
  AusgebenLandEinzeln();
  SPGenesisEinzelnClick();
}

void TForm1::TabControl1Enter() { TabControl1Change(); }

void TForm1::AusgebenLandGesamt() { Binding::Show(*this, Binding::Page::Connect); }

void TForm1::ReadConnectPage(PlanetRec& p) const { Binding::Read(*this, Binding::Page::Connect, p); }

PlanetRec TForm1::PlanetAsShown() const {
  PlanetRec p = Planet;
  ReadConnectPage(p);
  return p;
}

void TForm1::AuslesenLandGesamt() {
  ReadConnectPage(Planet);
  AusgebenLandGesamt();
}

// ===========================================================================
// View commands

void TForm1::SpeedButton1Click() {
  AuslesenLandGesamt();
  AusgebenPlaneten();
}

void TForm1::SpeedButton7Click() {
  if (!MaybeSave()) return;
  RandomPlanetOfSeed(RandomGenerator::ClockSeed());
}

void TForm1::RandomFromSeedClick() {
  const std::optional<QString> typed =
      dialogs->AskText(this, ProgramTitle(), tr("Seed of the random planet (0 to %1):")
                                                 .arg(std::numeric_limits<std::uint64_t>::max()),
                       QString::number(LastRandomSeed));
  if (!typed) return;
  bool ok = false;
  const qulonglong seed = typed->trimmed().toULongLong(&ok);
  if (!ok) {
    dialogs->ShowError(this, ProgramTitle(),
                       tr("The seed is a whole number from 0 to %1: \"%2\" was not taken.")
                           .arg(std::numeric_limits<std::uint64_t>::max())
                           .arg(typed->trimmed()));
    return;
  }
  if (!MaybeSave()) return;
  RandomPlanetOfSeed(seed);
}

void TForm1::RandomPlanetOfSeed(std::uint64_t seed) {
  LastRandomSeed = seed;
  QSettings().setValue(RandomSeedKey, QString::number(seed));
  Rng.Seed(seed);
  UnitPlanet::RandomPlanet(Planet, Rng);
  AusgebenAlles();
  // A random planet counts as made new, like "New": rolling planet after
  // planet asks nothing until one of them is edited, and "Save" asks for a
  // name instead of writing over the file last opened or saved.
  MarkUnmodified();
  SetCurrentFile(QString());
  statusBar()->showMessage(tr("Random planet of seed %1").arg(seed));
}

// The two outer zoom-out buttons swap the factors their captions suggest:
// "- 6.0" makes the extent 3 times larger and "- 3.0" 6 times. That is their
// defined behaviour (ZoomSequence holds it), not a slip to correct.
double TForm1::MaxZoomOutExtent() const { return MaxExtentRadii * Planet.Radius; }

double TForm1::ZoomedOut(double factor) const {
  return std::min(ViewExtent * factor, std::max(ViewExtent, MaxZoomOutExtent()));
}

void TForm1::SpeedButton9Click() {
  ViewExtent = ZoomedOut(3.0);
  AusgebenPlaneten();
}

void TForm1::SpeedButton8Click() {
  ViewExtent = ZoomedOut(6.0);  // "- 3.0" zooms out by 6: see above
  AusgebenPlaneten();
}

void TForm1::SpeedButton3Click() {
  ViewExtent = ZoomedOut(1.5);
  AusgebenPlaneten();
}

void TForm1::SpeedButton4Click() {
  ViewExtent = ViewExtent * 0.66;
  AusgebenPlaneten();
}

void TForm1::SpeedButton11Click() {
  ViewExtent = ViewExtent * 0.33;
  AusgebenPlaneten();
}

void TForm1::SpeedButton10Click() {
  ViewExtent = ViewExtent * 0.166;
  AusgebenPlaneten();
}

void TForm1::SpeedButton5Click() {
  ViewExtent = StartExtent;
  AusgebenPlaneten();
}

void TForm1::SpeedButton2Click() {
  Planet.Drehung = 0.0;
  Planet.Neigung = 0.0;
  Planet.Schwenkung = 0.0;
  AusgebenPlaneten();
}

void TForm1::ZoomSteps(int steps) {
  for (; steps != 0; steps += steps > 0 ? -1 : 1) {
    const int direction = steps > 0 ? 1 : -1;
    // Steps are undone only while the extent is the one they left.
    if (!zoomSteps.empty() && zoomSteps.back().after != ViewExtent) zoomSteps.clear();
    if (!zoomSteps.empty() && zoomSteps.back().direction == -direction) {
      ViewExtent = zoomSteps.back().before;
      zoomSteps.pop_back();
      continue;
    }
    const double before = ViewExtent;
    const double after =
        direction > 0 ? ViewExtent / ZoomKeyFactor : ZoomedOut(ZoomKeyFactor);
    if (after == before) continue;  // at the zoom-out limit
    ViewExtent = after;
    zoomSteps.push_back({before, after, direction});
  }
  // Notches and held keys that come faster than pictures add up to one.
  RequestSketch(false);
}

void TForm1::PlanetBildDragStart(QPoint pixel) {
  dragStart = Planet;
  dragAcross = dragDown = 0.0;
  UnitPlanet::Vector3D d;
  grabbed.reset();
  if (UnitPlanet::PickSurfacePoint(PlanetBild->Width(), PlanetBild->Height(), Planet, ViewExtent,
                                   pixel.x(), pixel.y(), d))
    grabbed = d;
}

void TForm1::PlanetBildDrag(QPoint pixel, double across, double down) {
  const int w = PlanetBild->Width(), h = PlanetBild->Height();
  // The search starts from the last turn found, moved on by this move.
  double a = dragAcross + across, b = dragDown + down;
  if (grabbed && GlobeHand::FollowPointer(Planet, dragStart, *grabbed, w, h, ViewExtent,
                                          pixel.x(), pixel.y(), a, b)) {
    dragAcross = a;
    dragDown = b;
  } else {
    UnitPlanet::TurnByDrag(Planet, across, down);
    // Off the disc the pointer lets go; back on it, it grabs anew.
    grabbed.reset();
    UnitPlanet::Vector3D d;
    dragStart = Planet;
    dragAcross = dragDown = 0.0;
    if (UnitPlanet::PickSurfacePoint(w, h, Planet, ViewExtent, pixel.x(), pixel.y(), d))
      grabbed = d;
  }
  RequestSketch(false);
}

void TForm1::PlanetBildArrow(double across, double down) {
  if (jobs.Computing()) return;
  // Zoomed in, a step moves the view by the same share of what it shows.
  const double share = std::min(1.0, ViewExtent / Planet.Radius);
  if (!(share > 0.0)) return;
  UnitPlanet::TurnByDrag(Planet, across * share, down * share);
  RequestSketch(false);
}

void TForm1::MapPick(double lon, double lat) {
  if (jobs.Computing()) return;
  UnitPlanet::TurnToCentre(Planet, Maps::DirectionAt(lon, lat));
  AusgebenPlaneten();
}

void TForm1::ShowOnMap(bool withMap) {
  if (!MapDock->isVisible()) return;
  // The planet as the view shows it (a layer drawn alone, too).
  if (withMap) MapPane->Request(Planet, Execution);
  const int w = PlanetBild->Width(), h = PlanetBild->Height();
  auto place = [this](QPointF p) -> std::optional<Maps::LonLat> {
    const auto spot = PlanetBild->SpotAt(p.toPoint());
    if (!spot) return std::nullopt;
    return Maps::LonLat{spot->lon, spot->lat};
  };
  const QPointF middle(w / 2, h / 2);
  std::vector<Maps::LonLat> outline;
  // Along rays from the middle, the last point the view shows: the rim of
  // the disc, or the view's edge where the disc is larger than the view.
  constexpr int Rays = 96;
  for (int k = 0; k < Rays; ++k) {
    const double a = 2.0 * std::numbers::pi * k / Rays;
    const QPointF dir(std::cos(a), std::sin(a));
    double inside = 0.0, outside = std::hypot(w, h);
    for (int step = 0; step < 24 && outside - inside > 0.5; ++step) {
      const double t = (inside + outside) / 2.0;
      (place(middle + dir * t) ? inside : outside) = t;
    }
    if (const auto p = place(middle + dir * inside)) outline.push_back(*p);
  }
  MapPane->SetMarks(place(middle), std::move(outline));
}

void TForm1::ShowSpot(std::optional<QPoint> pixel) {
  const std::optional<TPlanetView::Spot> spot =
      pixel ? PlanetBild->SpotAt(*pixel) : std::nullopt;
  if (!spot) {
    HoverLabel->clear();
    return;
  }
  // Latitude and longitude as the whole-planet maps place them.
  const double degrees = 180.0 / std::numbers::pi;
  QString text = tr("Latitude %1°, longitude %2°")
                     .arg(FormatNumber("%.2f", spot->lat * degrees + 0.0),
                          FormatNumber("%.2f", spot->lon * degrees + 0.0));
  if (spot->height) {
    text += tr(", height %1").arg(FormatNumber("%.3f", *spot->height));
    // In metres above sea level, as the height files hold it.
    if (const std::optional<double> metres = MetresAboveSea(Planet, *spot->height))
      text += tr(" (%1 m)").arg(FormatNumber("%.0f", *metres + 0.0));
  }
  if (const std::shared_ptr<const BiomeMarks>& biomes = PlanetBild->Biomes();
      Biomes && biomes && biomes->Fits(Planet)) {
    const BiomeMarks::Cell cell = biomes->At(Maps::DirectionAt(spot->lon, spot->lat));
    text += tr(", %1 °C, %2 mm/yr, %3")
                .arg(FormatNumber("%.1f", cell.temperatureC + 0.0),
                     FormatNumber("%.0f", cell.precipitationMm + 0.0),
                     tr(Climate::InfoOf(cell.biome).name));
  }
  HoverLabel->setText(text);
}

void TForm1::ViewResized() {
  // An export has the generator to itself: the view catches up afterwards.
  if (jobs.Computing()) {
    resizePending = true;
    return;
  }
  resizePending = false;
  try {
    RandomGenerator steady;
    PlanetBild->RenderAgain(PictureRng(steady), Execution);
  } catch (const std::bad_alloc&) {
    // The picture stays, drawn scaled; the next drawing tries again.
  }
}

void TForm1::PlanetBildMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  // The pressed point turns to the middle, as a click on the map does; a
  // press off the disc leaves the angles as they are.
  UnitPlanet::Vector3D d;
  if (UnitPlanet::PickSurfacePoint(PlanetBild->Width(), PlanetBild->Height(), Planet, ViewExtent,
                                   X, Y, d))
    UnitPlanet::TurnToCentre(Planet, d);
  AusgebenPlaneten();
}

// ===========================================================================
// File commands

FileDialogRequest TForm1::Request(const QString& title, const QString& filter,
                                  const QString& ext, const QString& folder,
                                  const QString& fileName) const {
  return FileDialogRequest{title, filter, ext, folder, fileName};
}

void TForm1::Neu1Click() {
  if (!MaybeSave()) return;
  FormShow();
  // A new planet has no file yet: "Save" asks for one.
  SetCurrentFile(QString());
}

void TForm1::OeffnenClick() {
  if (MaybeSave()) document.Open();
}

void TForm1::FileListBox1DblClick() {
  const QString name = FileListBox1->FileName();
  if (name.isEmpty()) return;
  if (!MaybeSave()) return;
  LoadChosenPlanet(name);
}

void TForm1::OpenRecentClick(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) {
    dialogs->ShowError(this, ProgramTitle(),
                       tr("%1 no longer exists and was removed from the recent files.")
                           .arg(QDir::toNativeSeparators(fileName)));
    document.Recent().Remove(fileName);
    ShowRecentFiles();
    return;
  }
  if (!MaybeSave()) return;
  LoadChosenPlanet(fileName);
}

void TForm1::OpenPresetClick(const QString& fileName) {
  if (!MaybeSave()) return;
  // The shipped file stays as it is: the planet is a new one.
  if (!document.Load(fileName, Planet)) return;
  SetCurrentFile(QString());
  ViewExtent = StartExtent;
  AusgebenAlles();
  MarkUnmodified();
  ResetUndo();
  statusBar()->showMessage(tr("Opened the preset %1").arg(QFileInfo(fileName).baseName()));
}

void TForm1::OpenFile(const QString& fileName) {
  if (!MaybeSave()) return;
  LoadChosenPlanet(fileName);
}

void TForm1::ShowRecentFiles() {
  OpenRecentMenu->clear();
  const QStringList& files = document.Recent().Files();
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString file = files[i];
    const QString caption = QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(file).fileName());
    QAction* a = OpenRecentMenu->addAction(caption, this, [this, file] {
      OpenRecentClick(file);
      UpdateModifiedMark();
    });
    a->setToolTip(QDir::toNativeSeparators(file));
    a->setStatusTip(QDir::toNativeSeparators(file));
  }
  OpenRecentMenu->setToolTipsVisible(true);
  OpenRecentMenu->setEnabled(!jobs.Computing() && !files.isEmpty());
}

void TForm1::LoadChosenPlanet(const QString& fileName) {
  // Only a file that was taken becomes the target of the next "Save".
  if (!document.Load(fileName, Planet)) {
    statusBar()->showMessage(tr("Could not open %1").arg(QDir::toNativeSeparators(fileName)));
    return;
  }
  statusBar()->showMessage(tr("Opened %1").arg(QDir::toNativeSeparators(fileName)));
  SetCurrentFile(fileName);
  ViewExtent = StartExtent;
  AusgebenAlles();
  MarkUnmodified();
  ResetUndo();
  document.Recent().Add(fileName);
  ShowRecentFiles();
}

void TForm1::PlanetWritten(const QString& fileName, bool named) {
  statusBar()->showMessage(tr("Saved %1").arg(QDir::toNativeSeparators(fileName)));
  MarkUnmodified();
  ShowRecentFiles();
  if (!named) return;
  SetCurrentFile(fileName);
  DirectoryListBox1->SetDirectory(PlanetFolder);
  FileListBox1->Update();
}

bool TForm1::Speichern1Click() { return document.Save(); }

bool TForm1::Speichernunter1Click() { return document.SaveAs(); }

void TForm1::RunExport(
    const ExportDialog& dialog, int n, QString& fileName, QString& folder,
    const std::function<void(const std::string&, const Exec::RowControl&)>& write,
    const std::function<QStringList(const QString&)>& filesOf) {
  const auto chosen = dialogs->GetSaveFileName(
      this, Request(QString::fromLatin1(dialog.title), QString::fromLatin1(dialog.filter),
                    QString::fromLatin1(dialog.extension), folder, fileName));
  if (!chosen) return;
  const QString name = *chosen;
  if (name.isEmpty()) return;
  if (!dialogs->ConfirmOverwrite(this, filesOf ? filesOf(name) : QStringList{name})) return;
  const std::string local = LocalName(name);
  QElapsedTimer clock;
  clock.start();
  const WorkOutcome outcome =
      jobs.Run(tr("Exporting %1").arg(QFileInfo(name).fileName()), n + 1,
                     [&](const Exec::RowControl& control) { write(local, control); });
  if (!jobs.Written(outcome, name)) return;
  jobs.ReportWritten({name}, clock.elapsed());
  // The names follow a confirmed dialog once the file is written.
  fileName = name;
  UseFolderOf(folder, name);
}

void TForm1::RecallFolders() {
  const QSettings settings;
  for (const FolderKey& f : FolderKeys) {
    const QString remembered = settings.value(QLatin1String(f.key)).toString();
    const bool usable = !remembered.isEmpty() && QFileInfo(remembered).isDir();
    this->*f.folder = usable ? remembered : startFolder;
  }
}

void TForm1::UseFolderOf(QString& folder, const QString& fileName) {
  folder = FolderOf(fileName);
  for (const FolderKey& f : FolderKeys)
    if (&(this->*f.folder) == &folder) QSettings().setValue(QLatin1String(f.key), folder);
}

void TForm1::SetComputing(bool on) {
  if (on) {
    sketchTimer.stop();
    restTimer.stop();
  }
  // Off: what changes the planet or the shading mode, draws, or starts
  // another computation. Saving, the pages' tabs and the folder lists stay.
  QWidget* const widgets[] = {TabSheet1,     TabSheet2,     TabSheet3,     PlanetBild,  MapPane,
                              FileListBox1,  CheckBox2,     LivePreviewBox, SpeedButton9,
                              SpeedButton8,  SpeedButton3,  SpeedButton4,  SpeedButton11,
                              SpeedButton10, SpeedButton5,  SpeedButton2,  SpeedButton1};
  for (QWidget* w : widgets) w->setEnabled(!on);
  QAction* const actions[] = {Neu1,   Oeffnen, DrawAction, ZoomInAction, ZoomOutAction,
                              N2561,  N5121,   N10241,     N20481,       N2571,
                              N5131,  N10251,  N20491,     N2572,        N5132,
                              N10252, N20492, WholePlanet1, Globe1, ViewExport1, RandomFromSeed1,
                              SteadySpeckleAction};
  for (QAction* a : actions) a->setEnabled(!on);
  UpdateEditMenu();
  Exportieren1->setEnabled(!on);
  OpenRecentMenu->setEnabled(!on && !document.Recent().Files().isEmpty());
  OpenPresetMenu->setEnabled(!on && !OpenPresetMenu->isEmpty());
  // The window works on: a busy pointer, not a wait cursor.
  if (on)
    centralWidget()->setCursor(Qt::BusyCursor);
  else
    centralWidget()->unsetCursor();
}

void TForm1::ExportView(const ExportDialog& dialog, const char* formatName, int n,
                        QString& fileName, QString& folder) {
  const UnitPlanet::ExportFormat* format = UnitPlanet::ExportNamed(formatName);
  Q_ASSERT(format);
  // The worker gets copies of the view; the generator is the window's own,
  // which nothing else draws from until the export ends.
  const PlanetRec planet = Planet;
  UnitPlanet::ViewRequest view;
  view.lastIndex = n;
  view.extent = ViewExtent;
  view.shadeMode = ShadeMode;
  RunExport(dialog, n, fileName, folder,
            [&, format, planet, view](const std::string& name, const Exec::RowControl& control) {
              const Outputs::OutputLock lock(name, OtherWriterWaits);
              format->write(name, planet, view, Rng, Execution, &control);
            });
}

void TForm1::BMPClick(int n) {
  static const ExportDialog dialog{"Save Bitmap", "Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*",
                                   "*.bmp"};
  ExportView(dialog, "bmp", n, BitmapFileName, BitmapFolder);
}

void TForm1::TerragenClick(int n) {
  static const ExportDialog dialog{"Save Terragen", "Terragen (*.ter)|*.ter|All Files|*.*",
                                   "*.ter"};
  ExportView(dialog, "ter", n, TerragenFileName, TerragenFolder);
}

void TForm1::ZentarikClick(int n) {
  static const ExportDialog dialog{"Save Zentarik", "Zentarik (*.fla)|*.fla|All Files|*.*",
                                   "*.fla"};
  ExportView(dialog, "fla", n, ZentarikFileName, ZentarikFolder);
}

void TForm1::WholePlanetClick() {
  const std::optional<Maps::MapRequest> choice = dialogs->AskMapExport(this, Planet, MapChoice);
  if (!choice) return;
  const Maps::MapRequest& request = *choice;
  // The map is of the planet's ground as the tool makes it from the
  // planet's file: eroded when the planet keeps an erosion
  const Maps::MapRequest eroded = WithPlanetErosion(request, Planet);
  const QString problem = MapChoiceProblem(eroded);
  if (!problem.isEmpty()) {
    dialogs->ShowError(this, ProgramTitle(),
                       tr("Cannot make this map:\n%1").arg(problem));
    return;
  }
  // The next dialog starts from this choice, whatever becomes of the file.
  MapChoice = request;
  const Raster::Format format = Maps::MapFormat(request);
  const QString planetFile = Untitled() ? QString() : PlanetFileName;
  const auto chosen = dialogs->GetSaveFileName(
      this, Request(tr("Export Whole Planet"), MapFilter(format),
                    QLatin1Char('*') + MapExtension(format), MapFolder,
                    ProposedMapName(planetFile, QString::fromStdString(Planet.Name), format)));
  if (!chosen || chosen->isEmpty()) return;
  const QString name = *chosen;
  const std::string local = LocalName(name);
  // A name typed with another format's extension gets no file of this one
  try {
    Maps::FormatForName(local, request.kind, request.format);
  } catch (const std::invalid_argument& e) {
    dialogs->ShowError(this, ProgramTitle(),
                       tr("Cannot make this map:\n%1").arg(QString::fromUtf8(e.what())));
    return;
  }

  // A cube map is six files: the question names those that exist.
  QStringList files;
  for (const std::string& file : Maps::MapFiles(local, request)) files << DisplayName(file);
  if (!dialogs->ConfirmOverwrite(this, files)) return;

  // The worker gets a copy of the planet; a map draws nothing from the
  // generator (its speckle is a hash of the cell). Rows 0: the progress
  // counts the rows of the map's loops, as the core reports them.
  const PlanetRec planet = Planet;
  QElapsedTimer clock;
  clock.start();
  const WorkOutcome outcome = jobs.Run(
      tr("Exporting %1").arg(QFileInfo(name).fileName()), 0,
      [&, planet](const Exec::RowControl& control) {
        const Outputs::OutputLock lock(
            Outputs::LockedOutput(local, Maps::MapFiles(local, request)), OtherWriterWaits);
        Maps::WriteMap(local, eroded, planet, Execution, &control);
      });
  if (!jobs.Written(outcome, name)) return;
  UseFolderOf(MapFolder, name);
  jobs.ReportWritten(files, clock.elapsed());
}

void TForm1::GlobeClick() {
  static const ExportDialog dialog{
      "Export Globe",
      "glTF binary (*.glb)|*.glb|glTF with its .bin beside it (*.gltf)|*.gltf|All Files (*.*)|*.*",
      "*.glb"};
  const std::optional<Globe::GlobeRequest> choice =
      dialogs->AskGlobeExport(this, Planet, GlobeChoice);
  if (!choice) return;
  // The next dialog starts from this choice, whatever becomes of the file.
  GlobeChoice = *choice;
  RememberGlobeChoice(GlobeChoice);
  // The worker gets a copy of the planet, and a globe draws nothing from the
  // generator. Rows 0: the progress counts the rows of the textures' and the
  // faces' passes.
  const PlanetRec planet = Planet;
  Globe::GlobeRequest request = GlobeChoice;
  // Of the planet's ground as the tool makes it: eroded when the planet
  // keeps an erosion
  if (request.erosion.steps <= 0 && Planet.Erosion.steps > 0) request.erosion = Planet.Erosion;
  QString name = GlobeFileName.isEmpty()
                     ? ProposedGlobeName(Untitled() ? QString() : PlanetFileName,
                                         QString::fromStdString(Planet.Name))
                     : GlobeFileName;
  const QString proposed = name;
  RunExport(
      dialog, -1, name, GlobeFolder,
      [&, planet, request](const std::string& file, const Exec::RowControl& control) {
        const Outputs::OutputLock lock(Outputs::LockedOutput(file, Globe::GlobeFiles(file)),
                                       OtherWriterWaits);
        Globe::WriteGlobe(file, request, planet, Execution, &control);
      },
      [](const QString& chosen) {
        // A ".gltf" and the ".bin" beside it
        QStringList files;
        for (const std::string& file : Globe::GlobeFiles(LocalName(chosen)))
          files << DisplayName(file);
        return files;
      });
  if (name != proposed) GlobeFileName = name;
}

void TForm1::ViewExportClick() {
  const std::optional<ViewExportChoice> choice = dialogs->AskViewExport(this, Planet, ViewChoice);
  if (!choice) return;
  ViewChoice = *choice;
  RememberViewExportChoice(ViewChoice);
  const UnitPlanet::ExportFormat& format = FormatOf(ViewChoice);
  // The save dialog of the format: its extension, the planet's name.
  const QString extension = QString::fromLatin1(format.extension);
  const QString filter = tr("%1 (*%2)|*%2|All Files (*.*)|*.*")
                             .arg(QString::fromLatin1(format.description), extension);
  const QByteArray filterText = filter.toUtf8();
  const QByteArray pattern = (QLatin1Char('*') + extension).toUtf8();
  const ExportDialog dialog{"Export View", filterText.constData(), pattern.constData()};
  QString name = ViewFileName.isEmpty() || !ViewFileName.endsWith(extension)
                     ? QString::fromStdString(Planet.Name) + extension
                     : ViewFileName;
  const QString proposed = name;
  // The worker gets copies of the view; pictures draw their speckle from the
  // window's generator, as the fixed-size exports do.
  const PlanetRec planet = Planet;
  UnitPlanet::ViewRequest view;
  view.lastIndex = ViewChoice.side - 1;
  view.extent = ViewExtent;
  view.shadeMode = ViewChoice.gray ? UnitPlanet::ShadeMode::Gray : UnitPlanet::ShadeMode::Color;
  view.units = ViewChoice.units;
  RunExport(
      dialog, view.lastIndex, name, ViewFolder,
      [&, planet, view, write = format.write](const std::string& file,
                                              const Exec::RowControl& control) {
        write(file, planet, view, Rng, Execution, &control);
      },
      [raw = std::string(format.name) == "r16"](const QString& chosen) {
        QStringList files{chosen};
        if (raw) files << DisplayName(Raster::Raw16HeaderName(LocalName(chosen)));
        return files;
      });
  if (name != proposed) ViewFileName = name;
}

void TForm1::Beenden1Click() { close(); }
