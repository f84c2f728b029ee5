// Parameters of the mileage reports 2 and 12, their column choice (report 2 only) and their
// profile entries.
#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QSpinBox;
class SettingsDialogReport2;

class wdtreport2class : public QWidget {
  Q_OBJECT
 public:
  explicit wdtreport2class(QWidget* parent = nullptr);
  ~wdtreport2class() override;
  static wdtreport2class* Instance(QWidget* parent = nullptr);

  int getMinFuel() const;
  int getMinSliv() const;
  bool getNeedDisconnect() const;
  bool getNeedSat() const;
  bool getNeedSens_145() const;
  QMap<int, bool> getCurrentColumn() const;
  QMap<int, QString> getNameColumn() const;
  void setButtonVisible(bool visible);
  // The six profile entries of the current state.
  QMap<QString, QByteArray> settings() const;
  SettingsDialogReport2* columnDialog() const;

 public slots:
  // Applies each of the six entries; a missing, empty or undecodable one gives its default.
  void loadSettingsReport2(const QMap<QString, QByteArray>* settings);

 private slots:
  void pushSettingsButton();

 private:
  SettingsDialogReport2* m_dialog;
  QSpinBox* m_minSliv;
  QSpinBox* m_minFuel;
  QCheckBox* m_needDisconnect;
  QCheckBox* m_needSat;
  QCheckBox* m_needSens145;
  QPushButton* m_settingsButton;
  static QPointer<wdtreport2class> _instance;
};
