// The main window driven through its controls and menu, with the file dialogs
// and message boxes answered by the test.
#include <QAction>
#include <QDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <gdal.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <functional>
#include <limits>
#include <memory>

#include "shading/CellShading.h"
#include "FileSizeLimit.h"
#include "GlobeExportDialog.h"
#include "MainGenesis.h"
#include "ViewExportDialog.h"
#include "exports/Export.h"
#include "formats/OutputLock.h"
#include "formats/PlanetFile.h"
#include "formats/RasterMetadata.h"
#include "exports/RasterExport.h"
#include "maps/Maps.h"
#include "maps/ViewOptions.h"
#include "mesh/GlobeOptions.h"
#include "water/WaterVectors.h"

namespace {

using testfiles::FileSizeLimit;

// The window's controls, moved and read as a user would.
TForm1Controls& Ui(TForm1& w) { return TForm1Access::Controls(w); }

// Answers the window's dialogs from queues and records what it was asked.
class FakeDialogs : public DialogService {
 public:
  std::deque<std::optional<QString>> fileAnswers;
  std::deque<Answer> yesNoAnswers;
  std::deque<SaveAnswer> saveAnswers;
  std::vector<FileDialogRequest> requests;
  QStringList questions;
  QStringList questionTitles;
  int saveQuestions = 0;
  QStringList errors;
  QStringList errorTitles;

  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogRequest& r) override {
    return Next(r);
  }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogRequest& r) override {
    return Next(r);
  }
  Answer AskYesNoCancel(QWidget*, const QString& title, const QString& text) override {
    questions << text;
    questionTitles << title;
    if (yesNoAnswers.empty()) {
      qWarning("unexpected question: %s", qPrintable(text));
      return Answer::Cancel;
    }
    const Answer a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
  }
  SaveAnswer AskSaveChanges(QWidget*, const QString& title, const QString&) override {
    ++saveQuestions;
    questionTitles << title;
    if (saveAnswers.empty()) {
      qWarning("unexpected question about unsaved changes");
      return SaveAnswer::Cancel;
    }
    const SaveAnswer a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
  }
  void ShowError(QWidget*, const QString& title, const QString& text) override {
    errors << text;
    errorTitles << title;
  }
  std::deque<std::optional<Maps::MapRequest>> mapAnswers;
  std::vector<Maps::MapRequest> mapProposals;
  std::optional<Maps::MapRequest> AskMapExport(QWidget*, const UnitPlanet::PlanetRec&,
                                               const Maps::MapRequest& proposal) override {
    mapProposals.push_back(proposal);
    if (mapAnswers.empty()) {
      qWarning("unexpected map dialog");
      return std::nullopt;
    }
    const std::optional<Maps::MapRequest> a = mapAnswers.front();
    mapAnswers.pop_front();
    return a;
  }
  // A line of text: the answers given, in order.
  std::optional<QString> AskText(QWidget*, const QString&, const QString& label,
                                 const QString& text) override {
    textProposals << text;
    textLabels << label;
    if (textAnswers.empty()) {
      qWarning("unexpected text question: %s", qPrintable(label));
      return std::nullopt;
    }
    const std::optional<QString> a = textAnswers.front();
    textAnswers.pop_front();
    return a;
  }
  std::deque<std::optional<QString>> textAnswers;
  QStringList textProposals, textLabels;
  // The view's export dialog: the answers given, else the proposal.
  std::optional<ViewExportChoice> AskViewExport(QWidget*, const UnitPlanet::PlanetRec&,
                                                const ViewExportChoice& proposal) override {
    viewProposals.push_back(proposal);
    if (viewAnswers.empty()) return proposal;
    const std::optional<ViewExportChoice> a = viewAnswers.front();
    viewAnswers.pop_front();
    return a;
  }
  std::deque<std::optional<ViewExportChoice>> viewAnswers;
  std::vector<ViewExportChoice> viewProposals;
  // The globe dialog: the answers given, else the proposal taken as it is.
  std::optional<Globe::GlobeRequest> AskGlobeExport(QWidget*, const UnitPlanet::PlanetRec&,
                                                    const Globe::GlobeRequest& proposal) override {
    globeProposals.push_back(proposal);
    if (globeAnswers.empty()) return proposal;
    const std::optional<Globe::GlobeRequest> a = globeAnswers.front();
    globeAnswers.pop_front();
    return a;
  }
  std::deque<std::optional<Globe::GlobeRequest>> globeAnswers;
  std::vector<Globe::GlobeRequest> globeProposals;

 private:
  std::optional<QString> Next(const FileDialogRequest& r) {
    requests.push_back(r);
    if (fileAnswers.empty()) {
      qWarning("unexpected file dialog: %s", qPrintable(r.title));
      return std::nullopt;
    }
    const bool answered = fileAnswers.front().has_value();
    const QString name = fileAnswers.front().value_or(QString());
    fileAnswers.pop_front();
    if (!answered) return std::nullopt;
    return name;
  }
};

// A window over a temporary program folder, shown as at the program start.
struct Fixture {
  QTemporaryDir dir;
  FakeDialogs* dialogs = new FakeDialogs;
  TForm1 form{Exec::Execution::Best(), std::unique_ptr<DialogService>(dialogs), dir.path()};

  explicit Fixture(bool show = true) {
    if (show) form.FormShow();
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// What a drawing aid changed of a picture: its land pixels (those of the
// view's cache above the water share), the pixels unlike the picture
// without the aid, and the first of them off the land, if any.
struct LandChange {
  int land = 0, changed = 0;
  QString offLand;
};
LandChange ChangeOnLand(const QImage& before, const QImage& after, TPlanetView& view,
                        const UnitPlanet::PlanetRec& planet) {
  LandChange c;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const std::optional<double> h = view.Cache().HeightAt(y, x);
      const bool onLand = h && !UnitPlanet::IsSea(planet, *h);
      c.land += onLand;
      const bool differs = (before.pixel(x, y) & 0xFFFFFFu) != (after.pixel(x, y) & 0xFFFFFFu);
      c.changed += differs;
      if (differs && !onLand && c.offLand.isEmpty())
        c.offLand = QStringLiteral("pixel %1, %2 off the land changed").arg(x).arg(y);
    }
  return c;
}

QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Limits the address space to what is in use plus `headroom` bytes for the
// lifetime of the guard, so that a large allocation fails.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::size_t headroom) {
    getrlimit(RLIMIT_AS, &saved);
    malloc_trim(0);  // memory freed earlier must not serve the allocation
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return;
    const std::size_t pages = statm.readAll().split(' ').value(0).toULongLong();
    rlimit limited = saved;
    limited.rlim_cur = pages * 4096u + headroom;
    active = setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
  bool Active() const { return active; }

 private:
  rlimit saved{};
  bool active = false;
};

// The title as the window system shows it (Qt's "[*]" resolved).
// A mouse gesture on a widget as the platform delivers it: a press, moves
// with the button held, a release.
void Drag(QWidget* widget, QPointF from, QPointF to, int moves) {
  auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButton button,
                       Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= moves; ++i)
    send(QEvent::MouseMove, from + (to - from) * i / moves, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void Wheel(QWidget* widget, int delta) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

void Hover(QWidget* widget, QPointF at) {
  QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

QString ShownTitle(TForm1& w) {
  w.winId();
  return w.windowHandle()->title();
}

// Lets a pending live preview run and reports the drawings made meanwhile.
int DrawingsAfterEvents(QSignalSpy& drawn) {
  QTest::qWait(30);
  return static_cast<int>(drawn.count());
}

// A raster as GDAL reads it: size, bands, the first band's type and value
// range, and the map's metadata.
struct MapRaster {
  int width = 0, height = 0, bands = 0;
  GDALDataType type = GDT_Unknown;
  double min = 0.0, max = 0.0;
  QString kind, projection, octaves;
};

MapRaster ReadMap(const QString& file) {
  GDALAllRegister();
  MapRaster m;
  GDALDatasetH ds = GDALOpen(QFile::encodeName(file).constData(), GA_ReadOnly);
  if (ds == nullptr) return m;
  m.width = GDALGetRasterXSize(ds);
  m.height = GDALGetRasterYSize(ds);
  m.bands = GDALGetRasterCount(ds);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  m.type = GDALGetRasterDataType(band);
  std::vector<double> cells(static_cast<std::size_t>(m.width) * m.height);
  if (GDALRasterIO(band, GF_Read, 0, 0, m.width, m.height, cells.data(), m.width, m.height,
                   GDT_Float64, 0, 0) == CE_None) {
    const auto [lo, hi] = std::minmax_element(cells.begin(), cells.end());
    m.min = *lo;
    m.max = *hi;
  }
  auto item = [ds](const char* key) {
    return QString::fromUtf8(GDALGetMetadataItem(ds, key, nullptr));
  };
  m.kind = item(Maps::MetadataKind);
  m.projection = item(Raster::MetadataProjection);
  m.octaves = item(Raster::MetadataOctaves);
  GDALClose(ds);
  return m;
}

// Every entry of a folder, hidden files and folders included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDir::Name);
}

Maps::MapRequest Choice(Maps::Kind kind, Maps::Projection projection, int width,
                        std::optional<int> octaves, Raster::Format format, bool relief = false) {
  Maps::MapRequest r;
  r.kind = kind;
  r.projection = projection;
  r.width = width;
  r.octaves = octaves;
  r.format = format;
  r.relief = relief;
  return r;
}

}  // namespace

Q_DECLARE_METATYPE(Maps::MapRequest)

class MainGenesisTest : public QObject {
  Q_OBJECT

  // The settings of the test runs live in a temporary folder: nothing leaks
  // from one run, or from the user's own settings, into another.
  QTemporaryDir settingsDir;

 private slots:
  void initTestCase();
  void init();
  void DesignLayout();
  void StartUpState();
  void StartUpPicture();
  void RadiusWriteBack_data();
  void RadiusWriteBack();
  void TemperatureWriteBack_data();
  void TemperatureWriteBack();
  void TemperatureDrag();
  void LightAndAmbient();
  void LayerWriteBack();
  void BindingTable_data();
  void BindingTable();
  void NumbersUseLocaleSeparator();
  void ZoomSequence();
  void ZoomToInfinityAndZero();
  void TurnByClick();
  void ClickOffDiscOrNearRimKeepsAnglesFinite();
  void NewAfterGrayscale();
  void SaveRightAfterStartAsks();
  void SaveAsOverwrite_data();
  void SaveAsOverwrite();
  void OpenAcceptedThenSaveWithoutDialog();
  void RejectedFileKeepsTarget_data();
  void RejectedFileKeepsTarget();
  void DoubleClickInFileList();
  void WriteErrorIsShownAndStateKept();
  void ExportEntries_data();
  void ExportEntries();
  void ExportCancelledOrEmptyName();
  void DuvadadReadsConnectPage();
  void LayerTabDrawsLayerAlone();
  void RandomSeedButton();
  void RandomPlanetKeepsZoom();
  void OutOfMemoryIsShown();
  void ModifiedMark();
  void WindowCases_data();
  void WindowCases();
  void StartFolders();
  void UnsavedChangesQuestion_data();
  void UnsavedChangesQuestion();
  void SaveCancelledKeepsChanges();
  void LongNameSurvivesSave();
  void ClickOnSelectedTabDrawsLayerAlone();
  void LivePreviewOffDrawsNothing();
  void LivePreviewOnRedrawsEachChange_data();
  void LivePreviewOnRedrawsEachChange();
  void LivePreviewCoalesces();
  void LivePreviewKeepsLayerDrawnAlone();
  void LivePreviewRemembered();
  void OpenRecent();
  void Shortcuts();
  void TabReachesEveryButton();
  void ToolTips();
  void SizeLabelStaysInside();
  void DragTurnsTheGlobe();
  void ZoomKeysAndWheel_data();
  void ZoomKeysAndWheel();
  void ZoomOutStopsAtLimit();
  void HoverReadout();
  void MapPaneClickTurnsTheView();
  void MapPaneDropsOutdatedMaps();
  void ViewSaysWhatItShows();
  void ResizeKeepsFraming();
  void FitsLowScreen_data();
  void FitsLowScreen();
  void ExportCancelledLeavesNoFile();
  void ColorExportMatchesSynchronous();
  void CloseDuringExportCancelsIt();
  void WholePlanetMaps_data();
  void WholePlanetMaps();
  void WholePlanetProposal();
  void WholePlanetOverwriteQuestion();
  void WholePlanetInvalidChoice_data();
  void WholePlanetInvalidChoice();
  void WholePlanetNameOfAnotherFormat();
  void WholePlanetWriteFailure_data();
  void WholePlanetWriteFailure();
  void WholePlanetCancelled_data();
  void WholePlanetCancelled();
  void WholePlanetProgressOfCoreRows();
  void GlobeExport();
  void ExportWhileAnotherWritesItFails();
  void RestPictureIsTheFullPicture();
  void WheelNotchesMerge();
  void ArrowKeysTurnTheFocusedView();
  void HelpMenu();
  void GeometryRemembered();
  void UndoRedo();
  void GlobeDialog();
  void ViewExportDialogOffersTheTable();
  void SteadySpeckle();
  void OpenPreset();
  void RandomPlanetFromSeed();
  void RiversAndLakes();
  void Biomes();
  void ErosionPanel();
  void NarrowWindowFolds();
  void NumberFieldsBesideSliders();
  void UndoRandomPlanetKeepsTheFile();
  void ViewAndGlobeDialogsExpressTheToolsOptions();
};

void MainGenesisTest::initTestCase() {
  // One malloc arena for all threads: when the main arena cannot grow,
  // malloc retries in another thread's arena, whose reserved space an
  // address-space limit does not count, and OutOfMemoryIsShown would find
  // its allocations served after the export threads have come and gone.
  mallopt(M_ARENA_MAX, 1);
  QVERIFY(settingsDir.isValid());
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("VendrolaTests"));
  QCoreApplication::setApplicationName(QStringLiteral("MainGenesisTest"));
}

void MainGenesisTest::init() { QSettings().clear(); }

void MainGenesisTest::DesignLayout() {
  Fixture f(false);
  TForm1& w = f.form;
  w.winId();  // the platform window, whose title is the one shown
  QCOMPARE(w.windowHandle()->title(), QStringLiteral("Untitled - Vendrola 05/03/05"));
  QCOMPARE(w.centralWidget()->size(), QSize(995, 661));
  const struct {
    QWidget* widget;
    QRect rect;
  } places[] = {
      {Ui(w).Panel1, {0, 0, 151, 661}},         {Ui(w).FileListBox1, {1, 160, 149, 500}},
      {Ui(w).PageControl1, {150, 0, 420, 660}}, {Ui(w).PlanetBild, {584, 24, 400, 400}},
      {Ui(w).CheckBox2, {580, 508, 97, 17}},    {Ui(w).SpeedButton9, {584, 558, 48, 32}},
      {Ui(w).SpeedButton2, {948, 558, 32, 32}}, {Ui(w).SpeedButton1, {584, 602, 400, 32}},
      {Ui(w).Wasser, {4, 104, 400, 24}},        {Ui(w).LichtZ, {4, 524, 400, 24}},
      {Ui(w).Edit2, {70, 26, 239, 24}},         {Ui(w).SpeedButton7, {8, 576, 391, 32}},
      {Ui(w).TabControl1, {0, 0, 412, 629}},    {Ui(w).RadioGroup1, {8, 32, 396, 111}},
      {Ui(w).Noise1SchnittO, {4, 508, 400, 24}}, {Ui(w).LGTrackBar2, {18, 224, 360, 24}},
      {Ui(w).LGRadioGroup4, {24, 424, 149, 61}},
  };
  for (const auto& p : places) QCOMPARE(p.widget->geometry(), p.rect);
  // Design state until the first display.
  QCOMPARE(Ui(w).Label1->Caption(), QStringLiteral("Label1"));
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Ausdehnung"));
  QCOMPARE(Ui(w).Label13->Caption(), QStringLiteral("Koordinaten"));
  QCOMPARE(Ui(w).Radius->Position(), 300);
  QCOMPARE(Ui(w).Noise1Gamma->Min(), 1);
  QCOMPARE(Ui(w).Edit1->Text(), QStringLiteral("*.pla"));
  QCOMPARE(Ui(w).PageControl1->tabText(2), QStringLiteral("Landscape Connect"));
  QCOMPARE(Ui(w).PageControl1->tabBar()->tabRect(0).width(), 136);
  QCOMPARE(Ui(w).SpeedButton2->text(), QStringLiteral("0°"));
  QCOMPARE(Ui(w).RadioGroup1->Button(5)->text(), QStringLiteral("Ridged Multifractal"));
  QCOMPARE(Ui(w).LGRadioGroup3->title(), QStringLiteral("L12 ? L3"));
  // Captions without their mnemonics; each letter once in a menu.
  QStringList menu, mnemonics;
  for (QAction* a : Ui(w).Planet1->actions()) {
    menu << (a->isSeparator() ? "-" : a->iconText());
    const qsizetype amp = a->text().indexOf('&');
    if (amp >= 0) mnemonics << a->text().mid(amp + 1, 1).toLower();
  }
  QCOMPARE(menu, QStringList({"New", "Open", "Open Recent", "Open Preset", "Save", "Save as",
                              "Random Planet from Seed…", "-", "Export", "Export Whole Planet…",
                              "Export Globe…", "-", "Exit"}));
  QCOMPARE(mnemonics.size(), 11);
  QCOMPARE(mnemonics.removeDuplicates(), 0);
  QCOMPARE(Ui(w).MainMenu1->actions().first()->text(), QStringLiteral("&Planet"));
  QStringList sizes;
  for (QAction* a : Ui(w).Terragen1->actions()) sizes << a->text();
  QCOMPARE(sizes, QStringList({"257", "513", "1025", "2049"}));
  QCOMPARE(w.PlanetFileName, QStringLiteral("SUntitled.pla"));
  QCOMPARE(w.ZentarikFileName, QStringLiteral("SUntitled.fla"));
  QCOMPARE(w.BitmapFolder, f.dir.path());
  QCOMPARE(Ui(w).PlanetBild->Picture().format(), QImage::Format_RGB32);
  QCOMPARE(Ui(w).PlanetBild->Picture().size(), QSize(400, 400));
}

void MainGenesisTest::StartUpState() {
  Fixture f;
  TForm1& w = f.form;
  QCOMPARE(w.ViewExtent, 24000.0);
  QCOMPARE(w.CurrentLayer, 1);
  QCOMPARE(w.ShadeMode, UnitPlanet::ShadeMode::Color);
  QVERIFY(!Ui(w).CheckBox2->Checked());
  QCOMPARE(Ui(w).PageControl1->currentIndex(), 0);
  QCOMPARE(Ui(w).TabControl1->TabIndex(), 0);
  QCOMPARE(Ui(w).Label1->Caption(), QStringLiteral("Water:     0.50%"));
  QCOMPARE(Ui(w).Label2->Caption(), QStringLiteral("Min. Temperature:   -50.00°C"));
  QCOMPARE(Ui(w).Label3->Caption(), QStringLiteral("Max. Temperature:    50.00°C"));
  QCOMPARE(Ui(w).Label4->Caption(), QStringLiteral("Radius: 12000 km"));
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size  24000.00 km"));
  QCOMPARE(Ui(w).Label13->Caption(), QStringLiteral("Coordinates: 0.00000, 0.00000, 1.00000"));
  QCOMPARE(w.Planet.MittlereTemperatur, 0.0);
  QCOMPARE(w.Planet.TemperaturDifferenz, 100.0);
  QCOMPARE(Ui(w).Edit2->Text(), QStringLiteral("Erde"));
  QVERIFY(w.Planet.Ambient >= 0.15 && w.Planet.Ambient <= 0.25);
  QVERIFY(Ui(w).Label17->Caption().startsWith(QStringLiteral("Ambient/Direct Light: 0.")));
  // Layer 1 on the layer page, labels always "Noise1 - ".
  QVERIFY(Ui(w).Label5->Caption().startsWith(QStringLiteral("Noise1 - Rise: ")));
  QCOMPARE(Ui(w).Edit1->Text(), QStringLiteral("13571"));
  // The connect page of the default planet.
  const bool ticked[] = {true, false, false, false};
  TCheckBox* checks[] = {Ui(w).LGCheckBox1, Ui(w).LGCheckBox2, Ui(w).LGCheckBox3,
                         Ui(w).LGCheckBox4};
  TTrackBar* weights[] = {Ui(w).LGTrackBar1, Ui(w).LGTrackBar2, Ui(w).LGTrackBar3,
                          Ui(w).LGTrackBar4};
  TLabel* labels[] = {Ui(w).LGLabel1, Ui(w).LGLabel2, Ui(w).LGLabel3, Ui(w).LGLabel4};
  const int positions[] = {100, 50, 33, 25};
  const char* texts[] = {"1.00", "0.50", "0.33", "0.25"};
  const double anteil[] = {1.0, 0.5, 0.33, 0.25};
  for (int k = 0; k < 4; ++k) {
    QCOMPARE(checks[k]->Checked(), ticked[k]);
    QCOMPARE(weights[k]->Position(), positions[k]);
    QCOMPARE(labels[k]->Caption(), QString::fromLatin1(texts[k]));
    QCOMPARE(w.Planet.NumberedLayer(k + 1).Anteil, anteil[k]);
  }
  for (TRadioGroup* g : {Ui(w).LGRadioGroup2, Ui(w).LGRadioGroup3, Ui(w).LGRadioGroup4})
    QCOMPARE(g->ItemIndex(), 0);
}

void MainGenesisTest::StartUpPicture() {
  Fixture f;
  const QImage& img = Ui(f.form).PlanetBild->Picture();
  // Disc of radius 100 around pixel (200, 200); black outside.
  QVERIFY((img.pixel(200, 200) & 0xFFFFFF) != 0);
  QCOMPARE(img.pixel(0, 0) & 0xFFFFFF, 0u);
  QCOMPARE(img.pixel(200, 300) & 0xFFFFFF, 0u);
  QCOMPARE(img.pixel(305, 200) & 0xFFFFFF, 0u);
  QVERIFY((img.pixel(200, 299) & 0xFFFFFF) != 0 || (img.pixel(200, 298) & 0xFFFFFF) != 0);
}

void MainGenesisTest::RadiusWriteBack_data() {
  QTest::addColumn<double>("radius");
  QTest::addColumn<int>("position");
  QTest::addColumn<double>("shown");
  QTest::addColumn<QString>("label");
  QTest::newRow("half to even") << 12345.0 << 1234 << 12340.0 << "Radius: 12340 km";
  QTest::newRow("above range") << 50000.0 << 2000 << 20000.0 << "Radius: 20000 km";
  QTest::newRow("huge") << 1e300 << 2000 << 20000.0 << "Radius: 20000 km";
  QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << 200 << 2000.0
                            << "Radius:  2000 km";
  QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 200 << 2000.0
                       << "Radius:  2000 km";
}

void MainGenesisTest::RadiusWriteBack() {
  QFETCH(double, radius);
  QFETCH(int, position);
  QFETCH(double, shown);
  QFETCH(QString, label);
  Fixture f;
  f.form.Planet.Radius = radius;
  f.form.AusgebenPlanetenDaten();
  QCOMPARE(Ui(f.form).Radius->Position(), position);
  QCOMPARE(f.form.Planet.Radius, shown);
  QCOMPARE(Ui(f.form).Label4->Caption(), label);
}

void MainGenesisTest::TemperatureWriteBack_data() {
  QTest::addColumn<double>("mean");
  QTest::addColumn<double>("span");
  QTest::addColumn<int>("t1");
  QTest::addColumn<int>("t2");
  QTest::addColumn<double>("meanAfter");
  QTest::addColumn<double>("spanAfter");
  QTest::newRow("default") << 0.0 << 100.0 << -50 << 50 << 0.0 << 100.0;
  QTest::newRow("both clamp high") << 1e300 << 10.0 << 200 << 200 << 200.0 << 0.0;
  QTest::newRow("NaN mean") << std::numeric_limits<double>::quiet_NaN() << 100.0 << -100 << -100
                            << -100.0 << 0.0;
  QTest::newRow("wide span") << 50.0 << 1000.0 << -100 << 200 << 50.0 << 300.0;
}

void MainGenesisTest::TemperatureWriteBack() {
  QFETCH(double, mean);
  QFETCH(double, span);
  QFETCH(int, t1);
  QFETCH(int, t2);
  QFETCH(double, meanAfter);
  QFETCH(double, spanAfter);
  Fixture f;
  // Start from other positions so that setting the first slider runs the
  // shared handler with the partner's old position.
  Ui(f.form).Temperatur1->SetPosition(10);
  Ui(f.form).Temperatur2->SetPosition(20);
  f.form.Planet.MittlereTemperatur = mean;
  f.form.Planet.TemperaturDifferenz = span;
  f.form.AusgebenPlanetenDaten();
  QCOMPARE(Ui(f.form).Temperatur1->Position(), t1);
  QCOMPARE(Ui(f.form).Temperatur2->Position(), t2);
  QCOMPARE(f.form.Planet.MittlereTemperatur, meanAfter);
  QCOMPARE(f.form.Planet.TemperaturDifferenz, spanAfter);
}

