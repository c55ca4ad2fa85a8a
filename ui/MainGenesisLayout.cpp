// The creation of the main window: the frame with the view and its buttons,
// the three pages of planet and layer controls, and the "Planet" menu, each
// laid out from a table of places, ranges and handlers.
#include "MainGenesis.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "WindowHelp.h"

#include "planet/LandscapeType.h"

namespace {

// The client area below the menu at the design's size: 995 x 661 of the
// 1003 x 707 outer frame. It is the window's smallest size too.
constexpr int DesignWidth = 995, DesignHeight = 661;
// The number field beside a slider's label, at the slider's right end.
constexpr int NumberFieldWidth = 80;
// The view at the design's size, and the room the frame keeps beside and
// below it.
constexpr int ViewX = 584, ViewY = 24, ViewSide = 400;
constexpr int RightMargin = DesignWidth - ViewX - ViewSide;
constexpr int BelowView = DesignHeight - ViewY - ViewSide;
// On a screen too low for the design (1600 x 1000 at 150 % gives 666
// pixels), the pages close up and the view column shortens down to this
// client height before anything scrolls: the pages' rows keep their order
// and a label stays clear of its slider.
constexpr int CompactHeight = 600;
// A window narrower than the design folds its frame: the view's column (the
// view, the labels and buttons under it, from x 580 to the right edge) comes
// first, the pages after it and the file lists last, and the frame scrolls
// sideways; the view keeps its 400 pixels and every button under it shows.
// The window narrows down to a client area this wide.
constexpr int ViewColumnX = 580;
constexpr int ViewColumnWidth = DesignWidth - ViewColumnX;
constexpr int NarrowWidth = 640;

// The window's central area: the client area at the design's size, which
// scrolls when the window is made smaller than that.
class ClientScrollArea : public QScrollArea {
 public:
  explicit ClientScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);  // Tab goes straight to the controls
  }
  QSize sizeHint() const override { return QSize(DesignWidth, DesignHeight); }
};

// The platform's keys for a standard command, or `fallback` where the
// platform has none (plain X11 has no Save As and no Quit key).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  if (keys.isEmpty()) keys << fallback;
  return keys;
}

}  // namespace

QFont WindowFont() {
  QFont font;
  // Arial where present, else a sans font of the same metrics.
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Helvetica"),
                    QStringLiteral("sans-serif")});
  font.setPixelSize(13);
  return font;
}

TForm1::TForm1(const Exec::Execution& execution, std::unique_ptr<DialogService> dialogService,
               const QString& folder, QWidget* parent)
    : QMainWindow(parent),
      Execution(execution),
      dialogs(dialogService ? std::move(dialogService) : std::make_unique<QtDialogService>()),
      startFolder(folder.isEmpty() ? DefaultStartFolder() : folder) {
  setObjectName(QStringLiteral("Form1"));
  // The title (the planet file's name, Qt's modified mark and the caption)
  // is set with the file, in FormCreate.
  setFont(WindowFont());

  BuildMenu();
  BuildFrame();
  BuildGeneralPage();
  BuildLayerPage();
  BuildConnectPage();
  BuildShortcuts();
  SetTabOrder();
  ClosePages(1.0);
  // Each press on a slider starts a drag whose changes make one step.
  for (QSlider* slider : findChildren<QSlider*>())
    connect(slider, &QSlider::sliderPressed, this, [this] { ++dragNumber; });
  sketchTimer.setSingleShot(true);
  sketchTimer.setInterval(0);
  connect(&sketchTimer, &QTimer::timeout, this, [this] { DrawSketch(); });
  restTimer.setSingleShot(true);
  restTimer.setInterval(RestMs);
  connect(&restTimer, &QTimer::timeout, this, [this] {
    const bool preview = restPreview;
    restPreview = false;
    if (preview)
      PreviewNow();
    else
      AusgebenPlaneten();
    UpdateModifiedMark();
  });
  jobs.OnComputing = [this](bool on) {
    SetComputing(on);
    if (!on && resizePending) ViewResized();
  };
  resizeTimer.setSingleShot(true);
  resizeTimer.setInterval(0);
  connect(&resizeTimer, &QTimer::timeout, this, [this] { ViewResized(); });
  // The client area at the design's size, with the menu and status line.
  resize(sizeHint());
  layout()->activate();
  FormCreate();
}

