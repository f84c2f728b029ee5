// Parameters of the ship motion report 19: see wdtreport19class.h.
#include "plugins/Report/forms/wdtreport19class.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Builds a form with two free-text minute fields and converts their text to seconds whenever a
// getter is called. minutesEdit creates the fields, and seconds does the conversion for both
// getters, so nothing is stored besides the text itself.
QLineEdit* minutesEdit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QLatin1String(name));
  e->setMaximumWidth(50);
  return e;
}

int seconds(const QLineEdit* e) { return int(e->text().toDouble(nullptr) * 60.0); }

}  // namespace

WdtReport19Class::WdtReport19Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport19Class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* grid = new QGridLayout(this);
  m_parking = minutesEdit(this, "lineMinParkingTime", QStringLiteral("15"));
  m_detail = minutesEdit(this, "lineMotionDetalization", tr("30"));
  grid->addWidget(new QLabel(tr("Minimum parking time "), this), 0, 0);
  grid->addWidget(m_parking, 0, 1);
  grid->addWidget(new QLabel(tr("min"), this), 0, 2);
  grid->addWidget(new QLabel(tr("Motion detail"), this), 1, 0);
  grid->addWidget(m_detail, 1, 1);
  grid->addWidget(new QLabel(tr("min"), this), 1, 2);
  // The empty column 3 takes the spare width, so the unit labels stay next to their fields.
  grid->setColumnStretch(3, 1);
}

WdtReport19Class::~WdtReport19Class() = default;

int WdtReport19Class::getMinParkingTime() const { return seconds(m_parking); }
int WdtReport19Class::getMotionDetalization() const { return seconds(m_detail); }
