// Long computations off the window's thread, with a progress dialog.
//
// RunWithProgress runs `work` on a worker thread and keeps the window's
// event loop going until it ends: the window repaints and answers events
// meanwhile. `work` gets a RowControl whose progress feeds the dialog (rows
// done and the time left) and whose cancel flag is `cancel`, set by the
// dialog's Cancel button or by the caller (closing the window). The caller
// disables what must not run meanwhile; `work` must not touch widgets.
#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

#include "exec/Execution.h"

class QWidget;

struct WorkOutcome {
  enum class End { Done, Cancelled, Failed };
  End end = End::Done;
  std::exception_ptr error;  // what `work` threw, when Failed
};

// `what` names the work in the dialog ("Exporting world.bmp"); `rows` is the
// number of rows of what is made (an export's N + 1), in which the dialog
// tells the progress of all the computation's passes over them; 0 shows the
// rows of the passes themselves. The dialog appears only for work that lasts
// longer than a moment. Returns once the worker has finished;
// Exec::Cancelled from `work` counts as Cancelled.
WorkOutcome RunWithProgress(QWidget* parent, const QString& what, long long rows,
                            std::atomic<bool>& cancel,
                            const std::function<void(const Exec::RowControl&)>& work);

// Seconds left for a computation that has done `done` of `total` rows in
// `elapsedMs`, at the rate so far; none before the first rows and the first
// fifth of a second.
std::optional<double> SecondsLeft(long long done, long long total, long long elapsedMs);

// "About 1 min 5 s left" (whole seconds, rounded up); "Estimating the time
// left…" for none.
QString TimeLeftText(std::optional<double> seconds);
QString TimeLeftText(long long done, long long total, long long elapsedMs);

// The time left as the progress dialog shows it: SecondsLeft smoothed over
// the updates. Rows do not all cost the same (the first and last rows of a
// disc are short), so the rate of the first rows misleads: the first
// estimate waits for a second or a fiftieth of the rows; from then on the
// estimate counts down with the clock, follows a lower rate within a few
// seconds and a higher one only by a twentieth of itself (plus a second)
// per second, so it does not climb by half within the first tenth.
class TimeLeftEstimate {
 public:
  // Called with the progress at each update; none until there is enough to
  // go by.
  std::optional<double> Update(long long done, long long total, long long elapsedMs);

 private:
  std::optional<double> shown;
  long long shownAtMs = 0;
};
