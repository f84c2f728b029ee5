// The frame of the column choice dialogs of reports 2 and 30: a default button, one check box
// per column in a scrolled grid, "Select all", and no closing without a usable choice.
#pragma once

#include <QDialog>
#include <QMap>

class QCheckBox;
class QGridLayout;

class ColumnChoiceDialog : public QDialog {
  Q_OBJECT
 public:
  ~ColumnChoiceDialog() override;

  // Column key to its box.
  QMap<int, QCheckBox*> mapCheckBox;

  void selectedStateAllCheck(Qt::CheckState state);
  // One entry per box: whether it is checked.
  QMap<int, bool> getCheckedColumn() const;
  // Sets every box from the map: a key missing from it is unchecked.
  void setCheckedColumn(const QMap<int, bool>& columns);
  // Whether the dialog may close on the current choice.
  virtual bool choiceUsable() const = 0;
  QGridLayout* boxGrid() const;

 public slots:
  virtual void clickedDefaultButton() = 0;
  void clickedCheckAll(int state);

 protected:
  // leading: the spacing before the default button.
  ColumnChoiceDialog(const QSize& size, int leading);
  void closeEvent(QCloseEvent* event) override;

 private:
  QGridLayout* m_grid;
};
