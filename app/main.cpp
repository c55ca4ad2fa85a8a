// The program: sets up Qt, creates the main window and runs the event loop.
// `vendrola FILE.pla` opens that planet once the start planet is shown.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include "MainGenesis.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Names of the settings (live preview, recent files) and of the desktop
  // entry that the window belongs to.
  QApplication::setOrganizationName(QStringLiteral("Vendrola"));
  QApplication::setApplicationName(QStringLiteral("Vendrola"));
  QApplication::setDesktopFileName(QStringLiteral("vendrola"));
  QApplication::setFont(WindowFont());
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vendrola.png")));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Synthesizes imaginary planets and shows them as a shaded sphere."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A planet file to open."),
                               QStringLiteral("[file.pla]"));
  parser.process(app);

  // Vector path and threads of every computation: made once, from the
  // environment (VENDROLA_SCALAR=1 gives the reference computation).
  TForm1 form(Exec::Execution::FromEnvironment());
  form.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) form.OpenFile(QFileInfo(files.first()).absoluteFilePath());
  return QApplication::exec();
}
