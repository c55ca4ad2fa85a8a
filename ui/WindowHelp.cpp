/*
 * Builds the help texts as Markdown and shows them in non-modal dialogs. The text functions only
 * return strings; ShowTextWindow takes such a string and finds or creates the dialog for it by
 * object name, so each kind of text needs a name of its own under the parent.
 */
#include "WindowHelp.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeySequence>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifndef VENDROLA_VERSION
// Must be a string literal, because QStringLiteral below takes nothing else.
#define VENDROLA_VERSION "unknown"
#endif

namespace WindowHelp {

QString ShortcutList(const QList<QAction*>& actions) {
  QString text = QStringLiteral("| Command | Keys |\n|---|---|\n");
  for (const QAction* a : actions) {
    if (a->shortcuts().isEmpty()) continue;
    QStringList keys;
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
    QString caption = a->text();
    caption.remove(QLatin1Char('&'));
    caption.remove(QStringLiteral("…"));
    // Passing both values to one arg call fills them in a single pass, so a "%2" inside a caption
    // would stay as it is.
    text += QStringLiteral("| %1 | %2 |\n").arg(caption, keys.join(QStringLiteral(", ")));
  }
  return text;
}

QString Manual() {
  QFile file(QStringLiteral(":/docs/manual.md"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

QString AboutText() {
  return QStringLiteral(
             "## Vendrola %1\n\n"
             "Imaginary planets from layered procedural noise, shown as a shaded sphere, "
             "with whole-planet maps and globes.\n\n"
             "Released under the MIT licence.")
      .arg(QStringLiteral(VENDROLA_VERSION));
}

QWidget* ShowTextWindow(QWidget* parent, const QString& objectName, const QString& title,
                        const QString& markdown) {
  auto* window = parent->findChild<QDialog*>(objectName, Qt::FindDirectChildrenOnly);
  if (!window) {
    window = new QDialog(parent);
    window->setObjectName(objectName);
    // Closing destroys the dialog, so a caller must not hold on to the returned pointer past that;
    // a later call builds a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    auto* browser = new QTextBrowser(window);
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(560, 480);
  }
  // Set for a reused window too, so that it shows the latest title and text.
  window->setWindowTitle(title);
  window->findChild<QTextBrowser*>()->setMarkdown(markdown);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace WindowHelp
