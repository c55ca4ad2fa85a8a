/*
 * Lets the user edit a planet's erosion and start, cancel and follow its making. The record
 * `values` holds the accepted state and the fields are only its text: an edit is checked, written
 * to `values` and then reported through OnEdited, while Show goes the other way and reports
 * nothing. Refresh rewrites the fields from `values`, which also undoes a refused entry. The
 * callbacks may be left unset, as each is tested before its call.
 */
#include "ErosionPanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <charconv>
#include <string>

#include "formats/PlanetFile.h"

namespace {

// The planet file's key of a field: its range and the text of that range.
const UnitPlanet::ErosionKey& KeyOf(double UnitPlanet::ErosionRec::*member) {
  // Found by member pointer, not by name. The members passed in need an entry of their own in
  // ErosionKeys(): without one they would get the first entry, whose upper limit the constructor
  // uses for the steps.
  for (const UnitPlanet::ErosionKey& k : UnitPlanet::ErosionKeys())
    if (k.field == member) return k;
  return UnitPlanet::ErosionKeys().front();
}

// The fewest digits that give the value back.
QString Shortest(double v) {
  char buf[64];
  // Writes a dot as decimal point whatever the system's locale, which is what Typed reads back:
  // 0.1 gives "0.1". The shortest form of a double takes at most 24 characters, so the buffer
  // cannot run out.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

}  // namespace

TErosionPanel::TErosionPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ErosionPanel"));
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  Steps = new QSpinBox(this);
  Steps->setRange(0, static_cast<int>(UnitPlanet::ErosionKeys().front().most));
  Steps->setToolTip(tr("Steps of erosion; 0 is off"));
  form->addRow(tr("Steps:"), Steps);
  // Holds the addresses of the members, since the line edits are only created in the loop below.
  const struct {
    QLineEdit** field;
    const char* label;
    const char* tip;
  } fields[] = {
      {&Years, "Years a step:", "Years of each step"},
      {&K, "Erodibility K:", "K of the stream-power law dz/dt = U - K A^m S^n (A in m²)"},
      {&Diffusion, "Diffusion D:", "Hillslope diffusivity, m² a year"},
      {&Uplift, "Uplift:", "Uplift of the land, metres a year"},
  };
  for (const auto& f : fields) {
    *f.field = new QLineEdit(this);
    (*f.field)->setToolTip(tr(f.tip));
    form->addRow(tr(f.label), *f.field);
  }
  ShowEroded = new QCheckBox(tr("Show the eroded ground"), this);
  ShowEroded->setToolTip(tr("The view and the map pane show the ground as the last Erode left it"));
  ErodeButton = new QPushButton(tr("Erode"), this);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setEnabled(false);
  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  StatusLine = new QLabel(this);
  StatusLine->setWordWrap(true);
  // Room for three lines, and no say in the panel's width: a long message
  // neither moves the buttons nor widens the dock
  StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  StatusLine->setFixedHeight(3 * StatusLine->fontMetrics().lineSpacing());
  StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ErodeButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ShowEroded);
  layout->addLayout(buttons);
  layout->addWidget(Progress);
  layout->addWidget(StatusLine);
  layout->addStretch(1);

  connect(Steps, &QSpinBox::editingFinished, this, [this] {
    // editingFinished also comes when the box merely loses the focus; without this test that would
    // be reported as an edit.
    if (Steps->value() == values.steps) return;
    values.steps = Steps->value();
    if (OnEdited) OnEdited(values);
  });
  const struct {
    QLineEdit* field;
    double UnitPlanet::ErosionRec::*member;
    QString name;
  } typed[] = {{Years, &UnitPlanet::ErosionRec::years, tr("Years a step")},
               {K, &UnitPlanet::ErosionRec::k, tr("Erodibility K")},
               {Diffusion, &UnitPlanet::ErosionRec::diffusion, tr("Diffusion D")},
               {Uplift, &UnitPlanet::ErosionRec::uplift, tr("Uplift")}};
  for (const auto& t : typed) {
    // The lambda copies the entry's parts because the table ends with the constructor and the
    // connection does not.
    connect(t.field, &QLineEdit::editingFinished, this,
            [this, field = t.field, member = t.member, name = t.name] {
              Typed(field, member, name);
            });
  }
  connect(ErodeButton, &QPushButton::clicked, this, [this] {
    if (OnErode) OnErode();
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (OnCancel) OnCancel();
  });
  connect(ShowEroded, &QCheckBox::toggled, this, [this](bool on) {
    if (OnShowEroded) OnShowEroded(on);
  });
  // Fills the fields from the default record, so they hold valid text before the first Show.
  Refresh();
}

void TErosionPanel::Typed(QLineEdit* field, double UnitPlanet::ErosionRec::*member,
                          const QString& name) {
  const UnitPlanet::ErosionKey& key = KeyOf(member);
  const QString text = field->text().trimmed();
  bool number = false;
  const double v = QLocale::c().toDouble(text, &number);
  // Tested before the range, so leaving a field untouched is never refused, even if the planet
  // came with a value outside the limits.
  if (number && v == values.*member) return;
  // Empty or unreadable text fails on `number`; the negated range test also turns away a NaN, for
  // which both comparisons are false.
  if (!number || !(v >= key.least && v <= key.most)) {
    SetStatus(tr("%1: %2 is not allowed; %3").arg(name, text, QString::fromLatin1(key.range)));
    Refresh();
    return;
  }
  values.*member = v;
  // `values` and the fields are up to date before the callback runs. If it calls Show with the
  // same record, Show returns at once.
  Refresh();
  if (OnEdited) OnEdited(values);
}

void TErosionPanel::Show(const UnitPlanet::ErosionRec& erosion) {
  // Without this a repeated Show of the same planet would overwrite a half-typed entry.
  if (erosion == values) return;  // a field being typed in keeps its text
  values = erosion;
  Refresh();
}

void TErosionPanel::Refresh() {
  // Keeps setValue from sending valueChanged. The line edits need no blocker here, as setText does
  // not send editingFinished and so does not lead back into Typed.
  const QSignalBlocker quiet(Steps);
  Steps->setValue(values.steps);
  Years->setText(Shortest(values.years));
  K->setText(Shortest(values.k));
  Diffusion->setText(Shortest(values.diffusion));
  Uplift->setText(Shortest(values.uplift));
}

void TErosionPanel::SetProgress(std::optional<int> percent, bool done) {
  // The presence of a percent, not its size, means busy: 0 disables Erode just as 50 does.
  ErodeButton->setEnabled(!percent);
  CancelButton->setEnabled(percent.has_value());
  Progress->setValue(percent.value_or(done ? 100 : 0));
}

void TErosionPanel::SetStatus(const QString& text) { StatusLine->setText(text); }
QString TErosionPanel::Status() const { return StatusLine->text(); }
bool TErosionPanel::ShowsEroded() const { return ShowEroded->isChecked(); }
