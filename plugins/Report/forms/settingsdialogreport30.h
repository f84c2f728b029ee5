// The property column choice of the object card report 30, built from the report server's
// property catalogue: one box per entry, the choice kept in the user's profile.
#pragma once

#include "plugins/Report/forms/columnchoicedialog.h"

#include <QStringList>

// One catalogue entry.
struct setReport30 {
  int id = 0;
  QString name;     // sent in the request, matched by the default choice
  QString caption;  // the box text and the column header
  int type = 0;
};

class SettingsDialogReport30 : public ColumnChoiceDialog {
  Q_OBJECT
 public:
  SettingsDialogReport30();
  ~SettingsDialogReport30() override;

  // Keys 0 to size - 1; filled before writeCheckBox().
  QMap<int, setReport30> mapColumn;
  QString nameSettings;

  // The catalogue the shell builds from a catalogue answer: "Id", the server's entries, then
  // "last_message", "time_ir" and "prim".
  void setCatalogue(const QList<setReport30>& properties);
  void writeCheckBox();
  QList<QString> getCheckedNameColumn() const;
  // Checks exactly the entries of these names (a choice carried over to a newer catalogue).
  void setCheckedNames(const QStringList& names);
  // The stored choice; a missing, empty or unreadable entry gives the default choice.
  void loadSettingsReport30(const QMap<QString, QByteArray>* profile);
  QMap<QString, QByteArray> settings() const;
  // One entry besides "Id" checked: "Id" alone makes no card.
  bool choiceUsable() const override;

 public slots:
  void clickedDefaultButton() override;
};