void MainGenesisTest::TemperatureDrag() {
  Fixture f;
  Ui(f.form).Temperatur2->SetPosition(40);
  Ui(f.form).Temperatur1->SetPosition(100);
  QCOMPARE(f.form.Planet.TemperaturDifferenz, 60.0);
  QCOMPARE(f.form.Planet.MittlereTemperatur, 70.0);
  QCOMPARE(Ui(f.form).Label2->Caption(), QStringLiteral("Min. Temperature:   100.00°C"));
  QCOMPARE(Ui(f.form).Label3->Caption(), QStringLiteral("Max. Temperature:    40.00°C"));
}

void MainGenesisTest::LightAndAmbient() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).LichtX->SetPosition(50);
  Ui(w).LichtY->SetPosition(20);
  Ui(w).LichtZ->SetPosition(0);
  w.Planet.LichtX = -1.0;
  w.Planet.LichtY = -1.0;
  w.Planet.LichtZ = 1.0;
  w.Planet.Ambient = 0.15;
  w.Planet.Diffus = 0.3;
  w.Planet.Wasseranteil = std::numeric_limits<double>::quiet_NaN();
  w.AusgebenPlanetenDaten();
  QCOMPARE(Ui(w).Label14->Caption(), QStringLiteral("Light X: -1.00"));
  QCOMPARE(Ui(w).Label15->Caption(), QStringLiteral("Light Y: -1.00"));
  QCOMPARE(Ui(w).Label16->Caption(), QStringLiteral("Light Z: 1.00"));
  QCOMPARE(w.Planet.LichtX, -1.0);
  QCOMPARE(w.Planet.LichtY, -1.0);
  QCOMPARE(w.Planet.LichtZ, 1.0);
  QCOMPARE(Ui(w).Label17->Caption(), QStringLiteral("Ambient/Direct Light: 0.150"));
  QCOMPARE(w.Planet.Diffus, 1.0 - 0.15);
  QCOMPARE(w.Planet.Wasseranteil, 0.0);
  QCOMPARE(Ui(w).Label1->Caption(), QStringLiteral("Water:     0.00%"));
  // Every keystroke in the name field changes the name at once.
  Ui(w).Edit2->SetText(QStringLiteral("Mond"));
  QCOMPARE(w.Planet.Name, std::string("Mond"));
}

void MainGenesisTest::LayerWriteBack() {
  Fixture f;
  TForm1& w = f.form;
  UnitPlanet::NoiseRec& layer = w.Planet.NumberedLayer(1);
  layer.Anstieg = 12.0;
  layer.Gamma = 0.0;
  layer.Offset = std::numeric_limits<double>::quiet_NaN();
  layer.FracDim = 1e300;
  layer.Typ = 9;
  layer.Seed = 42;
  w.AusgebenLandEinzeln();
  QCOMPARE(Ui(w).Noise1Anstieg->Position(), 800);
  QCOMPARE(layer.Anstieg, 8.0);
  QCOMPARE(Ui(w).Noise1Gamma->Position(), 1);
  QCOMPARE(layer.Gamma, 0.01);
  QCOMPARE(layer.Offset, 0.0);
  QCOMPARE(layer.FracDim, 2.0);
  QCOMPARE(Ui(w).Label5->Caption(), QStringLiteral("Noise1 - Rise: 8.00"));
  QCOMPARE(Ui(w).Label8->Caption(), QStringLiteral("Noise1 - Gamma: 0.01"));
  QCOMPARE(Ui(w).RadioGroup1->ItemIndex(), 5);
  QCOMPARE(layer.Typ, 5);
  QCOMPARE(Ui(w).Edit1->Text(), QStringLiteral("   42"));
  // A text the program puts into the seed field is not taken as typed.
  Ui(w).Edit1->SetText(QStringLiteral("777"));
  w.Edit1Exit();
  QCOMPARE(layer.Seed, 42);
  // Joins of 0 and 7 show as none and "*", and read back as 0 and 2.
  w.Planet.NumberedLayer(2).Verknuepfung = 0;
  w.Planet.NumberedLayer(3).Verknuepfung = 7;
  w.AusgebenLandGesamt();
  QCOMPARE(Ui(w).LGRadioGroup2->ItemIndex(), -1);
  QCOMPARE(Ui(w).LGRadioGroup3->ItemIndex(), 1);
  w.AuslesenLandGesamt();
  QCOMPARE(w.Planet.NumberedLayer(2).Verknuepfung, 0);
  QCOMPARE(w.Planet.NumberedLayer(3).Verknuepfung, 2);
}

// One control of the binding: a planet shown, the control moved as a user
// moves it, the field and label read back.
struct BindingCase {
  std::function<QWidget*(TForm1&)> control;
  std::function<void(UnitPlanet::PlanetRec&)> set;  // the planet's value before it is shown
  QString shown;                                    // the control's state afterwards
  TLabel* TForm1Controls::*label;                   // its label, if any
  QString shownLabel;
  QString moveTo;  // position, ticked 0/1, item index or typed text
  // Whether the field takes the change only when the page is read (the
  // connect page's ticks and joins).
  bool readWithPage;
  std::function<double(const UnitPlanet::PlanetRec&)> field;
  double expected;
  QString movedLabel;
  QString movedState = {};  // the control's state after the move, if not moveTo
};
Q_DECLARE_METATYPE(BindingCase)

namespace {

// The state of a control as text.
QString StateOf(QWidget* w) {
  if (auto* s = dynamic_cast<TTrackBar*>(w)) return QString::number(s->Position());
  if (auto* c = dynamic_cast<TCheckBox*>(w)) return c->Checked() ? "1" : "0";
  if (auto* r = dynamic_cast<TRadioGroup*>(w)) return QString::number(r->ItemIndex());
  if (auto* e = dynamic_cast<TEdit*>(w)) return e->Text();
  return QString();
}

// Moves a control as the user does.
void MoveTo(QWidget* w, const QString& to) {
  if (auto* s = dynamic_cast<TTrackBar*>(w)) s->setValue(to.toInt());
  if (auto* c = dynamic_cast<TCheckBox*>(w); c && c->Checked() != (to == "1")) c->click();
  if (auto* r = dynamic_cast<TRadioGroup*>(w)) r->Button(to.toInt())->click();
  if (auto* e = dynamic_cast<TEdit*>(w)) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, to);
    QTest::keyClick(e, Qt::Key_Return);
  }
}

// The controls of the cases, for the check that every bound control has one.
std::vector<std::function<QWidget*(TForm1&)>> BindingCaseControls;

template <class Control>
std::function<QWidget*(TForm1&)> Control_(Control* TForm1Controls::*member) {
  auto get = [member](TForm1& w) -> QWidget* { return Ui(w).*member; };
  BindingCaseControls.push_back(get);
  return get;
}

}  // namespace

void MainGenesisTest::BindingTable_data() {
  using P = UnitPlanet::PlanetRec;
  using C = TForm1Controls;
  // The layer page shows layer 2 here, so that a field of the wrong layer shows.
  auto layer = [](P& p) -> UnitPlanet::NoiseRec& { return p.NumberedLayer(2); };
  auto of = [](const P& p) -> const UnitPlanet::NoiseRec& { return p.NumberedLayer(2); };
  QTest::addColumn<BindingCase>("c");
  QTest::newRow("Wasser") << BindingCase{
      Control_(&C::Wasser), [](P& p) { p.Wasseranteil = 0.5; }, "50", &C::Label1,
      "Water:     0.50%", "73", false, [](const P& p) { return p.Wasseranteil; }, 0.73,
      "Water:     0.73%"};
  // Dragged below its partner at 50: span 40 about the mean 30.
  QTest::newRow("Temperatur1") << BindingCase{
      Control_(&C::Temperatur1),
      [](P& p) {
        p.MittlereTemperatur = 0;
        p.TemperaturDifferenz = 100;
      },
      "-50", &C::Label2, "Min. Temperature:   -50.00°C", "10", false,
      [](const P& p) { return p.MittlereTemperatur * 1000 + p.TemperaturDifferenz; },
      30 * 1000 + 40, "Min. Temperature:    10.00°C"};
  QTest::newRow("Temperatur2") << BindingCase{
      Control_(&C::Temperatur2),
      [](P& p) {
        p.MittlereTemperatur = 20;
        p.TemperaturDifferenz = 30;
      },
      "35", &C::Label3, "Max. Temperature:    35.00°C", "45", false,
      [](const P& p) { return p.MittlereTemperatur * 1000 + p.TemperaturDifferenz; },
      25 * 1000 + 40, "Max. Temperature:    45.00°C"};
  QTest::newRow("Radius") << BindingCase{
      Control_(&C::Radius), [](P& p) { p.Radius = 12345; }, "1234", &C::Label4,
      "Radius: 12340 km", "500", false, [](const P& p) { return p.Radius; }, 5000,
      "Radius:  5000 km"};
  QTest::newRow("AmbientLicht") << BindingCase{
      Control_(&C::AmbientLicht),
      [](P& p) {
        p.Ambient = 0.15;
        p.Diffus = 0.3;
      },
      "150", &C::Label17, "Ambient/Direct Light: 0.150", "400", false,
      [](const P& p) { return p.Ambient * 1000 + p.Diffus; }, 400 + 0.6,
      "Ambient/Direct Light: 0.400"};
  auto light = [](P& p) {
    p.LichtX = -1;
    p.LichtY = -1;
    p.LichtZ = 1;
  };
  QTest::newRow("LichtX") << BindingCase{
      Control_(&C::LichtX), light, "-100", &C::Label14, "Light X: -1.00", "25", false,
      [](const P& p) { return p.LichtX; }, 0.25, "Light X: 0.25"};
  QTest::newRow("LichtY") << BindingCase{
      Control_(&C::LichtY), light, "-100", &C::Label15, "Light Y: -1.00", "-30", false,
      [](const P& p) { return p.LichtY; }, -0.3, "Light Y: -0.30"};
  QTest::newRow("LichtZ") << BindingCase{
      Control_(&C::LichtZ), light, "100", &C::Label16, "Light Z: 1.00", "5", false,
      [](const P& p) { return p.LichtZ; }, 0.05, "Light Z: 0.05"};
  QTest::newRow("Edit2") << BindingCase{
      Control_(&C::Edit2), [](P& p) { p.Name = "Alpha"; }, "Alpha", nullptr, "", "Beta",
      false, [](const P& p) { return p.Name == "Beta" ? 1.0 : 0.0; }, 1.0, ""};

  QTest::newRow("Noise1Anstieg") << BindingCase{
      Control_(&C::Noise1Anstieg), [=](P& p) { layer(p).Anstieg = 12; }, "800",
      &C::Label5, "Noise1 - Rise: 8.00", "250", false,
      [=](const P& p) { return of(p).Anstieg; }, 2.5, "Noise1 - Rise: 2.50"};
  QTest::newRow("Noise1Offset") << BindingCase{
      Control_(&C::Noise1Offset), [=](P& p) { layer(p).Offset = 0.5; }, "50",
      &C::Label6, "Noise1 - Offset: 0.50", "120", false,
      [=](const P& p) { return of(p).Offset; }, 1.2, "Noise1 - Offset: 1.20"};
  QTest::newRow("Noise1FracDim") << BindingCase{
      Control_(&C::Noise1FracDim), [=](P& p) { layer(p).FracDim = 1.234; }, "123",
      &C::Label7, "Noise1 - FracDim: 1.23", "77", false,
      [=](const P& p) { return of(p).FracDim; }, 0.77, "Noise1 - FracDim: 0.77"};
  QTest::newRow("Noise1Gamma") << BindingCase{
      Control_(&C::Noise1Gamma), [=](P& p) { layer(p).Gamma = 0; }, "1", &C::Label8,
      "Noise1 - Gamma: 0.01", "300", false, [=](const P& p) { return of(p).Gamma; }, 3.0,
      "Noise1 - Gamma: 3.00"};
  QTest::newRow("Noise1SchnittU") << BindingCase{
      Control_(&C::Noise1SchnittU), [=](P& p) { layer(p).SchnittU = 0.2; }, "20",
      &C::Label9, "Noise1 - Cut Bottom: 0.20", "35", false,
      [=](const P& p) { return of(p).SchnittU; }, 0.35, "Noise1 - Cut Bottom: 0.35"};
  QTest::newRow("Noise1SchnittO") << BindingCase{
      Control_(&C::Noise1SchnittO), [=](P& p) { layer(p).SchnittO = 0.9; }, "90",
      &C::Label10, "Noise1 - Cut Top: 0.90", "60", false,
      [=](const P& p) { return of(p).SchnittO; }, 0.6, "Noise1 - Cut Top: 0.60"};
  QTest::newRow("RadioGroup1") << BindingCase{
      Control_(&C::RadioGroup1), [=](P& p) { layer(p).Typ = 9; }, "5", nullptr, "", "2",
      false, [=](const P& p) { return of(p).Typ; }, 2, ""};
  // A typed seed is taken when the typing ends with Enter.
  QTest::newRow("Edit1") << BindingCase{
      Control_(&C::Edit1), [=](P& p) { layer(p).Seed = 42; }, "   42", nullptr, "", "77",
      false, [=](const P& p) { return of(p).Seed; }, 77, "", "   77"};
  QTest::newRow("CheckBox1") << BindingCase{
      Control_(&C::CheckBox1), [=](P& p) { layer(p).Invertieren = true; }, "1", nullptr,
      "", "0", false, [=](const P& p) { return of(p).Invertieren; }, 0, ""};

  TCheckBox* C::*const checks[] = {&C::LGCheckBox1, &C::LGCheckBox2,
                                        &C::LGCheckBox3, &C::LGCheckBox4};
  TTrackBar* C::*const weights[] = {&C::LGTrackBar1, &C::LGTrackBar2,
                                         &C::LGTrackBar3, &C::LGTrackBar4};
  TLabel* C::*const labels[] = {&C::LGLabel1, &C::LGLabel2, &C::LGLabel3,
                                     &C::LGLabel4};
  TRadioGroup* C::*const joins[] = {&C::LGRadioGroup2, &C::LGRadioGroup3,
                                         &C::LGRadioGroup4};
  for (int k = 1; k <= 4; ++k) {
    // Layers 1 and 3 used, 2 and 4 not; each tick flipped.
    const bool used = k % 2 == 1;
    QTest::addRow("LGCheckBox%d", k) << BindingCase{
        Control_(checks[k - 1]), [k, used](P& p) { p.NumberedLayer(k).vorhanden = used; },
        used ? "1" : "0", nullptr, "", used ? "0" : "1", true,
        [k](const P& p) { return p.NumberedLayer(k).vorhanden; }, used ? 0.0 : 1.0, ""};
    // Shown at 10 k, which every weight's change reads back.
    const QString shownLabel = FormatNumber("%4.2f", 0.1 * k);
    QTest::addRow("LGTrackBar%d", k) << BindingCase{
        Control_(weights[k - 1]), [k](P& p) { p.NumberedLayer(k).Anteil = 0.1 * k + 0.003; },
        QString::number(10 * k), labels[k - 1], shownLabel, "70", false,
        [k](const P& p) { return p.NumberedLayer(k).Anteil; }, 0.7, "0.70"};
  }
  for (int k = 2; k <= 4; ++k)
    QTest::addRow("LGRadioGroup%d", k) << BindingCase{
        Control_(joins[k - 2]), [k](P& p) { p.NumberedLayer(k).Verknuepfung = 2; }, "1", nullptr, "",
        "0", true, [k](const P& p) { return p.NumberedLayer(k).Verknuepfung; }, 1, ""};
}

void MainGenesisTest::BindingTable() {
  QFETCH(BindingCase, c);
  Fixture f;
  TForm1& w = f.form;
  QWidget* control = c.control(w);

  // Every control the binding knows has a case here.
  for (const Binding::Row& row : Binding::Rows()) {
    QWidget* bound = row.slider   ? static_cast<QWidget*>(Ui(w).*row.slider)
                     : row.check  ? static_cast<QWidget*>(Ui(w).*row.check)
                     : row.choice ? static_cast<QWidget*>(Ui(w).*row.choice)
                                  : static_cast<QWidget*>(Ui(w).*row.edit);
    const bool covered = std::any_of(BindingCaseControls.begin(), BindingCaseControls.end(),
                                     [&](const auto& get) { return get(w) == bound; });
    QVERIFY2(covered, "a bound control without a case");
  }

  UnitPlanet::PlanetRec p = w.Planet;
  c.set(p);
  w.Planet = p;
  w.AusgebenAlles();
  w.CurrentLayer = 2;
  w.AusgebenLandEinzeln();
  QCOMPARE(StateOf(control), c.shown);
  if (c.label) QCOMPARE((Ui(w).*c.label)->Caption(), c.shownLabel);

  const UnitPlanet::PlanetRec before = w.Planet;
  MoveTo(control, c.moveTo);
  QCOMPARE(StateOf(control), c.movedState.isEmpty() ? c.moveTo : c.movedState);
  if (c.readWithPage) {
    // Taken when the page is read, not before.
    QCOMPARE(c.field(w.Planet), c.field(before));
    w.AuslesenLandGesamt();
  }
  QVERIFY2(c.field(w.Planet) == c.expected,
           qPrintable(QStringLiteral("field %1, expected %2")
                          .arg(c.field(w.Planet), 0, 'g', 17)
                          .arg(c.expected, 0, 'g', 17)));
  if (c.label) QCOMPARE((Ui(w).*c.label)->Caption(), c.movedLabel);
}

void MainGenesisTest::NumbersUseLocaleSeparator() {
  QCOMPARE(FormatNumber("%8.2f", 0.5), QStringLiteral("    0.50"));
  QCOMPARE(FormatNumber("%5d", 42), QStringLiteral("   42"));
  QCOMPARE(FormatNumber("%9.2f", std::numeric_limits<double>::infinity()),
           QStringLiteral("      inf"));
  QCOMPARE(FormatNumber("%9.2f", 1e300).size(), 304);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString german = FormatNumber("%7.5f, %7.5f", 0.5, 1.0);
  QLocale::setDefault(QLocale::c());
  QCOMPARE(german, QStringLiteral("0,50000, 1,00000"));
}

void MainGenesisTest::ZoomSequence() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).SpeedButton8->click();  // "- 3.0" multiplies by 6
  QCOMPARE(w.ViewExtent, 144000.0);
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size 144000.00 km"));
  Ui(w).SpeedButton5->click();  // "1:1"
  Ui(w).SpeedButton9->click();  // "- 6.0" multiplies by 3
  QCOMPARE(w.ViewExtent, 72000.0);
  Ui(w).SpeedButton5->click();
  Ui(w).SpeedButton3->click();  // "- 1.5"
  Ui(w).SpeedButton4->click();  // "+ 1.5"
  QCOMPARE(w.ViewExtent, 24000.0 * 1.5 * 0.66);
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size  23760.00 km"));
  Ui(w).SpeedButton11->click();
  Ui(w).SpeedButton10->click();
  QCOMPARE(w.ViewExtent, 24000.0 * 1.5 * 0.66 * 0.33 * 0.166);
}

void MainGenesisTest::ZoomToInfinityAndZero() {
  Fixture f;
  TForm1& w = f.form;
  // An extent past every double (zooming out stops short of it): the disc
  // vanishes, the middle pixel is off it and the coordinate label shows the
  // zero vector.
  w.ViewExtent = std::numeric_limits<double>::infinity();
  Ui(w).SpeedButton9->click();  // "- 6.0"
  QVERIFY(std::isinf(w.ViewExtent));
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size       inf km"));
  QCOMPARE(Ui(w).Label13->Caption(), QStringLiteral("Coordinates: 0.00000, 0.00000, 0.00000"));
  QCOMPARE(Ui(w).PlanetBild->Picture().pixel(200, 200) & 0xFFFFFF, 0u);
  // A press on the view then finds no point and leaves the angles alone.
  QTest::mouseClick(Ui(w).PlanetBild, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  QCOMPARE(w.Planet.Neigung, 0.0);

  // Zoomed in to an extent of 0: the disc covers the view, every pixel shows
  // the point in the middle.
  w.ViewExtent = 1e-322;
  for (int i = 0; i < 3; ++i) Ui(w).SpeedButton10->click();  // "+ 6.0"
  QCOMPARE(w.ViewExtent, 0.0);
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size      0.00 km"));
  QCOMPARE(Ui(w).Label13->Caption(), QStringLiteral("Coordinates: 0.00000, 0.00000, 1.00000"));
  QVERIFY((Ui(w).PlanetBild->Picture().pixel(0, 0) & 0xFFFFFF) != 0);
  QTest::mouseClick(Ui(w).PlanetBild, Qt::LeftButton, Qt::NoModifier, QPoint(10, 390));
  QCOMPARE(w.Planet.Neigung, 0.0);
  QCOMPARE(w.Planet.Schwenkung, 0.0);
  QVERIFY(f.dialogs->errors.isEmpty());
}

void MainGenesisTest::TurnByClick() {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    Fixture f;
    TForm1& w = f.form;
    // Half the disc's radius to the right: the point there turns to the
    // middle, which then shows its direction.
    QTest::mouseClick(Ui(w).PlanetBild, button, Qt::ShiftModifier, QPoint(250, 200));
    const double z = 2.0 * std::sqrt(0.75) - 1.0;  // the disc's depth at half the radius
    QCOMPARE(w.Planet.Neigung, std::atan2(-0.5, z));  // 34.3 degrees
    QCOMPARE(w.Planet.Schwenkung, 0.0);
    QCOMPARE(w.Planet.Drehung, 0.0);
    QCOMPARE(Ui(w).Label13->Caption(),
             QStringLiteral("Coordinates: 0.56401, 0.00000, 0.82577"));
    w.ViewExtent = 50000.0;
    Ui(w).SpeedButton2->click();  // "0°"
    QCOMPARE(Ui(w).Label13->Caption(), QStringLiteral("Coordinates: 0.00000, 0.00000, 1.00000"));
    QCOMPARE(w.Planet.Neigung, 0.0);
    QCOMPARE(w.ViewExtent, 50000.0);
  }
}

void MainGenesisTest::ClickOffDiscOrNearRimKeepsAnglesFinite() {
  Fixture f;
  TForm1& w = f.form;
  w.Planet.Neigung = 0.3;
  w.Planet.Schwenkung = -0.2;
  Ui(w).Label13->SetCaption(QString());
  w.PlanetBildMouseDown(Qt::LeftButton, {}, 0, 0);  // off the disc
  QCOMPARE(w.Planet.Neigung, 0.3);
  QCOMPARE(w.Planet.Schwenkung, -0.2);
  QVERIFY(!Ui(w).Label13->Caption().isEmpty());  // drawn again
  // Presses across the rim of a turned planet.
  w.Planet.Neigung = 1.2;
  w.Planet.Schwenkung = 0.7;
  w.Planet.Drehung = 0.4;
  for (int x = 96; x <= 110; x += 2) {
    w.Planet.Neigung = 1.2;
    w.Planet.Schwenkung = 0.7;
    w.PlanetBildMouseDown(Qt::LeftButton, {}, x, 200);
    QVERIFY(std::isfinite(w.Planet.Neigung));
    QVERIFY(std::isfinite(w.Planet.Schwenkung));
  }
}

void MainGenesisTest::NewAfterGrayscale() {
  Fixture f;
  TForm1& w = f.form;
  const QImage before = Ui(w).PlanetBild->Picture().copy();
  Ui(w).CheckBox2->click();
  QCOMPARE(w.ShadeMode, UnitPlanet::ShadeMode::Gray);
  QCOMPARE(Ui(w).PlanetBild->Picture(), before);  // not drawn again yet
  Ui(w).SpeedButton5->click();
  QVERIFY(Ui(w).PlanetBild->Picture() != before);
  Ui(w).Neu1->trigger();
  QVERIFY(!Ui(w).CheckBox2->Checked());
  QCOMPARE(w.ShadeMode, UnitPlanet::ShadeMode::Color);
}

void MainGenesisTest::SaveRightAfterStartAsks() {
  Fixture f;
  f.dialogs->fileAnswers.push_back(std::nullopt);  // cancelled
  Ui(f.form).Speichern1->trigger();
  QCOMPARE(f.dialogs->requests.size(), std::size_t{1});
  const FileDialogRequest& r = f.dialogs->requests[0];
  QCOMPARE(r.title, QStringLiteral("Save Planets"));
  QCOMPARE(r.filter, QStringLiteral("Planets (*.pla)|*.pla|All Files (*.*)|*.*"));
  QCOMPARE(r.fileName, QStringLiteral("SUntitled.pla"));
  QCOMPARE(r.folder, f.dir.path());
  QCOMPARE(f.form.PlanetFileName, QStringLiteral("SUntitled.pla"));
  QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
}