TForm1::~TForm1() {
  // The fields' exit handlers write into the planet, which is gone by the
  // time the widgets are destroyed and a field with the focus loses it.
  Edit2->OnExit = nullptr;
  Edit1->disconnect(this);
}

std::function<void()> TForm1::Command(void (TForm1::*handler)()) {
  return [this, handler] {
    const auto outer = std::exchange(stepHandler, handler);
    if (handlerDepth++ == 0) stepFile = FileNow();
    (this->*handler)();
    UpdateModifiedMark();
    if (--handlerDepth == 0) stepFile.reset();
    stepHandler = outer;
  };
}

std::function<void()> TForm1::Edit(void (TForm1::*handler)()) {
  return [this, handler] {
    const auto outer = std::exchange(stepHandler, handler);
    if (handlerDepth++ == 0) stepFile = FileNow();
    if (handler) (this->*handler)();
    Edited();
    if (--handlerDepth == 0) stepFile.reset();
    stepHandler = outer;
  };
}

void TForm1::BuildEditMenu() {
  EditMenu = MainMenu1->addMenu(QStringLiteral("&Edit"));
  // The entries name the step; both are off while an export runs.
  UndoAction = EditMenu->addAction(tr("&Undo"), this, [this] {
    if (!jobs.Computing()) undoStack.undo();
  });
  RedoAction = EditMenu->addAction(tr("&Redo"), this, [this] {
    if (!jobs.Computing()) undoStack.redo();
  });
  auto update = [this] {
    const bool free = !jobs.Computing();
    UndoAction->setEnabled(free && undoStack.canUndo());
    RedoAction->setEnabled(free && undoStack.canRedo());
    UndoAction->setText(undoStack.canUndo() ? tr("&Undo %1").arg(undoStack.undoText())
                                            : tr("&Undo"));
    RedoAction->setText(undoStack.canRedo() ? tr("&Redo %1").arg(undoStack.redoText())
                                            : tr("&Redo"));
  };
  connect(&undoStack, &QUndoStack::indexChanged, this, update);
  connect(&undoStack, &QUndoStack::cleanChanged, this, update);
  UpdateEditMenu = update;
  update();
  UndoAction->setShortcuts(StandardKeys(QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)));
  QList<QKeySequence> redo = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                              QKeySequence(Qt::CTRL | Qt::Key_Y)};
  for (const QKeySequence& k : QKeySequence::keyBindings(QKeySequence::Redo))
    if (!redo.contains(k)) redo << k;
  RedoAction->setShortcuts(redo);
}

