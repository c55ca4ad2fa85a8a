#include "Controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileSystemWatcher>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(QWidget* parent, int min, int max, int tickStep, int position)
    : QSlider(Qt::Horizontal, parent) {
  setRange(min, max);
  setValue(position);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(tickStep);
  // QAbstractSlider::setValue clamps with bound() and emits valueChanged only
  // when the stored value changes, synchronously: exactly the change event.
  connect(this, &QSlider::valueChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

// ---------------------------------------------------------------------------
// TNumberField

TNumberField::TNumberField(QWidget* parent, TTrackBar* s, int u, int d)
    : QDoubleSpinBox(parent), slider(s), up(u), down(d) {
  // As many decimals as one step of the slider needs
  int decimals = 0;
  for (int k = up / down; k > 1; k /= 10) ++decimals;
  setDecimals(decimals);
  setRange(double(slider->Min()) * down / up, double(slider->Max()) * down / up);
  setSingleStep(double(down) / up);
  setValue(double(slider->Position()) * down / up);
  setKeyboardTracking(false);  // a typed value counts once it is complete
  setAlignment(Qt::AlignRight);
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setToolTip(tr("The exact value: type it and press Enter"));
  connect(slider, &QSlider::valueChanged, this, [this](int position) {
    const QSignalBlocker quiet(this);
    setValue(double(position) * down / up);
  });
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    // Rounded as the binding rounds a value to a position: ties to even
    const int position = static_cast<int>(std::nearbyint(v * up / down));
    slider->SetPosition(position);
    // A value between the slider's steps shows as the step it became
    const QSignalBlocker quiet(this);
    setValue(double(slider->Position()) * down / up);
  });
}

// ---------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  // toggled, unlike clicked, is emitted for program changes as well.
  connect(this, &QCheckBox::toggled, this, [this] {
    if (OnClick) OnClick();
  });
}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int cols,
                         QWidget* parent)
    : QGroupBox(caption, parent), group(new QButtonGroup(this)), columns(std::max(cols, 1)) {
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group->addButton(b, i);
    buttons.push_back(b);
  }
  group->setExclusive(true);
  // A user's click selects the button before this runs; a program change has
  // already stored its index, so it is not reported twice.
  connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (!checked || id == itemIndex) return;
    itemIndex = id;
    if (OnClick) OnClick();
  });
  PlaceButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (index == itemIndex) return;
  itemIndex = index;
  ShowSelection();
  if (OnClick) OnClick();
}

void TRadioGroup::ShowSelection() {
  if (itemIndex >= 0) {
    Button(itemIndex)->setChecked(true);
    return;
  }
  // An exclusive group cannot uncheck its last checked button.
  group->setExclusive(false);
  for (QRadioButton* b : buttons) b->setChecked(false);
  group->setExclusive(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceButtons();
}

void TRadioGroup::PlaceButtons() {
  // Items run down the first column, then the next, in rows of equal height
  // inside the frame below the caption.
  if (buttons.empty()) return;
  const QRect area = contentsRect().adjusted(8, 0, -8, 0);
  const int n = Count();
  const int rows = (n + columns - 1) / columns;
  const int colWidth = area.width() / columns;
  const double rowHeight = static_cast<double>(area.height()) / rows;
  const int h = std::min(static_cast<int>(rowHeight), 20);
  for (int i = 0; i < n; ++i) {
    const int col = i / rows, row = i % rows;
    const int y = area.top() + static_cast<int>(row * rowHeight + (rowHeight - h) / 2.0);
    buttons[static_cast<std::size_t>(i)]->setGeometry(area.left() + col * colWidth, y, colWidth,
                                                      h);
  }
}

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  // textChanged comes for edits and for setText with a different text.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (OnExit) OnExit();
}

// ---------------------------------------------------------------------------
// TLabel, TSpeedButton

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  adjustSize();
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  adjustSize();
  cut = width() > maxWidth;
  if (cut) resize(maxWidth, height());
  setToolTip(cut ? caption : QString());
}

void TLabel::SetMaxWidth(int w) {
  maxWidth = w;
  SetCaption(text());
}

void TLabel::paintEvent(QPaintEvent* event) {
  if (!cut) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}

TSpeedButton::TSpeedButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
  // Reached with Tab; a click leaves the focus where it was, so a field
  // being edited keeps it.
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

// ---------------------------------------------------------------------------
// File, folder and drive lists

namespace {

constexpr int ListItemHeight = 16;

void AddItem(QListWidget* list, const QString& text, const QString& path) {
  auto* item = new QListWidgetItem(text, list);
  item->setData(Qt::UserRole, path);
  item->setSizeHint(QSize(0, ListItemHeight));
}

}  // namespace

TFileListBox::TFileListBox(const QString& fileMask, QWidget* parent)
    : QListWidget(parent), mask(fileMask), watcher(new QFileSystemWatcher(this)) {
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemDoubleClicked, this, [this] {
    if (OnDblClick) OnDblClick();
  });
  connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Update(); });
}

TFileListBox::~TFileListBox() = default;

void TFileListBox::SetDirectory(const QString& dir) {
  directory = dir;
  if (!watcher->directories().isEmpty()) watcher->removePaths(watcher->directories());
  if (QFileInfo(dir).isDir()) watcher->addPath(dir);
  Update();
}

void TFileListBox::Update() {
  // The file chosen stays chosen when the folder is read again.
  const QListWidgetItem* chosen = currentItem();
  const QString keep = chosen && chosen->isSelected() ? chosen->text() : QString();
  clear();
  const QDir dir(directory);
  const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) AddItem(this, name, dir.absoluteFilePath(name));
  if (!keep.isEmpty()) {
    const QList<QListWidgetItem*> found = findItems(keep, Qt::MatchExactly);
    if (!found.isEmpty()) setCurrentItem(found.first());
  }
  MarkCutNames();
}

void TFileListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  MarkCutNames();
}

void TFileListBox::MarkCutNames() {
  // A name has the list's inner width, less the vertical scroll bar when the
  // entries overflow, less the style's text margin on both sides.
  const QSize area = maximumViewportSize();
  int room = area.width();
  if (count() * ListItemHeight > area.height()) room -= verticalScrollBar()->sizeHint().width();
  room -= 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const QFontMetrics metrics(font());
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    const bool isCut = metrics.horizontalAdvance(it->text()) > room;
    it->setToolTip(isCut ? it->text() : QString());
  }
}

QString TFileListBox::FileName() const {
  const QListWidgetItem* item = currentItem();
  if (!item || !item->isSelected()) return {};
  return item->data(Qt::UserRole).toString();
}

void TDirectoryListBox::keyboardSearch(const QString& search) {
  if (search.isEmpty()) return;
  // Letters typed within the platform's interval make one name.
  const bool goesOn =
      sinceTyped.isValid() && sinceTyped.elapsed() < QApplication::keyboardInputInterval();
  typed = goesOn ? typed + search : search;
  sinceTyped.start();
  // From the current folder on when the name goes on, else from the next.
  const int n = count();
  const int from = std::max(currentRow(), 0) + (goesOn ? 0 : 1);
  for (int i = 0; i < n; ++i) {
    QListWidgetItem* it = item((from + i) % n);
    if (it->text().trimmed().startsWith(typed, Qt::CaseInsensitive)) {
      setCurrentItem(it);
      scrollToItem(it);
      return;
    }
  }
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    SetDirectory(item->data(Qt::UserRole).toString());
  });
}

void TDirectoryListBox::SetDirectory(const QString& path) {
  const QDir dir(path);
  if (!dir.exists()) return;
  directory = dir.absolutePath();
  clear();
  // The chain of folders from the root down to the current one, then its
  // subfolders one step further in.
  QStringList chain;
  for (QDir d = dir; ; ) {
    chain.prepend(d.absolutePath());
    if (d.isRoot() || !d.cdUp()) break;
  }
  int depth = 0;
  for (const QString& p : chain) {
    const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
    AddItem(this, QString(depth * 2, QLatin1Char(' ')) + name, p);
    ++depth;
  }
  setCurrentRow(count() - 1);
  const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& s : subs)
    AddItem(this, QString(depth * 2, QLatin1Char(' ')) + s, dir.absoluteFilePath(s));
  if (FileList) FileList->SetDirectory(directory);
  if (OnChange) OnChange();
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  // The drives of this platform: its mounted volumes.
  QStringList roots;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) roots << v.rootPath();
  roots.removeDuplicates();
  roots.sort();
  addItems(roots);
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (DirList) DirList->SetDirectory(itemText(index));
  });
}

void TDriveComboBox::ShowDriveOf(const QString& dir) {
  const QString absolute = QDir(dir).absolutePath();
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemText(i);
    const bool holds = absolute == root ||
                       absolute.startsWith(root.endsWith('/') ? root : root + '/');
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  const QSignalBlocker block(this);
  setCurrentIndex(best);
}

// ---------------------------------------------------------------------------
// Tabs

TFixedTabBar::TFixedTabBar(int width, QWidget* parent) : QTabBar(parent), tabWidth(width) {
  // The fixed width holds the longest caption ("Landscape Connect") only
  // with narrow side padding; without it the style clips the text.
  setElideMode(Qt::ElideNone);
  setStyleSheet(QStringLiteral(
      "QTabBar::tab { padding: 3px 2px; border: 1px solid palette(mid);"
      " border-bottom: none; background: palette(button); }"
      "QTabBar::tab:selected { background: palette(base); }"));
}

QSize TFixedTabBar::tabSizeHint(int index) const {
  QSize s = QTabBar::tabSizeHint(index);
  s.setWidth(tabWidth);
  return s;
}

TPageControl::TPageControl(int tabWidth, QWidget* parent) : QTabWidget(parent) {
  setTabBar(new TFixedTabBar(tabWidth, this));
}

TTabControl::TTabControl(const QStringList& tabs, int tabWidth, QWidget* parent)
    : QWidget(parent), bar(new TFixedTabBar(tabWidth, this)) {
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  body = frame;
  for (const QString& t : tabs) bar->addTab(t);
  bar->setDrawBase(false);
  bar->move(0, 0);
  bar->adjustSize();
  body->lower();
  connect(bar, &QTabBar::currentChanged, this, [this] {
    if (OnChange) OnChange();
  });
  bar->installEventFilter(this);
}

void TTabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  body->setGeometry(0, bar->height() - 1, width(), height() - bar->height() + 1);
}

bool TTabControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar && OnEnter) {
    if (event->type() == QEvent::FocusIn) OnEnter();
    if (event->type() == QEvent::MouseButtonPress) {
      // A click on another tab changes the tab (OnChange); one on the tab
      // already chosen draws its layer as entering the row does.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const int index = bar->tabAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton && index >= 0 && index == bar->currentIndex())
        OnEnter();
    }
  }
  return QWidget::eventFilter(watched, event);
}

int TTabControl::TabIndex() const { return bar->currentIndex(); }

void TTabControl::SetTabIndex(int index) {
  const QSignalBlocker block(bar);
  bar->setCurrentIndex(index);
}
