// The main window: the planet view, the three pages of planet and layer
// controls, the "Planet" menu and the view buttons.
//
// The window owns the application state: the planet being edited, the view
// extent (km that the view's half-width stands for), the layer shown on the
// layer page, the shading mode, the file names and start folders of the
// dialogs, and the one random generator of the program. Sliders write the
// planet at once and draw nothing; every drawing goes through
// AusgebenPlaneten. Showing a planet writes every slider-bound value back
// through its slider, so a shown planet holds only values its controls can
// represent.
//
// Beyond that core behaviour the window offers, all off the plain paths:
// - "Live preview" (off at start, kept in the settings): when ticked, every
//   change of a slider, check box, seed or combination redraws the view as
//   "Duvadad" does. Changes are coalesced: at most one sketch is pending, and
//   it draws the state of the moment it runs, so a fast drag never leaves a
//   queue of stale pictures behind; the full picture follows at rest
//   (RequestSketch).
// - File identity: the title names the planet file that "Save" writes
//   ("Untitled" after New or a random planet, when "Save" asks for a name)
//   with Qt's modified mark.
// - Tracking of changes: the planet, with the connect page's ticks and
//   joins as the page shows them, is compared with the one last loaded,
//   saved or made new; commands that would drop the changes ask to save,
//   discard or cancel first, and saving reads the connect page first.
// - The seed field takes a typed whole number (Enter or leaving the field);
//   anything else is refused with a tool tip and the field restored.
// - Every export asks before it replaces an existing file.
// - The dialogs start in the user's documents (or home) folder and remember
//   the last folder of each kind between runs (QSettings "folders/...").
// - "Open Recent" (the last RecentFiles::MaxCount planet files), shortcuts
//   and tool tips.
// - Exports run off the window's thread (RunWithProgress) with a progress
//   dialog and Cancel; the window repaints and answers meanwhile, with the
//   commands that change the planet, draw or start other work disabled. One
//   computation at a time; it has the random generator to itself, so a color
//   export takes its draws in the order of the rows, as the view does.
// - "Export Whole Planet…": a map of the whole sphere (maps/Maps.h) chosen in
//   MapExportDialog, written off the window's thread as the exports are.
// - "Export Globe…": the planet as a textured glTF globe (mesh/Globe.h) with
//   the choices of GlobeExportDialog, written off the window's thread.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Controls.h"
#include "DialogService.h"
#include "LongWork.h"
#include "MapExportDialog.h"
#include "MapPane.h"
#include "NumberFormat.h"
#include "PlanetDocument.h"
#include "PlanetBinding.h"
#include "PlanetUndo.h"
#include "RecentFiles.h"
#include "ViewWidget.h"
#include "BiomeMarks.h"
#include "ErosionMarks.h"
#include "ErosionPanel.h"
#include "WaterMarks.h"
#include "WindowJobs.h"
#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "surface/Surface.h"

class QAction;
class QToolBar;
class QDockWidget;
class QMenu;
class QMenuBar;
class QFrame;
class QLabel;

