#pragma once

// The meter registry editor: the dock window of Counterdesk showing one Wattregistry's table
// "Counters" (seven columns, one row per meter). "Get_Counters" loads it, "Set_Counters" replaces
// the server's whole list with the table, rows of a meter configuration file can be appended.
// A complete answer replaces the rows and marks the table loaded; a short one is dropped with a
// message; "Save" waits for a load and refuses numbers the record cannot hold. Edits are flagged
// and the question runs before a reload or the panel's close drops them.

#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QModelIndex>
#include <QString>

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
    void sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    // Empties the table and asks the server for the list.
    void reload();
    // True when it was this editor's "Get_Counters" answer.
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in);
    QAction* addAction(const QString& text);

    // No at once without changes; else asks Yes / No / Cancel, saving on Yes (Cancel when the
    // save is refused). The QMessageBox::StandardButton chosen.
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
    bool filling = false;
};
