// The column choice of the mileage report 2: 21 columns with their header captions.
#pragma once

#include <QDialog>
#include <QMap>

class QCheckBox;

class SettingsDialogReport2 : public QDialog {
  Q_OBJECT
 public:
  SettingsDialogReport2();
  ~SettingsDialogReport2() override;

  // Column number (1 to 21) to caption, "\n" kept for the table header.
  QMap<int, QString> nameColumn;

  void selectedStateAllCheck(Qt::CheckState state);
  // Keys 1 to 21, whether each column is shown.
  QMap<int, bool> getCheckedColumn() const;
  // Sets every column from the map: a column missing from it is unchecked.
  void setCheckedColumn(const QMap<int, bool>& columns);
  // Whether the choice may be closed on: one of columns 1 to 19 shown.
  bool choiceUsable() const;

 public slots:
  void clickedDefaultButton();
  void clickedCheckAll(int state);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMap<int, QCheckBox*> m_boxes;
};
