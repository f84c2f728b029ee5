// Parameters of the analytic report 27: statistics on or off, fuel density, revolution range and step.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

class WdtReport27Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport27Class(QWidget* parent = nullptr);
  ~WdtReport27Class() override;
  static WdtReport27Class* Instance(QWidget* parent = nullptr);

  bool isStatistic() const;
  int getMin() const;
  int getMax() const;
  int getStep() const;
  double getDensity() const;

 private:
  QCheckBox* m_statistic;
  QDoubleSpinBox* m_density;
  QSpinBox* m_min;
  QSpinBox* m_max;
  QSpinBox* m_step;
  static QPointer<WdtReport27Class> _instance;
};