void MainGenesisTest::SaveAsOverwrite_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("written");
  QTest::newRow("No") << int(DialogService::Answer::No) << false;
  QTest::newRow("Cancel") << int(DialogService::Answer::Cancel) << false;
  QTest::newRow("Yes") << int(DialogService::Answer::Yes) << true;
}

void MainGenesisTest::SaveAsOverwrite() {
  QFETCH(int, answer);
  QFETCH(bool, written);
  Fixture f;
  const QString name = f.Path("world.pla");
  WriteAll(name, "keep me\n");
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer(answer));
  Ui(f.form).Speichernunter1->trigger();
  QCOMPARE(f.dialogs->questions, QStringList(QStringLiteral("File %1 overwrite ?").arg(name)));
  QCOMPARE(f.dialogs->questionTitles, QStringList(QStringLiteral("Vendrola")));
  if (!written) {
    QCOMPARE(ReadAll(name), QByteArray("keep me\n"));
    QCOMPARE(f.form.PlanetFileName, QStringLiteral("SUntitled.pla"));
    return;
  }
  QCOMPARE(ReadAll(name).count("\r\n"), 79);
  QCOMPARE(f.form.PlanetFileName, name);
  QCOMPARE(f.form.PlanetFolder, f.dir.path() + QLatin1Char('/'));
  QCOMPARE(Ui(f.form).FileListBox1->count(), 1);
  QCOMPARE(Ui(f.form).FileListBox1->item(0)->text(), QStringLiteral("world.pla"));
}

void MainGenesisTest::OpenAcceptedThenSaveWithoutDialog() {
  Fixture f;
  TForm1& w = f.form;
  UnitPlanet::PlanetRec p = w.Planet;
  p.Radius = 15000.0;
  p.Name = "Gaia";
  const QString name = f.Path("gaia.pla");
  UnitPlanet::SavePlanet(name.toStdString(), p);
  Ui(w).SpeedButton8->click();
  Ui(w).PageControl1->setCurrentIndex(1);
  Ui(w).TabControl1->Tabs()->setCurrentIndex(2);
  QCOMPARE(w.CurrentLayer, 3);
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).Oeffnen->trigger();
  QCOMPARE(f.dialogs->requests.back().title, QString());  // the toolkit's own title
  QCOMPARE(w.Planet.Radius, 15000.0);
  QCOMPARE(w.Planet.Name, std::string("Gaia"));
  QCOMPARE(w.ViewExtent, 24000.0);
  QCOMPARE(w.CurrentLayer, 1);
  QCOMPARE(Ui(w).TabControl1->TabIndex(), 0);
  QCOMPARE(Ui(w).PageControl1->currentIndex(), 0);
  QCOMPARE(w.PlanetFileName, name);
  QCOMPARE(w.statusBar()->currentMessage(),
           QStringLiteral("Opened ") + QDir::toNativeSeparators(name));
  // "Save" now writes that file without a dialog.
  Ui(w).Radius->SetPosition(1500 + 10);
  const std::size_t asked = f.dialogs->requests.size();
  Ui(w).Speichern1->trigger();
  QCOMPARE(f.dialogs->requests.size(), asked);
  QCOMPARE(w.statusBar()->currentMessage(),
           QStringLiteral("Saved ") + QDir::toNativeSeparators(name));
  UnitPlanet::PlanetRec back;
  QCOMPARE(UnitPlanet::LoadPlanet(name.toStdString(), back), UnitPlanet::LoadStatus::Accepted);
  QCOMPARE(back.Radius, 15100.0);
}

void MainGenesisTest::RejectedFileKeepsTarget_data() {
  // content: the bytes of the file; "<missing>" and "<folder>" stand for no
  // file and a folder of that name.
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("reason");
  QTest::newRow("short text file") << QByteArray("my notes\nline two\n") << "2 lines";
  QTest::newRow("twelve lines") << QByteArray(12, '\n') << "12 lines";
  QTest::newRow("empty file") << QByteArray("") << "0 lines";
  QTest::newRow("binary file") << QByteArray(
                                      "\x7f"
                                      "ELF\x02\x01\x00\x00" +
                                          QByteArray(40, '\n'),
                                      48)
                               << "binary data";
  QTest::newRow("missing file") << QByteArray("<missing>") << "No such file or directory";
  QTest::newRow("folder") << QByteArray("<folder>") << "Is a directory";
}

void MainGenesisTest::RejectedFileKeepsTarget() {
  QFETCH(QByteArray, content);
  QFETCH(QString, reason);
  Fixture f;
  TForm1& w = f.form;
  const QString name = f.Path("notes.pla");
  if (content == "<folder>") {
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("notes.pla")));
  } else if (content != "<missing>") {
    WriteAll(name, content);
  }
  const UnitPlanet::PlanetRec before = w.Planet;
  Ui(w).SpeedButton9->click();
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).Oeffnen->trigger();
  QCOMPARE(f.dialogs->errors.size(), 1);
  QVERIFY(f.dialogs->errors[0].contains(name));
  QVERIFY2(f.dialogs->errors[0].contains(reason), qPrintable(f.dialogs->errors[0]));
  QCOMPARE(f.dialogs->errorTitles, QStringList(QStringLiteral("Vendrola")));
  QCOMPARE(w.PlanetFileName, QStringLiteral("SUntitled.pla"));
  QCOMPARE(w.PlanetFolder, f.dir.path());
  QVERIFY(w.Planet == before);
  QCOMPARE(w.ViewExtent, 72000.0);
  // "Save" still asks for a name instead of overwriting the rejected file.
  f.dialogs->fileAnswers.push_back(std::nullopt);
  Ui(w).Speichern1->trigger();
  QCOMPARE(f.dialogs->requests.back().title, QStringLiteral("Save Planets"));
  if (content != "<missing>" && content != "<folder>") QCOMPARE(ReadAll(name), content);
}

void MainGenesisTest::DoubleClickInFileList() {
  Fixture f;
  TForm1& w = f.form;
  UnitPlanet::PlanetRec p = w.Planet;
  p.Wasseranteil = 0.25;
  UnitPlanet::SavePlanet(f.Path("b.pla").toStdString(), p);
  Ui(w).DirectoryListBox1->SetDirectory(f.dir.path());
  QCOMPARE(Ui(w).FileListBox1->count(), 1);
  w.FileListBox1DblClick();  // nothing selected: nothing happens
  QCOMPARE(w.Planet.Wasseranteil, 0.5);
  Ui(w).FileListBox1->setCurrentRow(0);
  w.FileListBox1DblClick();
  QCOMPARE(w.Planet.Wasseranteil, 0.25);
  QCOMPARE(w.PlanetFileName, f.Path("b.pla"));
  QVERIFY(f.dialogs->errors.isEmpty());
}

void MainGenesisTest::WriteErrorIsShownAndStateKept() {
  Fixture f;
  TForm1& w = f.form;
  const QString name = f.Path("no-such-folder/x.pla");
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).Speichernunter1->trigger();
  QCOMPARE(f.dialogs->errors.size(), 1);
  QVERIFY(f.dialogs->errors[0].contains(QStringLiteral("x.pla")));
  QCOMPARE(w.PlanetFileName, QStringLiteral("SUntitled.pla"));
  f.dialogs->fileAnswers.push_back(f.Path("no-such-folder/x.ter"));
  Ui(w).N2571->trigger();
  QCOMPARE(f.dialogs->errors.size(), 2);
  QCOMPARE(w.TerragenFileName, QStringLiteral("SUntitled.ter"));
  QCOMPARE(w.TerragenFolder, f.dir.path());

  // A full device, and a folder that is a regular file.
  for (const QString& target : {QStringLiteral("/dev/full"), f.Path("x.pla/y.bmp")}) {
    if (target.endsWith(QLatin1String("y.bmp"))) WriteAll(f.Path("x.pla"), "not a folder");
    if (QFileInfo::exists(target)) f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
    f.dialogs->fileAnswers.push_back(target);
    Ui(w).N2561->trigger();
    QVERIFY2(f.dialogs->errors.last().contains(target), qPrintable(f.dialogs->errors.last()));
  }
  QVERIFY(f.dialogs->errors[2].contains(QStringLiteral("No space left on device")));
  QVERIFY(f.dialogs->errors[3].contains(QStringLiteral("Not a directory")));
  // Planet files and exports tell their failures under the program's title.
  QCOMPARE(f.dialogs->errorTitles, QStringList(4, QStringLiteral("Vendrola")));
  QCOMPARE(w.BitmapFileName, QStringLiteral("SUntitled.bmp"));

  // "Save" of an opened file that fails midway (files may not grow beyond a
  // few bytes here) keeps the old file whole, and the window goes on.
  const QString old = f.Path("old.pla");
  UnitPlanet::SavePlanet(old.toStdString(), w.Planet);
  const QByteArray oldBytes = ReadAll(old);
  f.dialogs->fileAnswers.push_back(old);
  Ui(w).Oeffnen->trigger();
  QCOMPARE(w.PlanetFileName, old);
  w.Planet.Wasseranteil = 0.25;
  {
    const FileSizeLimit limit(100);
    Ui(w).Speichern1->trigger();
  }
  QVERIFY2(f.dialogs->errors.last().contains(QStringLiteral("File too large")),
           qPrintable(f.dialogs->errors.last()));
  QCOMPARE(ReadAll(old), oldBytes);
  QCOMPARE(w.PlanetFileName, old);
  QCOMPARE(w.Planet.Wasseranteil, 0.25);
  Ui(w).Speichern1->trigger();  // with room again the save succeeds
  QVERIFY(ReadAll(old) != oldBytes);
}

void MainGenesisTest::ExportEntries_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("title");
  QTest::addColumn<qint64>("size");
  // Bitmap: 54-byte header and rows of 3 (N + 1) bytes; Terragen: 84 header
  // and marker bytes and 2 bytes a point; Zentarik: two doubles and 8 bytes a
  // point.
  QTest::newRow("Bitmap 256") << "N2561" << "Save Bitmap" << qint64(54 + 256 * 256 * 3);
  QTest::newRow("Bitmap 512") << "N5121" << "Save Bitmap" << qint64(54 + 512 * 512 * 3);
  QTest::newRow("Terragen 257") << "N2571" << "Save Terragen" << qint64(84 + 2 * 257 * 257);
  QTest::newRow("Terragen 1025") << "N10251" << "Save Terragen"
                                 << qint64(84 + 2 * 1025 * 1025);
  QTest::newRow("Zentarik 257") << "N2572" << "Save Zentarik" << qint64(16 + 8 * 257 * 257);
  QTest::newRow("Zentarik 513") << "N5132" << "Save Zentarik" << qint64(16 + 8 * 513 * 513);
}

void MainGenesisTest::ExportEntries() {
  QFETCH(QString, entry);
  QFETCH(QString, title);
  QFETCH(qint64, size);
  Fixture f;
  TForm1& w = f.form;
  const QHash<QString, QAction*> entries{
      {"N2561", Ui(w).N2561}, {"N5121", Ui(w).N5121}, {"N2571", Ui(w).N2571},
      {"N10251", Ui(w).N10251}, {"N2572", Ui(w).N2572}, {"N5132", Ui(w).N5132}};
  const QString name = f.Path("export.out");
  f.dialogs->fileAnswers.push_back(name);
  entries.value(entry)->trigger();
  QCOMPARE(f.dialogs->requests.back().title, title);
  QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
  QCOMPARE(QFileInfo(name).size(), size);
  // The status line tells the file, its size and the time it took.
  const QString message = w.statusBar()->currentMessage();
  QVERIFY2(message.startsWith(QStringLiteral("Wrote ") + QDir::toNativeSeparators(name) + " (" +
                              w.locale().formattedDataSize(size) + ") in "),
           qPrintable(message));
  QVERIFY2(message.endsWith(QStringLiteral(" s")), qPrintable(message));
  // The dialog's choice becomes the proposal of the next export of the kind.
  f.dialogs->fileAnswers.push_back(std::nullopt);
  entries.value(entry)->trigger();
  QCOMPARE(f.dialogs->requests.back().fileName, name);
  QCOMPARE(f.dialogs->requests.back().folder, f.dir.path() + QLatin1Char('/'));
}

void MainGenesisTest::ExportCancelledOrEmptyName() {
  Fixture f;
  f.dialogs->fileAnswers.push_back(std::nullopt);
  f.dialogs->fileAnswers.push_back(QString());
  Ui(f.form).N2561->trigger();
  Ui(f.form).N2561->trigger();
  QCOMPARE(f.form.BitmapFileName, QStringLiteral("SUntitled.bmp"));
  QVERIFY(f.form.statusBar()->currentMessage().isEmpty());
  QVERIFY(f.dialogs->errors.isEmpty());
  QCOMPARE(f.dialogs->requests[0].filter,
           QStringLiteral("Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*"));
}

void MainGenesisTest::DuvadadReadsConnectPage() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).CheckBox2->click();  // gray: pictures of one planet compare equal
  // Layer 2 alone, drawn with the connect page.
  Ui(w).LGCheckBox1->click();
  Ui(w).LGCheckBox2->click();
  QVERIFY(!w.Planet.NumberedLayer(2).vorhanden);  // not before "Duvadad"
  Ui(w).SpeedButton1->click();
  QVERIFY(!w.Planet.NumberedLayer(1).vorhanden);
  QVERIFY(w.Planet.NumberedLayer(2).vorhanden);
  QCOMPARE(w.Planet.NumberedLayer(2).Verknuepfung, 1);
  const QImage duvadad = Ui(w).PlanetBild->Picture().copy();
  // The same as drawing layer 2 alone from its tab.
  Ui(w).TabControl1->Tabs()->setCurrentIndex(1);
  QCOMPARE(Ui(w).PlanetBild->Picture(), duvadad);
  // A weight slider reads the whole page too.
  Ui(w).LGCheckBox3->click();
  Ui(w).LGRadioGroup3->Button(1)->click();
  Ui(w).LGTrackBar3->SetPosition(70);
  QVERIFY(w.Planet.NumberedLayer(3).vorhanden);
  QCOMPARE(w.Planet.NumberedLayer(3).Verknuepfung, 2);
  QCOMPARE(w.Planet.NumberedLayer(3).Anteil, 0.7);
  QCOMPARE(Ui(w).LGLabel3->Caption(), QStringLiteral("0.70"));
}

void MainGenesisTest::LayerTabDrawsLayerAlone() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).CheckBox2->click();  // gray: pictures of one planet compare equal
  Ui(w).SpeedButton5->click();
  w.Planet.NumberedLayer(3).Typ = 2;
  const auto layers = w.Planet.Layers;
  const QImage whole = Ui(w).PlanetBild->Picture().copy();
  Ui(w).TabControl1->Tabs()->setCurrentIndex(2);
  QCOMPARE(w.CurrentLayer, 3);
  QCOMPARE(Ui(w).RadioGroup1->ItemIndex(), 2);
  QVERIFY(w.Planet.Layers == layers);  // put back after the drawing
  QVERIFY(Ui(w).PlanetBild->Picture() != whole);
  // Drawing the same layer alone by the button gives the same picture.
  const QImage alone = Ui(w).PlanetBild->Picture().copy();
  Ui(w).SPGenesisEinzeln->click();
  QCOMPARE(Ui(w).PlanetBild->Picture(), alone);
  // Editing on the page writes layer 3 only.
  Ui(w).Noise1Gamma->SetPosition(150);
  Ui(w).CheckBox1->click();
  QCOMPARE(w.Planet.NumberedLayer(3).Gamma, 1.5);
  QVERIFY(w.Planet.NumberedLayer(3).Invertieren);
  QCOMPARE(w.Planet.NumberedLayer(1).Gamma, layers[0].Gamma);
}

void MainGenesisTest::RandomSeedButton() {
  Fixture f;
  for (int i = 0; i < 20; ++i) {
    Ui(f.form).SpeedButton6->click();
    const int seed = f.form.Planet.NumberedLayer(1).Seed;
    QVERIFY(seed >= 0 && seed <= 16000);
    QCOMPARE(Ui(f.form).Edit1->Text(), FormatNumber("%5d", seed));
    QCOMPARE(Ui(f.form).Edit1->Text().size(), 5);
  }
}

void MainGenesisTest::RandomPlanetKeepsZoom() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).SpeedButton9->click();
  Ui(w).SpeedButton7->click();
  const UnitPlanet::PlanetRec first = w.Planet;
  Ui(w).SpeedButton7->click();
  QVERIFY(!(w.Planet == first));
  QCOMPARE(w.ViewExtent, 72000.0);
  QCOMPARE(Ui(w).Radius->Position() * 10.0, w.Planet.Radius);
}

void MainGenesisTest::OutOfMemoryIsShown() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("address-space limits do not mix with the address sanitizer");
#endif
  Fixture f;
  TForm1& w = f.form;
  const QImage before = Ui(w).PlanetBild->Picture().copy();
  f.dialogs->fileAnswers.push_back(f.Path("big.bmp"));
  {
    const AddressSpaceLimit limit(32u << 20);
    if (!limit.Active()) QSKIP("cannot limit the address space");
    Ui(w).N20481->trigger();  // needs well over 100 MB
  }
  QCOMPARE(f.dialogs->errors.size(), 1);
  QVERIFY(f.dialogs->errors[0].contains(QStringLiteral("big.bmp")));
  QVERIFY(!QFileInfo::exists(f.Path("big.bmp")));
  QCOMPARE(w.BitmapFileName, QStringLiteral("SUntitled.bmp"));
  {
    const AddressSpaceLimit limit(256u << 10);
    Ui(w).SpeedButton5->click();  // the 401 x 401 grid does not fit
  }
  // Memory that an earlier test's worker threads freed may stay in their
  // malloc arenas and serve the grid below the limit (seen under a loaded
  // parallel run): the redraw then works. Either way nothing is half done.
  if (f.dialogs->errors.size() == 2) {
    QCOMPARE(Ui(w).PlanetBild->Picture(), before);
  } else {
    QCOMPARE(f.dialogs->errors.size(), 1);
    qWarning("the redraw found its memory below the limit");
  }
  // The window goes on.
  Ui(w).SpeedButton8->click();
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size 144000.00 km"));
}

void MainGenesisTest::ModifiedMark() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!w.PlanetModified());
  QCOMPARE(ShownTitle(w), QStringLiteral("Untitled - Vendrola 05/03/05"));
  Ui(w).Wasser->SetPosition(80);
  QVERIFY(w.isWindowModified());
  QCOMPARE(ShownTitle(w), QStringLiteral("Untitled* - Vendrola 05/03/05"));
  Ui(w).Wasser->SetPosition(50);  // back to the planet made new
  QVERIFY(!w.isWindowModified());
  // The name and the angles are part of the planet.
  Ui(w).Edit2->SetText(QStringLiteral("Mond"));
  QVERIFY(w.isWindowModified());
  Ui(w).Edit2->SetText(QStringLiteral("Erde"));
  QTest::mouseClick(Ui(w).PlanetBild, Qt::LeftButton, {}, QPoint(250, 200));
  QVERIFY(w.isWindowModified());
  Ui(w).SpeedButton2->click();  // "0°"
  QVERIFY(!w.isWindowModified());
  // The zoom and the shading mode are not.
  Ui(w).SpeedButton8->click();
  Ui(w).CheckBox2->click();
  QVERIFY(!w.isWindowModified());
  // A layer ticked on the connect page is a change before the page is read
  // (by "Duvadad", a weight or a save), and after.
  Ui(w).LGCheckBox2->click();
  QVERIFY(w.isWindowModified());
  QVERIFY(!w.Planet.NumberedLayer(2).vorhanden);
  Ui(w).SpeedButton1->click();
  QVERIFY(w.isWindowModified());
  f.dialogs->fileAnswers.push_back(f.Path("saved.pla"));
  Ui(w).Speichern1->trigger();
  QVERIFY(!w.isWindowModified());
  QCOMPARE(ShownTitle(w), QStringLiteral("saved.pla - Vendrola 05/03/05"));
  // A "[*]" in the file's name is shown as it is.
  f.dialogs->fileAnswers.push_back(f.Path("a[*]b.pla"));
  Ui(w).Speichernunter1->trigger();
  Ui(w).Wasser->SetPosition(30);
  QCOMPARE(ShownTitle(w), QStringLiteral("a[*]b.pla* - Vendrola 05/03/05"));
}

// ---------------------------------------------------------------------------
// Window cases: what the user does, the title afterwards and what must hold.

// The window shown as the user sees it, with world.pla opened: the file that
// nothing but a save of that planet may change.
struct OpenedWorld {
  Fixture f{false};
  TForm1& w = f.form;
  const QString world = f.Path("world.pla");
  QByteArray worldBytes;

  OpenedWorld() {
    w.show();
    w.activateWindow();  // where no window manager does it
    QVERIFY(QTest::qWaitForWindowActive(&w));
    UnitPlanet::PlanetRec p = w.Planet;
    p.Name = "World";
    p.Radius = 9000.0;
    UnitPlanet::SavePlanet(world.toStdString(), p);
    w.OpenFile(world);
    worldBytes = ReadAll(world);
  }

  UnitPlanet::PlanetRec Saved(const QString& name) const {
    UnitPlanet::PlanetRec p;
    if (UnitPlanet::LoadPlanet(name.toStdString(), p) != UnitPlanet::LoadStatus::Accepted)
      qWarning("%s was not accepted", qPrintable(name));
    return p;
  }

  // Types `text` over the seed field's text on the layer page, then ends
  // with `key` (Enter, or Tab to leave the field).
  void TypeSeed(const QString& text, Qt::Key key) {
    QToolTip::hideText();
    Ui(w).PageControl1->setCurrentIndex(1);
    Ui(w).Edit1->setFocus();
    Ui(w).Edit1->selectAll();
    QTest::keyClick(Ui(w).Edit1, Qt::Key_Backspace);
    QTest::keyClicks(Ui(w).Edit1, text);
    QTest::keyClick(Ui(w).Edit1, key);
  }

