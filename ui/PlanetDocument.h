// The planet as a document: the planet as it was last loaded, saved or made
// new (what counts as unmodified), the planet files opened or saved last,
// the window title that names the file, reading and writing planet files
// with their failures told in message boxes, and the question whether to
// save changes that a step would drop.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <string>

#include "DialogService.h"
#include "RecentFiles.h"
#include "planet/UnitPlanet.h"

class QWidget;

class PlanetDocument {
  Q_DECLARE_TR_FUNCTIONS(PlanetDocument)

 public:
  // `window` parents the question and the messages; `title` is their title.
  PlanetDocument(QWidget* window, DialogService& dialogs, const QString& title);

  // `shown` (the planet as the window shows it) becomes the unmodified one.
  void MarkUnmodified(const UnitPlanet::PlanetRec& shown) { unmodified = shown; }
  bool Modified(const UnitPlanet::PlanetRec& shown) const { return !(shown == unmodified); }

  RecentFiles& Recent() { return recent; }
  const RecentFiles& Recent() const { return recent; }

  // Whether the next step may drop the changes of `shown` (the planet as
  // the window shows it, edits not yet taken included): true when nothing
  // changed, or the user discarded the changes, or chose to save and `save`
  // wrote the planet; false when the user cancelled or the save failed.
  bool MaybeSave(const UnitPlanet::PlanetRec& shown, const std::function<bool()>& save);
  // Reads the planet file `fileName` into `planet` (fields the file lacks
  // keep their values). True when the file was taken; otherwise the failure
  // was reported and `planet` is as it was.
  bool Load(const QString& fileName, UnitPlanet::PlanetRec& planet);
  // Writes `planet` to `fileName` with the locale's decimal separator;
  // false after a reported failure (an old file stays as it was).
  bool Write(const QString& fileName, const UnitPlanet::PlanetRec& planet);

  // The window title for the planet file `fileName` (empty: untitled): its
  // name, Qt's modified mark and the window's caption.
  static QString Title(const QString& fileName);

 private:
  void ShowFileError(const QString& action, const QString& fileName, const QString& reason);

  QWidget* window;
  DialogService& dialogs;
  QString title;
  UnitPlanet::PlanetRec unmodified;
  RecentFiles recent;
};

// A file name as the file functions take it (the file system's encoding),
// and back.
std::string LocalName(const QString& fileName);
QString DisplayName(const std::string& fileName);
