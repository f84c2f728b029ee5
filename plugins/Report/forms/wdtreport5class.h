// Parameters of report 5: whether to show addresses and satellite losses.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;

class WdtReport5Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport5Class(QWidget* parent = nullptr);
  ~WdtReport5Class() override;
  static WdtReport5Class* Instance(QWidget* parent = nullptr);

  bool showAddress() const;
  bool showLossSat() const;

 private:
  QCheckBox* m_address;
  QCheckBox* m_lossSat;
  static QPointer<WdtReport5Class> _instance;
};
