#include "PlanetDocument.h"

#include <QFileInfo>

namespace {

// The window's caption, after the name of the planet file.
const char* const WindowCaption = "Vendrola 05/03/05";

}  // namespace

QString PlanetDocument::Title(const QString& fileName) {
  QString title = fileName.isEmpty() ? tr("Untitled") : QFileInfo(fileName).fileName();
  // A "[*]" of the file's own name is doubled, which Qt shows as it is.
  title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  return title + QStringLiteral("[*] - ") + QString::fromLatin1(WindowCaption);
}
