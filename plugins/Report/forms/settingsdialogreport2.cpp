// The column choice of the mileage report 2: see settingsdialogreport2.h.
#include "plugins/Report/forms/settingsdialogreport2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsDialogReport2::SettingsDialogReport2() {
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
  setFixedSize(600, 300);
  setWindowTitle(tr("Settings column"));
  auto* box = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addSpacing(400);
  auto* defaults = new QPushButton(tr("Default settings"), this);
  defaults->setObjectName(QStringLiteral("defaultButton"));
  top->addWidget(defaults);
  box->addLayout(top);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  for (int c = 1; c <= 21; ++c) {
    auto* cb = new QCheckBox(nameColumn.value(c).simplified(), panel);
    cb->setObjectName(QStringLiteral("column_%1").arg(c));
    grid->addWidget(cb, c <= 11 ? c - 1 : c - 12, c <= 11 ? 0 : 1);
    m_boxes.insert(c, cb);
  }
  scroll->setWidget(panel);
  box->addWidget(scroll);
  auto* bottom = new QHBoxLayout;
  bottom->addSpacing(11);
  auto* all = new QCheckBox(tr("Select all"), this);
  all->setObjectName(QStringLiteral("selectAll"));
  bottom->addWidget(all);
  box->addLayout(bottom);
  connect(defaults, &QPushButton::clicked, this, &SettingsDialogReport2::clickedDefaultButton);
  connect(all, &QCheckBox::stateChanged, this, &SettingsDialogReport2::clickedCheckAll);
}

SettingsDialogReport2::~SettingsDialogReport2() = default;

void SettingsDialogReport2::clickedDefaultButton() {
  selectedStateAllCheck(Qt::Unchecked);
  for (int c : {2, 4, 5, 6, 7, 9, 16, 19, 20})
    m_boxes.value(c)->setChecked(true);
}

void SettingsDialogReport2::clickedCheckAll(int state) {
  selectedStateAllCheck(state != 0 ? Qt::Checked : Qt::Unchecked);
}

void SettingsDialogReport2::selectedStateAllCheck(Qt::CheckState state) {
  for (QCheckBox* cb : qAsConst(m_boxes))
    cb->setCheckState(state);
}

QMap<int, bool> SettingsDialogReport2::getCheckedColumn() const {
  QMap<int, bool> columns;
  for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
    columns.insert(it.key(), it.value()->isChecked());
  return columns;
}

void SettingsDialogReport2::setCheckedColumn(const QMap<int, bool>& columns) {
  for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
    it.value()->setChecked(columns.value(it.key(), false));
}

bool SettingsDialogReport2::choiceUsable() const {
  // The two average columns alone make no table.
  for (int c = 1; c <= 19; ++c)
    if (m_boxes.value(c)->isChecked())
      return true;
  return false;
}

void SettingsDialogReport2::closeEvent(QCloseEvent* event) {
  if (choiceUsable()) {
    event->accept();
    return;
  }
  QMessageBox::critical(this, tr("Error"), tr("Incorrect settings selection."));
  event->ignore();
}
