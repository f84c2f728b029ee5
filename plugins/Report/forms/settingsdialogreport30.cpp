// The property column choice of report 30: see settingsdialogreport30.h.
#include "plugins/Report/forms/settingsdialogreport30.h"

#include "plugins/Report/forms/columnchoice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsDialogReport30::SettingsDialogReport30() : nameSettings(QStringLiteral("Settings for report 30")) {
  setFixedSize(1000, 500);
  setWindowTitle(tr("Settings column"));
  auto* box = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addSpacing(800);
  auto* defaults = new QPushButton(tr("Default settings"), this);
  defaults->setObjectName(QStringLiteral("defaultButton"));
  top->addWidget(defaults);
  box->addLayout(top);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* panel = new QWidget;
  m_grid = new QGridLayout(panel);
  scroll->setWidget(panel);
  box->addWidget(scroll);
  auto* bottom = new QHBoxLayout;
  bottom->addSpacing(11);
  auto* all = new QCheckBox(tr("Select all"), this);
  all->setObjectName(QStringLiteral("selectAll"));
  bottom->addWidget(all);
  box->addLayout(bottom);
  connect(defaults, &QPushButton::clicked, this, &SettingsDialogReport30::clickedDefaultButton);
  connect(all, &QCheckBox::stateChanged, this, &SettingsDialogReport30::clickedCheckAll);
}

SettingsDialogReport30::~SettingsDialogReport30() = default;

QGridLayout* SettingsDialogReport30::boxGrid() const { return m_grid; }

void SettingsDialogReport30::setCatalogue(const QList<setReport30>& properties) {
  mapColumn.clear();
  int key = 0;
  mapColumn.insert(key++, setReport30{0, QStringLiteral("Id"), QStringLiteral("Id объекта"), 0});
  for (const setReport30& p : properties)
    mapColumn.insert(key++, p);
  mapColumn.insert(key++, setReport30{0, QStringLiteral("last_message"), QStringLiteral("Последнее сообщение"), 10});
  mapColumn.insert(key++, setReport30{0, QStringLiteral("time_ir"), QStringLiteral("Время неактуальности"), 10});
  mapColumn.insert(key++, setReport30{0, QStringLiteral("prim"), QStringLiteral("Примечание"), 10});
}

void SettingsDialogReport30::writeCheckBox() {
  qDeleteAll(mapCheckBox);
  mapCheckBox.clear();
  const int size = mapColumn.size();
  const int half = qMax(1, size / 2);
  for (int k = 0; k < size; ++k) {
    auto* cb = new QCheckBox(mapColumn.value(k).caption, m_grid->parentWidget());
    m_grid->addWidget(cb, k % half, k / half);
    mapCheckBox.insert(k, cb);
  }
}

void SettingsDialogReport30::clickedDefaultButton() {
  static const QStringList defaults{QStringLiteral("Id"),       QStringLiteral("modem"),
                                    QStringLiteral("sim_number"), QStringLiteral("owner"),
                                    QStringLiteral("gos_znak"),   QStringLiteral("model"),
                                    QStringLiteral("last_message"), QStringLiteral("time_ir"),
                                    QStringLiteral("prim")};
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(defaults.contains(mapColumn.value(it.key()).name));
}

void SettingsDialogReport30::clickedCheckAll(int state) {
  selectedStateAllCheck(state != 0 ? Qt::Checked : Qt::Unchecked);
}

void SettingsDialogReport30::selectedStateAllCheck(Qt::CheckState state) {
  for (QCheckBox* cb : qAsConst(mapCheckBox))
    cb->setCheckState(state);
}

QList<QString> SettingsDialogReport30::getCheckedNameColumn() const {
  QList<QString> names;
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    if (it.value()->isChecked())
      names.append(mapColumn.value(it.key()).name);
  return names;
}

QMap<int, bool> SettingsDialogReport30::getCheckedColumn() const {
  QMap<int, bool> columns;
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    columns.insert(it.key(), it.value()->isChecked());
  return columns;
}

void SettingsDialogReport30::setCheckedColumn(const QMap<int, bool>& columns) {
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(columns.value(it.key(), false));
}

void SettingsDialogReport30::setCheckedNames(const QStringList& names) {
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(names.contains(mapColumn.value(it.key()).name));
}

void SettingsDialogReport30::loadSettingsReport30(const QMap<QString, QByteArray>* profile) {
  const QByteArray value = profile ? profile->value(nameSettings) : QByteArray();
  QMap<int, bool> columns;
  if (ColumnChoice::decode(value, &columns)) {
    setCheckedColumn(columns);
    return;
  }
  if (!value.isEmpty())
    qWarning("SettingsDialogReport30: stored column choice of report 30 unreadable, default columns");
  clickedDefaultButton();
}

QMap<QString, QByteArray> SettingsDialogReport30::settings() const {
  return {{nameSettings, ColumnChoice::encode(getCheckedColumn())}};
}

bool SettingsDialogReport30::choiceUsable() const {
  // "Id" alone makes no card.
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    if (it.key() >= 1 && it.value()->isChecked())
      return true;
  return false;
}

void SettingsDialogReport30::closeEvent(QCloseEvent* event) {
  if (choiceUsable()) {
    event->accept();
    return;
  }
  QMessageBox::critical(this, QStringLiteral("Error"), tr("Incorrect settings selection."));
  event->ignore();
}
