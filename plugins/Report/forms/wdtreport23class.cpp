// Parameters of the ship reports 17 and 23: see wdtreport23class.h.
#include "plugins/Report/forms/wdtreport23class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

// Holds the two numbers and two options of the form and converts the numbers to and from the text
// entries of a settings map. loadSettings fills the boxes from such a map and settings writes them
// back under the same property names, so a saved map can be loaded again. The boxes themselves are
// the only store: the getters read them at each call.
QPointer<WdtReport23Class> WdtReport23Class::_instance;

namespace {

// The decimals are set before the value because setValue rounds to them.
QDoubleSpinBox* doubleSpin(QWidget* parent, const char* name, int decimals, double step, double value) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setDecimals(decimals);
  s->setSingleStep(step);
  s->setValue(value);
  return s;
}

// An absent key yields an empty array, which does not parse, so it takes the same path to the
// fallback as unreadable text.
double storedNumber(const QMap<QString, QByteArray>* settings, const QString& key, double fallback) {
  if (!settings)
    return fallback;
  bool ok = false;
  const double v = settings->value(key).toDouble(&ok);
  return ok ? v : fallback;
}

}  // namespace

WdtReport23Class::WdtReport23Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport23Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(539, 136);
  auto* grid = new QGridLayout(this);
  m_density = doubleSpin(this, "spDensity", 3, 0.001, 0.83);
  // The lower bound keeps the density above zero; a stored 0 becomes 0.001 when it is loaded.
  m_density->setRange(0.001, 99.999);
  m_density->setValue(0.83);
  m_step = doubleSpin(this, "spTimeStep", 1, 0.1, 24);
  // Keeps the step from reaching zero: the smallest value, 0.1 h, is 360 s.
  m_step->setMinimum(0.1);
  m_step->setValue(24);
  m_river = new QCheckBox(tr("With direction of motion"), this);
  m_river->setObjectName(QStringLiteral("cbRiverMotion"));
  m_geo = new QCheckBox(tr("With location"), this);
  m_geo->setObjectName(QStringLiteral("cbGeo"));
  // Pairs of object name and caption: label i takes its name from entry 2i and its text from 2i +
  // 1, so i = 1 gives "label_3" showing "kg/l". The macro only marks the captions for translation;
  // tr translates them in the loop.
  const char* const labels[] = {"label", QT_TRANSLATE_NOOP("WdtReport23Class", "Density"), "label_3", QT_TRANSLATE_NOOP("WdtReport23Class", "kg/l"), "label_2", QT_TRANSLATE_NOOP("WdtReport23Class", "Time step"), "label_4", QT_TRANSLATE_NOOP("WdtReport23Class", "h")};
  QLabel* made[4];
  for (int i = 0; i < 4; ++i) {
    made[i] = new QLabel(tr(labels[2 * i + 1]), this);
    made[i]->setObjectName(QLatin1String(labels[2 * i]));
  }
  grid->addWidget(made[0], 0, 0);
  grid->addWidget(m_density, 0, 1);
  grid->addWidget(made[1], 0, 2);
  grid->addWidget(m_river, 0, 4);
  grid->addWidget(made[2], 1, 0);
  grid->addWidget(m_step, 1, 1);
  grid->addWidget(made[3], 1, 2);
  grid->addWidget(m_geo, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(2, 1);
}

WdtReport23Class::~WdtReport23Class() = default;

WdtReport23Class* WdtReport23Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
double WdtReport23Class::fuelDensity() const { return m_density->value(); }
double WdtReport23Class::timeStepHours() const { return m_step->value(); }
int WdtReport23Class::timeStepSeconds() const { return int(timeStepHours() * 3600); }
bool WdtReport23Class::needMovementDirection() const { return m_river->isChecked(); }
bool WdtReport23Class::needGeoPosition() const { return m_geo->isChecked(); }
QString WdtReport23Class::fuelDensityPropertyName() { return QStringLiteral("consolidated_report_fuel_density"); }
QString WdtReport23Class::timeStepPropertyName() { return QStringLiteral("consolidated_report_time_step"); }

// Here a null map resets the box to its default rather than leaving it alone, and so does
// loadTimeStep.
void WdtReport23Class::loadFuelDensity(const QMap<QString, QByteArray>* settings) {
  m_density->setValue(storedNumber(settings, fuelDensityPropertyName(), 0.83));
}

void WdtReport23Class::loadTimeStep(const QMap<QString, QByteArray>* settings) {
  m_step->setValue(storedNumber(settings, timeStepPropertyName(), 24));
}

void WdtReport23Class::loadSettings(const QMap<QString, QByteArray>* settings) {
  loadFuelDensity(settings);
  loadTimeStep(settings);
}

// QString::number writes a full stop whatever the user's locale, which storedNumber can read back.
// Six significant digits are enough for the largest density, 99.999.
QMap<QString, QByteArray> WdtReport23Class::settings() const {
  QMap<QString, QByteArray> out;
  out.insert(timeStepPropertyName(), QString::number(timeStepHours(), 'g', 6).toUtf8());
  out.insert(fuelDensityPropertyName(), QString::number(fuelDensity(), 'g', 6).toUtf8());
  return out;
}
