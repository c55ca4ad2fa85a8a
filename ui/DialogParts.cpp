/*
 * Carries a range of heights between settings text, form fields and an optional value, where no
 * value means the planet's default, and builds the lower end of a dialog. What counts as a range
 * is left to CheckReliefRange, which refuses one by throwing std::invalid_argument. Problem turns
 * that into text, empty when all is well, which is the form ShowProblem takes.
 */
#include "DialogParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Metres of a range given by hand: as far as the fields reach.
constexpr double MostMetres = 1e7;

QString Tr(const char* text) { return QCoreApplication::translate("DialogParts", text); }

}  // namespace

QString ReliefText(const std::optional<Terrain::ReliefRange>& range) {
  if (!range) return QString();
  // Seventeen significant digits bring a finite double back unchanged. %1 ignores the locale, so
  // the decimal sign is a point and the comma can only be the separator: -11000 and 9000 give
  // "-11000,9000".
  return QStringLiteral("%1,%2").arg(range->low, 0, 'g', 17).arg(range->high, 0, 'g', 17);
}

std::optional<Terrain::ReliefRange> ReliefFromText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  // An empty text splits into one empty part, so it ends here as none, matching what ReliefText
  // writes for none.
  if (parts.size() != 2) return std::nullopt;
  bool lowOk = false, highOk = false;
  const Terrain::ReliefRange range{parts[0].toDouble(&lowOk), parts[1].toDouble(&highOk)};
  if (!lowOk || !highOk) return std::nullopt;
  try {
    Terrain::CheckReliefRange(range);
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // a range edited by hand into nonsense
  }
  return range;
}

ReliefFields::ReliefFields(QDialog* dialog, QFormLayout* form, const QString& caption,
                           const UnitPlanet::PlanetRec& planet,
                           const std::optional<Terrain::ReliefRange>& given) {
  // The planet's default range where none is given (an Earth's where the
  // planet's radius gives none).
  Terrain::ReliefRange shown{-11000.0, 9000.0};
  try {
    shown = Terrain::DefaultReliefRange(planet);
  } catch (const std::invalid_argument&) {
  }
  if (given) shown = *given;
  DefaultBox = new QCheckBox(Tr("The planet's own (by its radius)"), dialog);
  DefaultBox->setChecked(!given);
  LowBox = new QDoubleSpinBox(dialog);
  HighBox = new QDoubleSpinBox(dialog);
  // Limits and decimals come before the values: a new spin box ends at 99.99 and would clamp 9000.
  // One decimal is kept, so a given 12.34 becomes 12.3, and Range returns that.
  for (QDoubleSpinBox* box : {LowBox, HighBox}) {
    box->setRange(-MostMetres, MostMetres);
    box->setDecimals(1);
    box->setSuffix(Tr(" m"));
  }
  LowBox->setValue(shown.low);
  HighBox->setValue(shown.high);
  form->addRow(caption, DefaultBox);
  form->addRow(Tr("Height 0:"), LowBox);
  form->addRow(Tr("Height 1:"), HighBox);
}

std::optional<Terrain::ReliefRange> ReliefFields::Range() const {
  if (DefaultBox->isChecked()) return std::nullopt;
  return Terrain::ReliefRange{LowBox->value(), HighBox->value()};
}

// Reads the tick as it stands, so it has to run again after DefaultBox changes for the metres to
// follow.
void ReliefFields::Enable(bool on) {
  DefaultBox->setEnabled(on);
  LowBox->setEnabled(on && !DefaultBox->isChecked());
  HighBox->setEnabled(on && !DefaultBox->isChecked());
}

QString ReliefFields::Problem() const {
  const std::optional<Terrain::ReliefRange> range = Range();
  if (!range) return QString();
  try {
    Terrain::CheckReliefRange(*range);
  } catch (const std::invalid_argument& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

// With `dialog` as context the connections end when it is destroyed. Values set by the program are
// reported too, except the constructor's, which precede any connection.
void ReliefFields::OnChange(QDialog* dialog, const std::function<void()>& changed) {
  QObject::connect(DefaultBox, &QCheckBox::toggled, dialog, changed);
  for (QDoubleSpinBox* box : {LowBox, HighBox})
    QObject::connect(box, &QDoubleSpinBox::valueChanged, dialog, changed);
}

DialogEnd::DialogEnd(QDialog* dialog, QFormLayout* form) {
  ProblemLabel = new QLabel(dialog);
  ProblemLabel->setWordWrap(true);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Made with the dialog as parent, this becomes its top layout, so the dialog must not have one
  // yet.
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(ProblemLabel);
  layout->addWidget(Buttons);
}

// Has to be called with an empty text as well once a problem is gone, since that is what turns OK
// on again.
void DialogEnd::ShowProblem(const QString& problem) {
  ProblemLabel->setText(problem);
  ProblemLabel->setVisible(!problem.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
