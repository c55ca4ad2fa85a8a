#include "MainGenesis.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <new>
#include <stdexcept>
#include <string>

#include "files/Export.h"
#include "files/FileError.h"
#include "files/PlanetFile.h"
#include "planet/Numerics.h"
#include "shading/PlanetView.h"
#include "surface/Surface.h"

using UnitPlanet::NoiseRec;
using UnitPlanet::PlanetRec;

namespace {

const QString UntitledPlanet = QStringLiteral("SUntitled.pla");
constexpr double StartExtent = 24000.0;
const char* const ProgramTitle = "Vendrola";

// Busy cursor for the lifetime of a long computation.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The slider position that shows `v`: rounded (ties to even) and clamped into
// the slider's range, defined for infinities and NaN (which go to Min).
int PositionFor(const TTrackBar* slider, double v) {
  return static_cast<int>(Numerics::RoundClamped(v, slider->Min(), slider->Max()));
}

std::string LocalName(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString DisplayName(const std::string& fileName) {
  return QFile::decodeName(QByteArray::fromStdString(fileName));
}

char DecimalSeparator() {
  return QLocale().decimalPoint() == QLatin1String(",") ? ',' : '.';
}

}  // namespace

QString FormatNumber(const char* pattern, ...) {
  // The C library formats in the process locale, which QApplication sets from
  // the environment; format in "C" and put in the user's separator after.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  uselocale(previous);
  QString text;
  if (length >= static_cast<int>(sizeof buffer)) {
    // Very large numbers (a zoomed-out extent) need a longer buffer.
    std::string big(static_cast<std::size_t>(length) + 1, '\0');
    uselocale(cLocale);
    va_start(args, pattern);
    std::vsnprintf(big.data(), big.size(), pattern, args);
    va_end(args);
    uselocale(previous);
    text = QString::fromLatin1(big.c_str());
  } else {
    text = QString::fromLatin1(buffer);
  }
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

QString FolderOf(const QString& fileName) {
  QString folder = QFileInfo(fileName).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QDir::toNativeSeparators(folder);
}

// ===========================================================================
// Creation and layout

TForm1::TForm1(std::unique_ptr<DialogService> dialogService, const QString& folder,
               QWidget* parent)
    : QMainWindow(parent),
      dialogs(dialogService ? std::move(dialogService) : std::make_unique<QtDialogService>()),
      programFolder(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vendrola 05/03/05"));
  QFont font;
  // Arial where present, else a sans font of the same metrics.
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Helvetica"),
                    QStringLiteral("sans-serif")});
  font.setPixelSize(13);
  setFont(font);

  BuildMenu();
  BuildFrame();
  BuildGeneralPage();
  BuildLayerPage();
  BuildConnectPage();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildFrame() {
  auto* client = new QWidget(this);
  // The client area below the menu: 995 x 661 of the 1003 x 707 outer frame.
  client->setFixedSize(995, 661);
  client->setAutoFillBackground(true);
  client->setBackgroundRole(QPalette::Button);
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  Panel1 = new QFrame(client);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(0, 0, 151, 661);
  Panel2 = new QFrame(Panel1);
  Panel2->setFrameStyle(QFrame::NoFrame);
  Panel2->setGeometry(1, 1, 149, 28);
  DriveComboBox1 = new TDriveComboBox(Panel2);
  DriveComboBox1->setGeometry(0, 1, 149, 22);
  DirectoryListBox1 = new TDirectoryListBox(Panel1);
  DirectoryListBox1->setGeometry(1, 29, 149, 131);
  FileListBox1 = new TFileListBox(QStringLiteral("*.pla"), Panel1);
  FileListBox1->setGeometry(1, 160, 149, 500);
  DriveComboBox1->DirList = DirectoryListBox1;
  DirectoryListBox1->FileList = FileListBox1;
  DirectoryListBox1->OnChange = [this] {
    DriveComboBox1->ShowDriveOf(DirectoryListBox1->Directory());
  };
  FileListBox1->OnDblClick = [this] { FileListBox1DblClick(); };

  PageControl1 = new TPageControl(136, client);
  PageControl1->setGeometry(150, 0, 420, 660);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("General"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Landscape Layer"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Landscape Connect"));