void TForm1::BuildFrame() {
  // The client area grows with the window and never shrinks below the
  // design's size: on a screen too small for it, it scrolls.
  auto* scroll = new ClientScrollArea(this);
  client = new QWidget;
  client->setMinimumSize(DesignWidth, DesignHeight);
  client->setAutoFillBackground(true);
  client->setBackgroundRole(QPalette::Button);
  scroll->setWidget(client);
  scroll->viewport()->installEventFilter(this);  // PlaceFrame folds a narrow frame
  setCentralWidget(scroll);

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
  FileListBox1->OnDblClick = Command(&TForm1::FileListBox1DblClick);

  PageControl1 = new TPageControl(136, client);
  PageControl1->setGeometry(150, 0, 420, 660);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("General"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Landscape Layer"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Landscape Connect"));

  PlanetBild = new TPlanetView(client);
  PlanetBild->setToolTip(tr("Click: turn this point to the middle. Drag: turn the globe. "
                            "Wheel: zoom"));
  PlanetBild->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    PlanetBildMouseDown(b, m, x, y);
    UpdateModifiedMark();
  };
  PlanetBild->OnDragStart = [this](QPoint pixel) {
    ++dragNumber;  // the turns of one drag are one step
    PlanetBildDragStart(pixel);
  };
  PlanetBild->OnDrag = [this](QPoint pixel, double across, double down) {
    PlanetBildDrag(pixel, across, down);
  };
  PlanetBild->OnArrow = [this](double across, double down) { PlanetBildArrow(across, down); };
  PlanetBild->OnWheel = [this](int notches) { ZoomSteps(notches); };
  PlanetBild->OnHover = [this](std::optional<QPoint> pixel) { ShowSpot(pixel); };
  PlanetBild->OnResized = [this] {
    if (!resizeTimer.isActive()) resizeTimer.start();
  };
  Label12 = new TLabel(QStringLiteral("Ausdehnung"), client);
  Label13 = new TLabel(QStringLiteral("Koordinaten"), client);
  AnglesLabel = new TLabel(QString(), client);
  CheckBox2 = new TCheckBox(QStringLiteral("Grayscale"), client);
  CheckBox2->OnClick = Edit(&TForm1::CheckBox2Click);
  // Beside "Grayscale" (PlaceFrame).
  LivePreviewBox = new TCheckBox(QStringLiteral("Live preview"), client);
  LivePreviewBox->setToolTip(tr("Redraw the view on every change of the planet's settings"));
  LivePreviewBox->OnClick = [this] { LivePreviewClick(); };
  Label18 = new TLabel(QStringLiteral("Zoom out"), client);
  Label19 = new TLabel(QStringLiteral("Zoom in"), client);
  MapPane = new TMapPane(this);
  MapPane->OnPick = [this](double lon, double lat) {
    MapPick(lon, lat);
    UpdateModifiedMark();
  };
  MapDock = new QDockWidget(tr("Whole planet"), this);
  MapDock->setObjectName(QStringLiteral("MapDock"));
  MapDock->setWidget(MapPane);
  MapDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                           Qt::BottomDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, MapDock);
  // Shown at the start when the screen has room for it (ShowMapDockIfRoom).
  MapDock->hide();
  connect(MapDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // Shown again: the map catches up with the view drawn meanwhile.
    if (visible && !jobs.Computing() && !PlanetBild->Shows().isEmpty()) ShowOnMap(true);
  });
  ErosionPanel = new TErosionPanel(this);
  ErosionPanel->OnEdited = [this, edited = Command(&TForm1::ErosionEdited)](
                               const UnitPlanet::ErosionRec&) { edited(); };
  ErosionPanel->OnErode = [this] { ErodeClick(); };
  ErosionPanel->OnCancel = [this] {
    erosionWork.Cancel();
    ErosionPanel->SetProgress(std::nullopt);
    ErosionPanel->SetStatus(tr("Erosion cancelled"));
  };
  ErosionPanel->OnShowEroded = [this](bool on) {
    ShowEroded = on;
    if (!on) {
      PlanetBild->SetErosion(nullptr);
      MapPane->SetErosion(nullptr);
    }
    AusgebenPlaneten();
    if (on && !PlanetBild->Erosion())
      ErosionPanel->SetStatus(tr("Erode to see the eroded ground"));
  };
  ErosionDock = new QDockWidget(tr("Erosion"), this);
  ErosionDock->setObjectName(QStringLiteral("ErosionDock"));
  ErosionDock->setWidget(ErosionPanel);
  ErosionDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, ErosionDock);
  ErosionDock->hide();  // the design's layout at the start
  ViewMenu = MainMenu1->addMenu(QStringLiteral("&View"));
  QAction* mapAction = MapDock->toggleViewAction();
  mapAction->setText(tr("&Whole Planet Map"));
  ViewMenu->addAction(mapAction);
  QAction* erosionAction = ErosionDock->toggleViewAction();
  erosionAction->setText(tr("&Erosion Panel"));
  ViewMenu->addAction(erosionAction);
  HoverLabel = new QLabel(this);
  statusBar()->addPermanentWidget(HoverLabel);

  // The tool tips give the factor by which each button multiplies the
  // extent (km across half the view).
  struct ViewButton {
    TSpeedButton** button;
    int x, width;
    const char* caption;
    void (TForm1::*handler)();
    const char* toolTip;
  };
  const ViewButton viewButtons[] = {
      {&SpeedButton9, 584, 48, "- 6.0", &TForm1::SpeedButton9Click, "Zoom out: extent × 3.0"},
      {&SpeedButton8, 636, 48, "- 3.0", &TForm1::SpeedButton8Click, "Zoom out: extent × 6.0"},
      {&SpeedButton3, 688, 48, "- 1.5", &TForm1::SpeedButton3Click,
       "Zoom out: extent × 1.5 (key -)"},
      {&SpeedButton4, 746, 48, "+ 1.5", &TForm1::SpeedButton4Click,
       "Zoom in: extent × 0.66 (key + divides by 1.5)"},
      {&SpeedButton11, 798, 48, "+ 3.0", &TForm1::SpeedButton11Click, "Zoom in: extent × 0.33"},
      {&SpeedButton10, 850, 48, "+ 6.0", &TForm1::SpeedButton10Click, "Zoom in: extent × 0.166"},
      {&SpeedButton5, 910, 32, "1:1", &TForm1::SpeedButton5Click,
       "Back to the start extent of 24000 km"},
      {&SpeedButton2, 948, 32, "0°", &TForm1::SpeedButton2Click,
       "Turn the planet back to the angles 0"},
  };
  for (const ViewButton& v : viewButtons) {
    auto* b = new TSpeedButton(QString::fromUtf8(v.caption), client);
    b->setGeometry(v.x, 558, v.width, 32);
    b->setProperty("designX", v.x);  // PlaceFrame's column starts there
    b->OnClick = Command(v.handler);
    b->setToolTip(tr(v.toolTip));
    *v.button = b;
  }
  SpeedButton1 = new TSpeedButton(QStringLiteral("Duvadad"), client);
  SpeedButton1->OnClick = Command(&TForm1::SpeedButton1Click);
  SpeedButton1->setToolTip(tr("Draw the planet with the current settings"));
  PlaceFrame();
  client->installEventFilter(this);
}

