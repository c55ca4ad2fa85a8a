// The window's controls: small classes over Qt widgets that give every
// control the behavior the window's handlers rely on.
//
// - TTrackBar: setting Position clamps into Min..Max; when the clamped value
//   differs from the current one it is stored and OnChange runs before the
//   setter returns; an equal value does nothing. The user's moves run OnChange
//   the same way.
// - TNumberField: the exact value of a TTrackBar beside it, position x down
//   / up, in the slider's range and steps; a value typed (taken on Enter or
//   when the field loses the focus) or stepped moves the slider, which runs
//   its OnChange as a move by hand does. The slider's moves show in the field.
// - TCheckBox: OnClick runs whenever the ticked state changes, by the user or
//   by the program.
// - TRadioGroup: ItemIndex from -1 (nothing selected) to count - 1; setting it
//   clamps; OnClick runs when the selection changes.
// - TEdit: OnChange runs on every edit and when the program sets a different
//   text; OnExit runs when the field loses the input focus.
// - TDriveComboBox, TDirectoryListBox, TFileListBox: the drive, folder and
//   file lists, chained so that choosing a drive or folder refills the next.
//   A file name too long for the list has its full name as tool tip. The
//   file list follows its folder: files that other programs create, rename
//   or delete there show at once. Typing in the folder list finds the next
//   folder whose name starts with what was typed.
// - TSpeedButton: reached with Tab (a click leaves the focus where it is).
// - TTabControl: choosing another tab runs OnChange; the tab row receiving
//   the focus, or a click on the tab already chosen, runs OnEnter.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <vector>


class QButtonGroup;
class QFileSystemWatcher;
class QRadioButton;

class TTrackBar : public QSlider {
 public:
  // A horizontal slider with tick marks below the track every `tickStep`.
  TTrackBar(QWidget* parent, int min, int max, int tickStep, int position);

  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  int Position() const { return value(); }
  void SetPosition(int position) { setValue(position); }

  std::function<void()> OnChange;
};

class TNumberField : public QDoubleSpinBox {
 public:
  // The field of `slider`, whose position p stands for p * down / up.
  TNumberField(QWidget* parent, TTrackBar* slider, int up, int down);

  TTrackBar* Slider() const { return slider; }

 private:
  TTrackBar* slider;
  int up, down;
};

class TCheckBox : public QCheckBox {
 public:
  TCheckBox(const QString& caption, QWidget* parent);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

  std::function<void()> OnClick;
};

class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

  int ItemIndex() const { return itemIndex; }
  int Count() const { return static_cast<int>(buttons.size()); }
  // Clamps into -1..Count() - 1; runs OnClick when the selection changes.
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const { return buttons.at(static_cast<std::size_t>(index)); }

  std::function<void()> OnClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowSelection();
  void PlaceButtons();
  QButtonGroup* group;
  std::vector<QRadioButton*> buttons;
  int columns;
  int itemIndex = -1;
};

class TEdit : public QLineEdit {
 public:
  TEdit(const QString& text, QWidget* parent);
  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }

  std::function<void()> OnChange;
  std::function<void()> OnExit;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// A label that sizes itself to its text, as the window's labels do. With a
// maximum width, a longer caption is shown cut in the middle ("…") within
// that width and whole in the tool tip; Caption() stays the whole text.
class TLabel : public QLabel {
 public:
  TLabel(const QString& caption, QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);
  void SetMaxWidth(int width);
  bool Cut() const { return cut; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int maxWidth = QWIDGETSIZE_MAX;
  bool cut = false;
};

class TSpeedButton : public QPushButton {
 public:
  TSpeedButton(const QString& caption, QWidget* parent);
  std::function<void()> OnClick;
};

class TFileListBox : public QListWidget {
 public:
  ~TFileListBox() override;
  TFileListBox(const QString& mask, QWidget* parent);
  QString Directory() const { return directory; }
  void SetDirectory(const QString& dir);
  // Reads the folder again.
  void Update();
  // Full path of the selected file, empty when none is selected.
  QString FileName() const;

  std::function<void()> OnDblClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Gives the entries whose names the list cuts their full name as tool tip.
  void MarkCutNames();
  QString mask;
  QString directory;
  QFileSystemWatcher* watcher;
};

class TDirectoryListBox : public QListWidget {
 public:
  explicit TDirectoryListBox(QWidget* parent);
  QString Directory() const { return directory; }
  void SetDirectory(const QString& dir);

  TFileListBox* FileList = nullptr;
  std::function<void()> OnChange;

  // Finds the next folder whose name (without its indent) starts with the
  // letters typed in quick succession.
  void keyboardSearch(const QString& search) override;

 private:
  QString directory;
  QString typed;
  QElapsedTimer sinceTyped;
};

class TDriveComboBox : public QComboBox {
 public:
  explicit TDriveComboBox(QWidget* parent);
  // Selects the mounted volume holding `dir` (without any event).
  void ShowDriveOf(const QString& dir);

  TDirectoryListBox* DirList = nullptr;
};

// A tab row whose tabs all have one fixed width.
class TFixedTabBar : public QTabBar {
 public:
  TFixedTabBar(int width, QWidget* parent);

 protected:
  QSize tabSizeHint(int index) const override;

 private:
  int tabWidth;
};

// Pages behind tabs of one fixed width.
class TPageControl : public QTabWidget {
 public:
  TPageControl(int tabWidth, QWidget* parent);
};

// A tab set: a row of tabs over an area on which other controls lie. Choosing
// another tab runs OnChange; the tab row receiving the focus, or a left click
// on the tab already chosen, runs OnEnter.
class TTabControl : public QWidget {
 public:
  TTabControl(const QStringList& tabs, int tabWidth, QWidget* parent);
  int TabIndex() const;
  // Selects a tab without running OnChange.
  void SetTabIndex(int index);
  QTabBar* Tabs() const { return bar; }

  std::function<void()> OnChange;
  std::function<void()> OnEnter;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* bar;
  QWidget* body;
};
