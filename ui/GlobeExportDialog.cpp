#include "GlobeExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "MapExportDialog.h"

namespace {

// Metres of a range given by hand: as far as the fields reach.
constexpr double MostMetres = 1e7;

const char* const SubdivisionsKey = "globe/subdivisions";
const char* const ExaggerationKey = "globe/exaggeration";
const char* const TextureWidthKey = "globe/textureWidth";
const char* const SeaFloorKey = "globe/seaFloor";
const char* const ReliefKey = "globe/relief";  // "LOW,HIGH", or empty: the default

QString Tr(const char* text) { return QCoreApplication::translate("GlobeExportDialog", text); }

}  // namespace

GlobeExportDialog::GlobeExportDialog(const UnitPlanet::PlanetRec& planet,
                                     const Globe::GlobeRequest& proposal, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Tr("Export Globe"));
  SubdivisionsBox = new QSpinBox(this);
  SubdivisionsBox->setRange(Globe::MinSubdivisions, Globe::MaxSubdivisions);
  SubdivisionsBox->setValue(proposal.subdivisions);
  SubdivisionsBox->setToolTip(Tr("Cells along each edge of the six faces"));
  ExaggerationBox = new QDoubleSpinBox(this);
  ExaggerationBox->setRange(0.0, Globe::MaxExaggeration);
  ExaggerationBox->setDecimals(2);
  ExaggerationBox->setValue(proposal.exaggeration);
  ExaggerationBox->setToolTip(Tr("0: a smooth sphere; 1: the relief as it is"));
  TextureWidthBox = new QSpinBox(this);
  TextureWidthBox->setRange(Globe::MinTextureWidth, Globe::MaxTextureWidth);
  TextureWidthBox->setValue(proposal.textureWidth);
  TextureWidthBox->setSuffix(Tr(" pixels"));
  SeaBox = new QComboBox(this);
  SeaBox->addItem(Tr("At sea level (a smooth sea)"));
  SeaBox->addItem(Tr("As its floor"));
  SeaBox->setCurrentIndex(proposal.sea == Globe::Sea::Floor ? 1 : 0);

  // The planet's default range where none is given (or none can be made).
  UnitPlanet::ReliefRange shown{-11000.0, 9000.0};
  try {
    shown = UnitPlanet::DefaultReliefRange(planet);
  } catch (const std::invalid_argument&) {
  }
  if (proposal.relief) shown = *proposal.relief;
  DefaultReliefBox = new QCheckBox(Tr("The planet's own (by its radius)"), this);
  DefaultReliefBox->setChecked(!proposal.relief);
  ReliefLowBox = new QDoubleSpinBox(this);
  ReliefHighBox = new QDoubleSpinBox(this);
  for (QDoubleSpinBox* box : {ReliefLowBox, ReliefHighBox}) {
    box->setRange(-MostMetres, MostMetres);
    box->setDecimals(1);
    box->setSuffix(Tr(" m"));
  }
  ReliefLowBox->setValue(shown.low);
  ReliefHighBox->setValue(shown.high);

  ProblemLabel = new QLabel(this);
  ProblemLabel->setWordWrap(true);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(Tr("&Subdivisions per face edge:"), SubdivisionsBox);
  form->addRow(Tr("&Exaggeration of the relief:"), ExaggerationBox);
  form->addRow(Tr("&Texture width per face:"), TextureWidthBox);
  form->addRow(Tr("S&ea:"), SeaBox);
  form->addRow(Tr("&Heights 0 and 1 in metres:"), DefaultReliefBox);
  form->addRow(Tr("Height 0:"), ReliefLowBox);
  form->addRow(Tr("Height 1:"), ReliefHighBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ProblemLabel);
  layout->addWidget(Buttons);

  const auto check = [this] { Check(); };
  connect(SubdivisionsBox, &QSpinBox::valueChanged, this, check);
  connect(TextureWidthBox, &QSpinBox::valueChanged, this, check);
  for (QDoubleSpinBox* box : {ExaggerationBox, ReliefLowBox, ReliefHighBox})
    connect(box, &QDoubleSpinBox::valueChanged, this, check);
  connect(SeaBox, &QComboBox::currentIndexChanged, this, check);
  connect(DefaultReliefBox, &QCheckBox::toggled, this, check);
  Check();
}

