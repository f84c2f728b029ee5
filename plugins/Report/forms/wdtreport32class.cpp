// Parameters of the accounting report 32: see wdtreport32class.h.
#include "plugins/Report/forms/wdtreport32class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

// Builds two number fields and reads them live, so a getter returns whatever the field holds at
// the moment of the call.
QPointer<WdtReport32Class> WdtReport32Class::_instance;

WdtReport32Class::WdtReport32Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport32Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(261, 71);
  auto* grid = new QGridLayout(this);
  m_step = new QDoubleSpinBox(this);
  m_step->setObjectName(QStringLiteral("timestep"));
  m_step->setSuffix(tr("     h"));
  m_step->setDecimals(1);
  // The shortest step is 0.2 h, or 12 minutes, so getTimeStep cannot return 0.
  m_step->setMinimum(0.2);
  m_step->setValue(24);
  m_density = new QDoubleSpinBox(this);
  m_density->setObjectName(QStringLiteral("fueldensity"));
  m_density->setSuffix(tr(" kg/l"));
  // Must come before setValue: with the default two decimals, 0.828 would be rounded to 0.83 and
  // stay so.
  m_density->setDecimals(3);
  m_density->setMinimum(0.1);
  m_density->setSingleStep(0.1);
  m_density->setValue(0.828);
  auto* label = new QLabel(tr("Time step"), this);
  label->setObjectName(QStringLiteral("label"));
  auto* label2 = new QLabel(tr("Fuel density"), this);
  label2->setObjectName(QStringLiteral("label_2"));
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_step, 0, 1);
  grid->addWidget(label2, 1, 0);
  grid->addWidget(m_density, 1, 1);
  // The empty third column and third row take the spare space and keep the fields in the top left
  // corner.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(2, 1);
}

WdtReport32Class::~WdtReport32Class() = default;

WdtReport32Class* WdtReport32Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
double WdtReport32Class::getTimeStep() const { return m_step->value(); }
double WdtReport32Class::getFuelDensity() const { return m_density->value(); }