void TForm1::PlaceFrame() {
  const int w = std::max(client->width(), DesignWidth);
  const int h = std::max(client->height(), clientMinHeight);
  // Folded when the window shows less than the design's width: the view's
  // column first (shifted by `c`), then the pages, then the file lists
  const QWidget* port = client->parentWidget();
  const bool folded = port && port->isVisible() && port->width() < DesignWidth;
  const int c = folded ? -ViewColumnX : 0;
  const int pagesX = folded ? ViewColumnWidth : 150;
  const int filesX = folded ? ViewColumnWidth + 420 : 0;
  Panel1->setGeometry(filesX, 0, 151, h);
  FileListBox1->setGeometry(1, 160, 149, h - 161);
  PageControl1->setGeometry(pagesX, 0, 420, std::min(h, DesignHeight) - 1);
  // Once the pages are built (the constructor takes their design).
  if (!pageDesign.empty()) ClosePages(std::min(1.0, static_cast<double>(h) / DesignHeight));
  const int viewWidth = w - ViewX - RightMargin, viewHeight = h - ViewY - BelowView;
  PlanetBild->setGeometry(ViewX + c, ViewY, viewWidth, viewHeight);
  // Below the view, as the design places them under its lower edge (y 424).
  const int y = ViewY + viewHeight;
  const int right = folded ? ViewColumnWidth : w;  // the column's right edge
  Label12->move(582 + c, y + 14);
  // At an extreme zoom-out the size runs to hundreds of digits: the label
  // stays inside the window and shows the whole text as its tool tip.
  Label12->SetMaxWidth(right - Label12->x() - 4);
  Label13->move(582 + c, y + 38);
  AnglesLabel->move(582 + c, y + 60);
  // Angles read from a file may be huge: bounded as the size is.
  AnglesLabel->SetMaxWidth(right - AnglesLabel->x() - 4);
  CheckBox2->setGeometry(580 + c, y + 84, 97, 17);
  // Beside "Grayscale", not under it: styles with a larger box than the
  // design's 17 pixels would make the two overlap.
  LivePreviewBox->setGeometry(580 + c + 97 + 12, y + 84, 120, 17);
  Label18->move(584 + c, y + 114);
  Label19->move(746 + c, y + 114);
  for (QWidget* b : {SpeedButton9, SpeedButton8, SpeedButton3, SpeedButton4, SpeedButton11,
                     SpeedButton10, SpeedButton5, SpeedButton2})
    b->move(b->property("designX").toInt() + c, y + 134);
  SpeedButton1->setGeometry(ViewX + c, y + 178, viewWidth, 32);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The client area, and the scroll area's window onto it (which folds the
  // frame when it narrows below the design's width)
  const bool frame = watched == client || (client && watched == client->parentWidget());
  if (frame && event->type() == QEvent::Resize) PlaceFrame();
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::ClosePages(double factor) {
  if (pageDesign.empty()) {
    // The design's places of the pages' controls (the tab set's own tab
    // row and body excepted), taken once.
    for (QWidget* page : {TabSheet1, TabSheet3, static_cast<QWidget*>(TabControl1)})
      for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c == TabControl1->Tabs() || c->metaObject() == &QWidget::staticMetaObject) continue;
        pageDesign.emplace_back(c, c->geometry());
      }
  }
  if (factor == pageFactor) return;
  pageFactor = factor;
  for (const auto& [c, place] : pageDesign)
    c->move(place.x(), static_cast<int>(std::lround(place.y() * factor)));
  TabControl1->setGeometry(0, 0, 412, static_cast<int>(std::lround(629 * factor)));
}

