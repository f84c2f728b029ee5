#pragma once

// The alarm-zone tree: the layers under the server's root layer 4, each carrying the ids of the
// graphic objects whose union is the zone. The list as the server sent it is kept beside the
// operator's choice, so that a change is always told against what the server holds.

#include "plugins/operative/supporttreelayers.h"

#include <QList>
#include <Qt>

class SupportAlarmZones : public SupportTreeLayers
{
public:
    // The zone's graphic-object ids: the operator's choice, and the list loaded from the server.
    enum Role { RoleZoneObjects = 36, RoleZoneObjectsLoaded = Qt::UserRole + 40 };

    SupportAlarmZones();
    ~SupportAlarmZones() override;

    void destroyExtData(QStandardItem* item) override;
    // Reads the zone's id list (qint32 n, n qint32) in place of graphic objects.
    void readExtData(QStandardItem* layerItem, QDataStream& in) override;

    // The id list under `role`; empty when absent or of another type.
    static QList<int> zoneObjects(const QStandardItem* item, int role = RoleZoneObjects);
    static void setZoneObjects(QStandardItem* item, const QList<int>& ids, int role = RoleZoneObjects);
};
