// The frame of the column choice dialogs: see columnchoicedialog.h.
#include "plugins/Report/forms/columnchoicedialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Builds a fixed-size dialog whose scrolled grid stays empty until a subclass fills it, and moves
// the state of the check boxes to and from maps of column key to checked. The subclass must put
// each box in mapCheckBox as well as in the grid, because the select-all, read and write methods
// go through that map. Closing asks the subclass whether the current choice will do.
ColumnChoiceDialog::ColumnChoiceDialog(const QSize& size, int leading) {
  setFixedSize(size);
  setWindowTitle(tr("Settings column"));
  auto* box = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addSpacing(leading);
  auto* defaults = new QPushButton(tr("Default settings"), this);
  defaults->setObjectName(QStringLiteral("defaultButton"));
  top->addWidget(defaults);
  box->addLayout(top);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* panel = new QWidget;
  // The layout belongs to the panel, so boxGrid()->parentWidget() gives subclasses the right
  // parent for their boxes.
  m_grid = new QGridLayout(panel);
  scroll->setWidget(panel);
  box->addWidget(scroll);
  auto* bottom = new QHBoxLayout;
  bottom->addSpacing(11);
  auto* all = new QCheckBox(tr("Select all"), this);
  all->setObjectName(QStringLiteral("selectAll"));
  bottom->addWidget(all);
  box->addLayout(bottom);
  connect(defaults, &QPushButton::clicked, this, &ColumnChoiceDialog::clickedDefaultButton);
  connect(all, &QCheckBox::stateChanged, this, &ColumnChoiceDialog::clickedCheckAll);
}

ColumnChoiceDialog::~ColumnChoiceDialog() = default;

QGridLayout* ColumnChoiceDialog::boxGrid() const { return m_grid; }

// The slot gets the state as a plain number; nonzero counts as checked, so a partly checked state
// also checks the boxes.
void ColumnChoiceDialog::clickedCheckAll(int state) { selectedStateAllCheck(state != 0 ? Qt::Checked : Qt::Unchecked); }

void ColumnChoiceDialog::selectedStateAllCheck(Qt::CheckState state) {
  for (QCheckBox* cb : qAsConst(mapCheckBox))
    cb->setCheckState(state);
}

QMap<int, bool> ColumnChoiceDialog::getCheckedColumn() const {
  QMap<int, bool> columns;
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    columns.insert(it.key(), it.value()->isChecked());
  return columns;
}

// Keys in the map that have no box are ignored.
void ColumnChoiceDialog::setCheckedColumn(const QMap<int, bool>& columns) {
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(columns.value(it.key(), false));
}

// ignore() keeps the dialog open once the message is dismissed, so the user can correct the
// choice.
void ColumnChoiceDialog::closeEvent(QCloseEvent* event) {
  if (choiceUsable()) {
    event->accept();
    return;
  }
  QMessageBox::critical(this, tr("Error"), tr("Incorrect settings selection."));
  event->ignore();
}