// The window's controls by the design's names, as the window builds them
// (children of the window, which owns them). The window reaches them as its
// own members; from outside only the binding (PlanetBinding.h) and the test
// accessor (TForm1Access, at the end of this file) do.
struct TForm1Controls {
  QFrame *Panel1, *Panel2;
  TDriveComboBox* DriveComboBox1;
  TDirectoryListBox* DirectoryListBox1;
  TFileListBox* FileListBox1;
  TPageControl* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  TPlanetView* PlanetBild;
  TLabel *Label12, *Label13, *Label18, *Label19;
  TLabel* AnglesLabel;  // the three angles of the view, in degrees
  // The whole planet at a glance, in a dock beside the view ("View" menu).
  QDockWidget* MapDock;
  TMapPane* MapPane;
  QMenu* ViewMenu;
  QAction* SteadySpeckleAction;  // "Steady Speckle"
  QAction* RiversLakesAction;    // "Rivers and Lakes"
  QAction* BiomesAction;         // "Biomes"
  // The number field of each slider, in the order of the binding's rows.
  std::vector<TNumberField*> NumberFields;
  // The drainage behind "Rivers and Lakes" (tests give it a small grid).
  WaterWork* RiversLakesWork;
  // The climate behind "Biomes" (tests give it a small grid).
  BiomeWork* BiomesWork;
  // The planet's erosion: its panel, in a dock hidden at the start ("View ▸
  // Erosion Panel"), and the work behind its Erode (tests give it a small
  // grid).
  QDockWidget* ErosionDock;
  TErosionPanel* ErosionPanel;
  ErosionWork* ErodeWork;
  // The common commands (New, Open, Save, Undo, Redo, Draw, the zooms, the
  // view's and globe's exports); hidden at the start, "View ▸ Toolbar"
  // shows it, and the window's remembered state keeps it.
  QToolBar* MainToolBar;
  // Status line: what lies under the pointer on the view.
  QLabel* HoverLabel;
  TCheckBox* CheckBox2;
  TCheckBox* LivePreviewBox;
  TSpeedButton *SpeedButton9, *SpeedButton8, *SpeedButton3, *SpeedButton4, *SpeedButton11,
      *SpeedButton10, *SpeedButton5, *SpeedButton2, *SpeedButton1;

  // "General"
  TTrackBar *Wasser, *Temperatur1, *Temperatur2, *Radius, *AmbientLicht, *LichtX, *LichtY,
      *LichtZ;
  TLabel *Label1, *Label2, *Label3, *Label4, *Label17, *Label14, *Label15, *Label16;
  TLabel* Name;
  TEdit* Edit2;
  TSpeedButton* SpeedButton7;

  // "Landscape Layer"
  TTabControl* TabControl1;
  TRadioGroup* RadioGroup1;
  TLabel* Label11;
  TEdit* Edit1;
  TSpeedButton* SpeedButton6;
  TLabel *Label5, *Label6, *Label7, *Label8, *Label9, *Label10;
  TTrackBar *Noise1Anstieg, *Noise1Offset, *Noise1FracDim, *Noise1Gamma, *Noise1SchnittU,
      *Noise1SchnittO;
  TCheckBox* CheckBox1;
  TSpeedButton* SPGenesisEinzeln;

  // "Landscape Connect"
  TCheckBox *LGCheckBox1, *LGCheckBox2, *LGCheckBox3, *LGCheckBox4;
  TLabel *LGLabel1, *LGLabel2, *LGLabel3, *LGLabel4;
  TTrackBar *LGTrackBar1, *LGTrackBar2, *LGTrackBar3, *LGTrackBar4;
  TRadioGroup *LGRadioGroup2, *LGRadioGroup3, *LGRadioGroup4;

  // Menu "Edit": undo and redo of the planet's changes, named for the step.
  QMenu* EditMenu;
  QAction *UndoAction, *RedoAction;

  // Menu "Planet"
  QMenuBar* MainMenu1;
  QMenu *Planet1, *Exportieren1, *bmp1, *Terragen1, *Zentarik1;
  QAction *Neu1, *Oeffnen, *Speichern1, *Speichernunter1, *Beenden1;
  QAction *N2561, *N5121, *N10241, *N20481;
  QAction *N2571, *N5131, *N10251, *N20491;
  QAction *N2572, *N5132, *N10252, *N20492;
  QAction* RandomFromSeed1;
  QAction* WholePlanet1;
  QAction* Globe1;
  QAction* ViewExport1;  // "Export View…": any format and size of the export table
  QMenu* OpenRecentMenu;
  QMenu* OpenPresetMenu;  // the planet files shipped with the program
  // Window-wide keys: F5 draws, + and - zoom in and out by 1.5 (also in
  // the "View" menu).
  QAction *DrawAction, *ZoomInAction, *ZoomOutAction;
  // Menu "Help": the keys, the manual (F1), About.
  QMenu* HelpMenu;
  QAction *ShortcutsAction, *ManualAction, *AboutAction;
};

