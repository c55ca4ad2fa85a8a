// The window's control classes against the behavior the handlers rely on:
// change events run synchronously, only on a real change, for program and
// user changes alike.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "Controls.h"
#include "DialogService.h"

// Checks the window's controls one at a time: a test builds a control, attaches counting lambdas
// to its event members, drives it through setters or simulated input, then compares its state and
// the counts. Qt Test runs each private slot as a test, and a slot ending in _data supplies the
// rows for the slot of the same name. The lambdas are attached after the starting state is set, so
// construction and setup are not counted. The file and folder list tests work on a temporary
// directory, and what depends on the event loop is polled instead of compared at once.
class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void TrackBarClampsAndReportsChanges_data();
  void TrackBarClampsAndReportsChanges();
  void TrackBarHandlerSeesNewPosition();
  void TrackBarUserMoveRunsHandler();
  void CheckBoxReportsProgramAndUserChanges();
  void RadioGroupItemIndex_data();
  void RadioGroupItemIndex();
  void RadioGroupUserClickRunsHandlerOnce();
  void EditChangeAndExit();
  void TabControlSetTabIndexIsSilent();
  void FileListListsMaskOnly();
  void FileListToolTipsForCutNames();
  void LabelCutsLongCaption();
  void TabControlClickOnChosenTab();
  void NameFiltersForQt();
  void FileListFollowsItsFolder();
  void FolderListFindsByTyping();
};

void ControlsTest::TrackBarClampsAndReportsChanges_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("set");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("changes");
  QTest::newRow("inside") << 50 << 70 << 70 << 1;
  QTest::newRow("same value") << 50 << 50 << 50 << 0;
  QTest::newRow("above max") << 50 << 5000 << 100 << 1;
  QTest::newRow("below min") << 50 << -7 << 0 << 1;
  // The request for 101 is cut to 100, which the bar already holds, so the change test must apply
  // to the clamped value, not to the requested one.
  QTest::newRow("clamped equals current") << 100 << 101 << 100 << 0;
}

void ControlsTest::TrackBarClampsAndReportsChanges() {
  QFETCH(int, start);
  QFETCH(int, set);
  QFETCH(int, position);
  QFETCH(int, changes);
  TTrackBar bar(nullptr, 0, 100, 10, start);
  int calls = 0;
  bar.OnChange = [&] { ++calls; };
  bar.SetPosition(set);
  QCOMPARE(bar.Position(), position);
  QCOMPARE(calls, changes);
}

void ControlsTest::TrackBarHandlerSeesNewPosition() {
  TTrackBar bar(nullptr, -100, 200, 10, 50);
  // 0 is neither the old position 50 nor the new one -50, so the final comparison tells apart a
  // handler that never ran, one that read the old value and one that ran correctly.
  int seen = 0;
  bar.OnChange = [&] { seen = bar.Position(); };
  bar.SetPosition(-50);
  QCOMPARE(seen, -50);  // ran before the setter returned, with the new value
  QCOMPARE(bar.Min(), -100);
  QCOMPARE(bar.Max(), 200);
  QCOMPARE(bar.tickInterval(), 10);
  QCOMPARE(bar.tickPosition(), QSlider::TicksBelow);
}

void ControlsTest::TrackBarUserMoveRunsHandler() {
  TTrackBar bar(nullptr, 0, 100, 10, 50);
  bar.resize(400, 24);
  int calls = 0;
  bar.OnChange = [&] { ++calls; };
  // An arrow key moves by the slider's single step, so 50 becomes 51; the tick spacing of 10 plays
  // no part.
  QTest::keyClick(&bar, Qt::Key_Right);
  QCOMPARE(bar.Position(), 51);
  QCOMPARE(calls, 1);
}

