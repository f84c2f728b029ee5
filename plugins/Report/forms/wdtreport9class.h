// Parameters of the fuel reports 3, 9 and 20: the least fuelling and drain counted (whole litres)
// and whether to show addresses.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLineEdit;

class wdtreport9class : public QWidget {
  Q_OBJECT
 public:
  explicit wdtreport9class(QWidget* parent = nullptr);
  ~wdtreport9class() override;
  static wdtreport9class* Instance(QWidget* parent = nullptr);

  // The texts as base-10 integers; 0 for a text that is none.
  int getMinFueling() const;
  int getMinSliv() const;
  bool showAddress() const;

 private:
  QLineEdit* m_minSliv;
  QLineEdit* m_minFueling;
  QCheckBox* m_address;
  static QPointer<wdtreport9class> _instance;
};
