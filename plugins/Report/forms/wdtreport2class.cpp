// Parameters of the mileage reports 2 and 12: see wdtreport2class.h.
#include "plugins/Report/forms/wdtreport2class.h"

#include "plugins/Report/forms/columnchoice.h"
#include "plugins/Report/forms/forminstance.h"
#include "plugins/Report/forms/settingsdialogreport2.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

// Collects two minimum amounts, three yes or no options and a column choice that lives in a
// separate dialog. settings writes all six values into a map of texts and loadSettingsReport2
// reads them back through the same key constants. The defaults appear both in the helpers that
// create the boxes and in the loading code: 5 for the numbers, checked for the options. The column
// choice is not copied into this class; each query goes to the dialog.
QPointer<wdtreport2class> wdtreport2class::_instance;

namespace {

// These texts are the keys of the stored entries; after a change to one, values saved under the
// old key are no longer found.
const QString kColumns = QStringLiteral("Settings for report 2");
const QString kMinSliv = QStringLiteral("minSliv");
const QString kMinFuel = QStringLiteral("minFuel");
const QString kNeedDisconnect = QStringLiteral("NeedDisconnect");
const QString kNeedSat = QStringLiteral("NeedSat");
const QString kNeedSens145 = QStringLiteral("NeedSens_145");

// The initial 5 must match the fallback in loadSettingsReport2, or a new form and a form loaded
// from an empty map would differ.
QSpinBox* spin(QWidget* parent, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(0, 200);
  s->setValue(5);
  return s;
}

// The caption is translated here at run time, so callers pass a literal wrapped in
// QT_TRANSLATE_NOOP with the same context, which lets the translation tools find it.
QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
  auto* c = new QCheckBox(QCoreApplication::translate("wdtreport2class", caption), parent);
  c->setObjectName(QLatin1String(name));
  c->setChecked(true);
  return c;
}

// Writes the two forms that flagValue tells apart.
QByteArray flagText(bool on) { return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"); }

// A stored number; empty or not a base-10 integer gives the default.
int numberValue(const QByteArray& value, int fallback) {
  // Surrounding blanks are dropped first, so " 7 " gives 7, while "5.5" is no integer and gives
  // the fallback.
  bool ok = false;
  const int n = value.trimmed().toInt(&ok, 10);
  return ok ? n : fallback;
}

// Checked for 1, unchecked for any other number; empty or no number gives the default (checked).
bool flagValue(const QByteArray& value) { return numberValue(value, 1) == 1; }

}  // namespace

// The dialog is created without a parent, so Qt does not delete it with this form; the destructor
// has to.
wdtreport2class::wdtreport2class(QWidget* parent) : QWidget(parent), m_dialog(new SettingsDialogReport2) {
  m_dialog->hide();
  setObjectName(QStringLiteral("WdtReport2Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(599, 128);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  auto* label = new QLabel(tr("Minimum discharge"), this);
  label->setObjectName(QStringLiteral("label"));
  auto* label2 = new QLabel(tr("Minimum filling"), this);
  label2->setObjectName(QStringLiteral("label_2"));
  m_minSliv = spin(this, "minSliv");
  m_minFuel = spin(this, "minFuel");
  m_needDisconnect = check(this, "needDisconnect", QT_TRANSLATE_NOOP("wdtreport2class", "Take connection breaks into account"));
  m_needSat = check(this, "needSat", QT_TRANSLATE_NOOP("wdtreport2class", "Take satellite losses into account"));
  m_needSens145 = check(this, "needSens_145", QT_TRANSLATE_NOOP("wdtreport2class", "Take engine running into account"));
  m_settingsButton = new QPushButton(tr("Choose columns"), this);
  m_settingsButton->setObjectName(QStringLiteral("SettingsButton"));
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_minSliv, 0, 1);
  grid->addWidget(m_needDisconnect, 0, 2);
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
  grid->addWidget(m_settingsButton, 0, 5);
  grid->addWidget(label2, 1, 0);
  grid->addWidget(m_minFuel, 1, 1);
  grid->addWidget(m_needSat, 1, 2, 1, 3);
  grid->addWidget(m_needSens145, 2, 2);
  grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 2);
  connect(m_settingsButton, &QPushButton::clicked, this, &wdtreport2class::pushSettingsButton);
}

wdtreport2class::~wdtreport2class() { delete m_dialog; }

wdtreport2class* wdtreport2class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

int wdtreport2class::getMinFuel() const { return m_minFuel->value(); }
int wdtreport2class::getMinSliv() const { return m_minSliv->value(); }
bool wdtreport2class::getNeedDisconnect() const { return m_needDisconnect->isChecked(); }
bool wdtreport2class::getNeedSat() const { return m_needSat->isChecked(); }
bool wdtreport2class::getNeedSens_145() const { return m_needSens145->isChecked(); }
// Reads the dialog's current state, whether or not the dialog is open.
QMap<int, bool> wdtreport2class::getCurrentColumn() const { return m_dialog->getCheckedColumn(); }
QMap<int, QString> wdtreport2class::getNameColumn() const { return m_dialog->nameColumn; }
void wdtreport2class::setButtonVisible(bool visible) { m_settingsButton->setVisible(visible); }
SettingsDialogReport2* wdtreport2class::columnDialog() const { return m_dialog; }
// show returns at once, so nothing is collected here; the choice is picked up later through
// getCurrentColumn.
void wdtreport2class::pushSettingsButton() { m_dialog->show(); }

QMap<QString, QByteArray> wdtreport2class::settings() const {
  QMap<QString, QByteArray> out;
  out.insert(kColumns, ColumnChoice::encode(getCurrentColumn()));
  out.insert(kMinSliv, QByteArray::number(getMinSliv()));
  out.insert(kMinFuel, QByteArray::number(getMinFuel()));
  out.insert(kNeedDisconnect, flagText(getNeedDisconnect()));
  out.insert(kNeedSat, flagText(getNeedSat()));
  out.insert(kNeedSens145, flagText(getNeedSens_145()));
  return out;
}

// A null map leaves the form as it is, while an empty map puts every value back to its default.
void wdtreport2class::loadSettingsReport2(const QMap<QString, QByteArray>* settings) {
  if (!settings)
    return;
  QMap<int, bool> columns;
  // An empty stored choice is no choice: no table could be made of it.
  if (ColumnChoice::decode(settings->value(kColumns), &columns) && !columns.isEmpty()) {
    m_dialog->setCheckedColumn(columns);
  } else {
    // Warns only if something was stored. A missing entry, as for a user who never saved, falls
    // back to the default columns silently.
    if (!settings->value(kColumns).isEmpty())
      qWarning("wdtreport2class: stored column choice of report 2 unreadable or empty, default columns");
    // Uses the handler of the dialog's own default button, so both ways give the same columns.
    m_dialog->clickedDefaultButton();
  }
  // The spin box limits what it is given: a stored 500 becomes 200.
  m_minSliv->setValue(numberValue(settings->value(kMinSliv), 5));
  m_minFuel->setValue(numberValue(settings->value(kMinFuel), 5));
  // "1" or a missing entry checks the box; "0", and also "2", clears it.
  m_needDisconnect->setChecked(flagValue(settings->value(kNeedDisconnect)));
  m_needSat->setChecked(flagValue(settings->value(kNeedSat)));
  m_needSens145->setChecked(flagValue(settings->value(kNeedSens145)));
}
