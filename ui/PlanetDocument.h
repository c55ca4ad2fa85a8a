// The planet as a document: the planet as it was last loaded, saved or made
// new (what counts as unmodified), the planet files opened or saved last,
// the window title that names the file, "Open", "Save" and "Save as" with
// their dialogs, reading and writing planet files with their failures told
// in message boxes, and the question whether to save changes that a step
// would drop.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <string>

#include "DialogService.h"
#include "RecentFiles.h"
#include "planet/UnitPlanet.h"

class QWidget;

// The window that shows the document's planet, as "Open", "Save" and "Save
// as" need it.
class PlanetWindow {
 public:
  virtual ~PlanetWindow() = default;
  // What the user set but the planet does not hold yet (a typed seed, the
  // connect page) goes into the planet; returns the planet a save writes.
  virtual const UnitPlanet::PlanetRec& TakePendingEdits() = 0;
  // Whether "Save" asks for a name: no planet file is the current one.
  virtual bool Untitled() const = 0;
  // Reads the planet file `fileName` (PlanetDocument::Load) and shows its
  // planet.
  virtual void LoadChosenPlanet(const QString& fileName) = 0;
  // The planet was written to `fileName` (and the recent files name it): it
  // counts as unmodified now; `named`: under a name just chosen, which
  // becomes the current file.
  virtual void PlanetWritten(const QString& fileName, bool named) = 0;
};

class PlanetDocument {
  Q_DECLARE_TR_FUNCTIONS(PlanetDocument)

 public:
  // `window` shows the planet; `parent` (the same window) parents the
  // dialogs, the question and the messages. `fileName` (the current planet
  // file, unless the window is Untitled) and `folder` (the start folder of
  // the file dialogs) are the window's, which keeps the folder in its
  // settings; the dialogs propose them as they stand.
  PlanetDocument(QWidget* parent, PlanetWindow& window, DialogService& dialogs,
                 const QString& fileName, const QString& folder);

  // "Open": asks for a planet file and has the window load it. Unsaved
  // changes are the caller's to deal with first (MaybeSave).
  void Open();
  // "Save": the planet written to the current file, or, untitled, as "Save
  // as" does; true when it was written.
  bool Save();
  // "Save as": asks for a name (and whether to replace a file of that name)
  // and writes the planet there; true when it was written.
  bool SaveAs();

  // `shown` (the planet as the window shows it) becomes the unmodified one.
  void MarkUnmodified(const UnitPlanet::PlanetRec& shown) { unmodified = shown; }
  bool Modified(const UnitPlanet::PlanetRec& shown) const { return !(shown == unmodified); }
  const UnitPlanet::PlanetRec& Unmodified() const { return unmodified; }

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
  // Writes the planet to `fileName`, adds it to the recent files and tells
  // the window; false after a reported failure.
  bool WriteAndTell(const QString& fileName, const UnitPlanet::PlanetRec& planet, bool named);

  QWidget* parent;
  PlanetWindow& window;
  DialogService& dialogs;
  const QString& currentFile;
  const QString& folder;
  UnitPlanet::PlanetRec unmodified;
  RecentFiles recent;
};

// A file name as the file functions take it (the file system's encoding),
// and back.
std::string LocalName(const QString& fileName);
QString DisplayName(const std::string& fileName);
