#include "LongWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

#include "DialogService.h"

namespace {

// Work that ends sooner shows no dialog at all.
constexpr int ShowAfterMs = 400;
// How often the dialog reads the rows done.
constexpr int UpdateEveryMs = 100;
// The time left: shown after a second or a fiftieth of the rows; a lower
// estimate is followed with this time constant, a higher one by at most this
// share of itself (and a second) per second.
constexpr long long FirstEstimateMs = 1000;
constexpr long long FirstEstimateShare = 50;
constexpr double FallSeconds = 2.0;
constexpr double RisePerSecond = 0.05;

QString Tr(const char* text) { return QCoreApplication::translate("LongWork", text); }

}  // namespace

std::optional<double> SecondsLeft(long long done, long long total, long long elapsedMs) {
  // The first rows and the first fifth of a second say too little to go by.
  if (done <= 0 || total <= 0 || elapsedMs < 200) return std::nullopt;
  const double rowsLeft = static_cast<double>(std::max(total - done, 0LL));
  return static_cast<double>(elapsedMs) / 1000.0 * rowsLeft / static_cast<double>(done);
}

QString TimeLeftText(std::optional<double> seconds) {
  if (!seconds) return Tr("Estimating the time left…");
  const long long s = static_cast<long long>(std::ceil(std::max(*seconds, 0.0)));
  if (s < 60) return Tr("About %1 s left").arg(s);
  return Tr("About %1 min %2 s left").arg(s / 60).arg(s % 60);
}

QString TimeLeftText(long long done, long long total, long long elapsedMs) {
  return TimeLeftText(SecondsLeft(done, total, elapsedMs));
}

std::optional<double> TimeLeftEstimate::Update(long long done, long long total,
                                               long long elapsedMs) {
  const std::optional<double> rate = SecondsLeft(done, total, elapsedMs);
  if (!rate) return shown;
  if (!shown) {
    if (elapsedMs < FirstEstimateMs && done * FirstEstimateShare < total) return std::nullopt;
    shown = rate;
    shownAtMs = elapsedMs;
    return shown;
  }
  const double dt = static_cast<double>(std::max(elapsedMs - shownAtMs, 0LL)) / 1000.0;
  shownAtMs = elapsedMs;
  // Counting down with the clock, then toward the rate so far
  double next = std::max(*shown - dt, 0.0);
  if (*rate < next)
    next += (*rate - next) * (1.0 - std::exp(-dt / FallSeconds));
  else
    next = std::min(*rate, next + (RisePerSecond * next + 1.0) * dt);
  shown = next;
  return shown;
}

WorkOutcome RunWithProgress(QWidget* parent, const QString& what, long long rows,
                            std::atomic<bool>& cancel,
                            const std::function<void(const Exec::RowControl&)>& work) {
  // Written by the worker (one call at a time), read by the dialog's timer.
  std::atomic<long long> done{0}, total{0};
  Exec::RowControl control;
  control.progress = [&done, &total](long long d, long long t) {
    total.store(t, std::memory_order_relaxed);
    done.store(d, std::memory_order_relaxed);
  };
  control.cancel = &cancel;

  QProgressDialog dialog(what, Tr("Cancel"), 0, 0, parent);
  dialog.setWindowTitle(ProgramTitle());
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(ShowAfterMs);
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
    cancel = true;
    dialog.setLabelText(what + QLatin1Char('\n') + Tr("Cancelling…"));
  });

  QElapsedTimer clock;
  TimeLeftEstimate timeLeft;
  QTimer ticker;
  ticker.setInterval(UpdateEveryMs);
  QObject::connect(&ticker, &QTimer::timeout, &dialog, [&] {
    if (cancel) return;
    const long long d = done.load(std::memory_order_relaxed);
    const long long t = total.load(std::memory_order_relaxed);
    if (t <= 0) return;  // no row yet: the bar keeps moving without a value
    dialog.setMaximum(static_cast<int>(std::min<long long>(t, INT_MAX)));
    dialog.setValue(static_cast<int>(std::min(d, t)));
    // Passes over the same rows (layer by layer, then the shading) count as
    // one run over the rows of the result; rounded down, so "all rows done"
    // shows only at the end.
    const long long shownTotal = rows > 0 ? rows : t;
    const long long shownDone = rows > 0 ? std::min(d, t) * rows / t : d;
    dialog.setLabelText(what + QLatin1Char('\n') +
                        Tr("%1 of %2 rows done").arg(shownDone).arg(shownTotal) +
                        QLatin1Char('\n') + TimeLeftText(timeLeft.Update(d, t, clock.elapsed())));
  });

  WorkOutcome outcome;
  QEventLoop loop;
  std::atomic<bool> finished{false};
  clock.start();
  // A thread that cannot start (no memory for its stack) ends the work
  // as a failure before anything ran.
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work(control);
      } catch (const Exec::Cancelled&) {
        outcome.end = WorkOutcome::End::Cancelled;
      } catch (...) {
        outcome.end = WorkOutcome::End::Failed;
        outcome.error = std::current_exception();
      }
      finished = true;
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
  } catch (...) {
    return {WorkOutcome::End::Failed, std::current_exception()};
  }
  ticker.start();
  loop.exec();
  // The loop also ends when the program quits: stop the work, then wait.
  if (!finished) cancel = true;
  worker.join();
  return outcome;
}
