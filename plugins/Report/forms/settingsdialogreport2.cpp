// The column choice of the mileage report 2: see settingsdialogreport2.h.
#include "plugins/Report/forms/settingsdialogreport2.h"

#include <QCheckBox>
#include <QGridLayout>

// Fills the inherited grid with 21 check boxes and decides which are checked by default and which
// choices let the dialog close. Captions, boxes and stored choices share the keys 1 to 21, so a
// change in numbering has to be made in the captions, the loops and the default list together, and
// it changes the meaning of choices already stored.
SettingsDialogReport2::SettingsDialogReport2() : ColumnChoiceDialog(QSize(600, 300), 400) {
  nameColumn = {{1, tr("Distance \nto the ruler, km")},
                {2, tr("Distance \nto the approximated, km")},
                {3, tr("Distance \nto the sensor data, km")},
                {4, tr("Motion \ntime")},
                {5, tr("Parking \ntime")},
                {6, tr("Disconnection \ntime")},
                {7, tr("Sat \ntime")},
                {8, tr("Moto time \nin parking")},
                {9, tr("Moto time \nof all")},
                {10, tr("Time of begin \nmotion")},
                {11, tr("Address of begin \nmotion")},
                {12, tr("Fuel level \nof begin motion")},
                {13, tr("Time of end \nmotion")},
                {14, tr("Address of end \nmotion")},
                {15, tr("Fuel level \nof end motion")},
                {16, tr("Standard \nfuel consamption")},
                {17, tr("All \noverflow, l")},
                {18, tr("All \nfilling, l")},
                {19, tr("System \nfuel consamption")},
                {20, tr("Average fuel \nconsamption, l/100km")},
                {21, tr("Average fuel \nconsamption, l/h")}};
  for (int c = 1; c <= 21; ++c) {
    // simplified() folds the space and line break into one space: "Motion \ntime" becomes "Motion
    // time" on the box.
    auto* cb = new QCheckBox(nameColumn.value(c).simplified(), boxGrid()->parentWidget());
    cb->setObjectName(QStringLiteral("column_%1").arg(c));
    // Columns 1 to 11 fill rows 0 to 10 on the left, 12 to 21 rows 0 to 9 on the right.
    boxGrid()->addWidget(cb, c <= 11 ? c - 1 : c - 12, c <= 11 ? 0 : 1);
    mapCheckBox.insert(c, cb);
  }
}

SettingsDialogReport2::~SettingsDialogReport2() = default;

void SettingsDialogReport2::clickedDefaultButton() {
  selectedStateAllCheck(Qt::Unchecked);
  // Each number here needs a box, as the looked-up pointer is used directly.
  for (int c : {2, 4, 5, 6, 7, 9, 16, 19, 20})
    mapCheckBox.value(c)->setChecked(true);
}

bool SettingsDialogReport2::choiceUsable() const {
  for (int c = 1; c <= 19; ++c)
    if (mapCheckBox.value(c)->isChecked())
      return true;
  return false;
}