class TForm1 : public QMainWindow, private TForm1Controls, private PlanetWindow {
  Q_OBJECT

 public:
  // `execution` runs every computation of the window (the program makes it
  // once, app/main.cpp). `dialogs` answers the file dialogs and message
  // boxes; null means Qt's own. `startFolder` is the start folder of every
  // dialog and of the folder list until a folder of that kind was used (and
  // remembered in the settings); empty means DefaultStartFolder().
  explicit TForm1(const Exec::Execution& execution,
                  std::unique_ptr<DialogService> dialogs = nullptr,
                  const QString& startFolder = QString(), QWidget* parent = nullptr);
  ~TForm1() override;

  // How long the hand rests (no drag, wheel, arrow or live-preview change)
  // before the view is drawn in full, in milliseconds.
  static constexpr int RestMs = 60;

  // --- Application state -------------------------------------------------
  UnitPlanet::PlanetRec Planet;
  double ViewExtent = 24000.0;
  int CurrentLayer = 1;
  UnitPlanet::ShadeMode ShadeMode = UnitPlanet::ShadeMode::Color;
  QString PlanetFileName, PlanetFolder;
  QString BitmapFileName, BitmapFolder;
  QString TerragenFileName, TerragenFolder;
  QString ZentarikFileName, ZentarikFolder;
  // "Export Whole Planet…": the dialog's last choice and the start folder of
  // its save dialog (the folder of the last map written).
  Maps::MapRequest MapChoice = DefaultMapChoice();
  QString MapFolder;
  // "Export Globe…": the dialog's last choice (kept between runs), the last
  // globe written (empty: none yet, the planet's name is proposed) and its
  // folder.
  Globe::GlobeRequest GlobeChoice;
  // "Export View…": the dialog's last choice (kept between runs), the last
  // file written and its folder.
  ViewExportChoice ViewChoice;
  QString ViewFileName, ViewFolder;
  QString GlobeFileName, GlobeFolder;
  RandomGenerator Rng;
  // The seed of the last random planet (kept between runs).
  std::uint64_t LastRandomSeed = RandomGenerator::DefaultSeed;
  // "Steady Speckle" (View menu, off at start, kept in the settings): the
  // view's pictures take the speckle of ice, snow and rock from a generator
  // started anew from SpeckleSeed for each picture instead of from Rng, so
  // that the same view gives the same picture. Exports keep drawing from Rng.
  bool SteadySpeckle = false;
  std::uint64_t SpeckleSeed = RandomGenerator::DefaultSeed;
  // Vector path and threads of every computation, as the program made it.
  Exec::Execution Execution;

  // --- Start-up and display ----------------------------------------------
  void FormCreate();
  void FormShow();
  void AusgebenAlles();
  void AusgebenPlanetenDaten();
  void AusgebenPlaneten();
  void AusgebenLandEinzeln();
  void AusgebenLandGesamt();
  void AuslesenLandGesamt();

  // --- General page ------------------------------------------------------
  void WasserChange();
  void TemperaturChange();
  void RadiusChange();
  void AmbientLichtChange();
  void LichtXChange();
  void Edit2Exit();
  void CheckBox2Click();
  void LivePreviewClick();  // "Live preview"
  void SteadySpeckleClick();  // "Steady Speckle"
  void RiversLakesClick();    // "Rivers and Lakes"
  void BiomesClick();         // "Biomes"

  // --- Layer page --------------------------------------------------------
  void Noise1AnstiegChange();
  void Noise1OffsetChange();
  void Noise1FracDimChange();
  void Noise1GammaChange();
  void Noise1SchnittUChange();
  void Noise1SchnittOChange();
  void RadioGroup1Click();
  void Edit1Exit();  // seed field: Enter or leaving it
  void SpeedButton6Click();
  void CheckBox1Click();
  void SPGenesisEinzelnClick();
  void TabControl1Change();
  void TabControl1Enter();

