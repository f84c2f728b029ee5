// The column choice of the mileage report 2: 21 columns with their header captions.
#pragma once

#include "plugins/Report/forms/columnchoicedialog.h"

class SettingsDialogReport2 : public ColumnChoiceDialog {
  Q_OBJECT
 public:
  SettingsDialogReport2();
  ~SettingsDialogReport2() override;

  // Column number (1 to 21) to caption, "\n" kept for the table header.
  QMap<int, QString> nameColumn;

  // One of columns 1 to 19 shown: the two average columns alone make no table.
  bool choiceUsable() const override;

 public slots:
  void clickedDefaultButton() override;
};
