/*
 * Builds the export form from the export table and turns its fields into a ViewExportChoice and
 * back. A change of format, units or range runs Follow, which reads the fields through Choice,
 * finds the format's entry with FormatOf and sets limits, enabled fields and the problem message
 * from it. A remembered choice goes through QSettings and is fitted to the table when read, since
 * a stored name or side may not match it.
 */
#include "ViewExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>


namespace {

const char* const FormatKey = "viewExport/format";
const char* const SideKey = "viewExport/side";
const char* const GrayKey = "viewExport/gray";
const char* const MetresKey = "viewExport/metres";
const char* const ReliefKey = "viewExport/relief";  // "LOW,HIGH", or empty

// The dialog class has no Q_OBJECT, so tr() would look in QDialog's context; the context is named
// here instead.
QString Tr(const char* text) { return QCoreApplication::translate("ViewExportDialog", text); }

}  // namespace

const UnitPlanet::ExportFormat& FormatOf(const ViewExportChoice& choice) {
  const UnitPlanet::ExportFormat* format = UnitPlanet::ExportNamed(choice.format);
  return format ? *format : UnitPlanet::ExportFormats().front();
}

ViewExportDialog::ViewExportDialog(const UnitPlanet::PlanetRec& planet,
                                   const ViewExportChoice& proposal, QWidget* parent)
    : ViewExportDialog(planet, proposal, parent, new QFormLayout) {}

// The form comes in as an argument because Relief and End need it while the members are still
// being built, before the body runs.
ViewExportDialog::ViewExportDialog(const UnitPlanet::PlanetRec& planet,
                                   const ViewExportChoice& proposal, QWidget* parent,
                                   QFormLayout* form)
    : QDialog(parent),
      FormatBox(new QComboBox(this)),
      SideBox(new QSpinBox(this)),
      GrayBox(new QCheckBox(Tr("&Grayscale"), this)),
      UnitsBox(new QComboBox(this)),
      Relief(this, form, Tr("&Range of metres:"), planet, proposal.units.range),
      End(this, form) {
  setWindowTitle(Tr("Export View"));
  for (const UnitPlanet::ExportFormat& f : UnitPlanet::ExportFormats())
    FormatBox->addItem(QStringLiteral("%1 (%2, %3)")
                           .arg(QString::fromLatin1(f.name), QString::fromLatin1(f.description),
                                QString::fromLatin1(f.extension)),
                       QString::fromLatin1(f.name));
  // findData gives -1 when no item matches, and max turns that into the first format.
  FormatBox->setCurrentIndex(
      std::max(0, FormatBox->findData(QString::fromLatin1(FormatOf(proposal).name))));
  SideBox->setSuffix(Tr(" points a side"));
  GrayBox->setChecked(proposal.gray);
  UnitsBox->addItem(Tr("Metres above sea level"));
  UnitsBox->addItem(Tr("0..1"));
  UnitsBox->setCurrentIndex(proposal.units.metres ? 0 : 1);
  // The export's own rows before the range's.
  form->insertRow(0, Tr("&Format:"), FormatBox);
  form->insertRow(1, Tr("&Size:"), SideBox);
  form->insertRow(2, QString(), GrayBox);
  form->insertRow(3, Tr("&Heights:"), UnitsBox);

  // Sets the side's range before the proposed side goes in: a new spin box takes 0 to 99 and would
  // cut 1025 down to 99.
  Follow();
  SideBox->setValue(proposal.side);
  const auto follow = [this] { Follow(); };
  connect(FormatBox, &QComboBox::currentIndexChanged, this, follow);
  connect(UnitsBox, &QComboBox::currentIndexChanged, this, follow);
  Relief.OnChange(this, follow);
  Follow();
}

QWidget* ViewExportDialog::ControlOf(std::string_view option) const {
  // The range has two fields but one option, so its low field stands for it.
  const std::pair<const char*, QWidget*> controls[] = {
      {"size", SideBox}, {"gray", GrayBox}, {"units", UnitsBox}, {"relief-m", Relief.LowBox}};
  for (const auto& [name, control] : controls)
    if (option == name) return control;
  return nullptr;
}

const char* ViewOptionNotInDialog(std::string_view option) {
  if (option == "extent")
    return "the view's export keeps the window's framing: its extent is the view's, set by the "
           "zoom buttons, the keys and the wheel";
  return nullptr;
}

ViewExportChoice ViewExportDialog::Choice() const {
  ViewExportChoice c;
  c.format = FormatBox->currentData().toString().toStdString();
  c.side = SideBox->value();
  c.gray = GrayBox->isChecked();
  // Index 0 is the entry the constructor adds first; a new order there must be matched here.
  c.units.metres = UnitsBox->currentIndex() == 0;
  c.units.range = Relief.Range();
  return c;
}

void ViewExportDialog::Follow() {
  const UnitPlanet::ExportFormat& f = FormatOf(Choice());
  // The side stays where it was when the new format takes it.
  SideBox->setRange(f.minSide, f.maxSide);
  GrayBox->setEnabled(f.content == UnitPlanet::ExportContent::Picture);
  UnitsBox->setEnabled(f.takesUnits);
  // The range counts only for a format with units and with metres chosen, so a bad range is not
  // reported while it has no effect.
  const bool metres = f.takesUnits && UnitsBox->currentIndex() == 0;
  Relief.Enable(metres);
  End.ShowProblem(metres ? Relief.Problem() : QString());
}

ViewExportChoice RecallViewExportChoice() {
  const QSettings s;
  ViewExportChoice c;
  const std::string name = s.value(FormatKey).toString().toStdString();
  // A name the table lacks leaves the default. The format is settled first because the side is
  // clamped to its limits.
  if (UnitPlanet::ExportNamed(name)) c.format = name;
  const UnitPlanet::ExportFormat& f = FormatOf(c);
  // Text that is no number reads as 0, which the clamp then brings into the format's range.
  c.side = std::clamp(s.value(SideKey, c.side).toInt(), f.minSide, f.maxSide);
  c.gray = s.value(GrayKey, false).toBool();
  c.units.metres = s.value(MetresKey, true).toBool();
  c.units.range = ReliefFromText(s.value(ReliefKey).toString());
  return c;
}

void RememberViewExportChoice(const ViewExportChoice& c) {
  QSettings s;
  s.setValue(FormatKey, QString::fromStdString(c.format));
  s.setValue(SideKey, c.side);
  s.setValue(GrayKey, c.gray);
  s.setValue(MetresKey, c.units.metres);
  s.setValue(ReliefKey, ReliefText(c.units.range));
}