  // --- Commands ----------------------------------------------------------
  void SpeedButton1Click();   // "Duvadad"
  void SpeedButton7Click();   // "Generate Random Planet": a seed from the clock
  // "Random Planet from Seed…": the seed typed (a whole number 0 to
  // 2^64 - 1), proposed as the last seed used; the same seed gives the same
  // planet. Either way the status line names the seed.
  void RandomFromSeedClick();
  void SpeedButton9Click();   // "- 6.0"
  void SpeedButton8Click();   // "- 3.0"
  void SpeedButton3Click();   // "- 1.5"
  void SpeedButton4Click();   // "+ 1.5"
  void SpeedButton11Click();  // "+ 3.0"
  void SpeedButton10Click();  // "+ 6.0"
  void SpeedButton5Click();   // "1:1"
  void SpeedButton2Click();   // "0°"
  void PlanetBildMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  // A drag on the view turns the planet so that the point pressed stays
  // under the pointer (GlobeHand::FollowPointer); a drag that starts off the
  // disc, or leaves it, turns by the move alone (TurnByDrag) until the
  // pointer is over the disc again and grabs the point there. Pixels are the
  // view's (PlanetBild's picture), `across` and `down` the move's turn.
  void PlanetBildDragStart(QPoint pixel);
  void PlanetBildDrag(QPoint pixel, double across, double down);
  // An arrow key on the view: TurnByDrag by (across, down), times the
  // extent over the radius when the view is zoomed in closer than that.
  void PlanetBildArrow(double across, double down);
  // The keys + and - and the wheel: `steps` times the extent / 1.5 (in) or,
  // for negative steps, x 1.5 (out). A step back undoes the last step
  // exactly, so + then - gives the extent it started from.
  void ZoomSteps(int steps);
  // A click on the whole-planet map: the view turns so that the place
  // (radians, as the maps place them) is in its middle, and is drawn.
  void MapPick(double lon, double lat);
  void Neu1Click();  // "New": FormShow once unsaved changes are dealt with
  void OeffnenClick();
  void OpenRecentClick(const QString& fileName);
  // A shipped planet: loaded as a new, untitled planet (Save asks for a
  // name), once unsaved changes are dealt with.
  void OpenPresetClick(const QString& fileName);
  void FileListBox1DblClick();
  // "Save" and "Save as"; true when the planet was written.
  bool Speichern1Click();
  bool Speichernunter1Click();
  void BMPClick(int n);
  void TerragenClick(int n);
  void ZentarikClick(int n);
  void WholePlanetClick();  // "Export Whole Planet…"
  void GlobeClick();        // "Export Globe…"
  void ViewExportClick();   // "Export View…"
  void Beenden1Click();

  // Opens a planet file named on the command line (as the file list does).
  void OpenFile(const QString& fileName);
  // Whether the planet differs from the one last loaded, saved or made new;
  // the connect page counts as the page shows it, read or not.
  bool PlanetModified() const;
  // The planet's undo history: one step per change (a slider's drag is one
  // step), emptied by New and Open.
  QUndoStack& UndoStack() { return undoStack; }
  // Whether "Save" asks for a name (after the start, New or a random planet).
  bool Untitled() const override;
  // The largest extent a zoom-out reaches, 16 radii: the whole disc small
  // in the view (its diameter a sixteenth of the view's width). An extent
  // already beyond it stays where it is; zooming in has no limit.
  double MaxZoomOutExtent() const;
  // Gives the window the design's size within `room` (the screen's
  // available size less the window's frame): on a screen too low for it,
  // the pages close up and the view shortens before the controls scroll.
  void FitInto(const QSize& room);
  // Whether an export runs; asks it to stop (as its Cancel button does).
  bool Computing() const { return jobs.Computing(); }
  void CancelComputation() { jobs.Cancel(); }

 signals:
  // The view was drawn (AusgebenPlaneten finished a picture).
  void ViewDrawn();
  // The view shows a sketch of the moving planet (see RequestSketch).
  void ViewSketched();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The binding reads and sets the controls of its rows; tests reach the
  // controls through TForm1Access.
  friend void Binding::Show(TForm1& form, Binding::Page page);
  friend void Binding::Write(TForm1& form, void (TForm1::*handler)());
  friend void Binding::Read(const TForm1& form, Binding::Page page, UnitPlanet::PlanetRec& planet);
  friend struct TForm1Access;

