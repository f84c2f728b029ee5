// Parameters of the event report 4: the event kind, the speed limit and whether to show addresses.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QRadioButton;
class QSpinBox;

class wdtreport4class : public QWidget {
  Q_OBJECT
 public:
  explicit wdtreport4class(QWidget* parent = nullptr);
  ~wdtreport4class() override;
  static wdtreport4class* Instance(QWidget* parent = nullptr);

  // The code of the first checked kind: speeding 0, sensors 1, gaps 2, log 3, formal messages 4.
  int getFlag() const;
  int getMaxSpeed() const;
  bool getCheck() const;

 private:
  QList<QRadioButton*> m_kinds;
  QSpinBox* m_maxSpeed;
  QCheckBox* m_address;
  static QPointer<wdtreport4class> _instance;
};
