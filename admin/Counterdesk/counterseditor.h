#pragma once

// The meter registry editor: the dock window of Counterdesk showing one Wattregistry's table
// "Counters" (seven columns, one row per meter). "Get_Counters" loads it, "Set_Counters" replaces
// the server's whole list with the table, rows of a meter configuration file can be appended.
// A save names the version of the list it was made on; one the server refuses keeps its edits and
// says why, one it stores gives the version the next save names.
// A complete answer replaces the rows and marks the table loaded; a short one is dropped with a
// message; "Save" waits for a load and refuses numbers the record cannot hold. Edits are flagged
// and the question runs before a reload or the panel's close drops them; a save that cannot leave
// (no link) or reach the registry (not running) is said so and leaves them flagged.

#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QModelIndex>
#include <QString>

#include "admin/framework/savedelsewhere.h"
#include "common/records.h"

class AdminKernelInterface;
class AdminPluginInterface;
class QAction;
class QDataStream;
class QStandardItemModel;
class QTableView;
class QToolBar;

class CountersEditor : public QDockWidget
{
    Q_OBJECT
public:
    enum Column { ColNumber, ColType, ColModel, ColModem, ColDescription, ColId, ColKiNumber, ColumnCount };

    CountersEditor(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(const QString& title);
    void setServName(const QByteArray& name) { servName = name; }
    QByteArray serverName() const { return servName; }
    // False when the request did not leave (no link).
    bool sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    // The supervisor could not hand a request of this editor to server (not running): a save is
    // said not stored and its edits marked again.
    void notDelivered(const QByteArray& server, const QByteArray& command);
    // The link went: no answer to a list or save out comes; a save out keeps its edits, said so.
    void linkEnded();
    // Empties the table and asks the server for the list.
    void reload();
    // True when it was this editor's "Get_Counters" answer, or the answer to its last save.
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in);
    QAction* addAction(const QString& text);

    // No at once without changes; else asks Yes / No / Cancel, saving on Yes (Cancel when the
    // save is refused or cannot leave). The QMessageBox::StandardButton chosen.
    int wasChange();
    bool isChanged() const { return changed; }
    bool isLoaded() const { return loaded; }

    // Row texts <-> records, as the table shows and saves them.
    static QList<QString> rowTexts(const ZRDCCCard& card);
    // False (and *error naming the cell) for a number the record cannot hold.
    static bool cardFromTexts(const QList<QString>& texts, ZRDCCCard* card, QString* error);

    // Test seams.
    QStandardItemModel* tableModel() const { return model; }
    QTableView* tableView() const { return table; }
    QAction* action(const QString& text) const;

public slots:
    void onReload();
    void onSave();
    void onAdd();
    void onDelete();
    void onLoadFromFile();

private slots:
    void onClicked(const QModelIndex& index);
    void onCurrentChanged(const QModelIndex& current);
    void showWarning(const QString& text);

private:
    void appendCards(const QList<ZRDCCCard>& cards);
    // The answer to a save: stored (the version now stored is taken) or refused with the reason.
    bool saveAnswer(const QByteArray& server, QDataStream& in);
    // The registry stored by someone: an unedited list is read again, edits are told they would
    // be refused (once per version).
    void savedElsewhere(const QByteArray& server, QDataStream& in);
    // A save not stored: its edits stay marked, the editor is shown and says so.
    void keepNotSaved(const QString& warning);
    void buildTable();
    // Saves after checking every row; false (with a message) when refused.
    bool save();

    QStandardItemModel* model = nullptr;
    QTableView* table = nullptr;
    QList<QAction*> actions;
    AdminPluginInterface* plugin = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QByteArray servName;
    QByteArray pendingServer; // where the outstanding requests went
    QModelIndex clickedIndex;
    QToolBar* toolBar = nullptr;
    int pendingLists = 0;   // "Get_Counters" requests out
    bool loaded = false;    // a complete list arrived since the last reload
    bool changed = false;
    QByteArray saveServer;    // where the last save went
    int savesOut = 0;         // "Set_Counters" sent and not answered
    bool rowsAsSaved = false; // the rows are still the ones saved last (no reload since)
    bool filling = false;
    QByteArray listVersion; // of the list the rows were made on, as the server named it
    SavedElsewhere savedElsewhereStep;
};