  PlanetBild = new TPlanetImage(client);
  PlanetBild->setGeometry(584, 24, 400, 400);
  PlanetBild->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    PlanetBildMouseDown(b, m, x, y);
  };
  Label12 = new TLabel(QStringLiteral("Ausdehnung"), client);
  Label12->move(582, 438);
  Label13 = new TLabel(QStringLiteral("Koordinaten"), client);
  Label13->move(582, 462);
  CheckBox2 = new TCheckBox(QStringLiteral("Grayscale"), client);
  CheckBox2->setGeometry(580, 508, 97, 17);
  CheckBox2->OnClick = [this] { CheckBox2Click(); };
  Label18 = new TLabel(QStringLiteral("Zoom out"), client);
  Label18->move(584, 538);
  Label19 = new TLabel(QStringLiteral("Zoom in"), client);
  Label19->move(746, 538);

  struct ViewButton {
    TSpeedButton** button;
    int x, width;
    const char* caption;
    void (TForm1::*handler)();
  };
  const ViewButton viewButtons[] = {
      {&SpeedButton9, 584, 48, "- 6.0", &TForm1::SpeedButton9Click},
      {&SpeedButton8, 636, 48, "- 3.0", &TForm1::SpeedButton8Click},
      {&SpeedButton3, 688, 48, "- 1.5", &TForm1::SpeedButton3Click},
      {&SpeedButton4, 746, 48, "+ 1.5", &TForm1::SpeedButton4Click},
      {&SpeedButton11, 798, 48, "+ 3.0", &TForm1::SpeedButton11Click},
      {&SpeedButton10, 850, 48, "+ 6.0", &TForm1::SpeedButton10Click},
      {&SpeedButton5, 910, 32, "1:1", &TForm1::SpeedButton5Click},
      {&SpeedButton2, 948, 32, "0°", &TForm1::SpeedButton2Click},
  };
  for (const ViewButton& v : viewButtons) {
    auto* b = new TSpeedButton(QString::fromUtf8(v.caption), client);
    b->setGeometry(v.x, 558, v.width, 32);
    const auto handler = v.handler;
    b->OnClick = [this, handler] { (this->*handler)(); };
    *v.button = b;
  }
  SpeedButton1 = new TSpeedButton(QStringLiteral("Duvadad"), client);
  SpeedButton1->setGeometry(584, 602, 400, 32);
  SpeedButton1->OnClick = [this] { SpeedButton1Click(); };
}

void TForm1::BuildGeneralPage() {
  QWidget* page = TabSheet1;
  struct SliderRow {
    TTrackBar** slider;
    TLabel** label;
    int y, min, max, tick, position;
    void (TForm1::*handler)();
  };
  const SliderRow rows[] = {
      {&Wasser, &Label1, 104, 0, 100, 5, 50, &TForm1::WasserChange},
      {&Temperatur1, &Label2, 166, -100, 200, 10, 50, &TForm1::TemperaturChange},
      {&Temperatur2, &Label3, 224, -100, 200, 10, 50, &TForm1::TemperaturChange},
      {&Radius, &Label4, 284, 200, 2000, 100, 300, &TForm1::RadiusChange},
      {&AmbientLicht, &Label17, 358, 0, 1000, 50, 0, &TForm1::AmbientLichtChange},
      {&LichtX, &Label14, 416, -100, 100, 10, 0, &TForm1::LichtXChange},
      {&LichtY, &Label15, 464, -100, 100, 10, 0, &TForm1::LichtXChange},
      {&LichtZ, &Label16, 524, -100, 100, 10, 0, &TForm1::LichtXChange},
  };
  for (const SliderRow& r : rows) {
    auto* label = new TLabel(QStringLiteral("Label1"), page);
    label->move(12, r.y - 24);
    auto* slider = new TTrackBar(page, r.min, r.max, r.tick, r.position);
    slider->setGeometry(4, r.y, 400, 24);
    const auto handler = r.handler;
    slider->OnChange = [this, handler] { (this->*handler)(); };
    *r.slider = slider;
    *r.label = label;
  }
  Name = new TLabel(QStringLiteral("Name"), page);
  Name->move(10, 30);
  Edit2 = new TEdit(QStringLiteral("Edit2"), page);
  Edit2->setGeometry(70, 26, 239, 24);
  Edit2->OnChange = [this] { Edit2Exit(); };
  Edit2->OnExit = [this] { Edit2Exit(); };
  SpeedButton7 = new TSpeedButton(QStringLiteral("Generate Random Planet"), page);
  SpeedButton7->setGeometry(8, 576, 391, 32);
  SpeedButton7->OnClick = [this] { SpeedButton7Click(); };
}