void ControlsTest::CheckBoxReportsProgramAndUserChanges() {
  TCheckBox box(QStringLiteral("Grayscale"), nullptr);
  int calls = 0;
  box.OnClick = [&] { ++calls; };
  box.SetChecked(false);  // no change
  QCOMPARE(calls, 0);
  box.SetChecked(true);
  QCOMPARE(calls, 1);
  // The indicator is centred vertically, so a height of 17 puts it under the point (5, 8); in a
  // much taller box the click could miss it.
  box.resize(97, 17);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 8));
  QCOMPARE(box.Checked(), false);
  QCOMPARE(calls, 2);
}

void ControlsTest::RadioGroupItemIndex_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("set");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("clicks");
  QTest::newRow("select") << -1 << 2 << 2 << 1;
  QTest::newRow("same") << 2 << 2 << 2 << 0;
  // Six buttons give the indexes 0 to 5, so 17 ends at 5. At the other end anything below -1
  // becomes -1, which counts as a click only if a button was selected before.
  QTest::newRow("above count") << 0 << 17 << 5 << 1;
  QTest::newRow("below -1 from a selection") << 3 << -9 << -1 << 1;
  QTest::newRow("below -1 from none") << -1 << -9 << -1 << 0;
  QTest::newRow("none") << 4 << -1 << -1 << 1;
}

void ControlsTest::RadioGroupItemIndex() {
  QFETCH(int, start);
  QFETCH(int, set);
  QFETCH(int, index);
  QFETCH(int, clicks);
  TRadioGroup group(QStringLiteral("Typ"),
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                     QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")},
                    2, nullptr);
  group.SetItemIndex(start);
  int calls = 0;
  // -2 lies outside the valid range of -1 to 5, so it cannot be mistaken for an index the handler
  // read.
  int seen = -2;
  group.OnClick = [&] {
    ++calls;
    seen = group.ItemIndex();
  };
  group.SetItemIndex(set);
  QCOMPARE(group.ItemIndex(), index);
  QCOMPARE(calls, clicks);
  // Rows that expect no event leave the marker -2 in place, so the value seen is compared only
  // where the handler should have run.
  if (clicks) QCOMPARE(seen, index);
  // The buttons show the selection, "none" included.
  for (int i = 0; i < group.Count(); ++i) QCOMPARE(group.Button(i)->isChecked(), i == index);
}

void ControlsTest::RadioGroupUserClickRunsHandlerOnce() {
  TRadioGroup group(QStringLiteral("L1 ? L2"), {QStringLiteral("+"), QStringLiteral("*")}, 1,
                    nullptr);
  group.resize(149, 61);
  group.SetItemIndex(0);
  int calls = 0;
  group.OnClick = [&] { ++calls; };
  group.Button(1)->click();
  QCOMPARE(group.ItemIndex(), 1);
  QCOMPARE(calls, 1);
  group.Button(1)->click();  // already selected
  QCOMPARE(calls, 1);
}

void ControlsTest::EditChangeAndExit() {
  QWidget window;
  auto* edit = new TEdit(QStringLiteral("Edit2"), &window);
  // A second widget that takes focus, so that the edit can lose it later. Both are children of the
  // window, which deletes them.
  auto* other = new QLineEdit(&window);
  other->move(0, 40);
  int changes = 0, exits = 0;
  edit->OnChange = [&] { ++changes; };
  edit->OnExit = [&] { ++exits; };
  edit->SetText(QStringLiteral("Edit2"));  // same text: no change event
  QCOMPARE(changes, 0);
  edit->SetText(QStringLiteral("Erde"));
  QCOMPARE(changes, 1);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Focus events reach a widget only in the active window, so the window is shown, exposed and
  // activated before the edit gets the focus.
  window.activateWindow();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_X);
  QCOMPARE(edit->Text(), QStringLiteral("Erdex"));
  QCOMPARE(changes, 2);
  other->setFocus();
  QTRY_COMPARE(exits, 1);
}