  // A typed seed was refused: the field shows the seed again, a tool tip
  // says why, and no box came up.
  void SeedRefused(std::int32_t seed, const QString& reason) {
    QCOMPARE(w.Planet.NumberedLayer(1).Seed, seed);
    QCOMPARE(Ui(w).Edit1->Text(), FormatNumber("%5d", seed));
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(reason), qPrintable(QToolTip::text()));
    QVERIFY(f.dialogs->errors.isEmpty() && f.dialogs->questions.isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // "Save" asks for a name in the last folder and leaves world.pla alone;
  // the name given becomes the file of the title.
  void SaveAsksForName() {
    const std::size_t asked = f.dialogs->requests.size();
    f.dialogs->fileAnswers.push_back(std::nullopt);
    Ui(w).Speichern1->trigger();
    QCOMPARE(f.dialogs->requests.size(), asked + 1);
    const FileDialogRequest& r = f.dialogs->requests.back();
    QCOMPARE(r.title, QStringLiteral("Save Planets"));
    QCOMPARE(r.folder, f.dir.path() + QLatin1Char('/'));
    QCOMPARE(ReadAll(world), worldBytes);
    const QString other = f.Path("other.pla");
    f.dialogs->fileAnswers.push_back(other);
    Ui(w).Speichern1->trigger();
    QCOMPARE(ReadAll(world), worldBytes);
    QCOMPARE(w.PlanetFileName, other);
    QVERIFY(!w.Untitled());
    QCOMPARE(ShownTitle(w), QStringLiteral("other.pla - Vendrola 05/03/05"));
    QCOMPARE(Saved(other).Radius, w.Planet.Radius);
    QCOMPARE(Saved(other).NumberedLayer(1).Seed, w.Planet.NumberedLayer(1).Seed);
  }
};

struct WindowCase {
  const char* name;
  std::function<void(OpenedWorld&)> act;
  const char* title;  // the title shown afterwards
  std::function<void(OpenedWorld&)> check;
};

// An export onto an existing file: the question, and the old bytes kept
// unless the answer is Yes.
WindowCase ExportOver(const char* name, QAction* TForm1Controls::*entry, const char* file,
                      DialogService::Answer answer, qint64 size,
                      QString TForm1::*fileName) {
  const QString target = QString::fromLatin1(file);
  return {name,
          [=](OpenedWorld& o) {
            WriteAll(o.f.Path(file), "old bytes\n");
            o.f.dialogs->fileAnswers.push_back(o.f.Path(file));
            o.f.dialogs->yesNoAnswers.push_back(answer);
            (Ui(o.w).*entry)->trigger();
          },
          "world.pla - Vendrola 05/03/05",
          [=](OpenedWorld& o) {
            const QString path = o.f.Path(file);
            QCOMPARE(o.f.dialogs->questions,
                     QStringList(QStringLiteral("File %1 overwrite ?").arg(path)));
            QVERIFY(o.f.dialogs->errors.isEmpty());
            if (answer != DialogService::Answer::Yes) {
              QCOMPARE(ReadAll(path), QByteArray("old bytes\n"));
              QVERIFY(o.w.*fileName != path);
            } else {
              QCOMPARE(QFileInfo(path).size(), size);
              QCOMPARE(o.w.*fileName, path);
            }
            QCOMPARE(Entries(o.f.dir.path()), QStringList({target, "world.pla"}));
          }};
}

std::vector<WindowCase> AllWindowCases() {
  using A = DialogService::Answer;
  using C = TForm1Controls;
  return {
      {"New, then Save", [](OpenedWorld& o) { Ui(o.w).Neu1->trigger(); },
       "Untitled - Vendrola 05/03/05", [](OpenedWorld& o) { o.SaveAsksForName(); }},
      {"random planet, then Save", [](OpenedWorld& o) { Ui(o.w).SpeedButton7->click(); },
       "Untitled - Vendrola 05/03/05", [](OpenedWorld& o) { o.SaveAsksForName(); }},
      {"connect page: layer ticked, then Save",
       [](OpenedWorld& o) { Ui(o.w).LGCheckBox2->click(); }, "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         const std::size_t asked = o.f.dialogs->requests.size();
         Ui(o.w).Speichern1->trigger();
         QCOMPARE(o.f.dialogs->requests.size(), asked);  // its file, no dialog
         QVERIFY(o.Saved(o.world).NumberedLayer(2).vorhanden);
         QCOMPARE(ShownTitle(o.w), QStringLiteral("world.pla - Vendrola 05/03/05"));
       }},
      {"connect page: join changed, then New saves it",
       [](OpenedWorld& o) { Ui(o.w).LGRadioGroup3->Button(1)->click(); },
       "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         o.f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Save);
         Ui(o.w).Neu1->trigger();
         QCOMPARE(o.f.dialogs->saveQuestions, 1);
         QCOMPARE(o.Saved(o.world).NumberedLayer(3).Verknuepfung, 2);
         QCOMPARE(ShownTitle(o.w), QStringLiteral("Untitled - Vendrola 05/03/05"));
       }},
      {"connect page: tick undone",
       [](OpenedWorld& o) {
         Ui(o.w).LGCheckBox4->click();
         Ui(o.w).LGCheckBox4->click();
       },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         Ui(o.w).Neu1->trigger();
         QCOMPARE(o.f.dialogs->saveQuestions, 0);
       }},
      {"seed typed, Enter", [](OpenedWorld& o) { o.TypeSeed("4711", Qt::Key_Return); },
       "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         QCOMPARE(o.w.Planet.NumberedLayer(1).Seed, 4711);
         QCOMPARE(Ui(o.w).Edit1->Text(), QStringLiteral(" 4711"));
         Ui(o.w).Speichern1->trigger();
         QCOMPARE(o.Saved(o.world).NumberedLayer(1).Seed, 4711);
       }},
      {"seed typed, leaving the field", [](OpenedWorld& o) { o.TypeSeed(" -5 ", Qt::Key_Tab); },
       "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         QCOMPARE(o.w.Planet.NumberedLayer(1).Seed, -5);
         QCOMPARE(Ui(o.w).Edit1->Text(), QStringLiteral("   -5"));
         QVERIFY(!Ui(o.w).Edit1->hasFocus());
       }},
      {"seed typed for layer 3, then tab Layer 1",
       [](OpenedWorld& o) {
         Ui(o.w).PageControl1->setCurrentIndex(1);
         Ui(o.w).TabControl1->Tabs()->setCurrentIndex(2);
         Ui(o.w).Edit1->setFocus();
         Ui(o.w).Edit1->selectAll();
         QTest::keyClicks(Ui(o.w).Edit1, QStringLiteral("99"));
         QTest::mouseClick(Ui(o.w).TabControl1->Tabs(), Qt::LeftButton, {},
                           Ui(o.w).TabControl1->Tabs()->tabRect(0).center());
       },
       "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         QCOMPARE(o.w.CurrentLayer, 1);
         QCOMPARE(o.w.Planet.NumberedLayer(3).Seed, 99);
         QCOMPARE(o.w.Planet.NumberedLayer(1).Seed, 13571);
         QCOMPARE(Ui(o.w).Edit1->Text(), QStringLiteral("13571"));
       }},
      {"seed typed, not a number", [](OpenedWorld& o) { o.TypeSeed("12ab", Qt::Key_Return); },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         o.SeedRefused(13571, "whole number");
         // The same text again, leaving the field: refused again.
         o.TypeSeed("12ab", Qt::Key_Tab);
         o.SeedRefused(13571, "whole number");
       }},
      {"seed typed, a fraction", [](OpenedWorld& o) { o.TypeSeed("12.5", Qt::Key_Tab); },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) { o.SeedRefused(13571, "whole number"); }},
      {"seed typed, nothing", [](OpenedWorld& o) { o.TypeSeed("", Qt::Key_Return); },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) { o.SeedRefused(13571, "whole number"); }},
      {"seed typed, above the range",
       [](OpenedWorld& o) { o.TypeSeed("2147483648", Qt::Key_Return); },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) { o.SeedRefused(13571, "-2147483648 to 2147483647"); }},
      {"seed typed, below the range",
       [](OpenedWorld& o) { o.TypeSeed("-99999999999999999999999", Qt::Key_Return); },
       "world.pla - Vendrola 05/03/05",
       [](OpenedWorld& o) { o.SeedRefused(13571, "-2147483648 to 2147483647"); }},
      {"crossed temperatures, saved and reopened",
       [](OpenedWorld& o) {
         Ui(o.w).Temperatur2->SetPosition(40);
         Ui(o.w).Temperatur1->SetPosition(100);
       },
       "world.pla* - Vendrola 05/03/05",
       [](OpenedWorld& o) {
         QCOMPARE(o.w.Planet.MittlereTemperatur, 70.0);
         QCOMPARE(o.w.Planet.TemperaturDifferenz, 60.0);
         Ui(o.w).Speichern1->trigger();
         Ui(o.w).Wasser->SetPosition(10);
         o.f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);
         o.w.OpenFile(o.world);
         // The same two temperatures, now in order.
         QCOMPARE(Ui(o.w).Temperatur1->Position(), 40);
         QCOMPARE(Ui(o.w).Temperatur2->Position(), 100);
         QCOMPARE(Ui(o.w).Label2->Caption(), QStringLiteral("Min. Temperature:    40.00°C"));
         QCOMPARE(Ui(o.w).Label3->Caption(), QStringLiteral("Max. Temperature:   100.00°C"));
         QCOMPARE(o.w.Planet.MittlereTemperatur, 70.0);
         QCOMPARE(o.w.Planet.TemperaturDifferenz, 60.0);
         QCOMPARE(ShownTitle(o.w), QStringLiteral("world.pla - Vendrola 05/03/05"));
       }},
      ExportOver("bitmap over a file, No", &C::N2561, "view.bmp", A::No, 0,
                 &TForm1::BitmapFileName),
      ExportOver("bitmap over a file, Yes", &C::N2561, "view.bmp", A::Yes,
                 54 + 256 * 256 * 3, &TForm1::BitmapFileName),
      ExportOver("terragen over a file, Cancel", &C::N2571, "view.ter", A::Cancel, 0,
                 &TForm1::TerragenFileName),
      ExportOver("terragen over a file, Yes", &C::N2571, "view.ter", A::Yes,
                 84 + 2 * 257 * 257, &TForm1::TerragenFileName),
      ExportOver("zentarik over a file, No", &C::N2572, "view.fla", A::No, 0,
                 &TForm1::ZentarikFileName),
      ExportOver("zentarik over a file, Yes", &C::N2572, "view.fla", A::Yes,
                 16 + 8 * 257 * 257, &TForm1::ZentarikFileName),
  };
}

void MainGenesisTest::WindowCases_data() {
  QTest::addColumn<int>("index");
  const std::vector<WindowCase> cases = AllWindowCases();
  for (std::size_t i = 0; i < cases.size(); ++i)
    QTest::newRow(cases[i].name) << static_cast<int>(i);
}

void MainGenesisTest::WindowCases() {
  QFETCH(int, index);
  const WindowCase c = AllWindowCases()[static_cast<std::size_t>(index)];
  OpenedWorld o;
  QCOMPARE(ShownTitle(o.w), QStringLiteral("world.pla - Vendrola 05/03/05"));
  c.act(o);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(ShownTitle(o.w), QString::fromUtf8(c.title));
  QCOMPARE(o.w.isWindowModified(), QString::fromUtf8(c.title).contains('*'));
  c.check(o);
}

void MainGenesisTest::StartFolders() {
  // A first start: no folder given, none remembered. Every dialog and the
  // folder list start in the user's documents or home folder.
  {
    auto* dialogs = new FakeDialogs;
    TForm1 w{Exec::Execution::Best(), std::unique_ptr<DialogService>(dialogs)};
    w.FormShow();
    const QString start = w.PlanetFolder;
    const QStringList usual = {
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QDir::homePath()};
    QVERIFY2(usual.contains(start), qPrintable(start));
    QVERIFY(QFileInfo(start).isDir());
    QVERIFY(start != QCoreApplication::applicationDirPath());
    for (const QString* folder :
         {&w.BitmapFolder, &w.TerragenFolder, &w.ZentarikFolder, &w.MapFolder})
      QCOMPARE(*folder, start);
    QCOMPARE(QDir(Ui(w).DirectoryListBox1->Directory()), QDir(start));
    // The Open dialog lists planet files first.
    dialogs->fileAnswers.push_back(std::nullopt);
    Ui(w).Oeffnen->trigger();
    QCOMPARE(dialogs->requests.back().folder, start);
    QVERIFY2(dialogs->requests.back().filter.startsWith(QStringLiteral("Planets (*.pla)|*.pla|")),
             qPrintable(dialogs->requests.back().filter));
  }

  // The folders used last come back in the next run, each kind its own.
  Fixture f;
  QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("planets")));
  QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("pictures")));
  f.dialogs->fileAnswers.push_back(f.Path("planets/a.pla"));
  Ui(f.form).Speichernunter1->trigger();
  f.dialogs->fileAnswers.push_back(f.Path("pictures/a.bmp"));
  Ui(f.form).N2561->trigger();
  QVERIFY(f.dialogs->errors.isEmpty());
  {
    QTemporaryDir elsewhere;
    auto* dialogs = new FakeDialogs;
    TForm1 next{Exec::Execution::Best(), std::unique_ptr<DialogService>(dialogs), elsewhere.path()};
    next.FormShow();
    QCOMPARE(next.PlanetFolder, f.Path("planets/"));
    QCOMPARE(next.BitmapFolder, f.Path("pictures/"));
    QCOMPARE(next.TerragenFolder, elsewhere.path());
    QCOMPARE(QDir(Ui(next).DirectoryListBox1->Directory()), QDir(f.Path("planets")));
    dialogs->fileAnswers.push_back(std::nullopt);
    Ui(next).Speichernunter1->trigger();
    QCOMPARE(dialogs->requests.back().folder, f.Path("planets/"));
  }
  // A remembered folder that is gone: the start folder again.
  QVERIFY(QDir(f.Path("planets")).removeRecursively());
  QTemporaryDir elsewhere;
  TForm1 later{Exec::Execution::Best(), std::make_unique<FakeDialogs>(), elsewhere.path()};
  QCOMPARE(later.PlanetFolder, elsewhere.path());
  QCOMPARE(later.BitmapFolder, f.Path("pictures/"));
}

void MainGenesisTest::UnsavedChangesQuestion_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<int>("answer");  // -1: the planet is unchanged, nothing is asked
  const struct {
    const char* name;
    int answer;
  } answers[] = {{"save", int(DialogService::SaveAnswer::Save)},
                 {"discard", int(DialogService::SaveAnswer::Discard)},
                 {"cancel", int(DialogService::SaveAnswer::Cancel)},
                 {"unchanged", -1}};
  for (const char* command :
       {"New", "Open", "file list", "Open Recent", "Generate Random Planet", "close"})
    for (const auto& a : answers)
      QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, a.name)))
          << QString::fromLatin1(command) << a.answer;
}

void MainGenesisTest::UnsavedChangesQuestion() {
  QFETCH(QString, command);
  QFETCH(int, answer);
  Fixture f;
  TForm1& w = f.form;
  // other.pla is opened first, then saved as mine.pla, the target of "Save";
  // both are in the file list and in "Open Recent".
  const QString other = f.Path("other.pla"), mine = f.Path("mine.pla");
  UnitPlanet::PlanetRec p = w.Planet;
  p.Name = "Other";
  UnitPlanet::SavePlanet(other.toStdString(), p);
  w.OpenFile(other);
  f.dialogs->fileAnswers.push_back(mine);
  Ui(w).Speichernunter1->trigger();
  QCOMPARE(w.PlanetFileName, mine);
  if (answer >= 0) {
    Ui(w).Edit2->SetText(QStringLiteral("Changed"));
    f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer(answer));
  }
  const std::size_t dialogsBefore = f.dialogs->requests.size();

  bool closed = false;
  if (command == "New") {
    Ui(w).Neu1->trigger();
  } else if (command == "Open") {
    f.dialogs->fileAnswers.push_back(other);
    Ui(w).Oeffnen->trigger();
  } else if (command == "file list") {
    const QList<QListWidgetItem*> items =
        Ui(w).FileListBox1->findItems(QStringLiteral("other.pla"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    Ui(w).FileListBox1->setCurrentItem(items[0]);
    emit Ui(w).FileListBox1->itemDoubleClicked(items[0]);
  } else if (command == "Open Recent") {
    QCOMPARE(Ui(w).OpenRecentMenu->actions().size(), 2);
    Ui(w).OpenRecentMenu->actions()[1]->trigger();  // other.pla, the older entry
  } else if (command == "Generate Random Planet") {
    Ui(w).SpeedButton7->click();
  } else {
    closed = w.close();
  }

  const bool cancelled = answer == int(DialogService::SaveAnswer::Cancel);
  QCOMPARE(f.dialogs->saveQuestions, answer >= 0 ? 1 : 0);
  if (answer >= 0) QCOMPARE(f.dialogs->questionTitles.last(), QStringLiteral("Vendrola"));
  // What the command did: the name the planet has afterwards.
  const QHash<QString, std::string> nameAfter{{"New", "Erde"},
                                               {"Open", "Other"},
                                               {"file list", "Other"},
                                               {"Open Recent", "Other"},
                                               {"Generate Random Planet", "Erde"},
                                               {"close", w.Planet.Name}};
  if (cancelled) {
    QCOMPARE(w.Planet.Name, std::string("Changed"));
    QVERIFY(w.isWindowModified());
    QCOMPARE(closed, false);
    QCOMPARE(f.dialogs->requests.size(), dialogsBefore);  // "Open" asked for no file
  } else {
    QCOMPARE(w.Planet.Name, nameAfter.value(command));
    QCOMPARE(closed, command == "close");
    if (command != "close") QVERIFY(!w.isWindowModified());
  }
  // Only "Save" wrote the changes, into the file last saved, without a dialog.
  UnitPlanet::PlanetRec saved;
  QCOMPARE(UnitPlanet::LoadPlanet(mine.toStdString(), saved), UnitPlanet::LoadStatus::Accepted);
  const bool wasSaved = answer == int(DialogService::SaveAnswer::Save);
  QCOMPARE(saved.Name, std::string(wasSaved ? "Changed" : "Other"));
}

void MainGenesisTest::SaveCancelledKeepsChanges() {
  // Untitled: "Save" in the question opens the save dialog; cancelling it
  // cancels the command as well.
  Fixture f;
  TForm1& w = f.form;
  Ui(w).Wasser->SetPosition(80);
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Save);
  f.dialogs->fileAnswers.push_back(std::nullopt);
  Ui(w).Neu1->trigger();
  QCOMPARE(f.dialogs->requests.back().title, QStringLiteral("Save Planets"));
  QCOMPARE(w.Planet.Wasseranteil, 0.8);
  QVERIFY(w.isWindowModified());
  // A failing save cancels too: nothing is lost.
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Save);
  f.dialogs->fileAnswers.push_back(f.Path("no-such-folder/x.pla"));
  QVERIFY(!w.close());
  QCOMPARE(f.dialogs->errors.size(), 1);
  QCOMPARE(w.Planet.Wasseranteil, 0.8);
}

void MainGenesisTest::LongNameSurvivesSave() {
  Fixture f;
  TForm1& w = f.form;
  QString name;
  for (int i = 0; i < 100000; ++i) name += QChar(u'a' + i % 26);
  name += QStringLiteral("ä");
  Ui(w).Edit2->SetText(name);
  QCOMPARE(QString::fromStdString(w.Planet.Name), name);
  const QString file = f.Path("long.pla");
  f.dialogs->fileAnswers.push_back(file);
  Ui(w).Speichern1->trigger();
  const QByteArray bytes = ReadAll(file);
  // Read back into the window, and saved again unchanged.
  Ui(w).Edit2->SetText(QStringLiteral("short"));
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);
  w.OpenFile(file);
  QCOMPARE(Ui(w).Edit2->Text(), name);
  QCOMPARE(QString::fromStdString(w.Planet.Name), name);
  Ui(w).Speichern1->trigger();
  QCOMPARE(ReadAll(file), bytes);
}

void MainGenesisTest::ClickOnSelectedTabDrawsLayerAlone() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).CheckBox2->click();  // gray: pictures of one planet compare equal
  w.Planet.NumberedLayer(2).Seed = 4242;
  Ui(w).LGCheckBox2->click();
  Ui(w).SpeedButton1->click();  // layers 1 and 2
  const QImage both = Ui(w).PlanetBild->Picture().copy();
  Ui(w).PageControl1->setCurrentIndex(1);
  QTabBar* tabs = Ui(w).TabControl1->Tabs();
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  // A right click does nothing; a left click on "Layer 1", already chosen,
  // draws layer 1 alone, once.
  QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(0).center());
  QCOMPARE(drawn.count(), 0);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  QCOMPARE(drawn.count(), 1);
  const QImage alone = Ui(w).PlanetBild->Picture().copy();
  QVERIFY(alone != both);
  Ui(w).SPGenesisEinzeln->click();
  QCOMPARE(Ui(w).PlanetBild->Picture(), alone);
  // A click on another tab draws that layer once.
  drawn.clear();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  QCOMPARE(drawn.count(), 1);
  QCOMPARE(w.CurrentLayer, 2);
}

void MainGenesisTest::LivePreviewOffDrawsNothing() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!Ui(w).LivePreviewBox->Checked());  // off at the start
  const QImage before = Ui(w).PlanetBild->Picture().copy();
  const std::uint64_t draws = w.Rng.Draws();
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  Ui(w).Wasser->SetPosition(70);
  Ui(w).Noise1Gamma->SetPosition(150);
  Ui(w).CheckBox1->click();
  Ui(w).RadioGroup1->Button(3)->click();
  Ui(w).LGCheckBox2->click();
  Ui(w).LGRadioGroup2->Button(1)->click();
  Ui(w).LGTrackBar1->SetPosition(60);
  Ui(w).CheckBox2->click();
  QCOMPARE(DrawingsAfterEvents(drawn), 0);
  QCOMPARE(Ui(w).PlanetBild->Picture(), before);
  QCOMPARE(w.Rng.Draws(), draws);
  QCOMPARE(Ui(w).Label1->Caption(), QStringLiteral("Water:     0.70%"));
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size  24000.00 km"));
  // The seed button takes its one value and draws nothing either.
  Ui(w).SpeedButton6->click();
  QCOMPARE(DrawingsAfterEvents(drawn), 0);
  QCOMPARE(w.Rng.Draws(), draws + 1);
}

void MainGenesisTest::LivePreviewOnRedrawsEachChange_data() {
  QTest::addColumn<int>("change");
  const char* names[] = {"radius",     "light",      "grayscale", "rise",       "invert",
                         "type",      "seed",       "layer box", "combination", "weight"};
  for (int i = 0; i < 10; ++i) QTest::newRow(names[i]) << i;
}

void MainGenesisTest::LivePreviewOnRedrawsEachChange() {
  QFETCH(int, change);
  Fixture f;
  TForm1& w = f.form;
  const bool toGray = change == 2;
  if (!toGray) Ui(w).CheckBox2->click();  // gray: pictures of one planet compare equal
  w.Planet.NumberedLayer(2).Seed = 4242;
  Ui(w).LGCheckBox2->click();
  Ui(w).SpeedButton1->click();  // layer 2 present, so its join shows
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  Ui(w).LivePreviewBox->click();
  QTRY_COMPARE(drawn.count(), 1);  // ticking it draws the settings as they are
  drawn.clear();
  const QImage before = Ui(w).PlanetBild->Picture().copy();
  switch (change) {
    case 0: Ui(w).Radius->SetPosition(900); break;
    case 1: Ui(w).LichtY->SetPosition(-60); break;
    case 2: Ui(w).CheckBox2->click(); break;
    case 3: Ui(w).Noise1Anstieg->SetPosition(400); break;
    case 4: Ui(w).CheckBox1->click(); break;
    case 5: Ui(w).RadioGroup1->Button(5)->click(); break;
    case 6: Ui(w).SpeedButton6->click(); break;
    case 7: Ui(w).LGCheckBox1->click(); break;
    case 8: Ui(w).LGRadioGroup2->Button(1)->click(); break;
    case 9: Ui(w).LGTrackBar2->SetPosition(100); break;
  }
  QCOMPARE(drawn.count(), 0);  // not inside the handler
  QTRY_COMPARE(drawn.count(), 1);
  QCOMPARE(DrawingsAfterEvents(drawn), 1);
  const QImage preview = Ui(w).PlanetBild->Picture().copy();
  QVERIFY(preview != before);
  // The picture "Duvadad" draws.
  Ui(w).SpeedButton1->click();
  QCOMPARE(Ui(w).PlanetBild->Picture(), preview);
}

void MainGenesisTest::LivePreviewCoalesces() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).CheckBox2->click();
  Ui(w).LivePreviewBox->click();
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  QTRY_COMPARE(drawn.count(), 1);
  drawn.clear();
  // A fast drag: many positions before the window gets back to its events.
  for (int p = 0; p <= 100; p += 5) Ui(w).Wasser->SetPosition(p);
  for (int p = 0; p <= 100; p += 10) Ui(w).LichtX->SetPosition(p);
  QTRY_COMPARE(drawn.count(), 1);
  QCOMPARE(DrawingsAfterEvents(drawn), 1);
  const QImage last = Ui(w).PlanetBild->Picture().copy();
  Ui(w).SpeedButton1->click();
  QCOMPARE(Ui(w).PlanetBild->Picture(), last);  // the latest positions
  // Changes after a preview give one more.
  drawn.clear();
  Ui(w).Wasser->SetPosition(40);
  Ui(w).Wasser->SetPosition(30);
  QTRY_COMPARE(drawn.count(), 1);
  QCOMPARE(DrawingsAfterEvents(drawn), 1);
}

void MainGenesisTest::LivePreviewKeepsLayerDrawnAlone() {
  Fixture f;
  TForm1& w = f.form;
  Ui(w).CheckBox2->click();
  w.Planet.NumberedLayer(2).Seed = 4242;
  Ui(w).LGCheckBox2->click();
  Ui(w).SpeedButton1->click();
  Ui(w).LivePreviewBox->click();
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  QTRY_COMPARE(drawn.count(), 1);
  const QImage whole = Ui(w).PlanetBild->Picture().copy();
  drawn.clear();
  // A change, then "Calculate Landscape Layer" before the preview ran: the
  // layer drawn alone stays.
  Ui(w).Noise1Gamma->SetPosition(120);
  Ui(w).SPGenesisEinzeln->click();
  const QImage alone = Ui(w).PlanetBild->Picture().copy();
  QCOMPARE(DrawingsAfterEvents(drawn), 1);
  QCOMPARE(Ui(w).PlanetBild->Picture(), alone);
  QVERIFY(alone != whole);
}

void MainGenesisTest::LivePreviewRemembered() {
  {
    Fixture f;
    QVERIFY(!Ui(f.form).LivePreviewBox->Checked());
    Ui(f.form).LivePreviewBox->click();
  }
  QCOMPARE(QSettings().value(QStringLiteral("livePreview")).toBool(), true);
  Fixture f(false);
  QVERIFY(Ui(f.form).LivePreviewBox->Checked());
  // Taking the remembered state draws nothing by itself.
  QSignalSpy drawn(&f.form, &TForm1::ViewDrawn);
  QCOMPARE(DrawingsAfterEvents(drawn), 0);
  Ui(f.form).LivePreviewBox->click();
  QCOMPARE(QSettings().value(QStringLiteral("livePreview")).toBool(), false);
}

