// Parameters of the sensor graph report 29: distance options and one box per sensor of the chosen
// object, rebuilt at each choice of the report. Each box keeps its own sensor number, so two
// sensors of one name stay two sensors.
#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QGridLayout;
struct SensorInfo;

class WdtReport29Class : public QWidget {
  Q_OBJECT
 public:
  // One sensor that may be drawn: its name, its number and its box caption.
  struct Sensor {
    QString name;
    short type = 0;
    QString caption;
  };

  explicit WdtReport29Class(QWidget* parent = nullptr);
  ~WdtReport29Class() override;

  // The speed first, then every integer or floating sensor of the object by ascending number.
  static QList<Sensor> sensorsOf(const QHash<short, SensorInfo>& sensors);

  // New unchecked boxes, one per caption in order (no sensor numbers).
  void SetupCheckBox(QStringList captions);
  // New unchecked boxes, one per sensor in order, each remembering its sensor.
  void setupSensors(const QList<Sensor>& sensors);
  bool needDistance() const;
  bool distanceAsX() const;
  QList<bool> getFlags() const;
  // The sensors of the checked boxes, in box order.
  QList<Sensor> checkedSensors() const;
  QList<QCheckBox*> sensorBoxes() const;

 private:
  QCheckBox* cbDistance;
  QCheckBox* cbDistanceAsX;
  QGridLayout* gridLayout;
  QList<QCheckBox*> m_boxes;
  QList<Sensor> m_sensors;
};
