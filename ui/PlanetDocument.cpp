#include "PlanetDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "NumberFormat.h"
#include "formats/FileError.h"
#include "formats/PlanetFile.h"

namespace {

// The window's caption, after the name of the planet file.
const char* const WindowCaption = "Vendrola 05/03/05";

}  // namespace

std::string LocalName(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString DisplayName(const std::string& fileName) {
  return QFile::decodeName(QByteArray::fromStdString(fileName));
}

PlanetDocument::PlanetDocument(QWidget* w, DialogService& d, const QString& t)
    : window(w), dialogs(d), title(t) {}

QString PlanetDocument::Title(const QString& fileName) {
  QString title = fileName.isEmpty() ? tr("Untitled") : QFileInfo(fileName).fileName();
  // A "[*]" of the file's own name is doubled, which Qt shows as it is.
  title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  return title + QStringLiteral("[*] - ") + QString::fromLatin1(WindowCaption);
}

bool PlanetDocument::MaybeSave(const UnitPlanet::PlanetRec& shown,
                               const std::function<bool()>& save) {
  if (!Modified(shown)) return true;
  const auto answer = dialogs.AskSaveChanges(
      window, title,
      tr("The planet has changed since it was last saved.\nDo you want to save the changes?"));
  switch (answer) {
    case DialogService::SaveAnswer::Save:
      return save();
    case DialogService::SaveAnswer::Discard:
      return true;
    case DialogService::SaveAnswer::Cancel:
      break;
  }
  return false;
}

bool PlanetDocument::Load(const QString& fileName, UnitPlanet::PlanetRec& planet) {
  UnitPlanet::PlanetRec loaded = planet;
  UnitPlanet::LoadStatus status;
  std::string reason;
  try {
    status = UnitPlanet::LoadPlanet(LocalName(fileName), loaded, reason);
  } catch (const FileError& e) {
    ShowFileError(tr("Cannot read %1:\n%2"), DisplayName(e.Path()),
                  QString::fromStdString(e.Reason()));
    return false;
  }
  switch (status) {
    case UnitPlanet::LoadStatus::Accepted:
      break;
    case UnitPlanet::LoadStatus::CannotOpen:
      ShowFileError(tr("Cannot open %1:\n%2"), fileName, QString::fromStdString(reason));
      return false;
    case UnitPlanet::LoadStatus::TooFewLines:
    case UnitPlanet::LoadStatus::NotText:
      ShowFileError(tr("%1 was not loaded:\n%2"), fileName, QString::fromStdString(reason));
      return false;
  }
  planet = loaded;
  return true;
}

bool PlanetDocument::Write(const QString& fileName, const UnitPlanet::PlanetRec& planet) {
  try {
    UnitPlanet::SavePlanet(LocalName(fileName), planet, DecimalSeparator());
  } catch (const FileError& e) {
    ShowFileError(tr("Cannot write %1:\n%2"), DisplayName(e.Path()),
                  QString::fromStdString(e.Reason()));
    return false;
  }
  return true;
}

void PlanetDocument::ShowFileError(const QString& action, const QString& fileName,
                                   const QString& reason) {
  dialogs.ShowError(window, title, action.arg(QDir::toNativeSeparators(fileName), reason));
}
