// The property column choice of the object card report 30, built from the report server's
// property catalogue: one box per entry, the choice kept in the user's profile.
#pragma once

#include <QDialog>
#include <QMap>
#include <QStringList>

class QCheckBox;
class QGridLayout;

// One catalogue entry.
struct setReport30 {
  int id = 0;
  QString name;     // sent in the request, matched by the default choice
  QString caption;  // the box text and the column header
  int type = 0;
};

class SettingsDialogReport30 : public QDialog {
  Q_OBJECT
 public:
  SettingsDialogReport30();
  ~SettingsDialogReport30() override;

  // Keys 0 to size - 1; filled before writeCheckBox().
  QMap<int, setReport30> mapColumn;
  QMap<int, QCheckBox*> mapCheckBox;
  QString nameSettings;

  // The catalogue the shell builds from a catalogue answer: "Id", the server's entries, then
  // "last_message", "time_ir" and "prim".
  void setCatalogue(const QList<setReport30>& properties);
  void writeCheckBox();
  void selectedStateAllCheck(Qt::CheckState state);
  QList<QString> getCheckedNameColumn() const;
  QMap<int, bool> getCheckedColumn() const;
  // Sets every box from the map: a key missing from it is unchecked.
  void setCheckedColumn(const QMap<int, bool>& columns);
  // Checks exactly the entries of these names (a choice carried over to a newer catalogue).
  void setCheckedNames(const QStringList& names);
  // The stored choice; a missing, empty or unreadable entry gives the default choice.
  void loadSettingsReport30(const QMap<QString, QByteArray>* profile);
  QMap<QString, QByteArray> settings() const;
  // One entry besides "Id" checked.
  bool choiceUsable() const;
  QGridLayout* boxGrid() const;

 public slots:
  void clickedDefaultButton();
  void clickedCheckAll(int state);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QGridLayout* m_grid;
};
