// Parameters of the graphic report 25: the seven curves drawn (their captions title the chart's
// curves), the time step in minutes and the movement direction.
#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QLineEdit;

class WdtReport25Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport25Class(QWidget* parent = nullptr);
  ~WdtReport25Class() override;

  // The captions of the seven curve boxes, in curve order.
  QList<QString> curveNames;

  QList<bool> getCurvesList() const;
  // Minutes; 0 for a text that is no number.
  double getDetalisationTime() const;
  // Whether the step is one the report can use: at least one whole second.
  bool detalisationValid() const;
  bool needRiver() const;

 private:
  QList<QCheckBox*> m_curves;
  QCheckBox* m_river;
  QLineEdit* m_step;
};
