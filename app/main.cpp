// The program: sets up Qt, creates the main window and runs the event loop.
#include <QApplication>

#include "MainGenesis.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Helvetica"),
                    QStringLiteral("sans-serif")});
  font.setPixelSize(13);
  QApplication::setFont(font);
  TForm1 form;
  form.show();
  return QApplication::exec();
}
