// The window's picture path, as a user drives it: pictures per second of
// the view while the globe is dragged, the wheel turns and a shaping slider
// moves with the live preview on. Each step of a loop is one input followed
// by the window's events, which draw the sketch for it (the full picture
// comes only once the hand rests, RestMs after the last input).
//
// Cases (the arguments): the view 400 x 400 (the design's size) or
// 1063 x 758 (a maximized window on 1280 x 800); the default planet or four
// layers zoomed in to 3160 km. Every computation runs on 2 threads. A 2x
// screen is the same run with QT_SCALE_FACTOR=2. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise; the settings go to a
// folder of their own. The "Water" cases are the same with View ▸ Rivers
// and Lakes on, once the planet's water is drawn; BM_WindowFullPicture is
// the picture at rest (F5) without and with it.
//
//   vendrola-bench-window --benchmark_counters_tabular=true
#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "MainGenesis.h"

namespace {

void Process() { QCoreApplication::processEvents(); }

// The window's controls, moved as a user would.
TForm1Controls& Ui(TForm1& w) { return TForm1Access::Controls(w); }

constexpr QSize ViewSizes[] = {{400, 400}, {1063, 758}};

// A window shown as at the program start (the default planet, extent
// 24000) with its view of ViewSizes[range(0)], on 2 threads; range(1) = 1
// gives four layers zoomed in to 3160 km. The map's dock is hidden. Counts
// the sketches and full pictures drawn.
struct Window {
  TForm1 form{Exec::Execution::Best().WithThreads(2)};
  int sketched = 0, drawn = 0;
  explicit Window(const benchmark::State& state, bool water = false) {
    form.show();
    Process();
    Ui(form).MapDock->setVisible(false);
    const QSize view = ViewSizes[state.range(0)];
    form.setMinimumSize(0, 0);
    form.resize(form.size() + QSize(995, 661) - form.centralWidget()->size() + view -
                QSize(400, 400));
    Process();
    if (state.range(1) != 0) {
      for (int k = 1; k <= 4; ++k) {
        form.Planet.NumberedLayer(k).vorhanden = true;
        form.Planet.NumberedLayer(k).Typ = k;
        form.Planet.NumberedLayer(k).Seed = 1000 + k;
      }
      form.AusgebenAlles();
      form.ViewExtent = 3160.0;
    }
    form.SpeedButton1Click();
    // The settings of an earlier case may have it on
    if (Ui(form).RiversLakesAction->isChecked() != water) Ui(form).RiversLakesAction->trigger();
    if (water) {
      while (!Ui(form).PlanetBild->Water()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Process();
      }
    }
    QObject::connect(&form, &TForm1::ViewSketched, [this] { ++sketched; });
    QObject::connect(&form, &TForm1::ViewDrawn, [this] { ++drawn; });
    Process();
  }
  void Report(benchmark::State& state) {
    state.SetItemsProcessed(sketched + drawn);
    state.counters["pictures_per_s"] =
        benchmark::Counter(sketched + drawn, benchmark::Counter::kIsRate);
    state.counters["sketches_per_step"] =
        static_cast<double>(sketched) / static_cast<double>(state.iterations());
    const QSize view = Ui(form).PlanetBild->PictureSizeWanted();
    const QSize sketch = Ui(form).PlanetBild->SketchPicture().size();
    state.counters["divisor"] = sketch.width() > 0 ? double(view.width()) / sketch.width() : 0.0;
  }
};

void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"view", "layers4"});
  for (int view : {0, 1})
    for (int layers : {0, 1}) b->Args({view, layers});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Turning the view by a drag: a press, then moves of 3 pixels to the
// right and back, each followed by the sketch the window draws for it.
void WindowDragTurn(benchmark::State& state, bool water) {
  Window win(state, water);
  TPlanetView* view = Ui(win.form).PlanetBild;
  QPointF at(view->width() / 2.0, view->height() / 2.0);
  Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  win.sketched = win.drawn = 0;
  double step = 3.0;
  int moves = 0;
  for (auto _ : state) {
    // Back and forth, so the point stays over the disc.
    if (++moves % 40 == 0) step = -step;
    at += QPointF(step, 0.0);
    Mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    Process();
  }
  win.Report(state);
  Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void BM_WindowDragTurn(benchmark::State& state) { WindowDragTurn(state, false); }
BENCHMARK(BM_WindowDragTurn)->Apply(Args);
void BM_WindowDragTurnWater(benchmark::State& state) { WindowDragTurn(state, true); }
BENCHMARK(BM_WindowDragTurnWater)->Apply(Args);

// The full picture at rest of an unchanged view, as F5 draws it; range(2)
// = 1 with Rivers and Lakes on.
void BM_WindowFullPicture(benchmark::State& state) {
  Window win(state, state.range(2) != 0);
  for (auto _ : state) Ui(win.form).SpeedButton1->click();
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFullPicture)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"view", "layers4", "water"});
  for (int view : {0, 1})
    for (int layers : {0, 1})
      for (int water : {0, 1}) b->Args({view, layers, water});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
});

// The full picture at rest after a turn, the worst case of a hand that
// stops: every cell of the view is new. Each step turns the globe by 0.2°,
// alternately one way and back, and draws the full picture.
void BM_WindowFullPictureTurned(benchmark::State& state) {
  Window win(state, state.range(2) != 0);
  double turn = 0.0035;
  for (auto _ : state) {
    win.form.Planet.Drehung += turn;
    turn = -turn;
    Ui(win.form).SpeedButton1->click();
  }
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFullPictureTurned)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"view", "layers4", "water"});
  for (int water : {0, 1}) b->Args({1, 1, water});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
});

// The wheel: a notch in, a notch out, each followed by its sketch.
void BM_WindowWheel(benchmark::State& state) {
  Window win(state);
  TPlanetView* view = Ui(win.form).PlanetBild;
  const QPointF at(view->width() / 2.0, view->height() / 2.0);
  win.sketched = win.drawn = 0;
  int notch = 120;
  for (auto _ : state) {
    notch = -notch;
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
    Process();
  }
  win.Report(state);
}
BENCHMARK(BM_WindowWheel)->Apply(Args);

// The live preview while the Rise slider of layer 1 moves: each move is
// one sketch.
void BM_WindowLivePreviewRise(benchmark::State& state) {
  Window win(state);
  TForm1& w = win.form;
  Ui(w).LivePreviewBox->SetChecked(true);
  Process();
  win.sketched = win.drawn = 0;
  int position = Ui(w).Noise1Anstieg->Position();
  const int low = Ui(w).Noise1Anstieg->minimum(), high = Ui(w).Noise1Anstieg->maximum();
  const int a = low + (high - low) / 3, b = low + 2 * (high - low) / 3;
  for (auto _ : state) {
    position = position == a ? b : a;
    Ui(w).Noise1Anstieg->setValue(position);
    Process();
  }
  win.Report(state);
  Ui(w).LivePreviewBox->SetChecked(false);
}
BENCHMARK(BM_WindowLivePreviewRise)->Apply(Args);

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
