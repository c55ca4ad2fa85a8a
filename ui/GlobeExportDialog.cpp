/*
 * Asks for the settings of a globe export and keeps them between sessions. The constructor fills
 * the controls from a proposal and adds a check box for each remaining flag of the mesh's option
 * table; from then on a change in a control runs Check, which builds the request with Choice and
 * shows what is wrong with it. An option of the table thus has a control of its own, a check box,
 * or a reason in NotInDialog. RecallGlobeChoice and RememberGlobeChoice read and write the same
 * settings keys.
 */
#include "GlobeExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <stdexcept>


#include "MapExportDialog.h"
#include "mesh/GlobeOptions.h"

namespace {

// These keys name values already stored on users' machines; under a changed key the earlier choice
// is no longer found and the default is used.
const char* const SubdivisionsKey = "globe/subdivisions";
const char* const ExaggerationKey = "globe/exaggeration";
const char* const TextureWidthKey = "globe/textureWidth";
const char* const SeaFloorKey = "globe/seaFloor";
const char* const LevelsKey = "globe/levels";
const char* const ReliefKey = "globe/relief";  // "LOW,HIGH", or empty: the default

QString Tr(const char* text) { return QCoreApplication::translate("GlobeExportDialog", text); }

// The mesh's options the window's globes do without, and why
constexpr std::pair<const char*, const char*> NotInDialog[] = {
    {"cube", "the window's globes keep the gnomonic cube of the files made before; the "
             "equiangular cube is given on the tool's command line or in Python"},
    {"scale", "the window's globes are in metres; other units are given on the tool's command "
              "line or in Python"},
    {"palette", "the window's globes keep the classic colours; the biome palette is given on the "
                "tool's command line or in Python"},
    {"grid", "the window's water and climate take the default grid (1024)"},
    {"runoff", "the window's water takes the default runoff (500 mm a year)"},
    {"min-area", "the window's water starts rivers at the default upstream area of its grid"},
    {"drainage", "the window makes a globe whole, with its drainage made once for it"},
    {"lapse-rate", "the window's globes keep the classic colours and the uniform runoff: no "
                   "climate of their own"},
    {"trade-limit", "the window's globes keep the classic colours and the uniform runoff: no "
                    "climate of their own"},
    {"polar-front", "the window's globes keep the classic colours and the uniform runoff: no "
                    "climate of their own"},
    {"erosion", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"erosion-years", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"erosion-k", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"erosion-m", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"erosion-n", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"diffusion", "the window's globes take the planet's own erosion, set in the erosion panel"},
    {"uplift", "the window's globes take the planet's own erosion, set in the erosion panel"},
};

}  // namespace

// Compares the text of the names and returns nullptr for an option that is not in the list, which
// the constructor takes as leave to make a check box. The reason is static text that the caller
// must not free.
const char* GlobeOptionNotInDialog(std::string_view option) {
  for (const auto& [name, reason] : NotInDialog)
    if (option == name) return reason;
  return nullptr;
}

// Creates the form up front and delegates, so that the members Relief and End are both built on
// the same layout.
GlobeExportDialog::GlobeExportDialog(const UnitPlanet::PlanetRec& planet,
                                     const Globe::GlobeRequest& proposal, QWidget* parent)
    : GlobeExportDialog(planet, proposal, parent, new QFormLayout) {}