Globe::GlobeRequest GlobeExportDialog::Choice() const {
  Globe::GlobeRequest r;
  r.subdivisions = SubdivisionsBox->value();
  r.exaggeration = ExaggerationBox->value();
  r.textureWidth = TextureWidthBox->value();
  r.sea = SeaBox->currentIndex() == 1 ? Globe::Sea::Floor : Globe::Sea::Level;
  if (!DefaultReliefBox->isChecked())
    r.relief = UnitPlanet::ReliefRange{ReliefLowBox->value(), ReliefHighBox->value()};
  return r;
}

void GlobeExportDialog::Check() {
  ReliefLowBox->setEnabled(!DefaultReliefBox->isChecked());
  ReliefHighBox->setEnabled(!DefaultReliefBox->isChecked());
  QString problem;
  const Globe::GlobeRequest r = Choice();
  try {
    Globe::CheckGlobeRequest(r);
    if (r.relief) UnitPlanet::CheckReliefRange(*r.relief);
  } catch (const std::invalid_argument& e) {
    problem = QString::fromUtf8(e.what());
  }
  ProblemLabel->setText(problem);
  ProblemLabel->setVisible(!problem.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

QString ProposedGlobeName(const QString& planetFile, const QString& planetName) {
  // The map's proposal, whose stem is the same, with the globe's ending.
  QString name = ProposedMapName(planetFile, planetName, Raster::Format::Png16);
  name.chop(QStringLiteral("-map").size() + MapExtension(Raster::Format::Png16).size());
  return name + QStringLiteral("-globe.glb");
}

Globe::GlobeRequest RecallGlobeChoice() {
  const QSettings s;
  Globe::GlobeRequest r;
  r.subdivisions = std::clamp(s.value(SubdivisionsKey, r.subdivisions).toInt(),
                              Globe::MinSubdivisions, Globe::MaxSubdivisions);
  const double exaggeration = s.value(ExaggerationKey, r.exaggeration).toDouble();
  if (std::isfinite(exaggeration))
    r.exaggeration = std::clamp(exaggeration, 0.0, Globe::MaxExaggeration);
  r.textureWidth = std::clamp(s.value(TextureWidthKey, r.textureWidth).toInt(),
                              Globe::MinTextureWidth, Globe::MaxTextureWidth);
  r.sea = s.value(SeaFloorKey, false).toBool() ? Globe::Sea::Floor : Globe::Sea::Level;
  const QStringList relief = s.value(ReliefKey).toString().split(QLatin1Char(','));
  if (relief.size() == 2) {
    bool lowOk = false, highOk = false;
    const UnitPlanet::ReliefRange range{relief[0].toDouble(&lowOk), relief[1].toDouble(&highOk)};
    try {
      if (lowOk && highOk) {
        UnitPlanet::CheckReliefRange(range);
        r.relief = range;
      }
    } catch (const std::invalid_argument&) {
      // A range edited by hand into nonsense: the default.
    }
  }
  return r;
}

void RememberGlobeChoice(const Globe::GlobeRequest& r) {
  QSettings s;
  s.setValue(SubdivisionsKey, r.subdivisions);
  s.setValue(ExaggerationKey, r.exaggeration);
  s.setValue(TextureWidthKey, r.textureWidth);
  s.setValue(SeaFloorKey, r.sea == Globe::Sea::Floor);
  s.setValue(ReliefKey, r.relief ? QStringLiteral("%1,%2")
                                       .arg(r.relief->low, 0, 'g', 17)
                                       .arg(r.relief->high, 0, 'g', 17)
                                 : QString());
}
