// Parameters of the event report 4: see wdtreport4class.h.
#include "plugins/Report/forms/wdtreport4class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds one radio button per event kind and turns the position of the checked one into the code
// that getFlag returns. The speed limit and the address box are read on their own, whichever kind
// is chosen.
QPointer<wdtreport4class> wdtreport4class::_instance;

wdtreport4class::wdtreport4class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wdtreport4class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* box = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  // Runs parallel to captions and to the codes: button i gets names[i] and captions[i], and
  // getFlag returns i, so reordering the entries changes the codes.
  const char* const names[] = {"radioSpeed", "radioSensor", "radioDisconnect", "radioSystemMess", "radioFormolizeMess"};
  // QT_TRANSLATE_NOOP only marks a text for extraction; the translation happens in tr(captions[i])
  // below, so the context given here must stay the class name.
  const char* const captions[] = {QT_TRANSLATE_NOOP("wdtreport4class", "Speeding"), QT_TRANSLATE_NOOP("wdtreport4class", "Sensor triggers"), QT_TRANSLATE_NOOP("wdtreport4class", "Connection breaks"), QT_TRANSLATE_NOOP("wdtreport4class", "Log entries"),
                                  QT_TRANSLATE_NOOP("wdtreport4class", "Formalized messages")};
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(tr(captions[i]), group);
    r->setObjectName(QLatin1String(names[i]));
    grid->addWidget(r, i, 0);
    m_kinds.append(r);
  }
  // Radio buttons of one parent exclude each other, so with this first choice exactly one stays
  // checked.
  m_kinds.first()->setChecked(true);
  m_maxSpeed = new QSpinBox(group);
  m_maxSpeed->setObjectName(QStringLiteral("maxSpeed"));
  m_maxSpeed->setRange(0, 300);
  m_maxSpeed->setValue(60);
  grid->addWidget(m_maxSpeed, 0, 1);
  grid->addWidget(new QLabel(tr("km/h"), group), 0, 2);
  box->addWidget(group);
  m_address = new QCheckBox(tr("Show address"), this);
  m_address->setObjectName(QStringLiteral("checkAdres"));
  box->addWidget(m_address);
}

wdtreport4class::~wdtreport4class() = default;

wdtreport4class* wdtreport4class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

int wdtreport4class::getFlag() const {
  for (int i = 0; i < m_kinds.size(); ++i)
    if (m_kinds.at(i)->isChecked())
      return i;
  // Reached only if no button is checked; the result is then the same as for speeding.
  return 0;
}

int wdtreport4class::getMaxSpeed() const { return m_maxSpeed->value(); }
bool wdtreport4class::getCheck() const { return m_address->isChecked(); }