void ControlsTest::TabControlSetTabIndexIsSilent() {
  TTabControl tabs({QStringLiteral("Layer 1"), QStringLiteral("Layer 2"),
                    QStringLiteral("Layer 3")},
                   100, nullptr);
  int changes = 0;
  tabs.OnChange = [&] { ++changes; };
  tabs.SetTabIndex(2);
  QCOMPARE(tabs.TabIndex(), 2);
  QCOMPARE(changes, 0);
  // Going through the inner tab bar raises the change event that SetTabIndex withholds.
  tabs.Tabs()->setCurrentIndex(1);  // as a click on a tab does
  QCOMPARE(changes, 1);
  QCOMPARE(tabs.Tabs()->tabRect(0).width(), 100);
}

void ControlsTest::FileListListsMaskOnly() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Created out of order to show the sorting. "d.PLA.bak" has the extension in the middle only:
  // the mask must match the whole name, which leaves two files.
  for (const char* name : {"b.pla", "a.pla", "c.txt", "d.PLA.bak"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  TFileListBox files(QStringLiteral("*.pla"), nullptr);
  TDirectoryListBox folders(nullptr);
  // The link must exist before SetDirectory, because the file list gets its folder only through
  // the folder list here.
  folders.FileList = &files;
  folders.SetDirectory(dir.path());
  QCOMPARE(files.count(), 2);
  QCOMPARE(files.item(0)->text(), QStringLiteral("a.pla"));
  QVERIFY(files.FileName().isEmpty());  // nothing selected yet
  files.setCurrentRow(1);
  QCOMPARE(files.FileName(), dir.filePath(QStringLiteral("b.pla")));
}

void ControlsTest::FileListToolTipsForCutNames() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString longName = QString(60, QLatin1Char('x')) + QStringLiteral(".pla");
  for (const QString& name : {QStringLiteral("a.pla"), longName}) {
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  TFileListBox files(QStringLiteral("*.pla"), nullptr);
  files.resize(149, 500);
  files.SetDirectory(dir.path());
  QCOMPARE(files.item(0)->toolTip(), QString());
  QCOMPARE(files.item(1)->toolTip(), longName);
  // Wide enough for every name: no tool tips.
  files.show();
  // The list is shown first because a hidden widget gets its resize event only when it is shown;
  // the tool tips are worked out again from the new width.
  files.resize(2000, 500);
  QTRY_COMPARE(files.item(1)->toolTip(), QString());
}

void ControlsTest::LabelCutsLongCaption() {
  QWidget parent;
  TLabel label(QStringLiteral("Label1"), &parent);
  label.SetMaxWidth(100);
  const QString longText = QStringLiteral("Size ") + QString(300, QLatin1Char('9'));
  label.SetCaption(longText);
  QCOMPARE(label.Caption(), longText);
  QVERIFY(label.Cut());
  QCOMPARE(label.width(), 100);
  QCOMPARE(label.toolTip(), longText);
  // A short caption must undo all the effects of the cut: the flag, the fixed width of 100 and the
  // tool tip.
  label.SetCaption(QStringLiteral("Size 1"));
  QVERIFY(!label.Cut());
  QCOMPARE(label.width(), label.sizeHint().width());
  QCOMPARE(label.toolTip(), QString());
}

void ControlsTest::TabControlClickOnChosenTab() {
  TTabControl tabs({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}, 100, nullptr);
  tabs.resize(412, 200);
  int changes = 0, enters = 0;
  tabs.OnChange = [&] { ++changes; };
  tabs.OnEnter = [&] { ++enters; };
  QTabBar* bar = tabs.Tabs();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());  // the chosen tab
  QCOMPARE(enters, 1);
  QCOMPARE(changes, 0);
  QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
  QCOMPARE(enters, 1);
  // Choosing another tab runs OnChange alone. If OnEnter ran as well, one click would be handled
  // twice.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());  // another tab
  QCOMPARE(changes, 1);
  QCOMPARE(enters, 1);
  QCOMPARE(tabs.TabIndex(), 1);
}