void TForm1::FitToScreen() {
  const QScreen* s = screen();
  if (!s) return;
  // The frame drawn around the window by the window manager, once known.
  const QSize frame = frameGeometry().size() - geometry().size();
  FitInto(s->availableGeometry().size() - frame);
}

void TForm1::FitInto(const QSize& room) {
  QSize design = sizeHint();
  // A screen lower than the design: the pages close up, down to
  // CompactHeight.
  clientMinHeight = DesignHeight;
  if (design.height() > room.height()) {
    const int lack = design.height() - room.height();
    clientMinHeight = std::max(CompactHeight, DesignHeight - lack);
    design.rheight() -= DesignHeight - clientMinHeight;
  }
  client->setMinimumSize(DesignWidth, clientMinHeight);
  // The design's size is the smallest, unless the screen has less room; on
  // such a screen the controls scroll, and the scroll bar of one direction
  // takes room that the other need not lose.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  if (design.height() > room.height()) design.rwidth() += bar;
  if (design.width() > room.width()) design.rheight() += bar;
  // The window narrows further by hand, folding its frame (PlaceFrame)
  QSize least = design;
  least.rwidth() -= DesignWidth - NarrowWidth;
  setMinimumSize(least.boundedTo(room));
  resize(size().expandedTo(design.boundedTo(room)).boundedTo(room));
}

void TForm1::ShowMapDockIfRoom() {
  const QScreen* s = screen();
  if (!s) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  const int room = s->availableGeometry().width() - frame.width();
  const int wanted = width() + MapDock->sizeHint().width();
  if (wanted > room) return;
  MapDock->show();
  resize(wanted, height());
  // The dock and its separator take somewhat more than the dock's size
  // hint: once placed, the window grows by what the client area lacks, so
  // that nothing scrolls.
  QTimer::singleShot(0, this, [this, room] {
    const auto* scroll = static_cast<const QAbstractScrollArea*>(centralWidget());
    const int lack = client->minimumWidth() - scroll->maximumViewportSize().width();
    if (lack > 0) resize(std::min(room, width() + lack), height());
  });
}

void TForm1::BuildGeneralPage() {
  QWidget* page = TabSheet1;
  BuildSliders(Binding::Page::General, page);
  Name = new TLabel(QStringLiteral("Name"), page);
  Name->move(10, 30);
  Edit2 = new TEdit(QStringLiteral("Edit2"), page);
  Edit2->setGeometry(70, 26, 239, 24);
  Edit2->setMaxLength(std::numeric_limits<int>::max());  // names of any length
  Edit2->OnChange = Command(&TForm1::Edit2Exit);
  Edit2->OnExit = Command(&TForm1::Edit2Exit);
  SpeedButton7 = new TSpeedButton(QStringLiteral("Generate Random Planet"), page);
  SpeedButton7->setGeometry(8, 576, 391, 32);
  SpeedButton7->OnClick = Command(&TForm1::SpeedButton7Click);
}

void TForm1::BuildSliders(Binding::Page page, QWidget* on) {
  for (const Binding::Row& r : Binding::Rows()) {
    if (r.page != page || !r.slider) continue;
    const Binding::SliderDesign& d = r.design;
    auto* label = new TLabel(QString::fromLatin1(d.designCaption), on);
    label->move(d.labelX, d.labelY);
    auto* slider = new TTrackBar(on, d.min, d.max, d.tick, d.position);
    slider->setGeometry(d.x, d.y, d.width, 24);
    slider->OnChange = Edit(r.handler);
    this->*r.slider = slider;
    this->*r.label = label;
    // The exact value, at the right end of the label's line
    auto* field = new TNumberField(on, slider, r.scale.up, r.scale.down);
    field->setGeometry(d.x + d.width - NumberFieldWidth, d.labelY - 3, NumberFieldWidth, 20);
    NumberFields.push_back(field);
  }
}

