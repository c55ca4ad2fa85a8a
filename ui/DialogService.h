// The window's file dialogs and message boxes, behind an interface so that
// tests can answer them.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

#include "maps/MapRequest.h"
#include "mesh/Globe.h"
#include "ViewExportDialog.h"
#include "planet/UnitPlanet.h"

class QWidget;

// One file dialog as the window describes it. `filter` is a list of
// description|pattern pairs separated by "|"; an empty title means the
// toolkit's own; `defaultExtension` is added to a typed name without one.
struct FileDialogRequest {
  QString title;
  QString filter;
  QString defaultExtension;
  QString folder;    // start folder
  QString fileName;  // proposed name
};

// The title of the window's messages, questions and progress dialog.
QString ProgramTitle();

class DialogService {
  Q_DECLARE_TR_FUNCTIONS(DialogService)

 public:
  enum class Answer { Yes, No, Cancel };
  enum class SaveAnswer { Save, Discard, Cancel };

  virtual ~DialogService() = default;
  // The chosen file's full name; nothing when the dialog was cancelled.
  virtual std::optional<QString> GetOpenFileName(QWidget* parent, const FileDialogRequest& r) = 0;
  virtual std::optional<QString> GetSaveFileName(QWidget* parent, const FileDialogRequest& r) = 0;
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) = 0;
  // Whether to save changes before they would be lost.
  virtual SaveAnswer AskSaveChanges(QWidget* parent, const QString& title,
                                    const QString& text) = 0;
  virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
  // A line of text, starting from `text`; nothing when the dialog was
  // cancelled.
  virtual std::optional<QString> AskText(QWidget* parent, const QString& title,
                                         const QString& label, const QString& text) = 0;
  // The map of the whole planet to make ("Export Whole Planet…"), starting
  // from `proposal`; nothing when the dialog was cancelled.
  virtual std::optional<Maps::MapRequest> AskMapExport(QWidget* parent,
                                                       const UnitPlanet::PlanetRec& planet,
                                                       const Maps::MapRequest& proposal) = 0;
  // The view's export to make ("Export View…"), starting from `proposal`;
  // nothing when the dialog was cancelled.
  virtual std::optional<ViewExportChoice> AskViewExport(QWidget* parent,
                                                        const UnitPlanet::PlanetRec& planet,
                                                        const ViewExportChoice& proposal) = 0;
  // The globe to make ("Export Globe…"), starting from `proposal`; nothing
  // when the dialog was cancelled.
  virtual std::optional<Globe::GlobeRequest> AskGlobeExport(
      QWidget* parent, const UnitPlanet::PlanetRec& planet,
      const Globe::GlobeRequest& proposal) = 0;

  // A file's failure told under ProgramTitle(): `action` ("Cannot write
  // %1:\n%2") with the file's name (native separators) and the reason.
  void ShowFileError(QWidget* parent, const QString& action, const QString& fileName,
                     const QString& reason);
  // Whether the files of `names` that exist may be replaced: asks when any
  // exists; true when none does or the answer is Yes.
  bool ConfirmOverwrite(QWidget* parent, const QStringList& names);
};

// Qt's file dialogs and message boxes.
class QtDialogService : public DialogService {
 public:
  std::optional<QString> GetOpenFileName(QWidget* parent, const FileDialogRequest& r) override;
  std::optional<QString> GetSaveFileName(QWidget* parent, const FileDialogRequest& r) override;
  Answer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) override;
  SaveAnswer AskSaveChanges(QWidget* parent, const QString& title, const QString& text) override;
  void ShowError(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                 const QString& text) override;
  std::optional<Maps::MapRequest> AskMapExport(QWidget* parent, const UnitPlanet::PlanetRec& planet,
                                               const Maps::MapRequest& proposal) override;
  std::optional<ViewExportChoice> AskViewExport(QWidget* parent,
                                                const UnitPlanet::PlanetRec& planet,
                                                const ViewExportChoice& proposal) override;
  std::optional<Globe::GlobeRequest> AskGlobeExport(QWidget* parent,
                                                    const UnitPlanet::PlanetRec& planet,
                                                    const Globe::GlobeRequest& proposal) override;
};

// "Planets (*.pla)|*.pla|All Files|*.*" as Qt name filters: one entry per
// pair, the pattern in parentheses; "*.*" becomes "*" so that names without
// a dot are listed too.
QStringList NameFilters(const QString& filter);
