// Parameters of the fuel reports 3, 9 and 20: see wdtreport9class.h.
#include "plugins/Report/forms/wdtreport9class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

// Builds two threshold fields through one helper, plus an address box. The getters parse the texts
// anew on each call, so what the validator lets through decides what they can return.
QPointer<wdtreport9class> wdtreport9class::_instance;

namespace {

// A threshold in whole litres: the request sends an int, so a text like 5.5 would silently go as 0.
QLineEdit* litres(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(QStringLiteral("5"), parent);
  e->setObjectName(QLatin1String(name));
  e->setMaximumSize(50, 50);
  // Limits typing only: setText bypasses a validator, and an emptied field is still possible as
  // unfinished input. The edit is its parent and deletes it.
  e->setValidator(new QIntValidator(0, 99999, e));
  return e;
}

}  // namespace

wdtreport9class::wdtreport9class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wdtreport9class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* grid = new QGridLayout(this);
  m_minSliv = litres(this, "minSliv");
  m_minFueling = litres(this, "minFueling");
  grid->addWidget(new QLabel(tr("Minimum discharge"), this), 0, 0);
  grid->addWidget(m_minSliv, 0, 1);
  grid->addWidget(new QLabel(tr("l"), this), 0, 2);
  grid->addWidget(new QLabel(tr("Minimum filling"), this), 1, 0);
  grid->addWidget(m_minFueling, 1, 1);
  grid->addWidget(new QLabel(tr("l"), this), 1, 2);
  m_address = new QCheckBox(tr("Show address"), this);
  m_address->setObjectName(QStringLiteral("cbShowAddress"));
  // Spans the caption, field and unit columns, so its text does not widen the first one.
  grid->addWidget(m_address, 2, 0, 1, 3);
  grid->setColumnStretch(3, 1);
}

wdtreport9class::~wdtreport9class() = default;

wdtreport9class* wdtreport9class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
// An emptied field gives 0. The fixed base makes "012" read as 12, not as an octal number.
int wdtreport9class::getMinFueling() const { return m_minFueling->text().toInt(nullptr, 10); }
int wdtreport9class::getMinSliv() const { return m_minSliv->text().toInt(nullptr, 10); }
bool wdtreport9class::showAddress() const { return m_address->isChecked(); }
