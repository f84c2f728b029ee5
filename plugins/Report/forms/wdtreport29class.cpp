// Parameters of the sensor graph report 29: see wdtreport29class.h.
#include "plugins/Report/forms/wdtreport29class.h"

#include "common/records.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>

// Shows two distance options and a changeable set of sensor boxes, two to a row. sensorsOf turns
// an object's sensor table into an ordered list, setupSensors makes one box per entry, and
// checkedSensors maps the checked boxes back to their sensors. That mapping goes by index, so
// m_boxes and m_sensors must be replaced together. The expanding spacer sits in grid row 100,
// beneath the sensor rows that start at row 1.
WdtReport29Class::WdtReport29Class(QWidget* parent) : QWidget(parent) {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("WdtReport29Class"));
  resize(648, 122);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  gridLayout = new QGridLayout(this);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->addItem(new QSpacerItem(610, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
  gridLayout->addItem(new QSpacerItem(20, 84, QSizePolicy::Minimum, QSizePolicy::Expanding), 100, 0);
  setWindowTitle(tr("Form"));
  cbDistance = new QCheckBox(tr("Distance, km"), this);
  cbDistance->setObjectName(QStringLiteral("cbDistance"));
  cbDistanceAsX = new QCheckBox(tr("Use distance as X axis"), this);
  cbDistanceAsX->setObjectName(QStringLiteral("cbDistanceAsX"));
  gridLayout->addWidget(cbDistance, 0, 0, Qt::AlignLeft);
  gridLayout->addWidget(cbDistanceAsX, 0, 1, Qt::AlignLeft);
  cbDistanceAsX->setEnabled(false);
  // Usable only while the distance is drawn; disabling keeps its own state.
  connect(cbDistance, &QCheckBox::clicked, cbDistanceAsX, &QWidget::setEnabled);
}

WdtReport29Class::~WdtReport29Class() = default;

// Text values cannot be drawn as a curve, so only kinds 'i' and 'f' pass. The speed entry is added
// whatever the table holds, even an empty one.
QList<WdtReport29Class::Sensor> WdtReport29Class::sensorsOf(const QHash<short, SensorInfo>& sensors) {
  QList<Sensor> out;
  out.append(Sensor{tr("Speed"), 3, tr("Speed, km/h")});
  QList<short> types = sensors.keys();
  // QHash returns its keys in no fixed order; sorting keeps the box order the same from one call
  // to the next.
  std::sort(types.begin(), types.end());
  for (short type : qAsConst(types)) {
    const SensorInfo& info = sensors[type];
    if (info.Vid != 'i' && info.Vid != 'f')
      continue;
    // A name "Level" with measure "l" becomes "Level, l"; without a measure there is no trailing
    // comma.
    const QString caption = info.Measure.isEmpty() ? info.Name : info.Name + QStringLiteral(", ") + info.Measure;
    out.append(Sensor{info.Name, type, caption});
  }
  return out;
}

// Every entry gets number 0, so checkedSensors can then tell them apart only by name.
void WdtReport29Class::SetupCheckBox(QStringList captions) {
  QList<Sensor> sensors;
  for (const QString& c : qAsConst(captions))
    sensors.append(Sensor{c, 0, c});
  setupSensors(sensors);
}

void WdtReport29Class::setupSensors(const QList<Sensor>& sensors) {
  // Deleting a box also takes it out of the layout and the form; earlier check marks are lost.
  while (!m_boxes.isEmpty())
    delete m_boxes.takeFirst();
  m_sensors = sensors;
  for (int i = 0; i < sensors.size(); ++i) {
    auto* cb = new QCheckBox(this);
    m_boxes.append(cb);
    // Row 0 belongs to the distance options: boxes 0 and 1 go to row 1, box 2 starts row 2.
    gridLayout->addWidget(cb, i / 2 + 1, i % 2, Qt::AlignLeft);
    cb->setText(sensors.at(i).caption);
    cb->show();
  }
}

bool WdtReport29Class::needDistance() const { return cbDistance->isChecked(); }
// Can be true while needDistance is false, because a disabled box keeps its check mark.
bool WdtReport29Class::distanceAsX() const { return cbDistanceAsX->isChecked(); }
QList<QCheckBox*> WdtReport29Class::sensorBoxes() const { return m_boxes; }

QList<bool> WdtReport29Class::getFlags() const {
  QList<bool> flags;
  for (const QCheckBox* cb : m_boxes)
    flags.append(cb->isChecked());
  return flags;
}

QList<WdtReport29Class::Sensor> WdtReport29Class::checkedSensors() const {
  QList<Sensor> out;
  for (int i = 0; i < m_boxes.size(); ++i)
    if (m_boxes.at(i)->isChecked())
      out.append(m_sensors.at(i));
  return out;
}
