// Work off the window's thread: how it ends, the progress dialog's rows and
// time left, and its Cancel button.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "LongWork.h"

class LongWorkTest : public QObject {
  Q_OBJECT

 private slots:
  void Ends_data();
  void Ends();
  void DialogShowsRowsAndCancels();
  void QuickWorkShowsNoDialog();
  void TimeLeft_data();
  void TimeLeft();
  void TimeLeftSmoothed();
};

void LongWorkTest::Ends_data() {
  QTest::addColumn<int>("how");  // 0 returns, 1 Exec::Cancelled, 2 another exception
  QTest::addColumn<int>("end");
  QTest::newRow("done") << 0 << int(WorkOutcome::End::Done);
  QTest::newRow("cancelled") << 1 << int(WorkOutcome::End::Cancelled);
  QTest::newRow("failed") << 2 << int(WorkOutcome::End::Failed);
}

void LongWorkTest::Ends() {
  QFETCH(int, how);
  QFETCH(int, end);
  std::atomic<bool> cancel{false};
  std::thread::id ranOn;
  bool flagPassed = false;
  const WorkOutcome outcome =
      RunWithProgress(nullptr, QStringLiteral("Work"), 0, cancel, [&](const Exec::RowControl& c) {
        ranOn = std::this_thread::get_id();
        flagPassed = c.cancel == &cancel;
        if (how == 1) throw Exec::Cancelled();
        if (how == 2) throw std::runtime_error("disk on fire");
      });
  QCOMPARE(int(outcome.end), end);
  QVERIFY(flagPassed);
  QVERIFY(ranOn != std::this_thread::get_id());
  QCOMPARE(bool(outcome.error), how == 2);
  if (how == 2) {
    try {
      std::rethrow_exception(outcome.error);
    } catch (const std::runtime_error& e) {
      QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("disk on fire"));
    }
  }
}

void LongWorkTest::DialogShowsRowsAndCancels() {
  // Rows of 5 ms each, until cancelled.
  std::atomic<bool> cancel{false};
  QString label;
  int maximum = 0, value = 0;
  QTimer watch;
  watch.setInterval(50);
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog || !dialog->labelText().contains(QStringLiteral("rows done"))) return;
    label = dialog->labelText();
    maximum = dialog->maximum();
    value = dialog->value();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Vendrola"));
    dialog->findChild<QPushButton*>()->click();
    watch.stop();
  });
  watch.start();
  int rowsRun = 0;
  const WorkOutcome outcome = RunWithProgress(
      nullptr, QStringLiteral("Exporting world.bmp"), 2049, cancel,
      [&](const Exec::RowControl& c) {
        for (int row = 0; row < 100000; ++row) {
          if (c.cancel->load()) throw Exec::Cancelled();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ++rowsRun;
          c.progress(row + 1, 300000);
        }
      });
  QCOMPARE(int(outcome.end), int(WorkOutcome::End::Cancelled));
  QVERIFY(cancel.load());
  QVERIFY2(label.startsWith(QStringLiteral("Exporting world.bmp\n")), qPrintable(label));
  // Three passes of 100000 rows, told in the 2049 rows of the result.
  QVERIFY2(label.contains(QStringLiteral(" of 2049 rows done\n")), qPrintable(label));
  QVERIFY2(label.contains(QStringLiteral(" left")), qPrintable(label));
  QCOMPARE(maximum, 300000);
  QVERIFY(value > 0 && value < 100000);
  QVERIFY(rowsRun < 100000);
}

void LongWorkTest::QuickWorkShowsNoDialog() {
  std::atomic<bool> cancel{false};
  bool dialogSeen = false;
  RunWithProgress(nullptr, QStringLiteral("Quick"), 0, cancel, [&](const Exec::RowControl& c) {
    c.progress(1, 1);
  });
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) dialogSeen = true;
  QVERIFY(!dialogSeen);
}

void LongWorkTest::TimeLeft_data() {
  QTest::addColumn<qlonglong>("done");
  QTest::addColumn<qlonglong>("total");
  QTest::addColumn<qlonglong>("elapsedMs");
  QTest::addColumn<QString>("text");
  QTest::newRow("no rows yet") << 0LL << 100LL << 5000LL << "Estimating the time left…";
  QTest::newRow("too early") << 10LL << 100LL << 150LL << "Estimating the time left…";
  QTest::newRow("half") << 50LL << 100LL << 5000LL << "About 5 s left";
  QTest::newRow("rounded up") << 30LL << 100LL << 1000LL << "About 3 s left";
  QTest::newRow("minutes") << 10LL << 100LL << 10000LL << "About 1 min 30 s left";
  QTest::newRow("all done") << 100LL << 100LL << 4000LL << "About 0 s left";
}

void LongWorkTest::TimeLeft() {
  QFETCH(qlonglong, done);
  QFETCH(qlonglong, total);
  QFETCH(qlonglong, elapsedMs);
  QFETCH(QString, text);
  QCOMPARE(TimeLeftText(done, total, elapsedMs), text);
}

QTEST_MAIN(LongWorkTest)
#include "LongWorkTest.moc"

// A disc's rows: the first and last are short, the middle ones long, so the
// rate of the first rows promises too little. The estimate does not climb by
// half within the first tenth of the work, as the plain rate does, and ends
// close to the truth.
void LongWorkTest::TimeLeftSmoothed() {
  const long long rows = 1000;
  const double totalMs = 60000.0;
  // Time at which each row is done: cost of a row 0.02 + its chord.
  std::vector<double> doneAt(rows + 1, 0.0);
  for (long long i = 0; i < rows; ++i) {
    const double y = (i + 0.5) * 2.0 / rows - 1.0;
    doneAt[i + 1] = doneAt[i] + 0.02 + std::sqrt(1.0 - y * y);
  }
  for (double& t : doneAt) t *= totalMs / doneAt[rows];
  TimeLeftEstimate estimate;
  std::optional<double> first;
  double highest = 0.0, rawFirst = 0.0, rawHighest = 0.0;
  long long done = 0;
  for (long long ms = 100; ms < totalMs; ms += 100) {
    while (done < rows && doneAt[done + 1] <= ms) ++done;
    const std::optional<double> shown = estimate.Update(done, rows, ms);
    const std::optional<double> raw = SecondsLeft(done, rows, ms);
    if (ms < 1000 && done * 50 < rows) QVERIFY(!shown);
    if (!shown) continue;
    const double truth = (totalMs - ms) / 1000.0;
    if (!first) {
      first = shown;
      rawFirst = *raw;
    }
    if (ms <= totalMs / 10) {
      highest = std::max(highest, *shown);
      rawHighest = std::max(rawHighest, *raw);
    }
    // From the middle on, within a fifth of the truth and a few seconds (the
    // short last rows make any rate so far promise too much at the very end).
    if (ms >= totalMs / 2) QVERIFY2(std::fabs(*shown - truth) <= 0.2 * truth + 4.5,
                                   qPrintable(QStringLiteral("%1 ms: %2 s for %3 s")
                                                  .arg(ms).arg(*shown).arg(truth)));
  }
  QVERIFY(first);
  QVERIFY2(rawHighest > 1.5 * rawFirst, "the plain rate climbs: the fixture shows the fault");
  QVERIFY2(highest <= 1.5 * *first, qPrintable(QStringLiteral("%1 then %2").arg(*first).arg(highest)));
}
