#pragma once

// Item data roles of the operative trees and the modification kind of a record, shared by every
// operative plug-in and the graphic-object selection dialog. Records hang on items by address
// (a 64-bit integer; 0 = none); a deleted record hangs on no item, its id waits in the plug-in's
// set of deleted ids until the save.

#include <QStandardItem>
#include <QVariant>

enum OperativeRole {
    RoleLayerId = 33,     // int layer id (graphic-object items copy their layer's)
    RoleRights = 34,      // uint rights of the layer: 1 visible, 2 editable
    RoleGraphObject = 35, // GraphObject*
    RoleRouteData = 36,   // RouteData*
    RoleSectionData = 37, // RouteSectionData*
    RoleModKind = 38,     // ModificationKind
};

enum ModificationKind {
    ModNone = 0,
    ModDeleted = 1,
    ModAdded = 2,
    ModChanged = 3,
};

// Rights bits of a layer.
enum OperativeRights : uint {
    RightVisible = 1,
    RightEditable = 2,
    // The zone tree: the layer's alarms do not reach this user (he sees it as an administrator
    // without a watcher's right on it). Said of the layer itself, never of its parents.
    RightNoAlarms = 4,
};

// The record an item carries under `role`, null when none.
template <typename T>
inline T* itemRecord(const QStandardItem* item, int role)
{
    return item ? reinterpret_cast<T*>(static_cast<quintptr>(item->data(role).toLongLong())) : nullptr;
}

inline QVariant recordValue(const void* record)
{
    return QVariant(static_cast<qlonglong>(reinterpret_cast<quintptr>(record)));
}
