// Parameters of the ship reports 17 and 23: fuel density (kg/l) and time step (hours), both kept
// in the user's profile, and the movement direction and position options.
#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;

class WdtReport23Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport23Class(QWidget* parent = nullptr);
  ~WdtReport23Class() override;
  static WdtReport23Class* Instance(QWidget* parent = nullptr);

  double fuelDensity() const;
  double timeStepHours() const;
  // Hours times 3600, truncated.
  int timeStepSeconds() const;
  bool needMovementDirection() const;
  bool needGeoPosition() const;
  static QString fuelDensityPropertyName();
  static QString timeStepPropertyName();
  // A missing, empty or unreadable entry gives the default (0.83 kg/l, 24 h).
  void loadFuelDensity(const QMap<QString, QByteArray>* settings);
  void loadTimeStep(const QMap<QString, QByteArray>* settings);
  QMap<QString, QByteArray> settings() const;

 public slots:
  void loadSettings(const QMap<QString, QByteArray>* settings);

 private:
  QDoubleSpinBox* m_density;
  QDoubleSpinBox* m_step;
  QCheckBox* m_river;
  QCheckBox* m_geo;
  static QPointer<WdtReport23Class> _instance;
};