void TForm1::BuildLayerPage() {
  TabControl1 = new TTabControl(
      {QStringLiteral("Layer 1"), QStringLiteral("Layer 2"), QStringLiteral("Layer 3"),
       QStringLiteral("Layer 4")},
      100, TabSheet2);
  TabControl1->setGeometry(0, 0, 412, 629);
  TabControl1->OnChange = Command(&TForm1::TabControl1Change);
  TabControl1->OnEnter = Command(&TForm1::TabControl1Enter);
  QWidget* on = TabControl1;

  QStringList landscapeTypes;  // item k chooses type k
  for (const UnitPlanet::LandscapeTypeRow& row : UnitPlanet::LandscapeTypes) {
    landscapeTypes.append(QString::fromLatin1(row.name));
  }
  RadioGroup1 = new TRadioGroup(QStringLiteral("Typ of Landscape"), landscapeTypes, 2, on);
  RadioGroup1->setGeometry(8, 32, 396, 111);
  RadioGroup1->OnClick = Edit(&TForm1::RadioGroup1Click);
  Label11 = new TLabel(QStringLiteral("Seed:"), on);
  Label11->move(16, 172);
  Edit1 = new TEdit(QStringLiteral("*.pla"), on);
  Edit1->setGeometry(60, 168, 121, 24);
  // Enter or leaving the field (but not its own context menu) takes a typed
  // seed.
  connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
  SpeedButton6 = new TSpeedButton(QStringLiteral("Random"), on);
  SpeedButton6->setGeometry(192, 168, 123, 22);
  SpeedButton6->OnClick = Edit(&TForm1::SpeedButton6Click);

  BuildSliders(Binding::Page::Layer, on);
  CheckBox1 = new TCheckBox(QStringLiteral("Invert"), on);
  CheckBox1->setGeometry(14, 546, 97, 17);
  CheckBox1->OnClick = Edit(&TForm1::CheckBox1Click);
  SPGenesisEinzeln = new TSpeedButton(QStringLiteral("Calculate Landscape Layer"), on);
  SPGenesisEinzeln->setGeometry(8, 578, 396, 22);
  SPGenesisEinzeln->OnClick = Command(&TForm1::SPGenesisEinzelnClick);
}

void TForm1::BuildConnectPage() {
  QWidget* page = TabSheet3;
  BuildSliders(Binding::Page::Connect, page);
  struct LayerRow {
    TCheckBox** check;
    const char* caption;
    int x, y;
  };
  const LayerRow rows[] = {
      {&LGCheckBox1, "1", 22, 30},
      {&LGCheckBox2, "2", 24, 200},
      {&LGCheckBox3, "3", 28, 362},
      {&LGCheckBox4, "4", 28, 508},
  };
  for (const LayerRow& r : rows) {
    auto* check = new TCheckBox(QStringLiteral("Landscape ") + QString::fromLatin1(r.caption), page);
    check->setGeometry(r.x, r.y, 97, 17);
    // Read into the planet by "Duvadad" or a weight slider; a live preview
    // draws as "Duvadad" does.
    check->OnClick = Edit(nullptr);
    *r.check = check;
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
    group->OnClick = Edit(nullptr);
    *j.group = group;
  }
}

