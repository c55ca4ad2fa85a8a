// The window's redraw path, as a user drives it: pictures per second of
// the view (TPlanetView's picture, labels and the map pane's request
// included) while the globe is dragged, and while a shaping slider moves
// with the live preview on. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise; the settings go to a folder of their own.
#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "MainGenesis.h"

namespace {

void Process() { QCoreApplication::processEvents(); }

// The window's controls, moved as a user would.
TForm1Controls& Ui(TForm1& w) { return TForm1Access::Controls(w); }

// A window shown as at the program start (the default planet, extent
// 24000), with the whole-planet map's dock shown (map 1) or hidden (map 0).
// Counts the pictures drawn.
struct Window {
  TForm1 form{Exec::Execution::Best()};
  int drawn = 0;
  explicit Window(const benchmark::State& state) {
    form.show();
    Process();
    Ui(form).MapDock->setVisible(state.range(0) != 0);
    QObject::connect(&form, &TForm1::ViewDrawn, [this] { ++drawn; });
    Process();
  }
  // Pictures per step of the loop: 1 when each step drew once.
  void Report(benchmark::State& state) const {
    state.SetItemsProcessed(drawn);
    state.counters["pictures_per_step"] =
        static_cast<double>(drawn) / static_cast<double>(state.iterations());
  }
};

void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// Turning the default view by a drag: a press, then moves of 3 pixels to
// the right, each followed by the picture the window draws for it.
void BM_WindowDragTurn(benchmark::State& state) {
  Window win(state);
  TPlanetView* view = Ui(win.form).PlanetBild;
  QPointF at(view->width() / 2.0, view->height() / 2.0);
  Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  win.drawn = 0;
  double step = 3.0;
  int moves = 0;
  for (auto _ : state) {
    // Back and forth, so the point stays over the disc.
    if (++moves % 40 == 0) step = -step;
    at += QPointF(step, 0.0);
    Mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    Process();  // the drag's one picture
  }
  win.Report(state);
  Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_WindowDragTurn)->ArgName("map")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoomed view (extent 300) of four layers with the live preview on, while
// the Gamma slider of layer 2 moves: each move is one picture.
void BM_WindowLivePreviewShaping(benchmark::State& state) {
  Window win(state);
  TForm1& w = win.form;
  for (int k = 1; k <= 4; ++k) {
    w.Planet.NumberedLayer(k).vorhanden = true;
    w.Planet.NumberedLayer(k).Typ = k;
    w.Planet.NumberedLayer(k).Seed = 1000 + k;
  }
  w.AusgebenAlles();
  w.ViewExtent = 300.0;
  Ui(w).TabControl1->Tabs()->setCurrentIndex(1);  // layer 2, drawn alone
  w.SpeedButton1Click();                      // the whole planet again
  Ui(w).LivePreviewBox->SetChecked(true);
  Process();
  win.drawn = 0;
  int position = Ui(w).Noise1Gamma->Position();
  for (auto _ : state) {
    position = position == 130 ? 80 : 130;
    Ui(w).Noise1Gamma->setValue(position);
    Process();  // the preview's one picture
  }
  win.Report(state);
  Ui(w).LivePreviewBox->SetChecked(false);
}
BENCHMARK(BM_WindowLivePreviewShaping)
    ->ArgName("map")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("vendrola-bench"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
