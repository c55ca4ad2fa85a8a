/*
 * Runs the open and save dialogs, turns file failures into messages and guards unsaved changes.
 * The window is reached through PlanetWindow: a save first has it take in pending edits, then
 * writes, adds the name to the recent files and reports back with PlanetWritten. Opening hands the
 * chosen name to the window, whose part it is to call Load. A write does not move the unmodified
 * planet by itself; that takes a call of MarkUnmodified.
 */
#include "PlanetDocument.h"

#include <QFile>
#include <QFileInfo>

#include "NumberFormat.h"
#include "formats/FileError.h"
#include "formats/PlanetFile.h"

namespace {

// The window's caption, after the name of the planet file.
const char* const WindowCaption = "Vendrola 05/03/05";
const QString PlanetFilter = QStringLiteral("Planets (*.pla)|*.pla|All Files (*.*)|*.*");

}  // namespace

std::string LocalName(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString DisplayName(const std::string& fileName) {
  return QFile::decodeName(QByteArray::fromStdString(fileName));
}

// The name and folder are kept as references, so each dialog sees their present values; the
// strings passed in must outlive this object.
PlanetDocument::PlanetDocument(QWidget* p, PlanetWindow& w, DialogService& d,
                               const QString& name, const QString& f)
    : parent(p), window(w), dialogs(d), currentFile(name), folder(f) {}

void PlanetDocument::Open() {
  const auto chosen =
      dialogs.GetOpenFileName(parent, FileDialogRequest{{}, PlanetFilter, {}, folder, currentFile});
  if (chosen) window.LoadChosenPlanet(*chosen);
}

// Edits are taken before Untitled is asked, and SaveAs takes them again, so TakePendingEdits must
// bear being called twice in a row.
bool PlanetDocument::Save() {
  const UnitPlanet::PlanetRec& planet = window.TakePendingEdits();
  if (window.Untitled()) return SaveAs();
  return WriteAndTell(currentFile, planet, false);
}

bool PlanetDocument::SaveAs() {
  const UnitPlanet::PlanetRec& planet = window.TakePendingEdits();
  const auto chosen = dialogs.GetSaveFileName(
      parent, FileDialogRequest{QStringLiteral("Save Planets"), PlanetFilter,
                                QStringLiteral("*.pla"), folder, currentFile});
  if (!chosen) return false;
  const QString name = *chosen;
  // Declining to replace the file ends the whole save; the name is not asked for again.
  if (!dialogs.ConfirmOverwrite(parent, {name})) return false;
  return WriteAndTell(name, planet, true);
}

bool PlanetDocument::WriteAndTell(const QString& name, const UnitPlanet::PlanetRec& planet,
                                  bool named) {
  if (!Write(name, planet)) return false;
  // The recent list is updated before the window is told, because PlanetWritten may count on
  // finding the name there.
  recent.Add(name);
  window.PlanetWritten(name, named);
  return true;
}

QString PlanetDocument::Title(const QString& fileName) {
  QString title = fileName.isEmpty() ? tr("Untitled") : QFileInfo(fileName).fileName();
  // A "[*]" of the file's own name is doubled, which Qt shows as it is.
  title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  // The mark is added after the doubling above, which would otherwise double it too and show it as
  // plain text. For "a.pla" the title starts "a.pla[*] - ".
  return title + QStringLiteral("[*] - ") + QString::fromLatin1(WindowCaption);
}

bool PlanetDocument::MaybeSave(const UnitPlanet::PlanetRec& shown,
                               const std::function<bool()>& save) {
  if (!Modified(shown)) return true;
  const auto answer = dialogs.AskSaveChanges(
      parent, ProgramTitle(),
      tr("The planet has changed since it was last saved.\nDo you want to save the changes?"));
  switch (answer) {
    case DialogService::SaveAnswer::Save:
      // The result of save is passed on, so a failed or cancelled save stops the step that would
      // drop the changes.
      return save();
    case DialogService::SaveAnswer::Discard:
      return true;
    case DialogService::SaveAnswer::Cancel:
      break;
  }
  return false;
}

bool PlanetDocument::Load(const QString& name, UnitPlanet::PlanetRec& planet) {
  // Reading goes into a copy, so a file that fails halfway leaves the caller's planet untouched.
  // The copy starts from that planet to supply the fields the file lacks.
  UnitPlanet::PlanetRec loaded = planet;
  UnitPlanet::LoadStatus status;
  std::string reason;
  try {
    status = UnitPlanet::LoadPlanet(LocalName(name), loaded, reason);
  } catch (const FileError& e) {
    dialogs.ShowFileError(parent, tr("Cannot read %1:\n%2"), DisplayName(e.Path()),
                          QString::fromStdString(e.Reason()));
    return false;
  }
  // Failures come in two ways: FileError thrown while reading, and a status for a file that was
  // refused. Every refusing status must return here, since whatever leaves the switch is taken as
  // loaded.
  switch (status) {
    case UnitPlanet::LoadStatus::Accepted:
      break;
    case UnitPlanet::LoadStatus::CannotOpen:
      dialogs.ShowFileError(parent, tr("Cannot open %1:\n%2"), name,
                            QString::fromStdString(reason));
      return false;
    case UnitPlanet::LoadStatus::TooFewLines:
    case UnitPlanet::LoadStatus::NotText:
    case UnitPlanet::LoadStatus::BadValue:
      dialogs.ShowFileError(parent, tr("%1 was not loaded:\n%2"), name,
                            QString::fromStdString(reason));
      return false;
  }
  planet = loaded;
  return true;
}

bool PlanetDocument::Write(const QString& name, const UnitPlanet::PlanetRec& planet) {
  try {
    UnitPlanet::SavePlanet(LocalName(name), planet, DecimalSeparator());
  } catch (const FileError& e) {
    // The message names the path carried by the error, decoded from the file system's encoding,
    // rather than the name passed in.
    dialogs.ShowFileError(parent, tr("Cannot write %1:\n%2"), DisplayName(e.Path()),
                          QString::fromStdString(e.Reason()));
    return false;
  }
  return true;
}