  void BuildFrame();
  // Places the frame's controls for the client area's size: the view takes
  // what the window gives beyond its smallest size, and the labels and
  // buttons under it move down with its lower edge.
  void PlaceFrame();
  // Gives the window the design's size, within the screen's room.
  void FitToScreen();
  // Moves (and if need be shrinks) the window so that its frame lies on
  // the screen: the title bar and the status bar stay reachable.
  void KeepOnScreen();
  // Sets the controls of the pages at their design's heights times
  // `factor` (1: the design).
  void ClosePages(double factor);
  // The map pane: the view's centre and outline and, `withMap`, the map of
  // the planet the view shows, once the pane is visible.
  void ShowOnMap(bool withMap);
  // Shows the map's dock when the screen has room for it beside the window.
  void ShowMapDockIfRoom();
  // The status line's text for the pixel under the pointer.
  void ShowSpot(std::optional<QPoint> pixel);
  // Draws the view again at its new size, once nothing computes.
  void ViewResized();
  // The extent a zoom-out by `factor` gives.
  double ZoomedOut(double factor) const;
  void BuildGeneralPage();
  // The sliders of a page and their labels, from the binding's rows.
  void BuildSliders(Binding::Page page, QWidget* on);
  void BuildLayerPage();
  void BuildConnectPage();
  void BuildMenu();
  void BuildShortcuts();
  void SetTabOrder();

  // Handlers bound to controls: a command runs and then updates the
  // modified mark; an edit also asks for a live preview.
  std::function<void()> Command(void (TForm1::*handler)());
  std::function<void()> Edit(void (TForm1::*handler)());
  void Edited();
  // Records the change since the last step, if any, as an undo step named
  // for `handler` (the binding's caption, or the command's name), then sets
  // the modified mark. Every handler bound to a control ends here.
  void UpdateModifiedMark();
  void RecordStep();
  QString StepName() const;
  // Puts a planet of the undo history into the window: its pages and view,
  // and the planet file when the step changed it.
  void ShowStep(const UnitPlanet::PlanetRec& state, const PlanetFile* file);
  // The planet file as the window names it now.
  PlanetFile FileNow() const;
  // A random planet from `seed`, as a new untitled planet.
  void RandomPlanetOfSeed(std::uint64_t seed);
  // The planet now shown starts the history anew.
  void ResetUndo();
  void BuildEditMenu();
  // The planet file that "Save" writes: empty for an untitled planet. Sets
  // the title and, for a file, PlanetFolder.
  void SetCurrentFile(const QString& fileName);
  // Reads into `p` what the connect page shows (weights, ticks, joins).
  void ReadConnectPage(UnitPlanet::PlanetRec& p) const;
  // The planet with the connect page read, as a save would write it.
  UnitPlanet::PlanetRec PlanetAsShown() const;
  // What the user set but the planet does not hold yet (the connect page, a
  // typed seed) goes into the planet before it is saved or dropped; returns
  // the planet.
  const UnitPlanet::PlanetRec& TakePendingEdits() override;
  // The folder variables from the settings (a remembered folder that still
  // exists, else the start folder).
  void RecallFolders();
  // `folder` (one of the folder variables) := the folder of `fileName`,
  // remembered for the next run.
  void UseFolderOf(QString& folder, const QString& fileName);
  void RequestPreview();
  void PreviewNow();
  // While a hand moves the view (a drag, the wheel, keys, a live preview),
  // the window draws sketches: one at the next pass of the event loop, of
  // the state of that moment, at a divisor of the device pixels that keeps
  // it within SketchBudgetMs; and the full picture (AusgebenPlaneten, for a
  // preview "Duvadad") once no input came for RestMs. Sketches take their
  // speckle from a generator of their own, so the full picture at rest is
  // the one that would be drawn without them.
  void RequestSketch(bool preview);
  void DrawSketch();
  // The divisor of the next sketch, from the time the last one took.
  int SketchDivisor() const;
  // The generator of the view's next picture: Rng, or with steady speckle
  // `steady` started from SpeckleSeed.
  RandomGenerator& PictureRng(RandomGenerator& steady);
  // The labels of the view's size, middle and angles, for the planet and
  // extent now shown.
  void ShowViewLabels();
  // The planet now shown becomes the unmodified one.
  void MarkUnmodified();
  // Takes the pending edits and asks whether to save changes that the next
  // step would drop (PlanetDocument::MaybeSave); false when the user
  // cancelled (or the save failed or was cancelled).
  bool MaybeSave();
  void ShowRecentFiles();