GlobeExportDialog::GlobeExportDialog(const UnitPlanet::PlanetRec& planet,
                                     const Globe::GlobeRequest& proposal, QWidget* parent,
                                     QFormLayout* form)
    : QDialog(parent),
      SubdivisionsBox(new QSpinBox(this)),
      ExaggerationBox(new QDoubleSpinBox(this)),
      TextureWidthBox(new QSpinBox(this)),
      SeaBox(new QComboBox(this)),
      LevelsBox(new QSpinBox(this)),
      Relief(this, form, Tr("&Heights 0 and 1 in metres:"), planet, proposal.relief),
      End(this, form) {
  setWindowTitle(Tr("Export Globe"));
  SubdivisionsBox->setRange(Globe::MinSubdivisions, Globe::MaxSubdivisions);
  SubdivisionsBox->setValue(proposal.subdivisions);
  SubdivisionsBox->setToolTip(Tr("Cells along each edge of the six faces"));
  ExaggerationBox->setRange(0.0, Globe::MaxExaggeration);
  ExaggerationBox->setDecimals(2);
  // The box keeps two decimals, so a proposed 1.234 comes back from Choice as 1.23.
  ExaggerationBox->setValue(proposal.exaggeration);
  ExaggerationBox->setToolTip(Tr("0: a smooth sphere; 1: the relief as it is"));
  // The range has to come before the value: a new spin box ends at 99 and would cut a proposed
  // width of 1024 down to that.
  TextureWidthBox->setRange(Globe::MinTextureWidth, Globe::MaxTextureWidth);
  TextureWidthBox->setValue(proposal.textureWidth);
  TextureWidthBox->setSuffix(Tr(" pixels"));
  SeaBox->addItem(Tr("At sea level (a smooth sea)"));
  SeaBox->addItem(Tr("As its floor"));
  // The index stands for the order of the two addItem calls, 0 for the level and 1 for the floor;
  // Choice reads it the same way, so the three places must change together.
  SeaBox->setCurrentIndex(proposal.sea == Globe::Sea::Floor ? 1 : 0);
  LevelsBox->setRange(0, Globe::MaxLevels);
  LevelsBox->setValue(proposal.levels);
  // Shown in place of the box's minimum, so 0 levels reads as "None".
  LevelsBox->setSpecialValueText(Tr("None"));
  LevelsBox->setToolTip(Tr("Coarser meshes of each face for viewers that change them with the "
                           "distance, each of half the subdivisions of the one before"));
  // The globe's own rows before the range's.
  form->insertRow(0, Tr("&Subdivisions per face edge:"), SubdivisionsBox);
  form->insertRow(1, Tr("&Exaggeration of the relief:"), ExaggerationBox);
  form->insertRow(2, Tr("&Texture width per face:"), TextureWidthBox);
  form->insertRow(3, Tr("S&ea:"), SeaBox);
  form->insertRow(4, Tr("&Levels of detail:"), LevelsBox);
  // Rows 0 to 4 are taken by the fields above, so the check boxes follow them and still stand
  // before the rows Relief put into the form.
  int row = 5;
  for (const Maps::MapOption& o : Globe::GlobeOptions()) {
    // Skips options that take a value, have a control already or are left out with a reason.
    // ControlOf also searches the boxes made so far, so a flag named twice in the table gets one
    // box.
    if (o.valueName || ControlOf(o.name) || GlobeOptionNotInDialog(o.name)) continue;
    auto* box = new QCheckBox(QString::fromUtf8(o.help), this);
    box->setToolTip(QStringLiteral("--") + QString::fromLatin1(o.name));
    form->insertRow(row++, QString(), box);
    // Keeps the address of the table's entry, so the table must outlive the dialog.
    TableFlags.emplace_back(&o, box);
  }

  // Connected only after the controls have their values and the flags their boxes; otherwise each
  // setValue above would run Check on a half-filled dialog. The single call at the end judges the
  // proposal itself.
  const auto check = [this] { Check(); };
  connect(SubdivisionsBox, &QSpinBox::valueChanged, this, check);
  connect(TextureWidthBox, &QSpinBox::valueChanged, this, check);
  connect(ExaggerationBox, &QDoubleSpinBox::valueChanged, this, check);
  connect(SeaBox, &QComboBox::currentIndexChanged, this, check);
  connect(LevelsBox, &QSpinBox::valueChanged, this, check);
  Relief.OnChange(this, check);
  for (const auto& [o, box] : TableFlags) connect(box, &QCheckBox::toggled, this, check);
  Check();
}

// Finds the widget that sets an option, by the option's name in the mesh's table. The relief range
// has more than one input and is represented by its low box. A nullptr means that the dialog has
// no control for the option.
QWidget* GlobeExportDialog::ControlOf(std::string_view option) const {
  const std::pair<const char*, QWidget*> controls[] = {
      {"subdivisions", SubdivisionsBox}, {"exaggeration", ExaggerationBox},
      {"relief-m", Relief.LowBox},       {"sea", SeaBox},
      {"texture-width", TextureWidthBox}, {"lod", LevelsBox}};
  for (const auto& [name, control] : controls)
    if (option == name) return control;
  for (const auto& [o, box] : TableFlags)
    if (option == o->name) return box;
  return nullptr;
}

