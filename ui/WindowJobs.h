// The window's jobs: exports and maps computed off the window's thread, one
// at a time, with the progress dialog and Cancel (RunWithProgress); how a
// job ended told in the window's words (a failure in a message box, a
// cancellation without a word, a written file in the status line: its
// name, size and seconds).
//
// What the window disables while a job runs is its own: OnComputing runs
// with true before the job starts and with false once it ended.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "DialogService.h"
#include "LongWork.h"
#include "exec/Execution.h"

class QMainWindow;

class WindowJobs {
  Q_DECLARE_TR_FUNCTIONS(WindowJobs)

 public:
  // `window` parents the progress dialog and the messages, and its status
  // line tells of written files.
  WindowJobs(QMainWindow* window, DialogService& dialogs);

  bool Computing() const { return computing; }
  // Asks the job that runs to stop, as its Cancel button does.
  void Cancel() { cancel = true; }

  // Runs `work` (`rows` rows, for the progress) with the progress dialog.
  WorkOutcome Run(const QString& what, long long rows,
                  const std::function<void(const Exec::RowControl&)>& work);
  // Whether the job writing `name` ended with its file written; a failure
  // is reported, a cancellation passes without a word.
  bool Written(const WorkOutcome& outcome, const QString& name);
  // Tells in the status line which files were written, their size and how
  // long it took.
  void ReportWritten(const QStringList& files, long long ms);

  std::function<void(bool on)> OnComputing;

 private:
  QMainWindow* window;
  DialogService& dialogs;
  bool computing = false;
  std::atomic<bool> cancel{false};
};
