#pragma once

// Small GUI and settings helpers shared by the client and admin modules, and the record of the
// logged-in operator that the client host hands to its plug-ins.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QItemSelectionModel;
class QListView;
class QStandardItemModel;
class QTableView;
class QTreeView;

// One access-rights entry of an operator.
struct AccessRightsStructure
{
    QString Name;
    QVariant Value;
};

// The logged-in operator (dispatcher).
struct CurrentUser
{
    QMap<int, int> ids;       // key 1: the operator's id
    QMap<int, QString> names; // keys 1, 2, 3: the parts of the full name, in writing order
    QList<AccessRightsStructure> rights;
};

class Commonclass : public QObject
{
    Q_OBJECT
public:
    explicit Commonclass(QObject* parent = nullptr);

    CurrentUser currentUser;
    QString styleToolBar;

    // Ini helpers; `file` is relative to the application directory and begins with a slash.
    QByteArray iniValue(QString group, QString key, QString defaultValue, QString file);
    void iniSetValue(QString group, QString key, QString value, QString file);
    void iniClear(QString group, QString file); // empties the whole file, whatever the group
    QStringList GetFilterRegionsIDList();

    QString Get_DispFIO();
    int Get_DispID();

    bool QuestionMessage(QString text);
    void Set_CursorIcon_Sandglass(bool on);
    void Set_Propeties_for_TableView(QTableView* view, QList<int> stretchColumns);
    QString GetRedText(QString text, int pointSize);
    QString GetRedText(QString text);
    QByteArray Get_Color_to_DataStream(QColor color);
    QColor Get_Color_from_DataSteam(QByteArray bytes);

    // View helpers: each works on the first non-null view of tree, table, list.
    QAbstractItemModel* Get_Model_By_TypeView(QTreeView* tree, QTableView* table, QListView* list);
    QItemSelectionModel* Get_ItemSelectionModel_By_TypeView(QTreeView* tree, QTableView* table, QListView* list);

    QModelIndex Set_Selected_Row_Model(QTreeView* tree, QTableView* table, QListView* list, short& row);
    QModelIndex Set_Selected_Row_Model(QTreeView* tree, short& row);
    QModelIndex Set_Selected_Row_Model(QTableView* table, short& row);
    QModelIndex Set_Selected_Row_Model(QListView* list, short& row);

    QModelIndex Get_IndexSelection_VatiableSelection(QTreeView* tree, QTableView* table, QListView* list,
                                                     bool selectFirst, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithSelection(QTreeView* tree);
    QModelIndex Get_IndexSelection_WithSelection(QTableView* table);
    QModelIndex Get_IndexSelection_WithSelection(QListView* list);
    QModelIndex Get_IndexSelection_WithSelection(QTreeView* tree, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithSelection(QTableView* table, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithSelection(QListView* list, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithoutSelection(QTreeView* tree);
    QModelIndex Get_IndexSelection_WithoutSelection(QTableView* table);
    QModelIndex Get_IndexSelection_WithoutSelection(QListView* list);
    QModelIndex Get_IndexSelection_WithoutSelection(QTreeView* tree, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithoutSelection(QTableView* table, bool& hadSelection);
    QModelIndex Get_IndexSelection_WithoutSelection(QListView* list, bool& hadSelection);

    void Set_Desection_itemsModel(QTreeView* tree, QTableView* table, QListView* list, QList<QModelIndex> items);

    QList<QModelIndex> Get_Model_Selection_IndexRowsList(QTreeView* tree, QTableView* table, QListView* list);
    QList<QModelIndex> Get_Model_Selection_IndexRowsList(QTreeView* tree);
    QList<QModelIndex> Get_Model_Selection_IndexRowsList(QTableView* table);
    QList<QModelIndex> Get_Model_Selection_IndexRowsList(QListView* list);

    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTreeView* tree, QTableView* table, QListView* list,
                                                          bool deselect);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTreeView* tree, QTableView* table, QListView* list);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTreeView* tree);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTableView* table);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QListView* list);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTreeView* tree, bool deselect);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QTableView* table, bool deselect);
    QList<QModelIndex> Get_Model_Selection_IndexItemsList(QListView* list, bool deselect);

    bool ModelDeleteRowByGUID(QStandardItemModel* model, qint64 guid, int column, int roleOffset);
};
