// Parameters of the accounting report 32: time step (hours) and fuel density (kg/l), not kept.
#pragma once

#include <QPointer>
#include <QWidget>

class QDoubleSpinBox;

class WdtReport32Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport32Class(QWidget* parent = nullptr);
  ~WdtReport32Class() override;
  static WdtReport32Class* Instance(QWidget* parent = nullptr);

  double getTimeStep() const;
  double getFuelDensity() const;

 private:
  QDoubleSpinBox* m_step;
  QDoubleSpinBox* m_density;
  static QPointer<WdtReport32Class> _instance;
};
