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

// "About 1 min 5 s left" for a computation that has done `done` of `total`
// rows in `elapsedMs`; "Estimating the time left" before the first rows.
QString TimeLeftText(long long done, long long total, long long elapsedMs);
