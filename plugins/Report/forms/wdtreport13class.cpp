// Parameters of the motion report 13: see wdtreport13class.h.
#include "plugins/Report/forms/wdtreport13class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

// Builds a form of two minute fields and five check boxes, and answers the getters straight from
// those widgets, so each call sees the current input. The helpers minutes and check create the
// named, translated controls, and the constructor lays them out and wires which ones grey out
// others. Greying out changes no value, so the getters for showing breaks and losses combine two
// boxes themselves. The static pointer is a QPointer and turns null when the form it points to is
// destroyed.
QPointer<WdtReport13Class> WdtReport13Class::_instance;

namespace {

QSpinBox* minutes(QWidget* parent, const char* name, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  // setValue clamps to this range, so a field can give at most 99 minutes, or 5940 seconds from
  // its getter.
  s->setRange(0, 99);
  s->setSuffix(QCoreApplication::translate("WdtReport13Class", " min"));
  s->setValue(value);
  return s;
}

// The caption arrives as untranslated source text. Callers mark it with QT_TRANSLATE_NOOP so that
// the translation tools find it, and the context there must equal the one used here or the lookup
// falls back to the source text.
QCheckBox* check(QWidget* parent, const char* name, const char* caption, bool on) {
  auto* c = new QCheckBox(QCoreApplication::translate("WdtReport13Class", caption), parent);
  c->setObjectName(QLatin1String(name));
  c->setChecked(on);
  return c;
}

}  // namespace

WdtReport13Class::WdtReport13Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport13Class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* grid = new QGridLayout(this);
  m_parking = minutes(this, "lineMinParkingTime", 15);
  m_detail = minutes(this, "lineMotionDetalization", 30);
  m_detailLabel = new QLabel(tr("Motion detail"), this);
  m_needDisconnect = check(this, "needDisconnect", QT_TRANSLATE_NOOP("WdtReport13Class", "take into account"), true);
  m_outputDisconnect = check(this, "outputDisconnect", QT_TRANSLATE_NOOP("WdtReport13Class", "show"), false);
  m_needSat = check(this, "needSat", QT_TRANSLATE_NOOP("WdtReport13Class", "take into account"), true);
  m_outputSat = check(this, "outputSat", QT_TRANSLATE_NOOP("WdtReport13Class", "show"), false);
  m_short = check(this, "isShort", QT_TRANSLATE_NOOP("WdtReport13Class", "short"), false);
  grid->addWidget(new QLabel(tr("Min. parking time "), this), 0, 0);
  grid->addWidget(m_parking, 0, 1);
  grid->addWidget(new QLabel(tr("Connection breaks"), this), 0, 2);
  grid->addWidget(m_needDisconnect, 0, 3);
  grid->addWidget(m_outputDisconnect, 0, 4);
  grid->addWidget(m_detailLabel, 1, 0);
  grid->addWidget(m_detail, 1, 1);
  grid->addWidget(new QLabel(tr("Satellite losses"), this), 1, 2);
  grid->addWidget(m_needSat, 1, 3);
  grid->addWidget(m_outputSat, 1, 4);
  grid->addWidget(new QLabel(tr("Report output"), this), 2, 0);
  grid->addWidget(m_short, 2, 1);
  // The empty column 5 takes the spare width, which keeps the controls together on the left.
  grid->setColumnStretch(5, 1);
  // The wiring follows the user's clicks only.
  connect(m_short, &QCheckBox::clicked, this, [this](bool on) {
    // The detail field keeps its number while disabled, so getMotionDetalization still returns it
    // in short form.
    m_detailLabel->setEnabled(!on);
    m_detail->setEnabled(!on);
  });
  // clicked is not emitted by setChecked, so code that sets a box must also set the enabled state
  // of its partner. The starting states agree without that: both "take into account" boxes are on
  // and their "show" boxes enabled.
  connect(m_needDisconnect, &QCheckBox::clicked, m_outputDisconnect, &QWidget::setEnabled);
  connect(m_needSat, &QCheckBox::clicked, m_outputSat, &QWidget::setEnabled);
}

WdtReport13Class::~WdtReport13Class() = default;

WdtReport13Class* WdtReport13Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
int WdtReport13Class::getMinParkingTime() const { return m_parking->value() * 60; }
int WdtReport13Class::getMotionDetalization() const { return m_detail->value() * 60; }
bool WdtReport13Class::needDisconnect() const { return m_needDisconnect->isChecked(); }
bool WdtReport13Class::needSat() const { return m_needSat->isChecked(); }
bool WdtReport13Class::needOutputDisconnect() const {
  // A disabled "show" box keeps its tick. With both ticked and the first then cleared, the second
  // still reads as checked, and only this combination gives false.
  return m_needDisconnect->isChecked() && m_outputDisconnect->isChecked();
}
bool WdtReport13Class::needOutputSat() const { return m_needSat->isChecked() && m_outputSat->isChecked(); }
bool WdtReport13Class::isShort() const { return m_short->isChecked(); }