void MainGenesisTest::OpenRecent() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!Ui(w).OpenRecentMenu->isEnabled());  // nothing opened yet
  // Ten files opened: the last eight are listed, the newest first.
  QStringList names;
  for (int i = 0; i < 10; ++i) {
    UnitPlanet::PlanetRec p = w.Planet;
    p.Radius = 3000.0 + 100.0 * i;
    const QString name = f.Path(qPrintable(QStringLiteral("p%1.pla").arg(i)));
    UnitPlanet::SavePlanet(name.toStdString(), p);
    w.OpenFile(name);
    names.prepend(name);
  }
  w.OpenFile(f.Path("p7.pla"));  // again: moves to the top, no second entry
  names.removeAll(f.Path("p7.pla"));
  names.prepend(f.Path("p7.pla"));
  QStringList listed, captions;
  for (QAction* a : Ui(w).OpenRecentMenu->actions()) {
    listed << a->toolTip();
    captions << a->text();
  }
  QCOMPARE(listed, names.mid(0, 8));
  QCOMPARE(captions.first(), QStringLiteral("&1 p7.pla"));
  // Kept for the next run.
  {
    Fixture next(false);
    QCOMPARE(Ui(next.form).OpenRecentMenu->actions().size(), 8);
    QCOMPARE(Ui(next.form).OpenRecentMenu->actions()[1]->toolTip(), names[1]);
  }
  // An entry opens its planet.
  Ui(w).OpenRecentMenu->actions()[2]->trigger();
  QCOMPARE(w.PlanetFileName, names[2]);
  QCOMPARE(w.Planet.Radius, 3000.0 + 100.0 * 8);
  // A file that is gone: a message, and the entry is dropped.
  QVERIFY(QFile::remove(names[3]));
  const UnitPlanet::PlanetRec before = w.Planet;
  Ui(w).OpenRecentMenu->actions()[3]->trigger();
  QCOMPARE(f.dialogs->errors.size(), 1);
  QVERIFY(f.dialogs->errors[0].contains(names[3]));
  QVERIFY(w.Planet == before);
  QCOMPARE(Ui(w).OpenRecentMenu->actions().size(), 7);
  for (QAction* a : Ui(w).OpenRecentMenu->actions()) QVERIFY(a->toolTip() != names[3]);
  // A save puts its file first too.
  f.dialogs->fileAnswers.push_back(f.Path("saved.pla"));
  Ui(w).Speichernunter1->trigger();
  QCOMPARE(Ui(w).OpenRecentMenu->actions().first()->toolTip(), f.Path("saved.pla"));
}

void MainGenesisTest::Shortcuts() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  // The platform's keys for the file commands, a key for each in any case.
  const struct {
    QAction* action;
    QKeySequence::StandardKey key;
  } standard[] = {{Ui(w).Neu1, QKeySequence::New},
                  {Ui(w).Oeffnen, QKeySequence::Open},
                  {Ui(w).Speichern1, QKeySequence::Save},
                  {Ui(w).Speichernunter1, QKeySequence::SaveAs},
                  {Ui(w).Beenden1, QKeySequence::Quit}};
  for (const auto& s : standard) {
    QVERIFY2(!s.action->shortcut().isEmpty(), qPrintable(s.action->text()));
    const QList<QKeySequence> platform = QKeySequence::keyBindings(s.key);
    if (!platform.isEmpty()) QCOMPARE(s.action->shortcuts(), platform);
  }
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  Ui(w).SpeedButton1->setFocus();
  QTest::keyClick(&w, Qt::Key_F5);
  QCOMPARE(drawn.count(), 1);
  QTest::keyClick(&w, Qt::Key_Plus);
  QCOMPARE(w.ViewExtent, 24000.0 / 1.5);
  QTest::keyClick(&w, Qt::Key_Minus);
  QCOMPARE(w.ViewExtent, 24000.0);
  // Zoom keys that come faster than pictures give one picture at rest.
  QTRY_COMPARE(drawn.count(), 2);
  QCOMPARE(DrawingsAfterEvents(drawn), 2);
  // A text field keeps the keys typed into it.
  Ui(w).Edit2->setFocus();
  QTest::keyClicks(Ui(w).Edit2, QStringLiteral("+-"));
  QCOMPARE(Ui(w).Edit2->Text(), QStringLiteral("Erde+-"));
  QCOMPARE(w.ViewExtent, 24000.0);
  // The file commands by their keys.
  f.dialogs->fileAnswers.push_back(std::nullopt);
  QTest::keySequence(&w, Ui(w).Speichern1->shortcut());
  QCOMPARE(f.dialogs->requests.size(), std::size_t{1});
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);
  QTest::keySequence(&w, Ui(w).Neu1->shortcut());
  QCOMPARE(w.Planet.Name, std::string("Erde"));
  QCOMPARE(w.ViewExtent, 24000.0);
  f.dialogs->fileAnswers.push_back(std::nullopt);
  QTest::keySequence(&w, Ui(w).Oeffnen->shortcut());
  f.dialogs->fileAnswers.push_back(std::nullopt);
  QTest::keySequence(&w, Ui(w).Speichernunter1->shortcut());
  QCOMPARE(f.dialogs->requests.size(), std::size_t{3});
  QTest::keySequence(&w, Ui(w).Beenden1->shortcut());
  QTRY_VERIFY(!w.isVisible());
}

void MainGenesisTest::TabReachesEveryButton() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  // Tab from the drive list round the window once, on each page.
  auto tabRound = [&w] {
    QList<QWidget*> seen;
    Ui(w).DriveComboBox1->setFocus();
    for (int i = 0; i < 100; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      if (now == Ui(w).DriveComboBox1) break;
      seen << now;
    }
    return seen;
  };
  const QList<QWidget*> general = tabRound();
  QCOMPARE(general.mid(0, 4), QList<QWidget*>({Ui(w).DirectoryListBox1, Ui(w).FileListBox1,
                                                 Ui(w).PageControl1->tabBar(), Ui(w).Edit2}));
  const QList<QWidget*> viewSide = {Ui(w).CheckBox2,    Ui(w).LivePreviewBox, Ui(w).SpeedButton9,
                                    Ui(w).SpeedButton8, Ui(w).SpeedButton3,   Ui(w).SpeedButton4,
                                    Ui(w).SpeedButton11, Ui(w).SpeedButton10, Ui(w).SpeedButton5,
                                    Ui(w).SpeedButton2, Ui(w).SpeedButton1,
                                    Ui(w).PlanetBild};
  // The map pane follows the view when its dock shows.
  const qsizetype mapTaken = Ui(w).MapDock->isVisible() ? 1 : 0;
  QCOMPARE(general.mid(general.size() - viewSide.size() - mapTaken, viewSide.size()), viewSide);
  if (mapTaken) QCOMPARE(general.last(), static_cast<QWidget*>(Ui(w).MapPane));
  QVERIFY(general.indexOf(Ui(w).Edit2) < general.indexOf(Ui(w).Wasser));
  // A slider's number field follows it.
  QCOMPARE(general.indexOf(Ui(w).NumberFields.front()), general.indexOf(Ui(w).Wasser) + 1);
  QVERIFY(general.indexOf(Ui(w).LichtZ) < general.indexOf(Ui(w).SpeedButton7));
  QVERIFY(general.indexOf(Ui(w).SpeedButton7) < general.indexOf(Ui(w).CheckBox2));
  Ui(w).PageControl1->setCurrentIndex(1);
  const QList<QWidget*> layer = tabRound();
  QVERIFY(layer.indexOf(Ui(w).SpeedButton6) > layer.indexOf(Ui(w).Edit1));
  QVERIFY(layer.indexOf(Ui(w).SPGenesisEinzeln) > layer.indexOf(Ui(w).CheckBox1));
  QVERIFY(layer.indexOf(Ui(w).SPGenesisEinzeln) < layer.indexOf(Ui(w).CheckBox2));
  // A button reached by Tab shows its focus.
  Ui(w).SpeedButton4->setFocus(Qt::TabFocusReason);
  const QImage focused = Ui(w).SpeedButton1->grab().toImage();
  Ui(w).SpeedButton1->setFocus(Qt::TabFocusReason);
  QVERIFY(Ui(w).SpeedButton1->grab().toImage() != focused);
}

void MainGenesisTest::ToolTips() {
  Fixture f;
  TForm1& w = f.form;
  QCOMPARE(Ui(w).SpeedButton1->toolTip(),
           QStringLiteral("Draw the planet with the current settings"));
  // Each zoom button names the factor its click applies to the extent.
  const struct {
    TSpeedButton* button;
    double factor;
    const char* shown;
  } zooms[] = {{Ui(w).SpeedButton9, 3.0, "3.0"},   {Ui(w).SpeedButton8, 6.0, "6.0"},
               {Ui(w).SpeedButton3, 1.5, "1.5"},   {Ui(w).SpeedButton4, 0.66, "0.66"},
               {Ui(w).SpeedButton11, 0.33, "0.33"}, {Ui(w).SpeedButton10, 0.166, "0.166"}};
  for (const auto& z : zooms) {
    w.ViewExtent = 1000.0;
    z.button->click();
    QCOMPARE(w.ViewExtent, 1000.0 * z.factor);
    QVERIFY2(z.button->toolTip().contains(QStringLiteral("× ") + z.shown),
             qPrintable(z.button->toolTip()));
  }
  QVERIFY(!Ui(w).SpeedButton5->toolTip().isEmpty());
  QVERIFY(!Ui(w).SpeedButton2->toolTip().isEmpty());
}

void MainGenesisTest::SizeLabelStaysInside() {
  Fixture f;
  TForm1& w = f.form;
  w.ViewExtent = 1e300;
  Ui(w).SpeedButton5->click();
  w.ViewExtent = 1.5e300;
  Ui(w).SpeedButton3->click();  // "- 1.5", beyond the zoom-out limit: stays
  const QString text = Ui(w).Label12->Caption();
  QCOMPARE(text, QStringLiteral("Size ") + FormatNumber("%9.2f", 1.5e300) + QStringLiteral(" km"));
  QVERIFY(Ui(w).Label12->geometry().right() < w.centralWidget()->width());
  QCOMPARE(Ui(w).Label12->toolTip(), text);
  // Back to a short size: the whole text shows, without a tool tip.
  Ui(w).SpeedButton5->click();
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size  24000.00 km"));
  QVERIFY(Ui(w).Label12->toolTip().isEmpty());
  QCOMPARE(Ui(w).Label12->width(), Ui(w).Label12->sizeHint().width());
}

// A planet whose large exports take a while: four layers, zoomed in.
void MakeSlow(TForm1& w) {
  for (int k = 1; k <= 4; ++k) {
    w.Planet.NumberedLayer(k).vorhanden = true;
    w.Planet.NumberedLayer(k).Typ = k;
    w.Planet.NumberedLayer(k).Seed = 1000 + k;
  }
  w.ViewExtent = 300.0;
}

// Watches a computation that the test starts next: on the first tick of a
// 20 ms timer it notes what the window offers and runs `meanwhile` (commands
// that must do nothing), on the third it cancels the computation.
class ComputationWatch {
 public:
  ComputationWatch(TForm1& w, const std::function<void()>& meanwhile) {
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, &w, [this, &w, meanwhile] {
      if (++ticks == 1) {
        computing = w.Computing();
        commandsOff = !Ui(w).SpeedButton1->isEnabled() && !Ui(w).SpeedButton4->isEnabled() &&
                      !Ui(w).PlanetBild->isEnabled() && !Ui(w).TabSheet1->isEnabled() &&
                      !Ui(w).N2561->isEnabled() && !Ui(w).N20491->isEnabled() &&
                      !Ui(w).Exportieren1->isEnabled() && !Ui(w).WholePlanet1->isEnabled() &&
                      !Ui(w).Globe1->isEnabled() &&
                      !Ui(w).Neu1->isEnabled() && !Ui(w).Oeffnen->isEnabled() &&
                      !Ui(w).DrawAction->isEnabled();
        saveOn = Ui(w).Speichern1->isEnabled() && Ui(w).Speichernunter1->isEnabled();
        meanwhile();
      }
      if (ticks == 3) w.CancelComputation();
    });
    ticker.start();
  }

  // Ticks seen while the computation ran: the window answered events.
  int ticks = 0;
  bool computing = false, commandsOff = false, saveOn = false;

 private:
  QTimer ticker;
};

void MainGenesisTest::FitsLowScreen_data() {
  QTest::addColumn<QSize>("room");
  QTest::addColumn<bool>("closedUp");
  // 1600 x 1000 at 150 %, and at 125 %: the pages close up; a screen with
  // room for the design keeps it.
  QTest::newRow("1600x1000 at 150 %") << QSize(1066, 666) << true;
  QTest::newRow("1600x1000 at 125 %") << QSize(1280, 800) << false;
}

void MainGenesisTest::FitsLowScreen() {
  QFETCH(QSize, room);
  QFETCH(bool, closedUp);
  Fixture f;
  TForm1& w = f.form;
  w.show();
  w.FitInto(room);
  QTest::qWait(20);
  QVERIFY(w.width() <= room.width() && w.height() <= room.height());
  // Nothing scrolls: the client area has all the room it needs.
  auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
  QVERIFY(scroll);
  QVERIFY(scroll->viewport()->height() >= scroll->widget()->minimumHeight());
  QVERIFY(scroll->viewport()->width() >= scroll->widget()->minimumWidth());
  QCOMPARE(Ui(w).Wasser->y() < 104, closedUp);
  // Every control stays on its page, and every slider's label above it and
  // clear of it.
  for (QWidget* page : {Ui(w).TabSheet1, Ui(w).TabSheet3, static_cast<QWidget*>(Ui(w).TabControl1)})
    for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      QVERIFY2(c->geometry().bottom() < Ui(w).TabSheet1->height(),
               qPrintable(c->metaObject()->className()));
  for (const Binding::Row& row : Binding::Rows()) {
    if (!row.slider) continue;
    const TLabel* label = Ui(w).*row.label;
    const TTrackBar* slider = Ui(w).*row.slider;
    if (row.page == Binding::Page::Connect) continue;  // beside its tick, above the slider
    QVERIFY(label->geometry().bottom() < slider->y());
  }
  // The view takes what is left and keeps its framing: the half-width
  // stands for the extent.
  QVERIFY(Ui(w).PlanetBild->height() >= 300);
  QVERIFY(Ui(w).SpeedButton1->geometry().bottom() < scroll->viewport()->height());
}

void MainGenesisTest::ExportCancelledLeavesNoFile() {
  Fixture f;
  TForm1& w = f.form;
  MakeSlow(w);
  const QString name = f.Path("world.ter");
  WriteAll(name, "old file\n");
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);  // replace it
  {
    // Commands meanwhile do nothing: no drawing, no second export.
    const ComputationWatch watch(w, [&w] {
      Ui(w).DrawAction->trigger();
      Ui(w).N2571->trigger();
      Ui(w).SpeedButton5->click();
    });
    Ui(w).N20491->trigger();  // Terragen, 2049 points a side
    QVERIFY(watch.ticks >= 3);
    QVERIFY(watch.computing);
    QVERIFY(watch.commandsOff);
    QVERIFY(watch.saveOn);
  }
  QCOMPARE(drawn.count(), 0);
  QVERIFY(w.statusBar()->currentMessage().startsWith(QStringLiteral("Cancelled: ")));
  QCOMPARE(f.dialogs->requests.size(), std::size_t{1});
  QVERIFY(!w.Computing());
  // No file and no temporary: the old file stays, the names are unchanged.
  QCOMPARE(ReadAll(name), QByteArray("old file\n"));
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList(QStringLiteral("world.ter")));
  QCOMPARE(w.TerragenFileName, QStringLiteral("SUntitled.ter"));
  QVERIFY(f.dialogs->errors.isEmpty());
  // Everything works again.
  QVERIFY(Ui(w).SpeedButton1->isEnabled() && Ui(w).N20491->isEnabled() &&
          Ui(w).TabSheet1->isEnabled());
  Ui(w).SpeedButton5->click();
  QCOMPARE(drawn.count(), 1);
}

void MainGenesisTest::ColorExportMatchesSynchronous() {
  // The export on the worker takes the window's generator draws in the
  // order of the rows: the file and the generator's state afterwards are
  // those of the export made on this thread from the same state.
  Fixture f;
  TForm1& w = f.form;
  MakeSlow(w);
  w.ViewExtent = 3000.0;
  RandomGenerator same = w.Rng;
  const QString name = f.Path("view.bmp"), direct = f.Path("direct.bmp");
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).N5121->trigger();
  QVERIFY(f.dialogs->errors.isEmpty());
  UnitPlanet::ExportBitmap(direct.toStdString(), 511, w.Planet, UnitPlanet::ShadeMode::Color,
                           w.ViewExtent, same, Exec::Execution::Reference());
  QCOMPARE(ReadAll(name).size(), qsizetype{54 + 512 * 512 * 3});
  QVERIFY(ReadAll(name) == ReadAll(direct));
  QCOMPARE(w.Rng.Draws(), same.Draws());
  QCOMPARE(w.Rng.NextReal(), same.NextReal());
}

void MainGenesisTest::CloseDuringExportCancelsIt() {
  Fixture f;
  TForm1& w = f.form;
  MakeSlow(w);
  const QString name = f.Path("world.fla");
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);  // the layers changed
  bool closed = false;
  // The first close is refused (the export goes on), the second stops it.
  f.dialogs->yesNoAnswers = {DialogService::Answer::No, DialogService::Answer::Yes};
  bool refused = false;
  QTimer::singleShot(30, &w, [&] {
    refused = !w.close() && w.Computing();
    QTimer::singleShot(30, &w, [&] { closed = w.close(); });
  });
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).N20492->trigger();
  QVERIFY(refused);
  QVERIFY(closed);
  QCOMPARE(f.dialogs->questions.size(), 2);
  QVERIFY(f.dialogs->questions.front().contains(QStringLiteral("export is still running")));
  QVERIFY(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  QVERIFY(f.dialogs->errors.isEmpty());
}

void MainGenesisTest::WholePlanetMaps_data() {
  using K = Maps::Kind;
  using P = Maps::Projection;
  using F = Raster::Format;
  QTest::addColumn<Maps::MapRequest>("choice");
  QTest::addColumn<int>("files");
  QTest::addColumn<int>("bands");
  QTest::addColumn<int>("type");
  QTest::newRow("heights equirect png16, auto octaves")
      << Choice(K::Height, P::Equirect, 512, std::nullopt, F::Png16) << 1 << 1 << int(GDT_UInt16);
  QTest::newRow("heights equirect tif, 9 octaves")
      << Choice(K::Height, P::Equirect, 512, 9, F::Float32Tiff) << 1 << 1 << int(GDT_Float32);
  QTest::newRow("heights equirect r16")
      << Choice(K::Height, P::Equirect, 512, std::nullopt, F::Raw16) << 1 << 1 << int(GDT_UInt16);
  QTest::newRow("colors equirect relief")
      << Choice(K::Color, P::Equirect, 512, std::nullopt, F::RgbPng, true) << 1 << 3
      << int(GDT_Byte);
  QTest::newRow("heights cube png16")
      << Choice(K::Height, P::Cube, 256, std::nullopt, F::Png16) << 6 << 1 << int(GDT_UInt16);
  QTest::newRow("colors cube albedo")
      << Choice(K::Color, P::Cube, 256, 8, F::RgbPng) << 6 << 3 << int(GDT_Byte);
}

void MainGenesisTest::WholePlanetMaps() {
  QFETCH(Maps::MapRequest, choice);
  QFETCH(int, files);
  QFETCH(int, bands);
  QFETCH(int, type);
  Fixture f;
  TForm1& w = f.form;
  const QString ext = MapExtension(*choice.format);
  const QString name = f.Path("world") + ext;
  f.dialogs->mapAnswers.push_back(choice);
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).WholePlanet1->trigger();
  QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
  QVERIFY(f.dialogs->questions.isEmpty());
  // The dialog starts from the defaults; the save dialog proposes a name
  // after the (untitled) planet's name in the program folder.
  QCOMPARE(f.dialogs->mapProposals.front(), DefaultMapChoice());
  const FileDialogRequest& r = f.dialogs->requests.back();
  QCOMPARE(r.title, QStringLiteral("Export Whole Planet"));
  QCOMPARE(r.fileName, QStringLiteral("Erde-map") + ext);
  QCOMPARE(r.folder, f.dir.path());
  QCOMPARE(r.defaultExtension, QLatin1Char('*') + ext);

  const Maps::MapRequest& request = choice;
  const std::vector<std::string> made = Maps::MapFiles(name.toStdString(), request);
  QCOMPARE(int(made.size()), files);
  qint64 bytes = 0;
  for (const std::string& file : made) bytes += QFileInfo(QString::fromStdString(file)).size();
  const QString written = QDir::toNativeSeparators(QString::fromStdString(made.front()));
  QVERIFY2(w.statusBar()->currentMessage().startsWith(
               QStringLiteral("Wrote ") +
               (files == 1 ? written : written + QStringLiteral(" and %1 more").arg(files - 1)) +
               " (" + w.locale().formattedDataSize(bytes) + ") in "),
           qPrintable(w.statusBar()->currentMessage()));
  const int height =
      choice.projection == Maps::Projection::Equirect ? choice.width / 2 : choice.width;
  const QString octaves =
      QString::number(choice.octaves.value_or(Maps::DefaultOctaves(w.Planet, request)));
  for (std::string file : made) {
    if (*choice.format == Raster::Format::Raw16) file = Raster::Raw16HeaderName(file);
    const MapRaster m = ReadMap(QString::fromStdString(file));
    QVERIFY2(m.width > 0, file.c_str());
    QCOMPARE(m.width, choice.width);
    QCOMPARE(m.height, height);
    QCOMPARE(m.bands, bands);
    QCOMPARE(int(m.type), type);
    QVERIFY(m.max > m.min);  // a planet, not a blank
    QCOMPARE(m.kind, QString::fromLatin1(Maps::KindName(choice.kind)));
    QCOMPARE(m.projection, QString::fromLatin1(Maps::ProjectionName(choice.projection)));
    QCOMPARE(m.octaves, octaves);
  }
  // Nothing half-made is left behind.
  for (const QString& entry : Entries(f.dir.path()))
    QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
  // The next dialog starts from this choice, its save dialog in this folder.
  QCOMPARE(w.MapChoice, choice);
  QCOMPARE(w.MapFolder, f.dir.path() + QLatin1Char('/'));
  f.dialogs->mapAnswers.push_back(std::nullopt);
  Ui(w).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->mapProposals.back(), choice);
  QCOMPARE(f.dialogs->requests.size(), std::size_t{1});
}

void MainGenesisTest::WholePlanetProposal() {
  Fixture f;
  TForm1& w = f.form;
  const Maps::MapRequest tif =
      Choice(Maps::Kind::Height, Maps::Projection::Equirect, 1024, 10, Raster::Format::Float32Tiff);
  // A save dialog cancelled: no file, but the choice is kept for the next time.
  f.dialogs->mapAnswers.push_back(tif);
  f.dialogs->fileAnswers.push_back(std::nullopt);
  Ui(w).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->requests.back().fileName, QStringLiteral("Erde-map.tif"));
  QCOMPARE(f.dialogs->requests.back().filter,
           QStringLiteral("32-bit float GeoTIFF (*.tif)|*.tif|All Files (*.*)|*.*"));
  QCOMPARE(w.MapChoice, tif);
  QVERIFY(Entries(f.dir.path()).isEmpty());
  // A saved planet gives its file's stem.
  f.dialogs->fileAnswers.push_back(f.Path("Mars.pla"));
  QVERIFY(w.Speichernunter1Click());
  f.dialogs->mapAnswers.push_back(tif);
  f.dialogs->fileAnswers.push_back(std::nullopt);
  Ui(w).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->mapProposals.back(), tif);
  QCOMPARE(f.dialogs->requests.back().fileName, QStringLiteral("Mars-map.tif"));
  QVERIFY(f.dialogs->errors.isEmpty());
}

