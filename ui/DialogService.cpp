/*
 * Asks the user for files, answers, texts and export settings through modal Qt dialogs, each call
 * returning once its dialog is closed. A dialog the user gives up yields an empty optional or
 * Cancel, so callers can tell it from a real choice. The DialogService functions word their
 * messages and pass them to ShowError and AskYesNoCancel, which QtDialogService carries out with
 * message boxes. Both file dialogs share one routine that differs only by mode.
 */
#include "DialogService.h"

#include "GlobeExportDialog.h"
#include "MapExportDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

QString ProgramTitle() { return QStringLiteral("Vendrola"); }

// `action` is a sentence with %1 for the file and %2 for the reason. Both go in by a single arg
// call, so a "%2" that happens to be in a file name is left alone.
void DialogService::ShowFileError(QWidget* parent, const QString& action,
                                  const QString& fileName, const QString& reason) {
  ShowError(parent, ProgramTitle(), action.arg(QDir::toNativeSeparators(fileName), reason));
}

// True means the caller may write: either none of the names exists, or the user said Yes. No and
// Cancel both give false. Several existing files share one question, so the answer holds for all
// of them.
bool DialogService::ConfirmOverwrite(QWidget* parent, const QStringList& names) {
  QStringList existing;
  for (const QString& name : names)
    if (QFileInfo::exists(name)) existing << QDir::toNativeSeparators(name);
  if (existing.isEmpty()) return true;
  const QString question = existing.size() == 1
                               ? tr("File %1 overwrite ?").arg(existing.first())
                               : tr("Files\n%1\noverwrite ?").arg(existing.join('\n'));
  return AskYesNoCancel(parent, ProgramTitle(), question) == Answer::Yes;
}

// Turns "description|pattern" pairs into Qt's name filters: "Maps (*.map)|*.map|All|*.*" gives
// "Maps (*.map)" and "All (*)".
QStringList NameFilters(const QString& filter) {
  QStringList result;
  if (filter.isEmpty()) return result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Stepping by pairs with i + 1 in bounds drops a last description that has no pattern.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QString pattern = parts[i + 1];
    // Qt takes "*.*" literally on some platforms, which would hide names without a dot.
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    // Drop a pattern the description already names; Qt reads the one in
    // parentheses.
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
    result << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return result;
}

namespace {

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& r,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, r.title, r.folder);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The window asks about overwriting itself where it wants to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = NameFilters(r.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString ext = r.defaultExtension;
  // Qt wants the bare suffix, so "*.png" is cut to "png". It is added to a typed name that has no
  // suffix, and the returned path already includes it.
  if (ext.startsWith(QLatin1String("*."))) ext = ext.mid(2);
  if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
  if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // The path goes back with the platform's own separators, not the forward slashes Qt uses.
  return QDir::toNativeSeparators(files.first());
}

}  // namespace

std::optional<QString> QtDialogService::GetOpenFileName(QWidget* parent,
                                                        const FileDialogRequest& r) {
  return RunFileDialog(parent, r, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogService::GetSaveFileName(QWidget* parent,
                                                        const FileDialogRequest& r) {
  return RunFileDialog(parent, r, QFileDialog::AcceptSave);
}

DialogService::Answer QtDialogService::AskYesNoCancel(QWidget* parent, const QString& title,
                                                     const QString& text) {
  // Yes is the default button, so Enter answers Yes; Escape or closing the box counts as Cancel.
  const auto b = QMessageBox::question(parent, title, text,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                       QMessageBox::Yes);
  if (b == QMessageBox::Yes) return Answer::Yes;
  if (b == QMessageBox::No) return Answer::No;
  return Answer::Cancel;
}

DialogService::SaveAnswer QtDialogService::AskSaveChanges(QWidget* parent, const QString& title,
                                                          const QString& text) {
  const auto b = QMessageBox::warning(parent, title, text,
                                      QMessageBox::Save | QMessageBox::Discard |
                                          QMessageBox::Cancel,
                                      QMessageBox::Save);
  // Whatever is neither Save nor Discard falls through to Cancel, so closing the box never
  // discards changes.
  if (b == QMessageBox::Save) return SaveAnswer::Save;
  if (b == QMessageBox::Discard) return SaveAnswer::Discard;
  return SaveAnswer::Cancel;
}

void QtDialogService::ShowError(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

std::optional<QString> QtDialogService::AskText(QWidget* parent, const QString& title,
                                                const QString& label, const QString& text) {
  // `ok` tells a cancelled box from an empty text that was confirmed: the first gives none, the
  // second an empty string.
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

std::optional<Maps::MapRequest> QtDialogService::AskMapExport(
    QWidget* parent, const UnitPlanet::PlanetRec& planet, const Maps::MapRequest& proposal) {
  // The dialog lives only for this call, so the choice is taken from it before returning, and only
  // after OK. `proposal` is const and stays as it was, whatever the user does. The globe and view
  // exports below work the same way.
  MapExportDialog dialog(planet, proposal, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

std::optional<Globe::GlobeRequest> QtDialogService::AskGlobeExport(
    QWidget* parent, const UnitPlanet::PlanetRec& planet, const Globe::GlobeRequest& proposal) {
  GlobeExportDialog dialog(planet, proposal, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

std::optional<ViewExportChoice> QtDialogService::AskViewExport(
    QWidget* parent, const UnitPlanet::PlanetRec& planet, const ViewExportChoice& proposal) {
  ViewExportDialog dialog(planet, proposal, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}
