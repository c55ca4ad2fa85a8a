/*
 * Runs one job at a time and tells the user how it ended. Run returns the outcome, Written turns
 * it into a yes or no and reports a failure or cancellation, and ReportWritten is for files that
 * were written. The cancel flag is atomic because it is shared with the running work.
 */
#include "WindowJobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

#include <exception>
#include <new>

#include "NumberFormat.h"
#include "formats/FileError.h"

WindowJobs::WindowJobs(QMainWindow* w, DialogService& d) : window(w), dialogs(d) {}

WorkOutcome WindowJobs::Run(const QString& what, long long rows,
                            const std::function<void(const Exec::RowControl&)>& work) {
  Q_ASSERT(!computing);  // the commands that start one are disabled meanwhile
  // Cleared before the job starts, or a Cancel left from the last one would stop it at once.
  cancel = false;
  computing = true;
  // The computing flag changes before each callback, so a handler that asks Computing() gets the
  // new state.
  if (OnComputing) OnComputing(true);
  const WorkOutcome outcome = RunWithProgress(window, what, rows, cancel, work);
  computing = false;
  if (OnComputing) OnComputing(false);
  return outcome;
}

bool WindowJobs::Written(const WorkOutcome& outcome, const QString& name) {
  switch (outcome.end) {
    case WorkOutcome::End::Done:
      return true;
    case WorkOutcome::End::Cancelled:
      // No file and no temporary; an old file stays as it was.
      window->statusBar()->showMessage(
          tr("Cancelled: %1 was not written").arg(QDir::toNativeSeparators(name)));
      return false;
    case WorkOutcome::End::Failed:
      window->statusBar()->showMessage(
          tr("Could not write %1").arg(QDir::toNativeSeparators(name)));
      // Only a failure gets past the switch, and its outcome must carry an exception, as
      // rethrowing a null one is undefined.
      break;
  }
  try {
    std::rethrow_exception(outcome.error);
  } catch (const FileError& e) {
    // The path comes from the error itself, since the file that failed may differ from the name
    // given.
    dialogs.ShowFileError(window, tr("Cannot write %1:\n%2"),
                          QFile::decodeName(QByteArray::fromStdString(e.Path())),
                          QString::fromStdString(e.Reason()));
  } catch (const std::bad_alloc&) {
    dialogs.ShowFileError(window, tr("Cannot export %1:\n%2"), name, tr("Not enough memory."));
  } catch (const std::exception& e) {
    dialogs.ShowFileError(window, tr("Cannot export %1:\n%2"), name,
                          QString::fromLocal8Bit(e.what()));
  }
  return false;
}

void WindowJobs::ReportWritten(const QStringList& files, long long ms) {
  qint64 bytes = 0;
  for (const QString& f : files) bytes += QFileInfo(f).size();
  const QString first = QDir::toNativeSeparators(files.value(0));
  // Three files read as the first name "and 2 more"; the size shown is the sum over them.
  const QString what =
      files.size() == 1 ? first : tr("%1 and %2 more").arg(first).arg(files.size() - 1);
  window->statusBar()->showMessage(
      tr("Wrote %1 (%2) in %3 s")
          .arg(what, window->locale().formattedDataSize(bytes),
               FormatNumber("%.1f", static_cast<double>(ms) / 1000.0)));
}