void TForm1::BuildLayerPage() {
  TabControl1 = new TTabControl(
      {QStringLiteral("Layer 1"), QStringLiteral("Layer 2"), QStringLiteral("Layer 3"),
       QStringLiteral("Layer 4")},
      100, TabSheet2);
  TabControl1->setGeometry(0, 0, 412, 629);
  TabControl1->OnChange = [this] { TabControl1Change(); };
  TabControl1->OnEnter = [this] { TabControl1Enter(); };
  QWidget* on = TabControl1;

  RadioGroup1 = new TRadioGroup(
      QStringLiteral("Typ of Landscape"),
      {QStringLiteral("Standard"), QStringLiteral("|Standard|"), QStringLiteral("Multi Fractal"),
       QStringLiteral("Hetero Terrain"), QStringLiteral("Hybrid Multifractal"),
       QStringLiteral("Ridged Multifractal")},
      2, on);
  RadioGroup1->setGeometry(8, 32, 396, 111);
  RadioGroup1->OnClick = [this] { RadioGroup1Click(); };
  Label11 = new TLabel(QStringLiteral("Seed:"), on);
  Label11->move(16, 172);
  Edit1 = new TEdit(QStringLiteral("*.pla"), on);
  Edit1->setGeometry(60, 168, 121, 24);
  SpeedButton6 = new TSpeedButton(QStringLiteral("Random"), on);
  SpeedButton6->setGeometry(192, 168, 123, 22);
  SpeedButton6->OnClick = [this] { SpeedButton6Click(); };

  struct SliderRow {
    TTrackBar** slider;
    TLabel** label;
    const char* caption;
    int labelY, y, min, max, position;
    void (TForm1::*handler)();
  };
  const SliderRow rows[] = {
      {&Noise1Anstieg, &Label5, "Label1", 214, 232, 100, 800, 100, &TForm1::Noise1AnstiegChange},
      {&Noise1Offset, &Label6, "Label1", 269, 287, 0, 200, 100, &TForm1::Noise1OffsetChange},
      {&Noise1FracDim, &Label7, "Label1", 324, 342, 0, 200, 100, &TForm1::Noise1FracDimChange},
      {&Noise1Gamma, &Label8, "Gamma", 380, 398, 1, 300, 100, &TForm1::Noise1GammaChange},
      {&Noise1SchnittU, &Label9, "Schnitt Unten", 435, 453, 0, 100, 0,
       &TForm1::Noise1SchnittUChange},
      {&Noise1SchnittO, &Label10, "Schnitt Oben", 490, 508, 0, 100, 100,
       &TForm1::Noise1SchnittOChange},
  };
  for (const SliderRow& r : rows) {
    auto* label = new TLabel(QString::fromLatin1(r.caption), on);
    label->move(12, r.labelY);
    auto* slider = new TTrackBar(on, r.min, r.max, 10, r.position);
    slider->setGeometry(4, r.y, 400, 24);
    const auto handler = r.handler;
    slider->OnChange = [this, handler] { (this->*handler)(); };
    *r.slider = slider;
    *r.label = label;
  }
  CheckBox1 = new TCheckBox(QStringLiteral("Invert"), on);
  CheckBox1->setGeometry(14, 546, 97, 17);
  CheckBox1->OnClick = [this] { CheckBox1Click(); };
  SPGenesisEinzeln = new TSpeedButton(QStringLiteral("Calculate Landscape Layer"), on);
  SPGenesisEinzeln->setGeometry(8, 578, 396, 22);
  SPGenesisEinzeln->OnClick = [this] { SPGenesisEinzelnClick(); };
}

void TForm1::BuildConnectPage() {
  QWidget* page = TabSheet3;
  struct LayerRow {
    TCheckBox** check;
    TLabel** label;
    TTrackBar** weight;
    const char* caption;
    int checkX, checkY, labelX, sliderX, sliderY;
  };
  const LayerRow rows[] = {
      {&LGCheckBox1, &LGLabel1, &LGTrackBar1, "1", 22, 30, 134, 22, 56},
      {&LGCheckBox2, &LGLabel2, &LGTrackBar2, "2", 24, 200, 134, 18, 224},
      {&LGCheckBox3, &LGLabel3, &LGTrackBar3, "3", 28, 362, 140, 22, 384},
      {&LGCheckBox4, &LGLabel4, &LGTrackBar4, "4", 28, 508, 142, 24, 532},
  };
  for (const LayerRow& r : rows) {
    const QString k = QString::fromLatin1(r.caption);
    auto* check = new TCheckBox(QStringLiteral("Landscape ") + k, page);
    check->setGeometry(r.checkX, r.checkY, 97, 17);
    auto* label = new TLabel(QStringLiteral("LGLabel") + k, page);
    label->move(r.labelX, r.checkY);
    auto* weight = new TTrackBar(page, 0, 100, 10, 100);
    weight->setGeometry(r.sliderX, r.sliderY, 360, 24);
    weight->OnChange = [this] { AuslesenLandGesamt(); };
    *r.check = check;
    *r.label = label;
    *r.weight = weight;
  }
  struct JoinRow {
    TRadioGroup** group;
    const char* caption;
    int x, y;
  };
  const JoinRow joins[] = {
      {&LGRadioGroup2, "L1 ? L2", 22, 94},
      {&LGRadioGroup3, "L12 ? L3", 22, 264},
      {&LGRadioGroup4, "L123 ? L4", 24, 424},
  };
  for (const JoinRow& j : joins) {
    auto* group = new TRadioGroup(QString::fromLatin1(j.caption),
                                  {QStringLiteral("+"), QStringLiteral("*")}, 1, page);
    group->setGeometry(j.x, j.y, 149, 61);
    *j.group = group;
  }
}

