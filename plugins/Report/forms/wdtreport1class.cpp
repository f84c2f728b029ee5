// Parameters of the statistical report 1: see wdtreport1class.h.
#include "plugins/Report/forms/wdtreport1class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

// Shows 25 event check boxes in a scroll area with a "Select all" box below, and returns their
// states as a list of flags. Position ties everything together: entry k of kEvents captions box k
// of m_events, which gives flag k in getFlags and the name for index k in getFlagName. Reordering
// the captions or the appends would therefore change what each flag means.
QPointer<wdtreport1class> wdtreport1class::_instance;

namespace {

// The order is the report server's: index k is flag k of the request.
const char* const kEvents[25] = {
    QT_TRANSLATE_NOOP("wdtreport1class", "No satellite fix"), QT_TRANSLATE_NOOP("wdtreport1class", "Satellite fix restored"), QT_TRANSLATE_NOOP("wdtreport1class", "Zone exit"), QT_TRANSLATE_NOOP("wdtreport1class", "Zone entry"),
    QT_TRANSLATE_NOOP("wdtreport1class", "Connection to the object lost"), QT_TRANSLATE_NOOP("wdtreport1class", "Connection restored"), QT_TRANSLATE_NOOP("wdtreport1class", "Backup power critical"),
    QT_TRANSLATE_NOOP("wdtreport1class", "Switched to backup power"), QT_TRANSLATE_NOOP("wdtreport1class", "External power restored"), QT_TRANSLATE_NOOP("wdtreport1class", "Armed"),
    QT_TRANSLATE_NOOP("wdtreport1class", "Disarmed"), QT_TRANSLATE_NOOP("wdtreport1class", "Busy"), QT_TRANSLATE_NOOP("wdtreport1class", "Free"), QT_TRANSLATE_NOOP("wdtreport1class", "Arrived on site"), QT_TRANSLATE_NOOP("wdtreport1class", "Started the task"), QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: attack"),
    QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: loop 1"), QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: loop 2"), QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: loop 3"), QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: loop 4"), QT_TRANSLATE_NOOP("wdtreport1class", "Alarm: loop 5"),
    QT_TRANSLATE_NOOP("wdtreport1class", "Standby mode"), QT_TRANSLATE_NOOP("wdtreport1class", "Sleep mode"), QT_TRANSLATE_NOOP("wdtreport1class", "Active mode"), QT_TRANSLATE_NOOP("wdtreport1class", "Case opened")};

}  // namespace

wdtreport1class::wdtreport1class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wdtreport1class"));
  setWindowTitle(tr("Form"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(94);
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  auto* grid = new QGridLayout(panel);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 25; ++i) {
    auto* cb = new QCheckBox(tr(kEvents[i]), panel);
    // Object names count from 1, so event 0 is checkBox_1 and event 24 is checkBox_25; the plain
    // name checkBox belongs to "Select all".
    cb->setObjectName(QStringLiteral("checkBox_%1").arg(i + 1));
    // The first 15 events fill column 0, and the other 10 start again at the top of column 1:
    // index 17 lands in row 2, column 1.
    grid->addWidget(cb, i < 15 ? i : i - 15, i < 15 ? 0 : 1);
    m_events.append(cb);
  }
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
  // The panel already has its layout here, as QScrollArea needs it in place before setWidget for
  // the panel to be shown properly.
  scroll->setWidget(panel);
  box->addWidget(scroll);
  m_all = new QCheckBox(tr("Select all"), this);
  m_all->setObjectName(QStringLiteral("checkBox"));
  box->addWidget(m_all);
  // The link runs one way and follows clicks: clearing a single event leaves "Select all" ticked,
  // and the next click on that box then clears them all. qAsConst keeps the loop from detaching
  // the list.
  for (QCheckBox* cb : qAsConst(m_events))
    connect(m_all, &QCheckBox::clicked, cb, &QCheckBox::setChecked);
}

wdtreport1class::~wdtreport1class() = default;

wdtreport1class* wdtreport1class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

// Clear boxes are included as false, so the list has 25 entries and a flag's index is its event's
// index.
QList<bool> wdtreport1class::getFlags() const {
  QList<bool> flags;
  for (const QCheckBox* cb : m_events)
    flags.append(cb->isChecked());
  return flags;
}

// Returns the caption as translated when the form was built; an index outside 0 to 24, such as -1
// or 25, gives a null string instead of failing in at().
QString wdtreport1class::getFlagName(int index) const {
  return index >= 0 && index < m_events.size() ? m_events.at(index)->text() : QString();
}
