// Parameters of the idle object report 26: see wdtreport26class.h.
#include "plugins/Report/forms/wdtreport26class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

// Takes a time typed in hours and hands it on in seconds, with a warning box when the text does
// not parse.
QPointer<WdtReport26Class> WdtReport26Class::_instance;

WdtReport26Class::WdtReport26Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport26Class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* row = new QHBoxLayout(this);
  m_hours = new QLineEdit(QStringLiteral("24"), this);
  m_hours->setObjectName(QStringLiteral("lineEdit"));
  m_hours->setMaximumWidth(41);
  row->addWidget(new QLabel(tr("Time without data:"), this));
  row->addWidget(m_hours);
  row->addWidget(new QLabel(tr("h"), this));
  row->addStretch();
}

WdtReport26Class::~WdtReport26Class() = default;

WdtReport26Class* WdtReport26Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

// ok must not be null, since it is read here. Callers should test it rather than the sign: "1.5"
// gives 5400, but "-2" parses too and gives -7200.
double WdtReport26Class::hoursToSeconds(const QString& text, bool* ok) {
  const double hours = text.toDouble(ok);
  return *ok ? hours * 3600.0 : -1.0;
}

// The message box is modal, so the call returns -1 only after the user has closed it.
double WdtReport26Class::getData() {
  bool ok = false;
  const double seconds = hoursToSeconds(m_hours->text(), &ok);
  if (!ok)
    QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("Incorrect value."));
  return seconds;
}