void TForm1::BuildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setFont(font());
  // Captions carry mnemonics ("&") and the entries the platform's standard
  // keys; QAction::iconText() gives the plain captions.
  Planet1 = MainMenu1->addMenu(QStringLiteral("&Planet"));
  Neu1 = Planet1->addAction(QStringLiteral("&New"), this, Command(&TForm1::Neu1Click));
  Neu1->setShortcuts(StandardKeys(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
  Oeffnen = Planet1->addAction(QStringLiteral("&Open"), this, Command(&TForm1::OeffnenClick));
  Oeffnen->setShortcuts(StandardKeys(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
  OpenRecentMenu = Planet1->addMenu(QStringLiteral("Open &Recent"));
  OpenPresetMenu = Planet1->addMenu(QStringLiteral("Open &Preset"));
  for (const QFileInfo& preset :
       QDir(PresetFolder()).entryInfoList({QStringLiteral("*.pla")}, QDir::Files, QDir::Name)) {
    const QString file = preset.absoluteFilePath();
    QString caption = preset.baseName();
    caption[0] = caption[0].toUpper();
    OpenPresetMenu->addAction(caption, this, [this, file] {
      OpenPresetClick(file);
      UpdateModifiedMark();
    });
  }
  OpenPresetMenu->setEnabled(!OpenPresetMenu->isEmpty());
  Speichern1 = Planet1->addAction(QStringLiteral("&Save"), this, [this] { Speichern1Click(); });
  Speichern1->setShortcuts(StandardKeys(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)));
  Speichernunter1 = Planet1->addAction(QStringLiteral("Save &as"), this,
                                       [this] { Speichernunter1Click(); });
  Speichernunter1->setShortcuts(
      StandardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
  RandomFromSeed1 = Planet1->addAction(QStringLiteral("Random Planet from See&d…"), this,
                                       Command(&TForm1::RandomFromSeedClick));
  Planet1->addSeparator();
  Exportieren1 = Planet1->addMenu(QStringLiteral("&Export"));
  bmp1 = Exportieren1->addMenu(QStringLiteral("&Bitmap"));
  Terragen1 = Exportieren1->addMenu(QStringLiteral("&Terragen"));
  Zentarik1 = Exportieren1->addMenu(QStringLiteral("&Zentarik"));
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
  Exportieren1->addSeparator();
  ViewExport1 = Exportieren1->addAction(QStringLiteral("&View…"), this,
                                        Command(&TForm1::ViewExportClick));
  WholePlanet1 = Planet1->addAction(QStringLiteral("Export &Whole Planet…"), this,
                                    Command(&TForm1::WholePlanetClick));
  Globe1 = Planet1->addAction(QStringLiteral("Export &Globe…"), this,
                              Command(&TForm1::GlobeClick));
  Planet1->addSeparator();
  Beenden1 = Planet1->addAction(QStringLiteral("E&xit"), this, [this] { Beenden1Click(); });
  Beenden1->setShortcuts(StandardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
  BuildEditMenu();
}

void TForm1::BuildShortcuts() {
  // Keys of the view that have no menu entry, active anywhere in the window.
  // A text field keeps the + and - typed into it.
  DrawAction = new QAction(tr("Draw"), this);
  DrawAction->setShortcut(Qt::Key_F5);
  connect(DrawAction, &QAction::triggered, this, Command(&TForm1::SpeedButton1Click));
  // The keys step by 1.5 both ways, so that + then - returns exactly.
  ZoomInAction = new QAction(tr("Zoom in"), this);
  ZoomInAction->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence::ZoomIn});
  connect(ZoomInAction, &QAction::triggered, this, [this] {
    ZoomSteps(1);
    UpdateModifiedMark();
  });
  ZoomOutAction = new QAction(tr("Zoom out"), this);
  ZoomOutAction->setShortcuts({QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut});
  connect(ZoomOutAction, &QAction::triggered, this, [this] {
    ZoomSteps(-1);
    UpdateModifiedMark();
  });
  addActions({DrawAction, ZoomInAction, ZoomOutAction});
  SteadySpeckleAction = ViewMenu->addAction(tr("&Steady Speckle"));
  SteadySpeckleAction->setCheckable(true);
  SteadySpeckleAction->setToolTip(
      tr("The same view gives the same picture: the speckle of ice, snow and rock no longer "
         "changes with every drawing"));
  connect(SteadySpeckleAction, &QAction::triggered, this, Command(&TForm1::SteadySpeckleClick));
  RiversLakesAction = ViewMenu->addAction(tr("&Rivers and Lakes"));
  RiversLakesAction->setCheckable(true);
  RiversLakesAction->setToolTip(
      tr("Draws the rivers and lakes of the planet's drainage on the view and the map"));
  connect(RiversLakesAction, &QAction::triggered, this, Command(&TForm1::RiversLakesClick));
  BiomesAction = ViewMenu->addAction(tr("&Biomes"));
  BiomesAction->setCheckable(true);
  BiomesAction->setToolTip(
      tr("Paints the land of the view in the colours of its climate's biomes; the readout "
         "under the pointer gives the temperature, precipitation and biome"));
  connect(BiomesAction, &QAction::triggered, this, Command(&TForm1::BiomesClick));
  ViewMenu->addSeparator();
  ViewMenu->addActions({DrawAction, ZoomInAction, ZoomOutAction});

  MainToolBar = new QToolBar(tr("Toolbar"), this);
  MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
  MainToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  MainToolBar->addActions({Neu1, Oeffnen, Speichern1});
  MainToolBar->addSeparator();
  MainToolBar->addActions({UndoAction, RedoAction});
  MainToolBar->addSeparator();
  MainToolBar->addActions({DrawAction, ZoomInAction, ZoomOutAction});
  MainToolBar->addSeparator();
  MainToolBar->addActions({ViewExport1, Globe1});
  addToolBar(Qt::TopToolBarArea, MainToolBar);
  // Off at the start: the window keeps the design's layout.
  MainToolBar->hide();
  QAction* toolBarAction = MainToolBar->toggleViewAction();
  toolBarAction->setText(tr("&Toolbar"));
  ViewMenu->insertAction(ViewMenu->actions().value(1), toolBarAction);

  // Help: the keys, the manual (F1), About.
  HelpMenu = MainMenu1->addMenu(QStringLiteral("&Help"));
  ShortcutsAction = HelpMenu->addAction(tr("&Keyboard Shortcuts"), this, [this] {
    QList<QAction*> all = Planet1->actions();
    all << DrawAction << ZoomInAction << ZoomOutAction << ManualAction;
    WindowHelp::ShowTextWindow(this, QStringLiteral("ShortcutsWindow"), tr("Keyboard Shortcuts"),
                               WindowHelp::ShortcutList(all) +
                                   tr("\nOn the view: the arrow keys turn the globe, the "
                                      "wheel zooms.\n"));
  });
  ManualAction = HelpMenu->addAction(tr("&Manual"), this, [this] {
    WindowHelp::ShowTextWindow(this, QStringLiteral("ManualWindow"), tr("Vendrola Manual"),
                               WindowHelp::Manual());
  });
  ManualAction->setShortcut(QKeySequence::HelpContents);
  AboutAction = HelpMenu->addAction(tr("&About Vendrola"), this, [this] {
    WindowHelp::ShowTextWindow(this, QStringLiteral("AboutWindow"), tr("About Vendrola"),
                               WindowHelp::AboutText());
  });
}

void TForm1::SetTabOrder() {
  // The folder and file lists, the pages from their tabs down (each slider
  // followed by its number field), then the view
  // side from "Grayscale" through the view buttons to "Duvadad", the view
  // itself (its arrow keys turn the globe) and the map pane. Hidden
  // pages are skipped by Tab.
  QList<QWidget*> order = {DriveComboBox1, DirectoryListBox1, FileListBox1,
                           PageControl1,
                           // "General"
                           Edit2, Wasser, Temperatur1, Temperatur2, Radius, AmbientLicht, LichtX,
                           LichtY, LichtZ, SpeedButton7,
                           // "Landscape Layer"
                           TabControl1->Tabs()};
  for (int i = 0; i < RadioGroup1->Count(); ++i) order << RadioGroup1->Button(i);
  order << Edit1 << SpeedButton6 << Noise1Anstieg << Noise1Offset << Noise1FracDim
        << Noise1Gamma << Noise1SchnittU << Noise1SchnittO << CheckBox1 << SPGenesisEinzeln;
  // "Landscape Connect"
  TCheckBox* const checks[] = {LGCheckBox1, LGCheckBox2, LGCheckBox3, LGCheckBox4};
  TTrackBar* const weights[] = {LGTrackBar1, LGTrackBar2, LGTrackBar3, LGTrackBar4};
  TRadioGroup* const joins[] = {LGRadioGroup2, LGRadioGroup3, LGRadioGroup4};
  for (int k = 0; k < 4; ++k) {
    order << checks[k] << weights[k];
    if (k < 3)
      for (int i = 0; i < joins[k]->Count(); ++i) order << joins[k]->Button(i);
  }
  // The view side.
  order << CheckBox2 << LivePreviewBox << SpeedButton9 << SpeedButton8 << SpeedButton3
        << SpeedButton4 << SpeedButton11 << SpeedButton10 << SpeedButton5 << SpeedButton2
        << SpeedButton1 << PlanetBild << MapPane;
  // Each slider's number field right after it.
  for (TNumberField* field : NumberFields)
    order.insert(order.indexOf(field->Slider()) + 1, field);
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}
