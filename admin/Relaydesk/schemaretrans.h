#pragma once

// The retranslation scheme editor: the target servers of one Retranslator (name, host, port) on
// the left and, for the current target, its objects ticked in a check-box tree of all objects on
// the right. Each opening edits one of the two object lists of every target ("Objects": the
// navigation data forwarded, "Cards": the cards). "Save" sends the whole scheme as
// "Set_schema_retrans". Leaving a row writes the ticks back into it for the objects the tree
// shows only; target names that the retranslator would merge, nest or skip are refused on
// "Save". Edits are flagged and asked about before a reload drops them; a save carries the
// version of the scheme it was loaded from, and the edits count as saved only once the
// retranslator answers that it stored them (a refusal is shown). A save made while an earlier one
// is unanswered waits for that answer and goes with the version it stored. A save that cannot
// leave (no link) or reach the retranslator (not running) is said so, and its edits stay unsaved.

#include <QByteArray>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>

#include "admin/framework/savedelsewhere.h"

class AdminKernelInterface;
class AdminPluginInterface;
class QAction;
class QDataStream;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QVBoxLayout;
class TreeObjCheckable;

class SchemaRetrans : public QDockWidget
{
    Q_OBJECT
public:
    enum Column { ColServer, ColHost, ColPort, ColObjects, ColumnCount };
    static constexpr int kListRole = Qt::UserRole + 1;

    SchemaRetrans(AdminPluginInterface* requester, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(const QString& title);
    void setServName(const QByteArray& name) { servName = name; }
    QByteArray serverName() const { return servName; }
    void setListKey(const QString& key) { listKey = key; }
    QString currentListKey() const { return listKey; }
    // Clears the editor and asks the retranslator for the object tree and the scheme.
    void reload();
    // True when it was one of this editor's answers.
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in);
    // False when the request did not leave (no link): no answer will come.
    bool sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    // The supervisor could not hand a request of this editor to server (not running): a save is
    // said not stored and its edits stay unsaved.
    void notDelivered(const QByteArray& server, const QByteArray& command);
    // The link went: nothing awaited is answered; a save out keeps its edits, said so.
    void linkEnded();
    // Writes the tree's ticks back into the current row.
    void storePrevios();
    // No at once without changes; else asks Yes / No / Cancel, saving on Yes (Cancel when the
    // save is refused or cannot leave).
    int wasChange();
    bool isChanged() const { return changed; }

    // Test seams.
    QStandardItemModel* serverModel() const { return servers; }
    QStandardItemModel* objectModel() const { return objects; }
    QTableView* serverTable() const { return table; }
    TreeObjCheckable* checkTree() const { return tree; }
    int currentRowNumber() const { return currentRow.isValid() ? currentRow.row() : -1; }
    QList<int> rowIds(int row) const;

public slots:
    void onClicked(const QModelIndex& index);
    void onReload();
    void onSave();
    void onAdd();
    void onDelete();

private:
    QAction* addAction(const QString& text);
    void buildServerPane(QWidget* pane);
    void clearRows();
    void readTree(QDataStream& in);
    void readScheme(QDataStream& in);
    void saveAnswered(QDataStream& in);
    // Another administrator stored the scheme of server: unedited rows are read again, edits are
    // warned of once per stored version (a save of them would be refused).
    void savedElsewhere(const QByteArray& server, QDataStream& in);
    void markChanged();
    void showRow(int row);
    // True (and the scheme sent, or held until the earlier save is answered) when every target
    // name can be saved.
    bool save();
    // Sends the entries of a save to saveServer, then the version it is made on; false when it
    // did not leave.
    bool sendSave(const QByteArray& entries, const QByteArray& version);

    QStandardItemModel* servers = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel* objects = nullptr;
    TreeObjCheckable* tree = nullptr;
    QToolBar* serverBar = nullptr;
    AdminPluginInterface* requester = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QByteArray servName;
    QByteArray pendingServer;
    int pendingTrees = 0;
    int pendingSchemes = 0;
    QPersistentModelIndex currentRow;
    QString listKey;
    QSet<int> treeIds; // the object ids the tree shows
    bool changed = false;
    bool filling = false;
    // The version of the stored scheme the rows were loaded from or saved as last (empty from
    // an older retranslator): a save made on an older one is refused.
    QByteArray schemeVersion;
    QByteArray saveServer; // where the saves awaiting an answer went
    int pendingSaves = 0;
    // A save of saveServer got no answer: its edits are unsaved again and the editor says text.
    void keepUnanswered(const QString& text);
    QByteArray heldSave;    // the entries of a save made while an earlier one was unanswered
    QElapsedTimer saveSent; // since the last save was sent
    int edits = 0;          // counts the edits, so an answer knows whether edits came after its save
    int savedEdits = -1;    // the count at the last save sent
    bool schemeShown = false; // the rows are the scheme read since the last reload
    bool rowsAsSaved = false; // the rows are still the ones last saved (no reload since)
    SavedElsewhere savedElsewhereStep;
};