  // Loads a chosen planet file (PlanetDocument::Load) and shows it; names
  // change only when the file is taken.
  void LoadChosenPlanet(const QString& fileName) override;
  // The planet written by "Save" or "Save as" counts as unmodified; a name
  // just chosen becomes the current file and the folder lists show its
  // folder.
  void PlanetWritten(const QString& fileName, bool named) override;
  FileDialogRequest Request(const QString& title, const QString& filter, const QString& ext,
                            const QString& folder, const QString& fileName) const;

  // The save dialog of one export kind.
  struct ExportDialog {
    const char* title;
    const char* filter;
    const char* extension;
  };
  // A view's export in the format of the export table named `formatName`,
  // N = n, of the planet and view as they stand (RunExport).
  void ExportView(const ExportDialog& dialog, const char* formatName, int n, QString& fileName,
                  QString& folder);
  // Asks for the file, writes it through `write` off the window's thread
  // (WindowJobs::Run) and reports failures; the names change only when the
  // file was written. A cancelled export leaves the old file as it was.
  // `filesOf` gives the files written for the chosen name, which the
  // overwrite question names (default: the name alone).
  void RunExport(const ExportDialog& dialog, int n, QString& fileName, QString& folder,
                 const std::function<void(const std::string&, const Exec::RowControl&)>& write,
                 const std::function<QStringList(const QString&)>& filesOf = {});
  // The window's controls while a job runs: off what changes the planet,
  // draws or starts other work.
  void SetComputing(bool on);

