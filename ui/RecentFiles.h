// The planet files opened or saved last, newest first, kept between runs in
// the program's settings (QSettings key "recentFiles").
#pragma once

#include <QString>
#include <QStringList>

class RecentFiles {
 public:
  static constexpr int MaxCount = 8;

  // Reads the list from the settings; entries beyond MaxCount are dropped.
  RecentFiles();

  const QStringList& Files() const { return files; }
  // Puts `fileName` (made absolute) first, drops an older entry of the same
  // file and any beyond MaxCount, and stores the list.
  void Add(const QString& fileName);
  // Drops `fileName` from the list and stores it.
  void Remove(const QString& fileName);

 private:
  void Store() const;
  QStringList files;
};
