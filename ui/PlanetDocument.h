// The planet as a document: the planet as it was last loaded, saved or made
// new (what counts as unmodified), the planet files opened or saved last,
// and the window title that names the file.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "RecentFiles.h"
#include "planet/UnitPlanet.h"

class PlanetDocument {
  Q_DECLARE_TR_FUNCTIONS(PlanetDocument)

 public:
  // `shown` (the planet as the window shows it) becomes the unmodified one.
  void MarkUnmodified(const UnitPlanet::PlanetRec& shown) { unmodified = shown; }
  bool Modified(const UnitPlanet::PlanetRec& shown) const { return !(shown == unmodified); }

  RecentFiles& Recent() { return recent; }
  const RecentFiles& Recent() const { return recent; }

  // The window title for the planet file `fileName` (empty: untitled): its
  // name, Qt's modified mark and the window's caption.
  static QString Title(const QString& fileName);

 private:
  UnitPlanet::PlanetRec unmodified;
  RecentFiles recent;
};