void MainGenesisTest::WholePlanetOverwriteQuestion() {
  Fixture f;
  TForm1& w = f.form;
  const Maps::MapRequest cube =
      Choice(Maps::Kind::Height, Maps::Projection::Cube, 256, 7, Raster::Format::Png16);
  const QString name = f.Path("world.png");
  for (const char* file : {"world.png", "world_px.png", "world_nz.png"})
    WriteAll(f.Path(file), file);
  // No: nothing is written; the question names the cube's files that exist.
  f.dialogs->mapAnswers.push_back(cube);
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::No);
  Ui(w).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->questions.size(), 1);
  const QString& question = f.dialogs->questions.back();
  QVERIFY2(question.contains(f.Path("world_px.png")) && question.contains(f.Path("world_nz.png")),
           qPrintable(question));
  QVERIFY2(!question.contains(name), qPrintable(question));
  QCOMPARE(f.dialogs->questionTitles.back(), QStringLiteral("Vendrola"));
  QCOMPARE(Entries(f.dir.path()), QStringList({"world.png", "world_nz.png", "world_px.png"}));
  QCOMPARE(ReadAll(f.Path("world_px.png")), QByteArray("world_px.png"));
  QCOMPARE(w.MapFolder, f.dir.path());
  // Yes: the six faces are written, the file of the name given stays.
  f.dialogs->mapAnswers.push_back(cube);
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
  Ui(w).WholePlanet1->trigger();
  QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
  QCOMPARE(ReadMap(f.Path("world_px.png")).width, 256);
  QCOMPARE(ReadAll(name), QByteArray("world.png"));
  // Six faces, each with the ".aux.xml" that gives GDAL its heights' metres
  QCOMPARE(Entries(f.dir.path()).size(), 13);
  QVERIFY(QFileInfo::exists(f.Path("world_px.png.aux.xml")));
  // One file: the question of the other exports.
  const Maps::MapRequest equirect =
      Choice(Maps::Kind::Height, Maps::Projection::Equirect, 512, 7, Raster::Format::Png16);
  f.dialogs->mapAnswers.push_back(equirect);
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Cancel);
  Ui(w).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->questions.back(), QStringLiteral("File %1 overwrite ?").arg(name));
  QCOMPARE(ReadAll(name), QByteArray("world.png"));
}

void MainGenesisTest::WholePlanetInvalidChoice_data() {
  using K = Maps::Kind;
  using P = Maps::Projection;
  using F = Raster::Format;
  QTest::addColumn<Maps::MapRequest>("choice");
  QTest::addColumn<QString>("message");
  QTest::newRow("odd width")
      << Choice(K::Height, P::Equirect, 513, std::nullopt, F::Png16)
      << "an equirect map is 512 to 65536 cells wide, an even number: not 513";
  QTest::newRow("small face") << Choice(K::Height, P::Cube, 255, std::nullopt, F::Png16)
                              << "a cube face is 256 to 16384 cells a side: not 255";
  QTest::newRow("25 octaves") << Choice(K::Height, P::Equirect, 512, 25, F::Png16)
                              << "octaves: 1 to 24, not 25";
  QTest::newRow("0 octaves") << Choice(K::Height, P::Equirect, 512, 0, F::Png16)
                             << "octaves: 1 to 24, not 0";
  QTest::newRow("colors as tif") << Choice(K::Color, P::Equirect, 512, std::nullopt, F::Float32Tiff)
                                 << "a color map is written as png, not tif";
  QTest::newRow("heights as png") << Choice(K::Height, P::Cube, 256, std::nullopt, F::RgbPng)
                                  << "a height map is written as png16, tif, cog or r16, not png";
  QTest::newRow("relief heights") << Choice(K::Height, P::Equirect, 512, std::nullopt, F::Png16,
                                            true)
                                  << "relief shading applies to color maps only";
}

void MainGenesisTest::WholePlanetInvalidChoice() {
  QFETCH(Maps::MapRequest, choice);
  QFETCH(QString, message);
  Fixture f;
  f.dialogs->mapAnswers.push_back(choice);
  Ui(f.form).WholePlanet1->trigger();
  // The core's reason, before any file is asked for; the choice is not kept.
  QCOMPARE(f.dialogs->errors, QStringList(QStringLiteral("Cannot make this map:\n") + message));
  QVERIFY(f.dialogs->requests.empty());
  QCOMPARE(f.form.MapChoice, DefaultMapChoice());
  QVERIFY(Entries(f.dir.path()).isEmpty());
}

void MainGenesisTest::WholePlanetNameOfAnotherFormat() {
  // A name typed with another format's extension (the save dialog's "All
  // Files"): refused with the core's reason, no file written
  Fixture f;
  f.dialogs->mapAnswers.push_back(
      Choice(Maps::Kind::Height, Maps::Projection::Equirect, 512, 7, Raster::Format::Png16));
  f.dialogs->fileAnswers.push_back(f.Path("world.tif"));
  Ui(f.form).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->errors,
           QStringList(QStringLiteral("Cannot make this map:\nworld.tif: the extension .tif is "
                                      "of the format tif, not png16")));
  QVERIFY(Entries(f.dir.path()).isEmpty());
}

void MainGenesisTest::WholePlanetWriteFailure_data() {
  QTest::addColumn<Maps::MapRequest>("choice");
  QTest::newRow("equirect")
      << Choice(Maps::Kind::Height, Maps::Projection::Equirect, 512, 7, Raster::Format::Png16);
  QTest::newRow("cube") << Choice(Maps::Kind::Color, Maps::Projection::Cube, 256, 7,
                                  Raster::Format::RgbPng);
}

void MainGenesisTest::WholePlanetWriteFailure() {
  QFETCH(Maps::MapRequest, choice);
  Fixture f;
  f.dialogs->mapAnswers.push_back(choice);
  f.dialogs->fileAnswers.push_back(f.Path("gone/world.png"));
  Ui(f.form).WholePlanet1->trigger();
  QCOMPARE(f.dialogs->errors.size(), 1);
  QVERIFY2(f.dialogs->errors.front().startsWith(QStringLiteral("Cannot write ") + f.Path("gone/")),
           qPrintable(f.dialogs->errors.front()));
  QCOMPARE(f.form.MapFolder, f.dir.path());
  QVERIFY(Entries(f.dir.path()).isEmpty());
  QVERIFY(!f.form.Computing() && Ui(f.form).WholePlanet1->isEnabled());
}

void MainGenesisTest::WholePlanetCancelled_data() {
  QTest::addColumn<Maps::MapRequest>("choice");
  QTest::addColumn<QString>("old");  // a file of the map that exists before
  // Large enough that the export is still running when the test cancels it.
  QTest::newRow("equirect tif") << Choice(Maps::Kind::Height, Maps::Projection::Equirect, 8192,
                                          24, Raster::Format::Float32Tiff)
                                << "world.tif";
  QTest::newRow("cube colors") << Choice(Maps::Kind::Color, Maps::Projection::Cube, 2048, 24,
                                         Raster::Format::RgbPng, true)
                               << "world_px.png";
}

void MainGenesisTest::WholePlanetCancelled() {
  QFETCH(Maps::MapRequest, choice);
  QFETCH(QString, old);
  Fixture f;
  TForm1& w = f.form;
  MakeSlow(w);
  const QString name = f.Path("world") + MapExtension(*choice.format);
  WriteAll(f.dir.filePath(old), "old file\n");
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  f.dialogs->mapAnswers.push_back(choice);
  f.dialogs->fileAnswers.push_back(name);
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
  {
    // Commands meanwhile do nothing: no second map, no drawing.
    const ComputationWatch watch(w, [&w] {
      Ui(w).WholePlanet1->trigger();
      Ui(w).DrawAction->trigger();
    });
    Ui(w).WholePlanet1->trigger();
    QVERIFY(watch.ticks >= 3);
    QVERIFY(watch.computing);
    QVERIFY(watch.commandsOff);
    QVERIFY(watch.saveOn);
  }
  QCOMPARE(drawn.count(), 0);
  QCOMPARE(f.dialogs->mapProposals.size(), std::size_t{1});
  QCOMPARE(f.dialogs->questions.size(), 1);
  QVERIFY(f.dialogs->errors.isEmpty());
  // No file, no temporary, no folder of faces: the old file stays.
  QCOMPARE(Entries(f.dir.path()), QStringList(old));
  QCOMPARE(ReadAll(f.dir.filePath(old)), QByteArray("old file\n"));
  QCOMPARE(w.MapFolder, f.dir.path());
  QVERIFY(!w.Computing() && Ui(w).WholePlanet1->isEnabled() && Ui(w).SpeedButton1->isEnabled());
}

void MainGenesisTest::WholePlanetProgressOfCoreRows() {
  // The progress dialog counts the rows the core reports for the map's loops
  // (an albedo map passes over its heights and its colours), not a count of
  // the window's own.
  Fixture f;
  TForm1& w = f.form;
  MakeSlow(w);
  QString label;
  int maximum = 0;
  QTimer watch;
  watch.setInterval(50);
  connect(&watch, &QTimer::timeout, this, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(top);
      if (!dialog || !dialog->isVisible() || !dialog->labelText().contains("rows done")) continue;
      label = dialog->labelText();
      maximum = dialog->maximum();
      watch.stop();
      w.CancelComputation();
    }
  });
  watch.start();
  f.dialogs->mapAnswers.push_back(
      Choice(Maps::Kind::Color, Maps::Projection::Cube, 2048, 24, Raster::Format::RgbPng));
  f.dialogs->fileAnswers.push_back(f.Path("world.png"));
  Ui(w).WholePlanet1->trigger();
  QVERIFY2(maximum > 0, qPrintable(label));
  QVERIFY2(label.contains(QStringLiteral(" of %1 rows done\n").arg(maximum)), qPrintable(label));
  QVERIFY(f.dialogs->errors.isEmpty());
  QVERIFY(Entries(f.dir.path()).isEmpty());
}

// An output that another writer holds (the tool, a script) is not written:
// the export fails at once naming that writer, and the file stays as it is;
// once the other is done the export goes through.
void MainGenesisTest::ExportWhileAnotherWritesItFails() {
  Fixture f;
  TForm1& w = f.form;
  const std::pair<QAction*, const char*> exports[] = {{Ui(w).N2561, "view.bmp"},
                                                      {Ui(w).Globe1, "globe.glb"}};
  for (const auto& [action, file] : exports) {
    const QString name = f.Path(file);
    WriteAll(name, "old file\n");
    {
      const Outputs::OutputLock other(name.toStdString(), true);
      QVERIFY(other.Held());
      f.dialogs->fileAnswers.push_back(name);
      f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
      action->trigger();
      QCOMPARE(f.dialogs->errors.size(), 1);
      QVERIFY2(f.dialogs->errors[0].contains(
                   QStringLiteral("being written by process %1").arg(QCoreApplication::applicationPid())),
               qPrintable(f.dialogs->errors[0]));
      QCOMPARE(ReadAll(name), QByteArray("old file\n"));
    }
    f.dialogs->errors.clear();
    f.dialogs->fileAnswers.push_back(name);
    f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
    action->trigger();
    QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
    QVERIFY(ReadAll(name) != QByteArray("old file\n"));
  }
}

void MainGenesisTest::GlobeExport() {
  Fixture f;
  TForm1& w = f.form;
  // Written, binary or JSON with its buffer; the name and folder follow
  for (const char* file : {"globe.glb", "globe.gltf"}) {
    f.dialogs->fileAnswers.push_back(f.Path(file));
    Ui(w).Globe1->trigger();
    QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
    QCOMPARE(f.dialogs->requests.back().title, QStringLiteral("Export Globe"));
    QCOMPARE(w.GlobeFileName, f.Path(file));
  }
  // The first proposal is named for the planet.
  QCOMPARE(f.dialogs->requests.front().fileName, QStringLiteral("Erde-globe.glb"));
  QCOMPARE(ReadAll(f.Path("globe.glb")).left(4), QByteArray("glTF"));
  QVERIFY(ReadAll(f.Path("globe.gltf")).contains("\"uri\": \"globe.bin\""));
  QVERIFY(QFileInfo(f.Path("globe.bin")).size() > 0);
  QVERIFY(f.dialogs->questions.isEmpty());

  // A ".gltf" again: the question names its ".bin" too, and No keeps both
  const QByteArray bin = ReadAll(f.Path("globe.bin"));
  WriteAll(f.Path("globe.gltf"), "old file\n");
  f.dialogs->fileAnswers.push_back(f.Path("globe.gltf"));
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::No);
  Ui(w).Globe1->trigger();
  QCOMPARE(f.dialogs->questions,
           QStringList(QStringLiteral("Files\n%1\n%2\noverwrite ?")
                           .arg(QDir::toNativeSeparators(f.Path("globe.gltf")),
                                QDir::toNativeSeparators(f.Path("globe.bin")))));
  QCOMPARE(ReadAll(f.Path("globe.gltf")), QByteArray("old file\n"));
  QCOMPARE(ReadAll(f.Path("globe.bin")), bin);

  // Cancelled: the old file stays, nothing half-made is left
  WriteAll(f.Path("old.glb"), "old file\n");
  f.dialogs->fileAnswers.push_back(f.Path("old.glb"));
  f.dialogs->yesNoAnswers.push_back(DialogService::Answer::Yes);
  {
    const ComputationWatch watch(w, [&w] { Ui(w).Globe1->trigger(); });
    Ui(w).Globe1->trigger();
    QVERIFY(watch.ticks >= 3);
    QVERIFY(watch.computing);
    QVERIFY(watch.commandsOff);
  }
  QVERIFY(f.dialogs->errors.isEmpty());
  QCOMPARE(ReadAll(f.Path("old.glb")), QByteArray("old file\n"));
  QCOMPARE(Entries(f.dir.path()),
           QStringList({"globe.bin", "globe.glb", "globe.gltf", "old.glb"}));
  QVERIFY(!w.Computing() && Ui(w).Globe1->isEnabled());
}

// A drag shows sketches while it moves and the full picture once it rests;
// that picture is the one drawn for the same angles without any sketch.
void MainGenesisTest::RestPictureIsTheFullPicture() {
  for (const bool gray : {false, true}) {
    Fixture dragged, direct;
    if (gray) {
      Ui(dragged.form).CheckBox2->click();
      Ui(direct.form).CheckBox2->click();
    }
    TForm1& w = dragged.form;
    QSignalSpy sketched(&w, &TForm1::ViewSketched);
    QSignalSpy drawn(&w, &TForm1::ViewDrawn);
    auto send = [&w](QEvent::Type type, QPointF at, Qt::MouseButton button,
                     Qt::MouseButtons held) {
      QMouseEvent event(type, at, Ui(w).PlanetBild->mapToGlobal(at), button, held, {});
      QApplication::sendEvent(Ui(w).PlanetBild, &event);
    };
    send(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    for (int x = 212; x <= 260; x += 12) {
      send(QEvent::MouseMove, {double(x), 190}, Qt::NoButton, Qt::LeftButton);
      QCoreApplication::processEvents();  // the sketch of this move
    }
    QVERIFY(sketched.count() >= 1);
    QVERIFY(Ui(w).PlanetBild->ShowsSketch());
    QCOMPARE(drawn.count(), 0);
    send(QEvent::MouseButtonRelease, {260, 190}, Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(drawn.count(), 1);
    QVERIFY(!Ui(w).PlanetBild->ShowsSketch());
    QCOMPARE(DrawingsAfterEvents(drawn), 1);
    direct.form.Planet.Drehung = w.Planet.Drehung;
    direct.form.Planet.Neigung = w.Planet.Neigung;
    direct.form.Planet.Schwenkung = w.Planet.Schwenkung;
    direct.form.AusgebenPlaneten();
    QCOMPARE(Ui(w).PlanetBild->Picture(), Ui(direct.form).PlanetBild->Picture());
    QCOMPARE(w.Rng.Draws(), direct.form.Rng.Draws());
  }
}

// Wheel notches that come faster than pictures add up: twenty notches at
// once give one sketch and one picture at rest, of the twentieth step.
void MainGenesisTest::WheelNotchesMerge() {
  Fixture f;
  TForm1& w = f.form;
  QSignalSpy sketched(&w, &TForm1::ViewSketched);
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  double extent = w.ViewExtent;
  for (int i = 0; i < 20; ++i) {
    Wheel(Ui(w).PlanetBild, 120);
    extent /= 1.5;
  }
  QCOMPARE(w.ViewExtent, extent);
  QTRY_COMPARE(drawn.count(), 1);
  QCOMPARE(sketched.count(), 1);
  QCOMPARE(Ui(w).Label12->Caption(),
           QStringLiteral("Size ") + FormatNumber("%9.2f", extent) + QStringLiteral(" km"));
}

// The arrows turn the globe when the view has the focus, which Tab gives
// it; elsewhere they do what the focused control does with them.
void MainGenesisTest::ArrowKeysTurnTheFocusedView() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  Ui(w).SpeedButton1->setFocus();
  QTest::keyClick(Ui(w).SpeedButton1, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Ui(w).PlanetBild));
  const UnitPlanet::PlanetRec start = w.Planet;
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  QTest::keyClick(Ui(w).PlanetBild, Qt::Key_Right);
  UnitPlanet::PlanetRec expected = start;
  UnitPlanet::TurnByDrag(expected, -5.0 * M_PI / 180.0, 0.0);
  QCOMPARE(w.Planet.Neigung, expected.Neigung);
  QTest::keyClick(Ui(w).PlanetBild, Qt::Key_Up);
  UnitPlanet::TurnByDrag(expected, 0.0, 5.0 * M_PI / 180.0);
  QCOMPARE(w.Planet.Schwenkung, expected.Schwenkung);
  QTRY_COMPARE(drawn.count(), 1);
  QVERIFY(w.isWindowModified());
  // Zoomed in, a step turns by the share of the planet the view shows.
  w.ViewExtent = w.Planet.Radius / 100.0;
  const double before = w.Planet.Neigung;
  QTest::keyClick(Ui(w).PlanetBild, Qt::Key_Left);
  UnitPlanet::TurnByDrag(expected, 5.0 * M_PI / 180.0 / 100.0, 0.0);
  QCOMPARE(w.Planet.Neigung, expected.Neigung);
  QVERIFY(w.Planet.Neigung != before);
  // A slider keeps its arrows.
  const double neigung = w.Planet.Neigung;
  Ui(w).Wasser->setFocus();
  const int position = Ui(w).Wasser->Position();
  QTest::keyClick(Ui(w).Wasser, Qt::Key_Right);
  QCOMPARE(w.Planet.Neigung, neigung);
  QVERIFY(Ui(w).Wasser->Position() != position);
}

// Help: the keys (from the actions themselves), the manual by F1 and the
// menu, About with the version and the licence; each opens once.
void MainGenesisTest::HelpMenu() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  auto text = [&w](const char* name) {
    auto* window = w.findChild<QDialog*>(QLatin1String(name));
    return window ? window->findChild<QTextBrowser*>()->toMarkdown() : QString();
  };
  QTest::keyClick(&w, Qt::Key_F1);
  QVERIFY(text("ManualWindow").contains(QStringLiteral("Vendrola manual")));
  Ui(w).ManualAction->trigger();
  QCOMPARE(w.findChildren<QDialog*>(QStringLiteral("ManualWindow")).size(), 1);
  Ui(w).ShortcutsAction->trigger();
  const QString keys = text("ShortcutsWindow");
  for (QAction* a : {Ui(w).Speichern1, Ui(w).DrawAction, Ui(w).ZoomInAction, Ui(w).ManualAction})
    QVERIFY2(keys.contains(a->shortcut().toString(QKeySequence::NativeText)),
             qPrintable(a->text()));
  Ui(w).AboutAction->trigger();
  const QString about = text("AboutWindow");
  QVERIFY(about.contains(QStringLiteral("0.1")));
  QVERIFY(about.contains(QStringLiteral("MIT")));
  // The view's keys are in the View menu too.
  for (QAction* a : {Ui(w).DrawAction, Ui(w).ZoomInAction, Ui(w).ZoomOutAction})
    QVERIFY(Ui(w).ViewMenu->actions().contains(a));
}

// Place, size and docks come back in the next run, kept on the screen.
void MainGenesisTest::GeometryRemembered() {
  QRect placed;
  bool docked = false;
  {
    Fixture f(false);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    docked = !Ui(f.form).MapDock->isVisible();
    Ui(f.form).MapDock->setVisible(docked);
    // The toolbar, hidden at the start, shown from the View menu.
    QVERIFY(!Ui(f.form).MainToolBar->isVisible());
    Ui(f.form).MainToolBar->toggleViewAction()->trigger();
    QVERIFY(Ui(f.form).ViewMenu->actions().contains(Ui(f.form).MainToolBar->toggleViewAction()));
    QVERIFY(Ui(f.form).MainToolBar->actions().contains(Ui(f.form).UndoAction));
    f.form.resize(f.form.size() + QSize(-10, 0));
    f.form.move(f.form.pos() + QPoint(7, 5));
    QCoreApplication::processEvents();
    placed = f.form.geometry();
    QVERIFY(f.form.close());
  }
  {
    Fixture f(false);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // (The test screen is about as wide as the window: its place may be
    // moved back onto it.)
    QCOMPARE(f.form.geometry().size(), placed.size());
    QCOMPARE(f.form.geometry().top(), placed.top());
    QCOMPARE(Ui(f.form).MapDock->isVisible(), docked);
    QVERIFY(Ui(f.form).MainToolBar->isVisible());
    // Moved off the screen meanwhile: back on it.
    f.form.move(-5000, -5000);
    QCoreApplication::processEvents();
    QVERIFY(f.form.close());
  }
  Fixture f(false);
  f.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.form));
  const QRect area = f.form.screen()->availableGeometry();
  QVERIFY(area.contains(f.form.frameGeometry().topLeft()));
}

// Every change of the planet is a step of the Edit menu's undo and redo,
// named for it; a slider's drag is one step; the modified mark follows.
void MainGenesisTest::UndoRedo() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QVERIFY(!Ui(w).UndoAction->isEnabled());
  const UnitPlanet::PlanetRec start = w.Planet;
  // One drag of the water slider through many positions: one step.
  TTrackBar* water = Ui(w).Wasser;
  water->setSliderDown(true);
  for (int p = 10; p <= 90; p += 10) water->SetPosition(p);
  water->setSliderDown(false);
  QCOMPARE(w.UndoStack().count(), 1);
  QVERIFY(w.isWindowModified());
  QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')), QStringLiteral("Undo Water"));
  const double dragged = w.Planet.Wasseranteil;
  // Two steps of the keys are two steps; a layer's slider names its layer.
  water->SetPosition(20);
  Ui(w).Noise1Gamma->SetPosition(Ui(w).Noise1Gamma->Position() + 5);
  QCOMPARE(w.UndoStack().count(), 3);
  QVERIFY(Ui(w).UndoAction->text().contains(QStringLiteral("of Layer 1")));
  // Undone by the keys, all the way back: the planet of the start, unmodified.
  // (A text field with the focus keeps the keys for its own text.)
  Ui(w).SpeedButton1->setFocus();
  QTest::keySequence(&w, QKeySequence::Undo);
  QTest::keySequence(&w, QKeySequence::Undo);
  QCOMPARE(w.Planet.Wasseranteil, dragged);
  QCOMPARE(water->Position(), 90);
  Ui(w).UndoAction->trigger();
  QVERIFY(w.Planet == start);
  QVERIFY(!w.isWindowModified());
  QVERIFY(!Ui(w).UndoAction->isEnabled());
  // Redone by either key.
  QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(w.Planet.Wasseranteil, dragged);
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(w.UndoStack().index(), 2);
  QVERIFY(w.isWindowModified());
  // A random planet is a step too; undone, the planet before it comes back.
  const UnitPlanet::PlanetRec before = w.Planet;
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);
  Ui(w).SpeedButton7->click();
  QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')),
           QStringLiteral("Undo Random Planet"));
  Ui(w).UndoAction->trigger();
  QVERIFY(w.Planet == before);
  // New starts the history anew.
  f.dialogs->saveAnswers.push_back(DialogService::SaveAnswer::Discard);
  Ui(w).Neu1->trigger();
  QCOMPARE(w.UndoStack().count(), 0);
  // A drag of the globe that rests on the way (each rest draws the full
  // picture) is still one step, and undoing it brings back the angles.
  const UnitPlanet::PlanetRec unturned = w.Planet;
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  QWidget* view = Ui(w).PlanetBild;
  auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButton button,
                     Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, QPointF(200, 200), Qt::LeftButton, Qt::LeftButton);
  for (const double x : {215.0, 230.0, 245.0}) {
    send(QEvent::MouseMove, QPointF(x, 200), Qt::NoButton, Qt::LeftButton);
    const qsizetype pictures = drawn.count();
    QTRY_VERIFY(drawn.count() > pictures);  // the full picture of the rest
  }
  send(QEvent::MouseButtonRelease, QPointF(245, 200), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(w.UndoStack().count(), 1);
  QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')), QStringLiteral("Undo Turn"));
  QVERIFY(w.Planet.Neigung != unturned.Neigung);
  Ui(w).UndoAction->trigger();
  QCOMPARE(w.Planet.Drehung, unturned.Drehung);
  QCOMPARE(w.Planet.Neigung, unturned.Neigung);
  QCOMPARE(w.Planet.Schwenkung, unturned.Schwenkung);
}

