// The window's Help menu: the list of its keys, the manual, and About.
//
// The manual is docs/manual.md, built into the program (resource
// ":/docs/manual.md") so that it opens wherever the program runs. Each text
// opens in a window of its own beside the main window (not modal), shown as
// Markdown; opening it again raises the one already open.
#pragma once

#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace WindowHelp {

// A Markdown table of the actions that have keys, in the order given:
// each action's plain caption and its keys as the platform spells them.
QString ShortcutList(const QList<QAction*>& actions);

// The manual's Markdown text; empty when the program was built without it.
QString Manual();

// The About text: the program, its version (the project's), its licence.
QString AboutText();

// Opens (or raises) the text window named `objectName` under `parent`
// showing `markdown`; returns it.
QWidget* ShowTextWindow(QWidget* parent, const QString& objectName, const QString& title,
                        const QString& markdown);

}  // namespace WindowHelp
