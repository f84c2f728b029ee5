// Parameters of report 5: see wdtreport5class.h.
#include "plugins/Report/forms/wdtreport5class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QHBoxLayout>

// Puts two tick boxes in one row and reads them live, so the getters give the state at the moment
// of the call.
QPointer<WdtReport5Class> WdtReport5Class::_instance;

WdtReport5Class::WdtReport5Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport5Class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* row = new QHBoxLayout(this);
  m_address = new QCheckBox(tr("show addresses"), this);
  m_address->setObjectName(QStringLiteral("cbShowAddress"));
  // Both boxes start ticked: a user who changes nothing gets the addresses and the satellite
  // losses.
  m_address->setChecked(true);
  m_lossSat = new QCheckBox(tr("show satellite losses"), this);
  m_lossSat->setObjectName(QStringLiteral("cbShowLossSat"));
  m_lossSat->setChecked(true);
  row->addWidget(m_address);
  row->addWidget(m_lossSat);
  // The stretch takes the spare width, so the boxes stay together at the left.
  row->addStretch();
}

WdtReport5Class::~WdtReport5Class() = default;

WdtReport5Class* WdtReport5Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
bool WdtReport5Class::showAddress() const { return m_address->isChecked(); }
bool WdtReport5Class::showLossSat() const { return m_lossSat->isChecked(); }
