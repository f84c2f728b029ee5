// Parameters of the analytic report 27: see wdtreport27class.h.
#include "plugins/Report/forms/wdtreport27class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// Offers a fuel density and, for the statistics, a revolution range with a partition step. The
// check box shows or hides the three revolution rows through a signal connection made in the
// constructor. Hiding changes no value, so the getters go on returning the last numbers and a
// caller has to ask isStatistic whether they apply.
QPointer<WdtReport27Class> WdtReport27Class::_instance;

namespace {

// The range comes before the value: a new spin box stops at 99 and would cut the initial 1000.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

}  // namespace

WdtReport27Class::WdtReport27Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport27Class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* box = new QVBoxLayout(this);
  m_statistic = new QCheckBox(tr("Statistics"), this);
  m_statistic->setObjectName(QStringLiteral("checkBox"));
  m_statistic->setChecked(true);
  box->addWidget(m_statistic);
  auto* settings = new QWidget(this);
  settings->setObjectName(QStringLiteral("settings"));
  auto* grid = new QGridLayout(settings);
  m_density = new QDoubleSpinBox(settings);
  m_density->setObjectName(QStringLiteral("density"));
  // Set before the value, because the default two decimals would round 0.828 to 0.83.
  m_density->setDecimals(3);
  m_density->setSingleStep(0.01);
  m_density->setSuffix(tr(" kg/l"));
  m_density->setValue(0.828);
  m_min = spin(settings, "min", 0, 2000, 0);
  m_max = spin(settings, "max", 0, 2000, 1000);
  // A minimum of 5 keeps the partition step from being zero.
  m_step = spin(settings, "step", 5, 300, 5);
  // The density must stay the first row: the loop treats every row after index 0 as part of the
  // statistics.
  const QList<QPair<QString, QWidget*>> rows{{tr("Fuel density"), m_density},
                                             {tr("Minimum revolutions"), m_min},
                                             {tr("Maximum revolutions"), m_max},
                                             {tr("Partition step"), m_step}};
  // Labels are collected along with their boxes so that a row disappears as a whole. The lambda
  // below copies this list, as the local one ends with the constructor; the widgets it points to
  // belong to the form.
  QList<QWidget*> statisticRows;
  for (int i = 0; i < rows.size(); ++i) {
    auto* label = new QLabel(rows.at(i).first, settings);
    grid->addWidget(label, i, 0);
    grid->addWidget(rows.at(i).second, i, 1);
    if (i > 0)
      statisticRows << label << rows.at(i).second;
  }
  box->addWidget(settings);
  box->addStretch();
  // The density row stays; the revolution rows belong to the statistics.
  connect(m_statistic, &QCheckBox::toggled, this, [statisticRows](bool on) {
    for (QWidget* w : statisticRows)
      w->setVisible(on);
  });
}

WdtReport27Class::~WdtReport27Class() = default;

WdtReport27Class* WdtReport27Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
bool WdtReport27Class::isStatistic() const { return m_statistic->isChecked(); }
int WdtReport27Class::getMin() const { return m_min->value(); }
int WdtReport27Class::getMax() const { return m_max->value(); }
int WdtReport27Class::getStep() const { return m_step->value(); }
double WdtReport27Class::getDensity() const { return m_density->value(); }