void TForm1::BuildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setFont(font());
  Planet1 = MainMenu1->addMenu(QStringLiteral("Planet"));
  Neu1 = Planet1->addAction(QStringLiteral("New"), this, [this] { FormShow(); });
  Oeffnen = Planet1->addAction(QStringLiteral("Open"), this, [this] { OeffnenClick(); });
  Speichern1 = Planet1->addAction(QStringLiteral("Save"), this, [this] { Speichern1Click(); });
  Speichernunter1 =
      Planet1->addAction(QStringLiteral("Save as"), this, [this] { Speichernunter1Click(); });
  Planet1->addSeparator();
  Exportieren1 = Planet1->addMenu(QStringLiteral("Export"));
  bmp1 = Exportieren1->addMenu(QStringLiteral("Bitmap"));
  Terragen1 = Exportieren1->addMenu(QStringLiteral("Terragen"));
  Zentarik1 = Exportieren1->addMenu(QStringLiteral("Zentarik"));
  // Each size entry passes its caption minus one: the last index of the grid.
  struct SizeEntry {
    QAction** action;
    QMenu* menu;
    int size;
    void (TForm1::*exporter)(int);
  };
  const SizeEntry entries[] = {
      {&N2561, bmp1, 256, &TForm1::BMPClick},      {&N5121, bmp1, 512, &TForm1::BMPClick},
      {&N10241, bmp1, 1024, &TForm1::BMPClick},    {&N20481, bmp1, 2048, &TForm1::BMPClick},
      {&N2571, Terragen1, 257, &TForm1::TerragenClick},
      {&N5131, Terragen1, 513, &TForm1::TerragenClick},
      {&N10251, Terragen1, 1025, &TForm1::TerragenClick},
      {&N20491, Terragen1, 2049, &TForm1::TerragenClick},
      {&N2572, Zentarik1, 257, &TForm1::ZentarikClick},
      {&N5132, Zentarik1, 513, &TForm1::ZentarikClick},
      {&N10252, Zentarik1, 1025, &TForm1::ZentarikClick},
      {&N20492, Zentarik1, 2049, &TForm1::ZentarikClick},
  };
  for (const SizeEntry& e : entries) {
    const int n = e.size - 1;
    const auto exporter = e.exporter;
    *e.action = e.menu->addAction(QString::number(e.size), this,
                                  [this, exporter, n] { (this->*exporter)(n); });
  }
  Planet1->addSeparator();
  Beenden1 = Planet1->addAction(QStringLiteral("Exit"), this, [this] { Beenden1Click(); });
}

void TForm1::FormCreate() {
  PlanetFileName = UntitledPlanet;
  PlanetFolder = programFolder;
  BitmapFileName = QStringLiteral("SUntitled.bmp");
  BitmapFolder = programFolder;
  TerragenFileName = QStringLiteral("SUntitled.ter");
  TerragenFolder = programFolder;
  ZentarikFileName = QStringLiteral("SUntitled.fla");
  ZentarikFolder = programFolder;
  PlanetBild->PrepareImage();
  DirectoryListBox1->SetDirectory(programFolder);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown) return;
  shown = true;
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    move(area.center() - frameGeometry().center() + pos());
  }
  FormShow();
}

// ===========================================================================
// Start-up and whole-planet display

