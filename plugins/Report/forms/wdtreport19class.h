// Parameters of the ship motion report 19: least parking time and motion detail, typed in minutes.
#pragma once

#include <QWidget>

class QLineEdit;

class WdtReport19Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport19Class(QWidget* parent = nullptr);
  ~WdtReport19Class() override;

  // Whole seconds: the minutes typed times 60, truncated; 0 for a text that is no number.
  int getMinParkingTime() const;
  int getMotionDetalization() const;

 private:
  QLineEdit* m_parking;
  QLineEdit* m_detail;
};
