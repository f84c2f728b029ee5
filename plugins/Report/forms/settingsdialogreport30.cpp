// The property column choice of report 30: see settingsdialogreport30.h.
#include "plugins/Report/forms/settingsdialogreport30.h"

#include "plugins/Report/forms/columnchoice.h"

#include <QCheckBox>
#include <QGridLayout>

// Turns a property catalogue into check boxes, and the checked boxes into property names or a
// profile entry. setCatalogue() comes first, then writeCheckBox(), which makes the boxes under the
// catalogue's keys; loading or setting a choice acts on those boxes and does nothing without them.
// The profile entry holds keys, so it follows positions in the catalogue, while a choice passed on
// by name survives a change of order.
SettingsDialogReport30::SettingsDialogReport30()
    : ColumnChoiceDialog(QSize(1000, 500), 800), nameSettings(QStringLiteral("Settings for report 30")) {}

SettingsDialogReport30::~SettingsDialogReport30() = default;

void SettingsDialogReport30::setCatalogue(const QList<setReport30>& properties) {
  mapColumn.clear();
  int key = 0;
  mapColumn.insert(key++, setReport30{0, QStringLiteral("Id"), tr("Object id"), 10});
  for (const setReport30& p : properties)
    mapColumn.insert(key++, p);
  // The fixed entries are numbered on from the server's last one.
  const int last = properties.isEmpty() ? 0 : properties.last().id;
  // If the last server id is 7, these three get ids 8, 9 and 10; with no properties they get 1, 2
  // and 3. Their map keys simply continue the count from 0.
  mapColumn.insert(key++, setReport30{last + 1, QStringLiteral("last_message"), tr("Last message"), 10});
  mapColumn.insert(key++, setReport30{last + 2, QStringLiteral("time_ir"), tr("Time out of date"), 10});
  mapColumn.insert(key++, setReport30{last + 3, QStringLiteral("prim"), tr("Note"), 10});
}

void SettingsDialogReport30::writeCheckBox() {
  // Deleting a box also takes it out of the grid, so a second call starts from an empty grid.
  qDeleteAll(mapCheckBox);
  mapCheckBox.clear();
  const int size = mapColumn.size();
  // The minimum of 1 keeps a single entry from dividing by zero below. Five entries give half = 2:
  // keys 0 and 1 go in column 0, keys 2 and 3 in column 1, key 4 in column 2.
  const int half = qMax(1, size / 2);
  for (int k = 0; k < size; ++k) {
    auto* cb = new QCheckBox(mapColumn.value(k).caption, boxGrid()->parentWidget());
    boxGrid()->addWidget(cb, k % half, k / half);
    mapCheckBox.insert(k, cb);
  }
}

void SettingsDialogReport30::clickedDefaultButton() {
  static const QStringList defaults{QStringLiteral("Id"),       QStringLiteral("modem"),
                                    QStringLiteral("sim_number"), QStringLiteral("owner"),
                                    QStringLiteral("gos_znak"),   QStringLiteral("model"),
                                    QStringLiteral("last_message"), QStringLiteral("time_ir"),
                                    QStringLiteral("prim")};
  // Matching is by name, so a default that the catalogue lacks is passed over, and boxes outside
  // the list are unchecked.
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(defaults.contains(mapColumn.value(it.key()).name));
}

QList<QString> SettingsDialogReport30::getCheckedNameColumn() const {
  // The map runs in key order, so the names come out in catalogue order.
  QList<QString> names;
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    if (it.value()->isChecked())
      names.append(mapColumn.value(it.key()).name);
  return names;
}

void SettingsDialogReport30::setCheckedNames(const QStringList& names) {
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    it.value()->setChecked(names.contains(mapColumn.value(it.key()).name));
}

void SettingsDialogReport30::loadSettingsReport30(const QMap<QString, QByteArray>* profile) {
  // A null profile is treated like one without the entry.
  const QByteArray value = profile ? profile->value(nameSettings) : QByteArray();
  QMap<int, bool> columns;
  // An empty stored choice is no choice: no card could be made of it.
  if (ColumnChoice::decode(value, &columns) && !columns.isEmpty()) {
    setCheckedColumn(columns);
    return;
  }
  // A missing entry is normal for a new user and goes unreported; the warning is for bytes that
  // were present but gave no choice.
  if (!value.isEmpty())
    qWarning("SettingsDialogReport30: stored column choice of report 30 unreadable or empty, default columns");
  clickedDefaultButton();
}

QMap<QString, QByteArray> SettingsDialogReport30::settings() const {
  return {{nameSettings, ColumnChoice::encode(getCheckedColumn())}};
}

bool SettingsDialogReport30::choiceUsable() const {
  // Key 0 is the "Id" entry that setCatalogue() puts first.
  for (auto it = mapCheckBox.cbegin(); it != mapCheckBox.cend(); ++it)
    if (it.key() >= 1 && it.value()->isChecked())
      return true;
  return false;
}