  std::unique_ptr<DialogService> dialogs;
  // Exports and maps off the window's thread (after `dialogs`, which it uses).
  WindowJobs jobs{this, *dialogs};
  QString startFolder;
  int seedLayer = 1;  // the layer whose seed the seed field shows
  bool shown = false;
  // The planet last loaded, saved or made new, the recent files, the title,
  // "Open", "Save" and "Save as", reading and writing planet files, the
  // unsaved-changes question.
  PlanetDocument document{this, *this, *dialogs, PlanetFileName, PlanetFolder};
  bool previewing = false;   // a live preview is drawing
  QWidget* client = nullptr;  // the area of the frame's controls
  int clientMinHeight = 661;  // its smallest height: the design's, or closed up
  // The pages' controls at the design's places, and the factor of their
  // heights now.
  std::vector<std::pair<QWidget*, QRect>> pageDesign;
  double pageFactor = 1.0;
  QTimer sketchTimer;         // one sketch for the latest state
  QTimer restTimer;           // the full picture once the hand rests
  bool restPreview = false;   // the picture at rest reads the controls first
  RandomGenerator sketchRng;  // the sketches' speckle
  double sketchNsPerPixel = 0.0;  // what the last picture took a pixel
  int sketchDivisor = 0;          // the last sketch's divisor (0: none yet)
  // The drag under way: the planet's angles at its start, and the point it
  // holds (none while the pointer is off the disc).
  UnitPlanet::PlanetRec dragStart;
  std::optional<UnitPlanet::Vector3D> grabbed;
  double dragAcross = 0.0, dragDown = 0.0;  // the turn from dragStart found last
  QTimer resizeTimer;         // one picture for the view's latest size
  bool resizePending = false;  // the view was resized while an export ran
  int aloneLayer = 0;          // the layer the view draws alone, or 0
  // The key and wheel steps of the extent, undone exactly by a step back.
  struct ZoomStep {
    double before, after;
    int direction;  // 1 in, -1 out
  };
  std::vector<ZoomStep> zoomSteps;
  long long lastDrawMs = 0;  // how long the last picture took
  QUndoStack undoStack;
  UnitPlanet::PlanetRec undoBase;   // the planet as shown after the last step
  std::optional<PlanetFile> stepFile;  // the planet file when the outermost handler began
  void (TForm1::*stepHandler)() = nullptr;  // the handler running now, if any
  int handlerDepth = 0;  // handlers within handlers: the outermost makes the step
  int dragNumber = 0;               // counts the presses on sliders and drags of the globe
  bool showingStep = false;         // an undo or redo puts its planet in
  std::function<void()> UpdateEditMenu;  // the entries' names and states
  // "Rivers and Lakes" (View menu, off at start, kept in the settings): the
  // drainage of the planet shown, made off the window's thread with its
  // progress in the status line and kept for the last few planets; the view
  // and the map pane draw its rivers and lakes once it is made. A layer
  // drawn alone starts no drainage. Off, the pictures are as without it.
  bool RiversLakes = false;
  WaterWork water;
  // The view's and map pane's water for the planet now shown: its marks
  // when they are made, else none, and the work for them started (with
  // `start`) or the work for another planet cancelled.
  void ShowWater(bool start);
  void WaterDone(const std::shared_ptr<const WaterMarks>& marks);
  // "Biomes" (View menu, off at start, kept in the settings): the climate
  // of the planet shown, made off the window's thread as the drainage is;
  // once it is made the view paints its land in the biomes' colours under
  // its light, and the readout under the pointer gives the temperature,
  // precipitation and biome. Off, the pictures are as without it.
  bool Biomes = false;
  BiomeWork biomeWork;
  void ShowBiomes(bool start);
  void BiomesDone(const std::shared_ptr<const BiomeMarks>& marks);
  // The erosion panel: the planet's erosion is part of the planet (an undo
  // step "Erosion", saved with it); Erode makes it off the window's thread
  // with the panel's progress and Cancel, and kept for the last few
  // planets. "Show the eroded ground" (off at the start) relights the view's
  // land with the eroded heights and makes the map pane's map of the eroded
  // ground, while the erosion made fits the planet shown. Off, or before
  // Erode, the pictures are as without it.
  bool ShowEroded = false;
  ErosionWork erosionWork;
  void ErosionEdited();  // the panel's values into the planet
  void ErodeClick();
  void ErosionDone(const std::shared_ptr<const ErosionMarks>& marks);
  // The view's and map pane's erosion for the planet now shown (none unless
  // shown and made), the work for another planet cancelled.
  void ShowErosion();
  // Draws the picture of the view again for an aid that came in, unless a
  // hand at work or an export draws it with its next picture.
  void DrawAidAgain();
};

// The window's font: Arial 13 pixels high, or a sans font of the same
// metrics. The program sets it for the whole application, dialogs included;
// the window sets it on itself as well, so a window made without the program
// (a test) looks the same.
QFont WindowFont();

// A height 0..1 of `planet` in metres above sea level, over the planet's
// default range of metres (formats/RasterMetadata.h), as the height files
// hold it; none for a radius that gives no range.
std::optional<double> MetresAboveSea(const UnitPlanet::PlanetRec& planet, double height);

// The folder part of a file name, with its trailing separator.
QString FolderOf(const QString& fileName);

// The folder of the planet files shipped with the program: share/vendrola/
// presets beside the installed program, else the source tree's presets/.
QString PresetFolder();

// Where the dialogs start before any folder was used: the user's documents
// folder when it exists, else the home folder.
QString DefaultStartFolder();

// The window's controls for tests and benchmarks, which move and read them as
// a user would. It adds nothing to what the controls do.
struct TForm1Access {
  static TForm1Controls& Controls(TForm1& form) { return form; }
};