Globe::GlobeRequest GlobeExportDialog::Choice() const {
  // The table flags through the table's builder, the fields above over it
  Maps::NamedOptions flags;
  // A flag carries no value, so its text is empty; only ticked boxes are passed on. With none
  // ticked the request starts from its defaults and the builder is not called.
  for (const auto& [o, box] : TableFlags)
    if (box->isChecked()) flags.push_back({o->name, ""});
  Globe::GlobeRequest r;
  if (!flags.empty()) {
    try {
      r = Globe::BuildGlobeRequest(flags);
    } catch (const std::invalid_argument&) {
      // A flag alone is always taken; the fields' problem is Check's
    }
  }
  // The fields must be written after the builder's result, since that assignment replaces the
  // whole request and would wipe them out.
  r.subdivisions = SubdivisionsBox->value();
  r.exaggeration = ExaggerationBox->value();
  r.textureWidth = TextureWidthBox->value();
  r.sea = SeaBox->currentIndex() == 1 ? Globe::Sea::Floor : Globe::Sea::Level;
  r.levels = LevelsBox->value();
  r.relief = Relief.Range();
  return r;
}

void GlobeExportDialog::Check() {
  Relief.Enable(true);
  // The range is judged first because Choice reads it through Relief.Range(); the request as a
  // whole is checked only once the range has no problem of its own.
  QString problem = Relief.Problem();
  if (problem.isEmpty()) {
    try {
      Globe::CheckGlobeRequest(Choice());
    } catch (const std::invalid_argument& e) {
      problem = QString::fromUtf8(e.what());
    }
  }
  // Called with an empty text as well, when nothing is wrong, so End hears of a problem that has
  // been solved.
  End.ShowProblem(problem);
}

QString ProposedGlobeName(const QString& planetFile, const QString& planetName) {
  // The map's proposal, whose stem is the same, with the globe's ending.
  QString name = ProposedMapName(planetFile, planetName, Raster::Format::Png16);
  // Cuts by length alone, without looking at the text, and so relies on the map's name ending in
  // "-map" and its extension. If that extension is ".png", "Terra-map.png" loses 4 + 4 characters
  // and the result is "Terra-globe.glb".
  name.chop(QStringLiteral("-map").size() + MapExtension(Raster::Format::Png16).size());
  return name + QStringLiteral("-globe.glb");
}

Globe::GlobeRequest RecallGlobeChoice() {
  const QSettings s;
  Globe::GlobeRequest r;
  // A missing key gives the request's default. Stored text that is no number reads as 0 and is
  // raised to the minimum, so the spin box is not handed a value outside its range.
  r.subdivisions = std::clamp(s.value(SubdivisionsKey, r.subdivisions).toInt(),
                              Globe::MinSubdivisions, Globe::MaxSubdivisions);
  const double exaggeration = s.value(ExaggerationKey, r.exaggeration).toDouble();
  // std::clamp would let a NaN through, as its comparisons are false; such a value, or an infinite
  // one, leaves the default in place.
  if (std::isfinite(exaggeration))
    r.exaggeration = std::clamp(exaggeration, 0.0, Globe::MaxExaggeration);
  r.textureWidth = std::clamp(s.value(TextureWidthKey, r.textureWidth).toInt(),
                              Globe::MinTextureWidth, Globe::MaxTextureWidth);
  r.sea = s.value(SeaFloorKey, false).toBool() ? Globe::Sea::Floor : Globe::Sea::Level;
  r.levels = std::clamp(s.value(LevelsKey, r.levels).toInt(), 0, Globe::MaxLevels);
  r.relief = ReliefFromText(s.value(ReliefKey).toString());
  return r;
}

// Stores the six settings that RecallGlobeChoice reads, under the same keys and in forms it can
// parse. The check boxes' flags are not among them.
void RememberGlobeChoice(const Globe::GlobeRequest& r) {
  QSettings s;
  s.setValue(SubdivisionsKey, r.subdivisions);
  s.setValue(ExaggerationKey, r.exaggeration);
  s.setValue(TextureWidthKey, r.textureWidth);
  s.setValue(SeaFloorKey, r.sea == Globe::Sea::Floor);
  s.setValue(LevelsKey, r.levels);
  s.setValue(ReliefKey, ReliefText(r.relief));
}
