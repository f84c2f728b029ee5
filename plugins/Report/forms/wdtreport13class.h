// Parameters of the motion report 13: least parking time, motion detail (minutes), how gaps and
// satellite losses count and show, and the short form.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSpinBox;

class WdtReport13Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport13Class(QWidget* parent = nullptr);
  ~WdtReport13Class() override;
  static WdtReport13Class* Instance(QWidget* parent = nullptr);

  // Seconds.
  int getMinParkingTime() const;
  int getMotionDetalization() const;
  bool needDisconnect() const;
  bool needSat() const;
  // Shown only when also taken into account.
  bool needOutputDisconnect() const;
  bool needOutputSat() const;
  bool isShort() const;

 private:
  QSpinBox* m_parking;
  QSpinBox* m_detail;
  QLabel* m_detailLabel;
  QCheckBox* m_needDisconnect;
  QCheckBox* m_outputDisconnect;
  QCheckBox* m_needSat;
  QCheckBox* m_outputSat;
  QCheckBox* m_short;
  static QPointer<WdtReport13Class> _instance;
};
