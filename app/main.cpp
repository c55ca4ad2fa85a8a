// The program: sets up Qt, creates the main window and runs the event loop.
#include <QApplication>

#include "MainGenesis.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setFont(WindowFont());
  TForm1 form;
  form.show();
  return QApplication::exec();
}