// The globe dialog offers the globe's every choice in the ranges the
// globe allows, refuses a choice the globe refuses, and the window passes
// it to the globe and keeps it for the next run.
void MainGenesisTest::GlobeDialog() {
  Fixture f;
  TForm1& w = f.form;
  Globe::GlobeRequest proposal;
  proposal.subdivisions = 12;
  proposal.exaggeration = 2.5;
  proposal.textureWidth = 512;
  proposal.sea = Globe::Sea::Floor;
  proposal.relief = Terrain::ReliefRange{-500.0, 1500.0};
  proposal.levels = 3;
  GlobeExportDialog dialog(w.Planet, proposal);
  QCOMPARE(dialog.SubdivisionsBox->minimum(), Globe::MinSubdivisions);
  QCOMPARE(dialog.SubdivisionsBox->maximum(), Globe::MaxSubdivisions);
  QCOMPARE(dialog.ExaggerationBox->maximum(), Globe::MaxExaggeration);
  QCOMPARE(dialog.TextureWidthBox->minimum(), Globe::MinTextureWidth);
  QCOMPARE(dialog.TextureWidthBox->maximum(), Globe::MaxTextureWidth);
  QCOMPARE(dialog.LevelsBox->minimum(), 0);
  QCOMPARE(dialog.LevelsBox->maximum(), Globe::MaxLevels);
  const Globe::GlobeRequest back = dialog.Choice();
  QCOMPARE(back.subdivisions, 12);
  QCOMPARE(back.exaggeration, 2.5);
  QCOMPARE(back.textureWidth, 512);
  QVERIFY(back.sea == Globe::Sea::Floor);
  QVERIFY(back.relief == proposal.relief);
  QCOMPARE(back.levels, 3);
  QPushButton* ok = dialog.End.Buttons->button(QDialogButtonBox::Ok);
  QVERIFY(ok->isEnabled());
  // A range upside down is refused, with the reason shown.
  dialog.Relief.LowBox->setValue(2000.0);
  QVERIFY(!ok->isEnabled());
  QVERIFY(!dialog.End.ProblemLabel->text().isEmpty());
  dialog.Relief.DefaultBox->setChecked(true);
  QVERIFY(ok->isEnabled());
  QVERIFY(!dialog.Choice().relief);
  // Four levels would halve 12 subdivisions three times: refused.
  dialog.LevelsBox->setValue(4);
  QVERIFY(!ok->isEnabled());
  QVERIFY(dialog.End.ProblemLabel->text().contains(QStringLiteral("multiple of 8")));
  dialog.LevelsBox->setValue(3);
  QVERIFY(ok->isEnabled());

  // The window writes the chosen globe and proposes it again, next run too.
  f.dialogs->globeAnswers.push_back(proposal);
  f.dialogs->fileAnswers.push_back(f.Path("small.glb"));
  Ui(w).Globe1->trigger();
  QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
  QVERIFY(QFileInfo(f.Path("small.glb")).size() > 0);
  const QByteArray glb = ReadAll(f.Path("small.glb"));
  QVERIFY(glb.contains("\"subdivisions\":12") || glb.contains("\"subdivisions\": 12"));
  QVERIFY(glb.contains("\"MSFT_lod\""));
  Fixture next;
  next.dialogs->globeAnswers.push_back(std::nullopt);  // cancelled: no file asked for
  Ui(next.form).Globe1->trigger();
  const Globe::GlobeRequest kept = next.dialogs->globeProposals.back();
  QCOMPARE(kept.subdivisions, 12);
  QCOMPARE(kept.textureWidth, 512);
  QVERIFY(kept.sea == Globe::Sea::Floor);
  QVERIFY(kept.relief == proposal.relief);
  QCOMPARE(kept.levels, 3);
  QVERIFY(next.dialogs->requests.empty());
}

// The view's export dialog offers what the tool's `export` takes: every
// format of the export table in its order, each one's sides, units for
// those that take them; the window writes the choice as the table's writer
// does and proposes it again, next run too.
void MainGenesisTest::ViewExportDialogOffersTheTable() {
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng;
  UnitPlanet::DefaultPlanet(planet, rng);
  ViewExportDialog dialog(planet, ViewExportChoice{});
  const auto formats = UnitPlanet::ExportFormats();
  QCOMPARE(dialog.FormatBox->count(), static_cast<int>(formats.size()));
  for (int i = 0; i < dialog.FormatBox->count(); ++i) {
    const UnitPlanet::ExportFormat& f = formats[static_cast<std::size_t>(i)];
    QCOMPARE(dialog.FormatBox->itemData(i).toString(), QString::fromLatin1(f.name));
    dialog.FormatBox->setCurrentIndex(i);
    QCOMPARE(dialog.SideBox->minimum(), f.minSide);
    QCOMPARE(dialog.SideBox->maximum(), f.maxSide);
    QCOMPARE(dialog.UnitsBox->isEnabled(), f.takesUnits);
    QCOMPARE(dialog.GrayBox->isEnabled(), f.content == UnitPlanet::ExportContent::Picture);
    QCOMPARE(dialog.Choice().format, std::string(f.name));
  }
  // A range of metres given by hand, upside down: refused until it is one.
  dialog.FormatBox->setCurrentIndex(dialog.FormatBox->findData(QStringLiteral("tif")));
  dialog.Relief.DefaultBox->setChecked(false);
  dialog.Relief.LowBox->setValue(100.0);
  dialog.Relief.HighBox->setValue(50.0);
  QVERIFY(!dialog.End.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
  dialog.Relief.HighBox->setValue(900.0);
  QVERIFY(dialog.End.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
  QVERIFY((dialog.Choice().units.range == Terrain::ReliefRange{100.0, 900.0}));

  // Written by the window as the table's writer writes it.
  Fixture f;
  TForm1& w = f.form;
  ViewExportChoice choice;
  choice.format = "png16";
  choice.side = 300;
  choice.units.range = Terrain::ReliefRange{-100.0, 100.0};
  f.dialogs->viewAnswers.push_back(choice);
  f.dialogs->fileAnswers.push_back(f.Path("view.png"));
  Ui(w).ViewExport1->trigger();
  QVERIFY2(f.dialogs->errors.isEmpty(), qPrintable(f.dialogs->errors.join('\n')));
  QCOMPARE(f.dialogs->requests.back().fileName, QStringLiteral("Erde.png"));
  UnitPlanet::ViewRequest view;
  view.lastIndex = 299;
  view.extent = w.ViewExtent;
  view.units = choice.units;
  const QString expected = f.Path("expected.png");
  UnitPlanet::ExportNamed("png16")->write(LocalName(expected), w.Planet, view, w.Rng, w.Execution,
                                          nullptr);
  QCOMPARE(ReadAll(f.Path("view.png")), ReadAll(expected));
  Fixture next;
  next.dialogs->viewAnswers.push_back(std::nullopt);
  Ui(next.form).ViewExport1->trigger();
  QVERIFY(next.dialogs->viewProposals.back() == choice);
}

// Steady speckle, off at start: the view's pictures then draw nothing from
// the window's generator and the same view gives the same picture.
void MainGenesisTest::SteadySpeckle() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!Ui(w).SteadySpeckleAction->isChecked());
  const QImage first = Ui(w).PlanetBild->Picture().copy();
  Ui(w).SpeedButton1->click();
  QVERIFY(Ui(w).PlanetBild->Picture() != first);  // the speckle changes
  Ui(w).SteadySpeckleAction->trigger();
  QVERIFY(w.SteadySpeckle);
  const QImage steady = Ui(w).PlanetBild->Picture().copy();
  const std::uint64_t draws = w.Rng.Draws();
  for (int i = 0; i < 2; ++i) {
    Ui(w).SpeedButton1->click();
    QCOMPARE(Ui(w).PlanetBild->Picture(), steady);
  }
  QCOMPARE(w.Rng.Draws(), draws);
  // Kept for the next run, and off again on request.
  Fixture next;
  QVERIFY(next.form.SteadySpeckle);
  Ui(w).SteadySpeckleAction->trigger();
  QVERIFY(!w.SteadySpeckle);
  QVERIFY(w.Rng.Draws() > draws);
}

// The shipped planets open as new, untitled planets: Save asks for a name
// and the shipped file stays as it is.
void MainGenesisTest::OpenPreset() {
  Fixture f;
  TForm1& w = f.form;
  QStringList captions;
  for (QAction* a : Ui(w).OpenPresetMenu->actions()) captions << a->text();
  QCOMPARE(captions, QStringList({QStringLiteral("Erde"), QStringLiteral("Frostwelt"),
                                  QStringLiteral("Sandmond"), QStringLiteral("Tiefsee")}));
  const QByteArray shipped = ReadAll(PresetFolder() + QStringLiteral("/sandmond.pla"));
  QVERIFY(!shipped.isEmpty());
  Ui(w).OpenPresetMenu->actions()[2]->trigger();
  QCOMPARE(w.Planet.Name, std::string("Sandmond"));
  QVERIFY(w.Untitled());
  QVERIFY(!w.isWindowModified());
  QCOMPARE(w.UndoStack().count(), 0);
  QVERIFY(f.dialogs->errors.isEmpty());
  f.dialogs->fileAnswers.push_back(std::nullopt);
  Ui(w).Speichern1->trigger();
  QCOMPARE(f.dialogs->requests.size(), std::size_t{1});
  QCOMPARE(ReadAll(PresetFolder() + QStringLiteral("/sandmond.pla")), shipped);
}

// A random planet from a typed seed: the same seed gives the same planet,
// the seed is named in the status line and proposed again, next run too; a
// seed that is no whole number in range is refused by name.
void MainGenesisTest::RandomPlanetFromSeed() {
  Fixture f;
  TForm1& w = f.form;
  f.dialogs->textAnswers.push_back(QStringLiteral(" 18446744073709551615 "));
  Ui(w).RandomFromSeed1->trigger();
  QCOMPARE(w.statusBar()->currentMessage(),
           QStringLiteral("Random planet of seed 18446744073709551615"));
  QVERIFY(w.Untitled());
  QVERIFY(!w.isWindowModified());
  const UnitPlanet::PlanetRec first = w.Planet;
  RandomGenerator rng(18446744073709551615ULL);
  UnitPlanet::PlanetRec expected;
  UnitPlanet::RandomPlanet(expected, rng);
  for (int k = 1; k <= 4; ++k)
    QCOMPARE(w.Planet.NumberedLayer(k).Seed, expected.NumberedLayer(k).Seed);
  QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')),
           QStringLiteral("Undo Random Planet"));
  // The button's planet names its seed too.
  Ui(w).SpeedButton7->click();
  QVERIFY(w.statusBar()->currentMessage().startsWith(QStringLiteral("Random planet of seed ")));
  for (const char* refused : {"-1", "18446744073709551616", "12a", ""}) {
    f.dialogs->textAnswers.push_back(QString::fromLatin1(refused));
    const UnitPlanet::PlanetRec before = w.Planet;
    Ui(w).RandomFromSeed1->trigger();
    QVERIFY(w.Planet == before);
    QVERIFY(f.dialogs->errors.last().contains(QStringLiteral("whole number from 0 to")));
  }
  Fixture next;
  next.dialogs->textAnswers.push_back(std::nullopt);
  Ui(next.form).RandomFromSeed1->trigger();
  QCOMPARE(next.dialogs->textProposals.last(), QString::number(w.LastRandomSeed));
  next.dialogs->textAnswers.push_back(QStringLiteral("18446744073709551615"));
  Ui(next.form).RandomFromSeed1->trigger();
  QVERIFY(next.form.Planet == first);
}

// Rivers and lakes, off at start: on, the drainage is made off the window's
// thread and its water drawn over the view and the map; each pixel is the
// picture's own or its water tint. Kept per planet, left behind when the
// planet changes, and off again the picture is the one without it.
void MainGenesisTest::RiversAndLakes() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!Ui(w).RiversLakesAction->isChecked());
  Ui(w).SteadySpeckleAction->trigger();  // the same view, the same picture
  w.show();
  Ui(w).MapDock->show();
  Ui(w).SpeedButton1->click();
  QTRY_VERIFY_WITH_TIMEOUT(!Ui(w).MapPane->Map().isNull(), 60000);
  const QImage bare = Ui(w).PlanetBild->Picture().copy();
  QCOMPARE(Ui(w).MapPane->Shown(), Ui(w).MapPane->Map());
  Ui(w).RiversLakesWork->SetGrid(64);
  Ui(w).RiversLakesAction->trigger();
  QVERIFY(Ui(w).RiversLakesWork->Working());
  QTRY_VERIFY_WITH_TIMEOUT(Ui(w).PlanetBild->Water() != nullptr, 30000);
  QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Rivers and lakes drawn"));
  const QImage wet = Ui(w).PlanetBild->Picture().copy();
  QCOMPARE(wet.size(), bare.size());
  int rivers = 0, lakes = 0;
  for (int y = 0; y < wet.height(); ++y)
    for (int x = 0; x < wet.width(); ++x) {
      const QRgb was = bare.pixel(x, y) & 0xFFFFFFu, is = wet.pixel(x, y) & 0xFFFFFFu;
      if (is == was) continue;
      if (is == TintPixel(was, WaterMarks::Mark::River)) ++rivers;
      else if (is == TintPixel(was, WaterMarks::Mark::Lake)) ++lakes;
      else QFAIL(qPrintable(QStringLiteral("pixel %1, %2 is neither ground nor water").arg(x).arg(y)));
      QVERIFY(Ui(w).PlanetBild->SpotAt(QPoint(x, y)).has_value());  // on the disc
    }
  QVERIFY(rivers > 0);
  QVERIFY(lakes > 0);
  QVERIFY(Ui(w).MapPane->Shown() != Ui(w).MapPane->Map());

  // The marks: a pixel as wide as 2^L cells of the grid reads the grid of
  // 2^L times its side, where a river is a block of cells of which one
  // drains MinArea * 4^L; lakes are the drainage's on the finest grid.
  const Water::CubeSphere grid(64, w.Planet.Radius);
  const Water::PlanetHeights terrain(w.Planet, 64, Exec::Execution::Best());
  const Water::Drainage d =
      Water::ComputeDrainage(grid, terrain, Exec::Execution::Best(), Water::DrainageOptions{});
  const double minArea = Water::DefaultMinAreaKm2(grid);
  const WaterMarks& marks = *Ui(w).PlanetBild->Water();
  QCOMPARE(marks.Levels(), WaterMarks::MarkLevels);
  const double cell = std::numbers::pi / 2.0 / 64;
  for (int level = 0; level < marks.Levels(); ++level) {
    const int b = 1 << level;
    for (int face = 0; face < 6; ++face)
      for (int row = 0; row < 64; row += 3)
        for (int column = 0; column < 64; column += 5) {
          bool river = false;
          for (int r = row / b * b; r < row / b * b + b; ++r)
            for (int c = column / b * b; c < column / b * b + b; ++c) {
              const Water::CellIndex k = grid.Cell(face, c, r);
              river = river || (!d.sea[k] && d.lake[k] < 0 && d.areaKm2[k] >= minArea * b * b);
            }
          const Water::CellIndex at = grid.Cell(face, column, row);
          const WaterMarks::Mark m = marks.At(grid.Centre(at), cell * b);
          if (river) QCOMPARE(m, WaterMarks::Mark::River);
          else if (level == 0) QCOMPARE(m, d.lake[at] >= 0 ? WaterMarks::Mark::Lake
                                                         : WaterMarks::Mark::None);
          else QVERIFY(m != WaterMarks::Mark::River);
        }
  }

  // Another planet: no water drawn until its own is made; back, at once.
  const UnitPlanet::PlanetRec first = w.Planet;
  Ui(w).SpeedButton7->click();
  QVERIFY(Ui(w).PlanetBild->Water() == nullptr);
  QVERIFY(Ui(w).RiversLakesWork->Working());
  Ui(w).UndoAction->trigger();
  QVERIFY(w.Planet == first);
  QVERIFY(!Ui(w).RiversLakesWork->Working());  // the other planet's work cancelled
  QVERIFY(Ui(w).PlanetBild->Water() != nullptr);
  QCOMPARE(Ui(w).PlanetBild->Picture(), wet);

  // Off: the pictures without water, and kept off for the next run.
  Ui(w).RiversLakesAction->trigger();
  QVERIFY(!Ui(w).RiversLakesAction->isChecked());
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);
  QCOMPARE(Ui(w).MapPane->Shown(), Ui(w).MapPane->Map());
  Fixture next;
  QVERIFY(!Ui(next.form).RiversLakesAction->isChecked());
}

// Biomes, off at start: on, the climate is made off the window's thread and
// the view's land painted in its biomes' colours; the sea and the sky keep
// their pixels, the readout names the biome, and off again the picture is
// the one without it.
void MainGenesisTest::Biomes() {
  Fixture f;
  TForm1& w = f.form;
  QVERIFY(!Ui(w).BiomesAction->isChecked());
  Ui(w).SteadySpeckleAction->trigger();  // the same view, the same picture
  w.show();
  Ui(w).MapDock->show();
  Ui(w).SpeedButton1->click();
  QTRY_VERIFY_WITH_TIMEOUT(!Ui(w).MapPane->Map().isNull(), 60000);
  const QImage bare = Ui(w).PlanetBild->Picture().copy();
  Ui(w).BiomesWork->SetGrid(64);
  Ui(w).BiomesAction->trigger();
  QVERIFY(Ui(w).BiomesWork->Working());
  QTRY_VERIFY2_WITH_TIMEOUT(Ui(w).PlanetBild->Biomes() != nullptr,
                            qPrintable(w.statusBar()->currentMessage()), 30000);
  QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Biomes painted"));
  const QImage painted = Ui(w).PlanetBild->Picture().copy();
  QCOMPARE(painted.size(), bare.size());
  const LandChange change = ChangeOnLand(bare, painted, *Ui(w).PlanetBild, w.Planet);
  QVERIFY2(change.offLand.isEmpty(), qPrintable(change.offLand));
  QVERIFY(change.land > 0);
  QVERIFY(change.changed > change.land / 2);

  // The readout under the pointer: temperature, precipitation and biome
  Hover(Ui(w).PlanetBild, QPointF(200.5, 200.5));
  const std::optional<TPlanetView::Spot> spot = Ui(w).PlanetBild->SpotAt(QPoint(200, 200));
  QVERIFY(spot);
  const BiomeMarks::Cell cell =
      Ui(w).PlanetBild->Biomes()->At(Maps::DirectionAt(spot->lon, spot->lat));
  QVERIFY(Ui(w).HoverLabel->text().endsWith(
      QStringLiteral(", %1 °C, %2 mm/yr, %3")
          .arg(FormatNumber("%.1f", cell.temperatureC + 0.0),
               FormatNumber("%.0f", cell.precipitationMm + 0.0),
               QString::fromUtf8(Climate::InfoOf(cell.biome).name))));

  // Off: the picture without biomes, and kept off for the next run.
  Ui(w).BiomesAction->trigger();
  QVERIFY(!Ui(w).BiomesAction->isChecked());
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);
  Fixture next;
  QVERIFY(!Ui(next.form).BiomesAction->isChecked());
}

// The erosion panel, hidden at the start: the erosion read from a planet
// file shows in it; a typed value is an undo step "Erosion", one out of range
// is refused naming the field and its range; Erode makes the erosion off the
// window's thread, and only "Show the eroded ground" relights the view's land
// (never a pixel off it) and gives the map pane the eroded ground; undo takes
// the planet back to the picture without it, and Save writes the erosion.
void MainGenesisTest::ErosionPanel() {
  Fixture f;
  TForm1& w = f.form;
  TErosionPanel& panel = *Ui(w).ErosionPanel;
  QVERIFY(Ui(w).ErosionDock->isHidden());
  QVERIFY(!panel.ShowsEroded());
  Ui(w).SteadySpeckleAction->trigger();  // the same view, the same picture
  w.show();
  Ui(w).ErosionDock->show();
  Ui(w).MapDock->show();
  UnitPlanet::PlanetRec p = w.Planet;
  p.Erosion.steps = 4;
  p.Erosion.k = 1e-5;
  const QString name = f.Path("eroded.pla");
  UnitPlanet::SavePlanet(name.toStdString(), p);
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).Oeffnen->trigger();
  QCOMPARE(w.Planet.Erosion, p.Erosion);
  QCOMPARE(panel.Steps->value(), 4);
  QCOMPARE(panel.K->text(), QStringLiteral("1e-05"));
  Ui(w).SpeedButton1->click();
  QTRY_VERIFY_WITH_TIMEOUT(!Ui(w).MapPane->Map().isNull(), 60000);
  const QImage bare = Ui(w).PlanetBild->Picture().copy();

  // Typed values: one out of range refused, one taken as an undo step
  panel.K->setText(QStringLiteral("-1"));
  emit panel.K->editingFinished();
  QCOMPARE(w.Planet.Erosion.k, 1e-5);
  QCOMPARE(panel.K->text(), QStringLiteral("1e-05"));
  QCOMPARE(panel.Status(),
           QStringLiteral("Erodibility K: -1 is not allowed; an erodibility from 0 to 1"));
  panel.Uplift->setText(QStringLiteral("0.0002"));
  emit panel.Uplift->editingFinished();
  QCOMPARE(w.Planet.Erosion.uplift, 2e-4);
  QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')), QStringLiteral("Undo Erosion"));
  QVERIFY(w.isWindowModified());
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);

  // Erode: made off the window's thread, shown only when asked for
  Ui(w).ErodeWork->SetGrid(64);
  panel.ErodeButton->click();
  QVERIFY(Ui(w).ErodeWork->Working());
  QVERIFY(panel.CancelButton->isEnabled() && !panel.ErodeButton->isEnabled());
  QTRY_VERIFY2_WITH_TIMEOUT(panel.Status().startsWith(QStringLiteral("Eroded: 4 steps")),
                            qPrintable(panel.Status()), 60000);
  QVERIFY(panel.ErodeButton->isEnabled() && !panel.CancelButton->isEnabled());
  QCOMPARE(panel.Progress->value(), 100);  // made, not idle
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);
  panel.ShowEroded->click();
  QVERIFY(Ui(w).PlanetBild->Erosion() != nullptr);
  const QImage eroded = Ui(w).PlanetBild->Picture().copy();
  QCOMPARE(eroded.size(), bare.size());
  const LandChange change = ChangeOnLand(bare, eroded, *Ui(w).PlanetBild, w.Planet);
  QVERIFY2(change.offLand.isEmpty(), qPrintable(change.offLand));
  QVERIFY2(change.changed > change.land / 20,
           qPrintable(QStringLiteral("%1 of %2").arg(change.changed).arg(change.land)));
  QTRY_VERIFY_WITH_TIMEOUT(Ui(w).MapPane->ShowsErosion(), 60000);

  // Undo: the planet without the uplift, whose erosion is not made
  Ui(w).UndoAction->trigger();
  QCOMPARE(w.Planet.Erosion.uplift, 0.0);
  QCOMPARE(panel.Uplift->text(), QStringLiteral("0"));
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);
  QTRY_VERIFY_WITH_TIMEOUT(!Ui(w).MapPane->ShowsErosion(), 60000);
  // Redo: the erosion kept
  Ui(w).RedoAction->trigger();
  QCOMPARE(Ui(w).PlanetBild->Picture(), eroded);

  // Saved with the planet
  Ui(w).Speichern1->trigger();
  UnitPlanet::PlanetRec back;
  QCOMPARE(UnitPlanet::LoadPlanet(name.toStdString(), back), UnitPlanet::LoadStatus::Accepted);
  QCOMPARE(back.Erosion, w.Planet.Erosion);
  QVERIFY(ReadAll(name).contains("Hebung: \t2e-04\r\n"));

  // Off: the pictures as without erosion
  panel.ShowEroded->click();
  QCOMPARE(Ui(w).PlanetBild->Picture(), bare);
}

// A window narrower than the design folds its frame: the view's column
// comes first, its view of 400 pixels and every control under it in sight,
// the pages right after it and the file lists last, the whole scrolling
// sideways; at the design's width again every control is back in its place.
void MainGenesisTest::NarrowWindowFolds() {
  Fixture f;
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
  QVERIFY(scroll);
  const QSize frame = w.size() - scroll->size();
  const int bar = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &w);
  // 785 pixels across: an 800-pixel screen less the frame
  QVERIFY(w.minimumWidth() <= frame.width() + 785);
  w.resize(frame + QSize(785, 661 + bar));
  QTRY_COMPARE(scroll->viewport()->width(), 785);
  QCOMPARE(Ui(w).PlanetBild->size(), QSize(400, 400));
  QWidget* port = scroll->viewport();
  for (QWidget* c : std::initializer_list<QWidget*>{
           Ui(w).PlanetBild, Ui(w).Label12, Ui(w).CheckBox2, Ui(w).LivePreviewBox,
           Ui(w).SpeedButton9, Ui(w).SpeedButton2, Ui(w).SpeedButton1}) {
    const QRect r(c->mapTo(port, QPoint(0, 0)), c->size());
    QVERIFY2(r.left() >= 0 && r.right() < port->width() && r.bottom() < port->height(),
             qPrintable(c->metaObject()->className()));
  }
  QCOMPARE(Ui(w).PageControl1->x(), 415);
  QCOMPARE(Ui(w).Panel1->x(), 835);
  // Back at the design's width (the height as the screen leaves it)
  w.resize(frame + QSize(995, 661));
  QTRY_COMPARE(scroll->viewport()->width(), 995);
  QCOMPARE(Ui(w).PlanetBild->pos(), QPoint(584, 24));
  QCOMPARE(Ui(w).PlanetBild->width(), 400);
  QCOMPARE(Ui(w).PageControl1->pos(), QPoint(150, 0));
  QCOMPARE(Ui(w).Panel1->pos(), QPoint(0, 0));
  QCOMPARE(Ui(w).SpeedButton2->x(), 948);
  QCOMPARE(Ui(w).SpeedButton1->x(), 584);
}