void ControlsTest::NameFiltersForQt() {
  // The input alternates captions and patterns, separated by "|". "*.*" turns into "*", since in
  // Qt the former would leave out names without a dot.
  QCOMPARE(NameFilters(QStringLiteral("Planets (*.pla)|*.pla|All Files (*.*)|*.*")),
           QStringList({QStringLiteral("Planets (*.pla)"), QStringLiteral("All Files (*)")}));
  // A caption without a pattern in parentheses gets it appended: "All Files" becomes "All Files
  // (*)".
  QCOMPARE(NameFilters(QStringLiteral("Terragen (*.ter)|*.ter|All Files|*.*")),
           QStringList({QStringLiteral("Terragen (*.ter)"), QStringLiteral("All Files (*)")}));
  QVERIFY(NameFilters(QString()).isEmpty());
}

// Widgets need the QApplication this macro creates. The slots defined below it still run, since
// the class declares them.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"

// Planet files that another program writes, renames or deletes show in the
// list without a command; the file chosen stays chosen.
void ControlsTest::FileListFollowsItsFolder() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  auto touch = [&dir](const char* name) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    // A failure here is recorded but returns from the lambda only, so the test itself goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
  };
  touch("b.pla");
  TFileListBox files(QStringLiteral("*.pla"), nullptr);
  files.SetDirectory(dir.path());
  files.setCurrentRow(0);
  // Sorts ahead of the chosen b.pla and moves it from row 0 to row 1, so the selection has to
  // follow the name, not the row.
  touch("a.pla");
  touch("note.txt");
  QTRY_COMPARE(files.count(), 2);
  QCOMPARE(files.item(0)->text(), QStringLiteral("a.pla"));
  QCOMPARE(files.FileName(), dir.filePath(QStringLiteral("b.pla")));
  QVERIFY(QFile::rename(dir.filePath(QStringLiteral("a.pla")), dir.filePath(QStringLiteral("c.pla"))));
  // The rename leaves the count at 2, so the wait is for the text of row 1: the order is now
  // b.pla, c.pla.
  QTRY_COMPARE(files.item(1)->text(), QStringLiteral("c.pla"));
  QVERIFY(QFile::remove(dir.filePath(QStringLiteral("b.pla"))));
  QTRY_COMPARE(files.count(), 1);
  // With the chosen file gone, the selection must not slip to the remaining c.pla.
  QVERIFY(files.FileName().isEmpty());
}

// Typing the start of a folder's name chooses it, whatever its indent in the
// list; a letter typed again later finds the next such folder.
void ControlsTest::FolderListFindsByTyping() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const char* name : {"alpha", "Beta", "beach", "gamma"})
    QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
  TDirectoryListBox folders(nullptr);
  folders.SetDirectory(dir.path());
  folders.show();
  QVERIFY(QTest::qWaitForWindowExposed(&folders));
  // The names are indented in the list, so the spaces are trimmed before comparing.
  auto chosen = [&folders] { return folders.currentItem()->text().trimmed(); };
  QTest::keyClicks(&folders, QStringLiteral("ga"));
  QCOMPARE(chosen(), QStringLiteral("gamma"));
  // Keys typed within this interval extend the search text. Without the pause the next search
  // would be for "gabet".
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  QTest::keyClicks(&folders, QStringLiteral("bet"));
  QCOMPARE(chosen(), QStringLiteral("Beta"));
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  // Beta matches too, but a new search starts behind the current folder, so "b" moves on to beach
  // and "e" keeps it there. The lone "b" below then leads from beach to Beta; with two matches,
  // one of these steps wraps round the end of the list.
  QTest::keyClicks(&folders, QStringLiteral("be"));
  QCOMPARE(chosen(), QStringLiteral("beach"));
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  QTest::keyClicks(&folders, QStringLiteral("b"));
  QCOMPARE(chosen(), QStringLiteral("Beta"));
  // Enter opens the folder found.
  QTest::keyClick(&folders, Qt::Key_Return);
  QCOMPARE(QDir(folders.Directory()).dirName(), QStringLiteral("Beta"));
}
