// Parameters of the graphic report 25: see wdtreport25class.h.
#include "plugins/Report/forms/wdtreport25class.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

// Builds the curve boxes from a table and reports which are checked, together with a time step
// typed in minutes. The order of the table is the curve order shared by m_curves, curveNames and
// getCurvesList, so an index means the same curve in all three. The direction box is made in the
// same loop but then taken out and read through needRiver. The step is kept as text:
// getDetalisationTime parses it and detalisationValid tells whether the result is usable.
WdtReport25Class::WdtReport25Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport25Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(361, 147);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  struct Box {
    const char* name;
    const char* caption;
    bool on;
    int row, column;
  };
  // Row and column only place a box on the form; its position in this array fixes its curve index.
  // The third entry, for example, is shown in the second row but stays curve 2.
  const Box boxes[] = {{"checkBox", QT_TRANSLATE_NOOP("WdtReport25Class", "Main engine revolutions, rpm"), true, 0, 0},
                       {"checkBox_2", QT_TRANSLATE_NOOP("WdtReport25Class", "Shaft revolutions, rpm"), true, 2, 0},
                       {"checkBox_3", QT_TRANSLATE_NOOP("WdtReport25Class", "Main engine diesel consumption, kg/h"), true, 1, 0},
                       {"checkBox_4", QT_TRANSLATE_NOOP("WdtReport25Class", "Speed, km/h (x20)"), true, 3, 0},
                       {"checkBox_5", QT_TRANSLATE_NOOP("WdtReport25Class", "Left generator diesel consumption, kg/h"), false, 0, 1},
                       {"checkBox_6", QT_TRANSLATE_NOOP("WdtReport25Class", "Right generator diesel consumption, kg/h"), false, 1, 1},
                       {"checkBox_7", QT_TRANSLATE_NOOP("WdtReport25Class", "Stern generator diesel consumption, kg/h"), false, 2, 1},
                       {"checkBox_8", QT_TRANSLATE_NOOP("WdtReport25Class", "Direction of motion"), false, 3, 1}};
  for (const Box& b : boxes) {
    auto* cb = new QCheckBox(QCoreApplication::translate("WdtReport25Class", b.caption), this);
    cb->setObjectName(QLatin1String(b.name));
    cb->setChecked(b.on);
    grid->addWidget(cb, b.row, b.column);
    m_curves.append(cb);
  }
  // The direction box must stay last in the table. It is removed before the captions are collected
  // below, which leaves seven curves and seven names.
  m_river = m_curves.takeLast();
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
  auto* row = new QHBoxLayout;
  row->setObjectName(QStringLiteral("horizontalLayout"));
  auto* label = new QLabel(tr("Time step"), this);
  label->setObjectName(QStringLiteral("label"));
  m_step = new QLineEdit(QStringLiteral("30"), this);
  m_step->setObjectName(QStringLiteral("detaLisationTime"));
  m_step->setMaximumWidth(50);
  // Minutes with a full stop, as the request reads them; a step of 0 would make no rows.
  auto* validator = new QDoubleValidator(0.0, 100000.0, 2, m_step);
  // Refuses exponents such as 1e3.
  validator->setNotation(QDoubleValidator::StandardNotation);
  QLocale plain = QLocale::c();
  plain.setNumberOptions(QLocale::RejectGroupSeparator);
  validator->setLocale(plain);
  m_step->setValidator(validator);
  auto* unit = new QLabel(tr("min"), this);
  unit->setObjectName(QStringLiteral("label_2"));
  row->addWidget(label);
  row->addWidget(m_step);
  row->addWidget(unit);
  row->addStretch();
  grid->addLayout(row, 5, 0, 1, 2);
  grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0);
  for (const QCheckBox* cb : qAsConst(m_curves))
    curveNames.append(cb->text());
}

WdtReport25Class::~WdtReport25Class() = default;

QList<bool> WdtReport25Class::getCurvesList() const {
  QList<bool> flags;
  for (const QCheckBox* cb : m_curves)
    flags.append(cb->isChecked());
  return flags;
}

double WdtReport25Class::getDetalisationTime() const { return m_step->text().toDouble(nullptr); }

// The validator's range includes 0, hence the second test on whole seconds: 0.01 min is 0.6 s,
// truncated to 0 and refused, while 0.02 min is 1.2 s and passes.
bool WdtReport25Class::detalisationValid() const {
  return m_step->hasAcceptableInput() && int(getDetalisationTime() * 60.0) >= 1;
}

bool WdtReport25Class::needRiver() const { return m_river->isChecked(); }