// Every slider has a number field with the slider's range and steps; a
// typed value moves the slider as a hand would (one undo step named for it,
// a value between steps taken to the nearest), and the slider's moves show
// in the field.
void MainGenesisTest::NumberFieldsBesideSliders() {
  Fixture f;
  TForm1& w = f.form;
  std::vector<TTrackBar*> sliders;
  for (const Binding::Row& r : Binding::Rows())
    if (r.slider) sliders.push_back(Ui(w).*r.slider);
  QCOMPARE(Ui(w).NumberFields.size(), sliders.size());
  for (std::size_t k = 0; k < sliders.size(); ++k) {
    const TNumberField* field = Ui(w).NumberFields[k];
    QCOMPARE(field->Slider(), sliders[k]);
    QCOMPARE(field->minimum(), sliders[k]->Min() * field->singleStep());
    QCOMPARE(field->maximum(), sliders[k]->Max() * field->singleStep());
    QCOMPARE(field->value(), sliders[k]->Position() * field->singleStep());
  }
  auto fieldOf = [&](TTrackBar* slider) {
    for (TNumberField* field : Ui(w).NumberFields)
      if (field->Slider() == slider) return field;
    return static_cast<TNumberField*>(nullptr);
  };
  const struct {
    TTrackBar* slider;
    const char* typed;
    int position;
    double planet;
    const char* step;
  } cases[] = {
      {Ui(w).Wasser, "0.3", 30, 0.3, "Undo Water"},
      {Ui(w).Radius, "6375", 638, 6380.0, "Undo Radius"},  // to the nearest step of 10 km
      {Ui(w).LichtX, "-0.25", -25, -0.25, "Undo Light X"},
  };
  for (const auto& c : cases) {
    TNumberField* field = fieldOf(c.slider);
    QVERIFY(field);
    const int steps = w.UndoStack().index(), before = c.slider->Position();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    QCOMPARE(c.slider->Position(), before);  // nothing before Enter
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(c.slider->Position(), c.position);
    QCOMPARE(field->value(), c.position * field->singleStep());
    QCOMPARE(w.UndoStack().index(), steps + 1);
    QCOMPARE(Ui(w).UndoAction->text().remove(QLatin1Char('&')), QString::fromLatin1(c.step));
    Ui(w).UndoAction->trigger();
    QCOMPARE(c.slider->Position(), before);
    QCOMPARE(field->value(), before * field->singleStep());
  }
  QCOMPARE(w.Planet.Wasseranteil, 0.5);
  // A slider moved by hand shows in its field.
  Ui(w).Wasser->SetPosition(71);
  QCOMPARE(fieldOf(Ui(w).Wasser)->value(), 0.71);
  QCOMPARE(w.Planet.Wasseranteil, 0.71);
}

// A random planet makes the window's planet untitled; undone, the file
// opened before is the window's again (its title, what Save writes and
// what counts as unmodified), and redone, untitled again.
void MainGenesisTest::UndoRandomPlanetKeepsTheFile() {
  Fixture f;
  TForm1& w = f.form;
  UnitPlanet::PlanetRec p = w.Planet;
  p.Name = "Gaia";
  const QString name = f.Path("gaia.pla");
  UnitPlanet::SavePlanet(name.toStdString(), p);
  f.dialogs->fileAnswers.push_back(name);
  Ui(w).Oeffnen->trigger();
  const QString opened = ShownTitle(w);
  QVERIFY(opened.startsWith(QStringLiteral("gaia.pla")));
  Ui(w).SpeedButton7->click();
  QVERIFY(w.Untitled());
  QVERIFY(ShownTitle(w).startsWith(QStringLiteral("Untitled")));
  const UnitPlanet::PlanetRec random = w.Planet;
  Ui(w).UndoAction->trigger();
  QCOMPARE(ShownTitle(w), opened);
  QCOMPARE(w.PlanetFileName, name);
  QVERIFY(!w.isWindowModified());
  QCOMPARE(w.Planet.Name, std::string("Gaia"));
  Ui(w).RedoAction->trigger();
  QVERIFY(w.Untitled());
  QVERIFY(!w.isWindowModified());
  for (int k = 1; k <= UnitPlanet::LayerCount; ++k)
    QCOMPARE(w.Planet.NumberedLayer(k).Seed, random.NumberedLayer(k).Seed);
  // A change after the undo keeps the file it was made on.
  Ui(w).UndoAction->trigger();
  Ui(w).Wasser->SetPosition(Ui(w).Wasser->Position() + 5);
  QVERIFY(w.isWindowModified());
  Ui(w).UndoAction->trigger();
  QCOMPARE(w.PlanetFileName, name);
  QVERIFY(!w.isWindowModified());
}

// As the map dialog does for `map`: each option of the tool's `export` and
// `mesh` has a control in its dialog, or a written
// reason why the window does without it; a name of no option has neither.
void MainGenesisTest::ViewAndGlobeDialogsExpressTheToolsOptions() {
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng;
  UnitPlanet::DefaultPlanet(planet, rng);
  const ViewExportDialog view(planet, ViewExportChoice{});
  for (const Maps::MapOption& o : Maps::ViewOptions())
    QVERIFY2((view.ControlOf(o.name) != nullptr) != (ViewOptionNotInDialog(o.name) != nullptr),
             o.name);
  const GlobeExportDialog globe(planet, Globe::GlobeRequest{});
  for (const Maps::MapOption& o : Globe::GlobeOptions())
    QVERIFY2((globe.ControlOf(o.name) != nullptr) != (GlobeOptionNotInDialog(o.name) != nullptr),
             o.name);
  QVERIFY(!view.ControlOf("no-such-option") && !ViewOptionNotInDialog("no-such-option"));
  QVERIFY(!globe.ControlOf("no-such-option") && !GlobeOptionNotInDialog("no-such-option"));
}

QTEST_MAIN(MainGenesisTest)
#include "MainGenesisTest.moc"

void MainGenesisTest::DragTurnsTheGlobe() {
  Fixture f;
  TForm1& w = f.form;
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  // The default disc has a radius of 100 pixels: the point in the middle,
  // dragged 50 pixels to the right, is then shown there (the disc's depth at
  // half the radius makes that a turn of 34.3 degrees); the press starts no
  // turn by a click.
  const double z = 2.0 * std::sqrt(0.75) - 1.0;
  Drag(Ui(w).PlanetBild, QPointF(200, 200), QPointF(250, 200), 5);
  QTRY_COMPARE(drawn.count(), 1);  // one picture once the hand rests
  QVERIFY(std::fabs(w.Planet.Neigung - std::atan2(0.5, z)) < 1e-6);
  QVERIFY(std::fabs(w.Planet.Schwenkung) < 1e-9);
  QVERIFY(std::fabs(w.Planet.Drehung) < 1e-9);
  QCOMPARE(Ui(w).AnglesLabel->Caption(), QStringLiteral("Turn, tilt, swing: 0.00°, 34.33°, 0.00°"));
  QVERIFY(w.isWindowModified());
  // The point in the middle went right: the middle shows what lay left.
  // (A search's last bit may leave a -0.00000.)
  QCOMPARE(Ui(w).Label13->Caption().replace(QStringLiteral("-0.00000"), QStringLiteral("0.00000")),
           QStringLiteral("Coordinates: -0.56401, 0.00000, 0.82577"));
  // "0°" turns it all back; upward from there is a swing.
  Ui(w).SpeedButton2->click();
  Drag(Ui(w).PlanetBild, QPointF(200, 200), QPointF(200, 170), 3);
  QTRY_COMPARE(drawn.count(), 3);
  QVERIFY(std::fabs(w.Planet.Schwenkung - std::atan2(0.3, 2.0 * std::sqrt(0.91) - 1.0)) < 1e-6);
  QVERIFY(std::fabs(w.Planet.Neigung) < 1e-9);
  Ui(w).SpeedButton2->click();
  QCOMPARE(Ui(w).AnglesLabel->Caption(), QStringLiteral("Turn, tilt, swing: 0.00°, 0.00°, 0.00°"));
  // A point grabbed anywhere stays under the pointer through a drag of a
  // turned planet, and a drag beyond the rim keeps turning.
  w.Planet.Drehung = 0.4;
  w.Planet.Neigung = -0.7;
  w.Planet.Schwenkung = 0.5;
  Ui(w).SpeedButton1->click();
  UnitPlanet::Vector3D held;
  QVERIFY(UnitPlanet::PickSurfacePoint(400, 400, w.Planet, w.ViewExtent, 170, 230, held));
  Drag(Ui(w).PlanetBild, QPointF(170.5, 230.5), QPointF(240.5, 190.5), 7);
  UnitPlanet::Vector3D under;
  QVERIFY(UnitPlanet::PickSurfacePoint(400, 400, w.Planet, w.ViewExtent, 240, 190, under));
  const double heldLength = std::hypot(held.x, held.y, held.z);
  const double underLength = std::hypot(under.x, under.y, under.z);
  QVERIFY(std::hypot(held.x / heldLength - under.x / underLength,
                     held.y / heldLength - under.y / underLength,
                     held.z / heldLength - under.z / underLength) < 1e-6);
  const double before = w.Planet.Neigung;
  Drag(Ui(w).PlanetBild, QPointF(200, 200), QPointF(390, 200), 19);
  QVERIFY(std::isfinite(w.Planet.Neigung) && w.Planet.Neigung != before);
  Ui(w).SpeedButton2->click();
  // A short wobble is a click: the planet turns to the pressed point.
  Drag(Ui(w).PlanetBild, QPointF(250, 200), QPointF(251, 200), 1);
  QCOMPARE(w.Planet.Neigung, std::atan2(-0.5, z));
  // A drag on a view zoomed out to no disc, or in to one point, turns
  // nothing and keeps the angles finite.
  for (const double extent : {std::numeric_limits<double>::infinity(), 0.0}) {
    w.ViewExtent = extent;
    Ui(w).SpeedButton1->click();
    Drag(Ui(w).PlanetBild, QPointF(100, 100), QPointF(300, 300), 4);
    QCoreApplication::processEvents();
    QCOMPARE(w.Planet.Neigung, std::atan2(-0.5, z));
  }
}

void MainGenesisTest::ZoomKeysAndWheel_data() {
  QTest::addColumn<double>("start");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<double>("after");  // the extent after the first half
  for (const double start : {24000.0, 12345.678, 0.1 + 0.2}) {
    const QByteArray s = QByteArray::number(start);
    QTest::newRow(s + " +-") << start << "+-" << start / 1.5;
    QTest::newRow(s + " -+") << start << "-+" << start * 1.5;
    QTest::newRow(s + " ++--") << start << "++--" << start / 1.5 / 1.5;
    QTest::newRow(s + " +++---") << start << "+++---" << start / 1.5 / 1.5 / 1.5;
  }
}

// The keys and the wheel step by 1.5 both ways, and a step back returns
// exactly to the extent before.
void MainGenesisTest::ZoomKeysAndWheel() {
  QFETCH(double, start);
  QFETCH(QString, keys);
  QFETCH(double, after);
  Fixture f;
  TForm1& w = f.form;
  for (const bool wheel : {false, true}) {
    w.ViewExtent = start;
    const qsizetype half = keys.size() / 2;
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const bool in = keys[i] == QLatin1Char('+');
      if (wheel)
        Wheel(Ui(w).PlanetBild, in ? 120 : -120);
      else
        (in ? Ui(w).ZoomInAction : Ui(w).ZoomOutAction)->trigger();
      if (i + 1 == half) QCOMPARE(w.ViewExtent, after);
    }
    QCOMPARE(w.ViewExtent, start);
  }
  // Half notches of a fine wheel add up to one step.
  w.ViewExtent = start;
  Wheel(Ui(w).PlanetBild, 60);
  QCOMPARE(w.ViewExtent, start);
  Wheel(Ui(w).PlanetBild, 60);
  QCOMPARE(w.ViewExtent, start / 1.5);
  // The buttons keep their factors.
  Ui(w).SpeedButton4->click();
  QCOMPARE(w.ViewExtent, start / 1.5 * 0.66);
}

// Zooming out stops where the whole disc is small in the view (16 radii);
// an extent beyond stays, and zooming in has no limit.
void MainGenesisTest::ZoomOutStopsAtLimit() {
  Fixture f;
  TForm1& w = f.form;
  const double limit = 16.0 * w.Planet.Radius;
  QCOMPARE(w.MaxZoomOutExtent(), limit);
  Ui(w).SpeedButton8->click();  // "- 3.0": 144000, within the limit
  QCOMPARE(w.ViewExtent, 144000.0);
  Ui(w).SpeedButton8->click();
  QCOMPARE(w.ViewExtent, limit);
  Ui(w).SpeedButton3->click();
  QCOMPARE(w.ViewExtent, limit);
  for (int i = 0; i < 3; ++i) Ui(w).ZoomOutAction->trigger();
  Wheel(Ui(w).PlanetBild, -360);
  QCOMPARE(w.ViewExtent, limit);
  // The disc still shows, 25 pixels across.
  QVERIFY((Ui(w).PlanetBild->Picture().pixel(200, 200) & 0xFFFFFF) != 0);
  Ui(w).ZoomInAction->trigger();
  Ui(w).ZoomOutAction->trigger();
  QCOMPARE(w.ViewExtent, limit);
  w.ViewExtent = 5.0 * limit;
  Ui(w).SpeedButton9->click();
  QCOMPARE(w.ViewExtent, 5.0 * limit);
  w.ViewExtent = 1e-300;
  Ui(w).ZoomInAction->trigger();
  QCOMPARE(w.ViewExtent, 1e-300 / 1.5);
}

void MainGenesisTest::MapPaneClickTurnsTheView() {
  Fixture f;
  TForm1& w = f.form;
  w.Planet.Drehung = 0.3;  // kept by the click
  w.AusgebenPlaneten();
  Ui(w).MapPane->resize(256, 128);
  QSignalSpy drawn(&w, &TForm1::ViewDrawn);
  // Places on the back, near a pole and on the near side; the view's middle
  // shows each afterwards, and the angle fields follow.
  const Maps::LonLat places[] = {{-2.1, 0.6}, {2.9, -1.4}, {0.4, 0.1}};
  for (const Maps::LonLat& place : places) {
    const QPointF at = Ui(w).MapPane->PointOf(place);
    QTest::mouseClick(Ui(w).MapPane, Qt::LeftButton, {}, at.toPoint());
    // The place of the pixel clicked, to a fraction of a cell.
    const std::optional<Maps::LonLat> clicked = Ui(w).MapPane->PlaceAt(QPointF(at.toPoint()));
    QVERIFY(clicked);
    const auto middle = Ui(w).PlanetBild->SpotAt(
        QPoint(Ui(w).PlanetBild->Width() / 2, Ui(w).PlanetBild->Height() / 2));
    QVERIFY(middle);
    QVERIFY2(std::fabs(middle->lat - clicked->lat) < 1e-9 &&
                 std::fabs(std::remainder(middle->lon - clicked->lon, 2 * M_PI)) < 1e-9,
             qPrintable(QStringLiteral("middle %1, %2; clicked %3, %4")
                            .arg(middle->lon)
                            .arg(middle->lat)
                            .arg(clicked->lon)
                            .arg(clicked->lat)));
    QCOMPARE(w.Planet.Drehung, 0.3);
    QVERIFY(Ui(w).AnglesLabel->Caption().contains(
        FormatNumber("%.2f", w.Planet.Neigung * 180 / M_PI + 0.0) + QStringLiteral("°")));
  }
  // One picture per click, and a turn is a change of the planet.
  QCOMPARE(drawn.count(), 3);
  QVERIFY(w.PlanetModified());
  // Off the map (the pane wider than 2:1): nothing.
  Ui(w).MapPane->resize(400, 100);
  const double neigung = w.Planet.Neigung;
  QTest::mouseClick(Ui(w).MapPane, Qt::LeftButton, {}, QPoint(10, 50));
  QCOMPARE(drawn.count(), 3);
  QCOMPARE(w.Planet.Neigung, neigung);
}

void MainGenesisTest::MapPaneDropsOutdatedMaps() {
  Fixture f;
  TForm1& w = f.form;
  TMapPane& pane = *Ui(w).MapPane;
  UnitPlanet::PlanetRec first = w.Planet, second = w.Planet;
  second.Wasseranteil = 0.9;
  pane.Request(first, w.Execution);
  pane.Request(second, w.Execution);
  QCOMPARE(pane.LatestRequest(), 2);
  // A map of the first request arriving late is dropped.
  QImage stale(512, 256, QImage::Format_RGB888);
  stale.fill(Qt::magenta);
  pane.Deliver(1, stale);
  QCOMPARE(pane.ShownRequest(), 0);
  QVERIFY(pane.Map().isNull());
  QTRY_COMPARE_WITH_TIMEOUT(pane.ShownRequest(), 2, 60000);
  // The map is the maps' relief map of the second planet, cell for cell.
  Maps::MapRequest request;
  request.kind = Maps::Kind::Color;
  request.relief = true;
  request.width = 512;
  const Maps::MapSampler sampler(request, second, w.Execution);
  std::vector<std::uint8_t> rgb(512 * 256 * 3);
  Raster::RowBand band;
  band.rowCount = 256;
  band.width = 512;
  band.rgb = rgb;
  sampler.Fill(Maps::MapPart{Maps::CubeFace::PosX, 0, 0, 512, 256}, band);
  const QImage& map = pane.Map();
  QCOMPARE(map.size(), QSize(512, 256));
  for (int r = 0; r < 256; ++r)
    QVERIFY(std::equal(rgb.begin() + r * 512 * 3, rgb.begin() + (r + 1) * 512 * 3,
                       map.constScanLine(r)));
  // The window asks for a map each time the view is drawn, once the pane
  // shows; a drawing made while the last map is still coming outdates it.
  w.show();
  Ui(w).MapDock->show();
  const int before = pane.LatestRequest();
  w.Planet.Wasseranteil = 0.3;
  w.SpeedButton1Click();
  w.Planet.Wasseranteil = 0.4;
  w.SpeedButton2Click();
  QCOMPARE(pane.LatestRequest(), before + 2);
  // A turn alone changes no map: the pane keeps the one coming.
  w.Planet.Neigung = 0.8;
  w.AusgebenPlaneten();
  QCOMPARE(pane.LatestRequest(), before + 2);
  QTRY_COMPARE_WITH_TIMEOUT(pane.ShownRequest(), pane.LatestRequest(), 60000);
  Ui(w).MapDock->hide();
  w.SpeedButton1Click();
  QCOMPARE(pane.LatestRequest(), before + 2);
}

void MainGenesisTest::HoverReadout() {
  Fixture f;
  TForm1& w = f.form;
  // The middle of the unturned view is longitude 0, latitude 0; a point to
  // the right lies east, one above it north (the maps' frame).
  const double z = 2.0 * std::sqrt(0.75) - 1.0;
  const struct {
    QPoint at;
    double lon, lat;  // degrees
  } cases[] = {
      {{200, 200}, 0.0, 0.0},
      {{250, 200}, std::atan2(0.5, z) * 180 / M_PI, 0.0},
      {{200, 150}, 0.0, std::atan2(0.5, std::hypot(0.0, z)) * 180 / M_PI},
  };
  for (const auto& c : cases) {
    Hover(Ui(w).PlanetBild, QPointF(c.at) + QPointF(0.5, 0.5));
    const std::optional<double> height = Ui(w).PlanetBild->Cache().HeightAt(c.at.y(), c.at.x());
    QVERIFY(height && *height >= 0.0 && *height <= 1.0);
    // Metres above sea level beside 0..1: the default planet (12000 km,
    // water share 0.5) spans -11000..9000 m times 12000 / 6371.
    const double r = 12000.0 / 6371.0;
    const double metres = (*height - 0.5) * (9000.0 * r - -11000.0 * r);
    QCOMPARE(Ui(w).HoverLabel->text(),
             QStringLiteral("Latitude %1°, longitude %2°, height %3 (%4 m)")
                 .arg(FormatNumber("%.2f", c.lat), FormatNumber("%.2f", c.lon),
                      FormatNumber("%.3f", *height), FormatNumber("%.0f", metres + 0.0)));
  }
  // A radius that gives no range of metres shows 0..1 alone.
  UnitPlanet::PlanetRec flat = w.Planet;
  flat.Radius = 0.0;
  QVERIFY(!MetresAboveSea(flat, 0.5));
  // Off the disc, and off the view: nothing.
  Hover(Ui(w).PlanetBild, QPointF(5, 5));
  QVERIFY(Ui(w).HoverLabel->text().isEmpty());
  Hover(Ui(w).PlanetBild, QPointF(200, 200));
  QVERIFY(!Ui(w).HoverLabel->text().isEmpty());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Ui(w).PlanetBild, &leave);
  QVERIFY(Ui(w).HoverLabel->text().isEmpty());
}

void MainGenesisTest::ViewSaysWhatItShows() {
  Fixture f;
  TForm1& w = f.form;
  QCOMPARE(Ui(w).PlanetBild->Shows(), QStringLiteral("Whole planet"));
  Ui(w).PageControl1->setCurrentIndex(1);
  Ui(w).TabControl1->Tabs()->setCurrentIndex(1);  // "Layer 2": drawn alone
  QCOMPARE(Ui(w).PlanetBild->Shows(), QStringLiteral("Layer 2 alone"));
  Ui(w).SpeedButton9->click();  // a zoom draws the whole planet again
  QCOMPARE(Ui(w).PlanetBild->Shows(), QStringLiteral("Whole planet"));
  Ui(w).SPGenesisEinzeln->click();
  QCOMPARE(Ui(w).PlanetBild->Shows(), QStringLiteral("Layer 2 alone"));
  Ui(w).SpeedButton1->click();  // "Duvadad"
  QCOMPARE(Ui(w).PlanetBild->Shows(), QStringLiteral("Whole planet"));
}

// A larger window gives a larger view with the same framing: the half-width
// stands for the extent, so the disc grows with the view.
void MainGenesisTest::ResizeKeepsFraming() {
  Fixture f(false);
  TForm1& w = f.form;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QWidget* client = Ui(w).Panel1->parentWidget();
  QVERIFY(client->width() >= 995 && client->height() >= 661);
  const QSize grow(300, 200);
  w.setMinimumSize(0, 0);
  w.resize(w.size() + QSize(995, 661) - w.centralWidget()->size() + grow);
  QTRY_COMPARE(Ui(w).PlanetBild->size(), QSize(700, 600));
  QTRY_COMPARE(Ui(w).PlanetBild->Picture().size(), QSize(700, 600));
  QCOMPARE(w.ViewExtent, 24000.0);
  QCOMPARE(Ui(w).Label12->Caption(), QStringLiteral("Size  24000.00 km"));
  // Disc of radius 175 around (350, 300).
  const QImage& img = Ui(w).PlanetBild->Picture();
  QVERIFY((img.pixel(350, 300) & 0xFFFFFF) != 0);
  QVERIFY((img.pixel(350 + 170, 300) & 0xFFFFFF) != 0);
  QCOMPARE(img.pixel(350 + 180, 300) & 0xFFFFFF, 0u);
  QCOMPARE(img.pixel(350, 300 - 180) & 0xFFFFFF, 0u);
  // What lies under the view moved down with it; "Duvadad" spans it.
  QCOMPARE(Ui(w).Label12->pos(), QPoint(582, 24 + 600 + 14));
  QCOMPARE(Ui(w).SpeedButton9->geometry(), QRect(584, 24 + 600 + 134, 48, 32));
  QCOMPARE(Ui(w).SpeedButton1->geometry(), QRect(584, 24 + 600 + 178, 700, 32));
  QCOMPARE(Ui(w).FileListBox1->height(), 500 + 200);
  // A drag keeps the grabbed point under the pointer on the larger disc
  // (a fifth of its radius).
  Drag(Ui(w).PlanetBild, QPointF(350, 300), QPointF(350 + 35, 300), 2);
  QTRY_VERIFY(std::fabs(w.Planet.Neigung - std::atan2(0.2, 2.0 * std::sqrt(0.96) - 1.0)) < 1e-6);
  // Back to the design's size, the design's places.
  w.resize(w.size() - grow);
  QTRY_COMPARE(Ui(w).PlanetBild->Picture().size(), QSize(400, 400));
  QCOMPARE(Ui(w).PlanetBild->geometry(), QRect(584, 24, 400, 400));
  QCOMPARE(Ui(w).SpeedButton1->geometry(), QRect(584, 602, 400, 32));
}