void TForm1::FormShow() {
  UnitPlanet::DefaultPlanet(Planet, Rng);
  ViewExtent = StartExtent;
  CurrentLayer = 1;
  ShadeMode = UnitPlanet::ShadeColor;
  CheckBox2->SetChecked(ShadeMode != UnitPlanet::ShadeColor);
  AusgebenAlles();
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

void TForm1::AusgebenPlanetenDaten() {
  Wasser->SetPosition(PositionFor(Wasser, Planet.Wasseranteil * 100.0));
  WasserChange();

  // Both temperature targets before either slider is set: setting the first
  // runs the shared handler with the partner's old position.
  const double m = Planet.MittlereTemperatur, d = Planet.TemperaturDifferenz;
  const int t1 = PositionFor(Temperatur1, m - d / 2.0);
  const int t2 = PositionFor(Temperatur2, m + d / 2.0);
  Temperatur1->SetPosition(t1);
  Temperatur2->SetPosition(t2);
  TemperaturChange();

  Radius->SetPosition(PositionFor(Radius, Planet.Radius / 10.0));
  RadiusChange();

  AmbientLicht->SetPosition(PositionFor(AmbientLicht, Planet.Ambient * 1000.0));
  AmbientLichtChange();

  const double lx = Planet.LichtX, ly = Planet.LichtY, lz = Planet.LichtZ;
  LichtX->SetPosition(PositionFor(LichtX, lx * 100.0));
  LichtY->SetPosition(PositionFor(LichtY, ly * 100.0));
  LichtZ->SetPosition(PositionFor(LichtZ, lz * 100.0));
  LichtXChange();

  Edit2->SetText(QString::fromStdString(Planet.Name));
}

void TForm1::WasserChange() {
  Planet.Wasseranteil = Wasser->Position() / 100.0;
  Label1->SetCaption(QStringLiteral("Water: ") + FormatNumber("%8.2f", Planet.Wasseranteil) +
                     QStringLiteral("%"));
}

void TForm1::TemperaturChange() {
  const int t1 = Temperatur1->Position(), t2 = Temperatur2->Position();
  Planet.TemperaturDifferenz = std::abs(t2 - t1);
  Planet.MittlereTemperatur = t1 + std::abs(t1 - t2) / 2.0;
  Label2->SetCaption(QStringLiteral("Min. Temperature: ") +
                     FormatNumber("%8.2f", static_cast<double>(t1)) + QStringLiteral("°C"));
  Label3->SetCaption(QStringLiteral("Max. Temperature: ") +
                     FormatNumber("%8.2f", static_cast<double>(t2)) + QStringLiteral("°C"));
}

void TForm1::RadiusChange() {
  Planet.Radius = Radius->Position() * 10;
  Label4->SetCaption(QStringLiteral("Radius: ") +
                     FormatNumber("%5d", static_cast<int>(Planet.Radius)) +
                     QStringLiteral(" km"));
}

void TForm1::AmbientLichtChange() {
  Planet.Ambient = AmbientLicht->Position() / 1000.0;
  Planet.Diffus = 1.0 - Planet.Ambient;
  Label17->SetCaption(QStringLiteral("Ambient/Direct Light: ") +
                      FormatNumber("%5.3f", Planet.Ambient));
}

void TForm1::LichtXChange() {
  Planet.LichtX = LichtX->Position() / 100.0;
  Label14->SetCaption(QStringLiteral("Light X: ") + FormatNumber("%4.2f", Planet.LichtX));
  Planet.LichtY = LichtY->Position() / 100.0;
  Label15->SetCaption(QStringLiteral("Light Y: ") + FormatNumber("%4.2f", Planet.LichtY));
  Planet.LichtZ = LichtZ->Position() / 100.0;
  Label16->SetCaption(QStringLiteral("Light Z: ") + FormatNumber("%4.2f", Planet.LichtZ));
}

void TForm1::Edit2Exit() { Planet.Name = Edit2->Text().toStdString(); }

void TForm1::CheckBox2Click() {
  ShadeMode = CheckBox2->Checked() ? UnitPlanet::ShadeGray : UnitPlanet::ShadeColor;
}

void TForm1::AusgebenPlaneten() {
  try {
    const WaitCursor wait;
    UnitPlanet::RenderPlanet(*PlanetBild, Planet, ShadeMode, ViewExtent, Rng, Execution,
                             &PlanetCache);
  } catch (const std::bad_alloc&) {
    dialogs->ShowError(this, QString::fromLatin1(ProgramTitle),
                       tr("Not enough memory to draw the planet."));
    return;
  }
  Label12->SetCaption(QStringLiteral("Size ") + FormatNumber("%9.2f", ViewExtent) +
                      QStringLiteral(" km"));
  // When the middle pixel is off the disc (an extent zoomed out past the
  // planet, or no disc at all), the label shows the zero vector.
  UnitPlanet::Vector3D d;
  UnitPlanet::PickSurfacePoint(PlanetBild->Width(), PlanetBild->Height(), Planet, ViewExtent,
                               PlanetBild->Width() / 2, PlanetBild->Height() / 2, d);
  Label13->SetCaption(QStringLiteral("Coordinates: ") +
                      FormatNumber("%7.5f, %7.5f, %7.5f", d.x, d.y, d.z));
}

// ===========================================================================
// Layer pages

void TForm1::AusgebenLandEinzeln() {
  // Each slider has its own handler, so each target is read right before its
  // slider is set.
  auto layer = [this]() -> NoiseRec& { return Planet.Layer(CurrentLayer); };
  Noise1Anstieg->SetPosition(PositionFor(Noise1Anstieg, layer().Anstieg * 100.0));
  Noise1AnstiegChange();
  Noise1Offset->SetPosition(PositionFor(Noise1Offset, layer().Offset * 100.0));
  Noise1OffsetChange();
  Noise1FracDim->SetPosition(PositionFor(Noise1FracDim, layer().FracDim * 100.0));
  Noise1FracDimChange();
  Noise1Gamma->SetPosition(PositionFor(Noise1Gamma, layer().Gamma * 100.0));
  Noise1GammaChange();
  Noise1SchnittU->SetPosition(PositionFor(Noise1SchnittU, layer().SchnittU * 100.0));
  Noise1SchnittUChange();
  Noise1SchnittO->SetPosition(PositionFor(Noise1SchnittO, layer().SchnittO * 100.0));
  Noise1SchnittOChange();
  RadioGroup1->SetItemIndex(layer().Typ);
  Edit1->SetText(FormatNumber("%5d", static_cast<int>(layer().Seed)));
  CheckBox1->SetChecked(layer().Invertieren);
}

void TForm1::Noise1AnstiegChange() {
  double& v = Planet.Layer(CurrentLayer).Anstieg;
  v = Noise1Anstieg->Position() / 100.0;
  Label5->SetCaption(QStringLiteral("Noise1 - Rise: ") + FormatNumber("%4.2f", v));
}

void TForm1::Noise1OffsetChange() {
  double& v = Planet.Layer(CurrentLayer).Offset;
  v = Noise1Offset->Position() / 100.0;
  Label6->SetCaption(QStringLiteral("Noise1 - Offset: ") + FormatNumber("%4.2f", v));
}

void TForm1::Noise1FracDimChange() {
  double& v = Planet.Layer(CurrentLayer).FracDim;
  v = Noise1FracDim->Position() / 100.0;
  Label7->SetCaption(QStringLiteral("Noise1 - FracDim: ") + FormatNumber("%4.2f", v));
}

void TForm1::Noise1GammaChange() {
  double& v = Planet.Layer(CurrentLayer).Gamma;
  v = Noise1Gamma->Position() / 100.0;
  Label8->SetCaption(QStringLiteral("Noise1 - Gamma: ") + FormatNumber("%4.2f", v));
}

void TForm1::Noise1SchnittUChange() {
  double& v = Planet.Layer(CurrentLayer).SchnittU;
  v = Noise1SchnittU->Position() / 100.0;
  Label9->SetCaption(QStringLiteral("Noise1 - Cut Bottom: ") + FormatNumber("%4.2f", v));
}

void TForm1::Noise1SchnittOChange() {
  double& v = Planet.Layer(CurrentLayer).SchnittO;
  v = Noise1SchnittO->Position() / 100.0;
  Label10->SetCaption(QStringLiteral("Noise1 - Cut Top: ") + FormatNumber("%4.2f", v));
}

void TForm1::RadioGroup1Click() { Planet.Layer(CurrentLayer).Typ = RadioGroup1->ItemIndex(); }

void TForm1::SpeedButton6Click() {
  const double r = Numerics::RoundHalfEven(Rng.NextReal() * 16000.0);
  Planet.Layer(CurrentLayer).Seed = static_cast<std::int32_t>(r);
  Edit1->SetText(FormatNumber("%5d", static_cast<int>(Planet.Layer(CurrentLayer).Seed)));
}

void TForm1::CheckBox1Click() { Planet.Layer(CurrentLayer).Invertieren = CheckBox1->Checked(); }

void TForm1::SPGenesisEinzelnClick() {
  CurrentLayer = TabControl1->TabIndex() + 1;
  AusgebenLandEinzeln();
  // Draw the current layer alone, then put the layers back.
  const auto saved = Planet.Layers;
  for (int k = 1; k <= UnitPlanet::LayerCount; ++k) {
    Planet.Layer(k).vorhanden = (k == CurrentLayer);
    Planet.Layer(k).Verknuepfung = 1;
  }
  AusgebenPlaneten();
  Planet.Layers = saved;
}

void TForm1::TabControl1Change() {
  CurrentLayer = TabControl1->TabIndex() + 1;
  AusgebenLandEinzeln();
  SPGenesisEinzelnClick();
}

void TForm1::TabControl1Enter() { TabControl1Change(); }

void TForm1::AusgebenLandGesamt() {
  TCheckBox* const checks[] = {LGCheckBox1, LGCheckBox2, LGCheckBox3, LGCheckBox4};
  TTrackBar* const weights[] = {LGTrackBar1, LGTrackBar2, LGTrackBar3, LGTrackBar4};
  TLabel* const labels[] = {LGLabel1, LGLabel2, LGLabel3, LGLabel4};
  TRadioGroup* const joins[] = {LGRadioGroup2, LGRadioGroup3, LGRadioGroup4};

  for (int k = 1; k <= 4; ++k) checks[k - 1]->SetChecked(Planet.Layer(k).vorhanden);
  for (int k = 2; k <= 4; ++k) {
    // 1 "+" is item 0, 2 "*" item 1; the group clamps anything else.
    const std::int64_t item = std::int64_t{Planet.Layer(k).Verknuepfung} - 1;
    joins[k - 2]->SetItemIndex(static_cast<int>(std::clamp<std::int64_t>(item, -1, 1)));
  }
  // All four targets first: setting a weight slider runs AuslesenLandGesamt,
  // which reads the other sliders' old positions into the planet.
  double targets[4];
  for (int k = 1; k <= 4; ++k) targets[k - 1] = Planet.Layer(k).Anteil;
  for (int k = 1; k <= 4; ++k)
    weights[k - 1]->SetPosition(PositionFor(weights[k - 1], targets[k - 1] * 100.0));
  for (int k = 1; k <= 4; ++k)
    labels[k - 1]->SetCaption(FormatNumber("%4.2f", Planet.Layer(k).Anteil));
}

void TForm1::AuslesenLandGesamt() {
  TCheckBox* const checks[] = {LGCheckBox1, LGCheckBox2, LGCheckBox3, LGCheckBox4};
  TTrackBar* const weights[] = {LGTrackBar1, LGTrackBar2, LGTrackBar3, LGTrackBar4};
  TRadioGroup* const joins[] = {LGRadioGroup2, LGRadioGroup3, LGRadioGroup4};
  for (int k = 1; k <= 4; ++k) Planet.Layer(k).Anteil = weights[k - 1]->Position() / 100.0;
  for (int k = 1; k <= 4; ++k) Planet.Layer(k).vorhanden = checks[k - 1]->Checked();
  for (int k = 2; k <= 4; ++k) Planet.Layer(k).Verknuepfung = joins[k - 2]->ItemIndex() + 1;
  AusgebenLandGesamt();
}

// ===========================================================================
// View commands

void TForm1::SpeedButton1Click() {
  AuslesenLandGesamt();
  AusgebenPlaneten();
}

void TForm1::SpeedButton7Click() {
  Rng.SeedFromClock();
  UnitPlanet::RandomPlanet(Planet, Rng);
  AusgebenAlles();
}

void TForm1::SpeedButton9Click() {
  ViewExtent = ViewExtent * 3.0;
  AusgebenPlaneten();
}

void TForm1::SpeedButton8Click() {
  ViewExtent = ViewExtent * 6.0;
  AusgebenPlaneten();
}

void TForm1::SpeedButton3Click() {
  ViewExtent = ViewExtent * 1.5;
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

void TForm1::PlanetBildMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  UnitPlanet::Vector3D d;
  const bool inside = UnitPlanet::PickSurfacePoint(PlanetBild->Width(), PlanetBild->Height(),
                                                   Planet, ViewExtent, X, Y, d);
  // A press off the disc, or a direction whose x or y lies outside -1..1
  // (near the rim of a turned planet), leaves the angles as they are.
  const bool usable = inside && std::fabs(d.x) <= 1.0 && std::fabs(d.y) <= 1.0;
  if (usable) {
    if (d.z >= 0.0) {
      Planet.Schwenkung = std::asin(d.y);
      Planet.Neigung = -std::asin(d.x);
    } else {
      Planet.Schwenkung = -std::asin(d.y);
      Planet.Neigung = std::asin(d.x);
    }
  }
  AusgebenPlaneten();
}

// ===========================================================================
// File commands

FileDialogRequest TForm1::Request(const QString& title, const QString& filter,
                                  const QString& ext, const QString& folder,
                                  const QString& fileName) const {
  return FileDialogRequest{title, filter, ext, folder, fileName};
}

void TForm1::ShowFileError(const QString& action, const QString& fileName,
                           const QString& reason) {
  dialogs->ShowError(this, QString::fromLatin1(ProgramTitle),
                     action.arg(QDir::toNativeSeparators(fileName), reason));
}

void TForm1::OeffnenClick() {
  const auto chosen =
      dialogs->GetOpenFileName(this, Request({}, {}, {}, PlanetFolder, PlanetFileName));
  if (!chosen) return;
  LoadChosenPlanet(*chosen);
}

void TForm1::FileListBox1DblClick() {
  const QString name = FileListBox1->FileName();
  if (name.isEmpty()) return;
  LoadChosenPlanet(name);
}

void TForm1::LoadChosenPlanet(const QString& fileName) {
  PlanetRec loaded = Planet;
  UnitPlanet::LoadStatus status;
  std::string reason;
  try {
    status = UnitPlanet::LoadPlanet(LocalName(fileName), loaded, reason);
  } catch (const FileError& e) {
    ShowFileError(tr("Cannot read %1:\n%2"), DisplayName(e.Path()),
                  QString::fromStdString(e.Reason()));
    return;
  }
  switch (status) {
    case UnitPlanet::LoadStatus::Accepted:
      break;
    case UnitPlanet::LoadStatus::CannotOpen:
      ShowFileError(tr("Cannot open %1:\n%2"), fileName, QString::fromStdString(reason));
      return;
    case UnitPlanet::LoadStatus::TooFewLines:
    case UnitPlanet::LoadStatus::NotText:
      ShowFileError(tr("%1 was not loaded:\n%2"), fileName, QString::fromStdString(reason));
      return;
  }
  // Only a file that was taken becomes the target of the next "Save".
  Planet = loaded;
  PlanetFileName = fileName;
  PlanetFolder = FolderOf(fileName);
  ViewExtent = StartExtent;
  AusgebenAlles();
}

bool TForm1::WritePlanet(const QString& fileName) {
  try {
    UnitPlanet::SavePlanet(LocalName(fileName), Planet, DecimalSeparator());
  } catch (const FileError& e) {
    ShowFileError(tr("Cannot write %1:\n%2"), DisplayName(e.Path()),
                  QString::fromStdString(e.Reason()));
    return false;
  }
  return true;
}

void TForm1::Speichern1Click() {
  if (PlanetFileName != UntitledPlanet)
    WritePlanet(PlanetFileName);
  else
    Speichernunter1Click();
}

void TForm1::Speichernunter1Click() {
  const auto chosen = dialogs->GetSaveFileName(
      this, Request(QStringLiteral("Save Planets"),
                    QStringLiteral("Planets (*.pla)|*.pla|All Files (*.*)|*.*"),
                    QStringLiteral("*.pla"), PlanetFolder, PlanetFileName));
  if (!chosen) return;
  const QString& name = *chosen;
  if (QFileInfo::exists(name)) {
    const QString question = tr("File %1 overwrite ?").arg(name);
    if (dialogs->AskYesNoCancel(this, question) != DialogService::Answer::Yes) return;
  }
  if (!WritePlanet(name)) return;
  PlanetFileName = name;
  PlanetFolder = FolderOf(name);
  DirectoryListBox1->SetDirectory(PlanetFolder);
  FileListBox1->Update();
}

void TForm1::RunExport(const ExportDialog& dialog, QString& fileName, QString& folder,
                       const std::function<void(const std::string&)>& write) {
  const auto chosen = dialogs->GetSaveFileName(
      this, Request(QString::fromLatin1(dialog.title), QString::fromLatin1(dialog.filter),
                    QString::fromLatin1(dialog.extension), folder, fileName));
  if (!chosen) return;
  const QString name = *chosen;
  if (name.isEmpty()) return;
  try {
    // Large sizes take seconds: show that the window is busy.
    const WaitCursor wait;
    write(LocalName(name));
  } catch (const FileError& e) {
    ShowFileError(tr("Cannot write %1:\n%2"), DisplayName(e.Path()),
                  QString::fromStdString(e.Reason()));
    return;
  } catch (const std::bad_alloc&) {
    ShowFileError(tr("Cannot export %1:\n%2"), name, tr("Not enough memory."));
    return;
  }
  // The names follow a confirmed dialog once the file is written.
  fileName = name;
  folder = FolderOf(name);
}

void TForm1::BMPClick(int n) {
  static const ExportDialog dialog{"Save Bitmap", "Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*",
                                   "*.bmp"};
  RunExport(dialog, BitmapFileName, BitmapFolder, [&](const std::string& name) {
    UnitPlanet::ExportBitmap(name, n, Planet, ShadeMode, ViewExtent, Rng, Execution);
  });
}

void TForm1::TerragenClick(int n) {
  static const ExportDialog dialog{"Save Terragen", "Terragen (*.ter)|*.ter|All Files|*.*",
                                   "*.ter"};
  RunExport(dialog, TerragenFileName, TerragenFolder, [&](const std::string& name) {
    UnitPlanet::ExportTerragen(name, n, Planet, ViewExtent, Execution);
  });
}

void TForm1::ZentarikClick(int n) {
  static const ExportDialog dialog{"Save Zentarik", "Zentarik (*.fla)|*.fla|All Files|*.*",
                                   "*.fla"};
  RunExport(dialog, ZentarikFileName, ZentarikFolder, [&](const std::string& name) {
    UnitPlanet::ExportZentarik(name, n, Planet, ViewExtent, Execution);
  });
}

void TForm1::Beenden1Click() { close(); }
