/*
 * Keeps the list in memory and stores it whole after each change. Names are compared as cleaned
 * absolute paths, so "x/../a.pla" and "a.pla" are one entry.
 */
#include "RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString SettingsKey = QStringLiteral("recentFiles");

QString Absolute(const QString& fileName) {
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

}  // namespace

RecentFiles::RecentFiles() {
  files = QSettings().value(SettingsKey).toStringList();
  files.removeAll(QString());
  if (files.size() > MaxCount) files.resize(MaxCount);
}

void RecentFiles::Add(const QString& fileName) {
  const QString name = Absolute(fileName);
  // Removing first turns a repeat into a move: adding B to A, B, C gives B, A, C.
  files.removeAll(name);
  files.prepend(name);
  if (files.size() > MaxCount) files.resize(MaxCount);
  Store();
}

void RecentFiles::Remove(const QString& fileName) {
  files.removeAll(Absolute(fileName));
  Store();
}

void RecentFiles::Store() const { QSettings().setValue(SettingsKey, files); }
