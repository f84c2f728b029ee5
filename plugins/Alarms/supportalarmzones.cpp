/*
 * Keeps a zone's object ids on its tree item as two lists, chosen and loaded, which start equal
 * after a read and differ once only the chosen one is replaced.
 */
#include "plugins/Alarms/supportalarmzones.h"

#include "common/operative/operativerecords.h"

#include <QMetaType>
#include <QStandardItem>

SupportAlarmZones::SupportAlarmZones()
{
    qRegisterMetaType<QList<int>>("ListInt");
}

SupportAlarmZones::~SupportAlarmZones()
{
    // Done here because virtual calls no longer reach this class's overrides once its destructor
    // has ended.
    releaseTree();
}

void SupportAlarmZones::destroyExtData(QStandardItem* item)
{
    SupportTreeLayers::destroyExtData(item);
}

void SupportAlarmZones::readExtData(QStandardItem* layerItem, QDataStream& in)
{
    QList<int> ids;
    operative::readIntList(in, ids);
    setZoneObjects(layerItem, ids, RoleZoneObjects);
    setZoneObjects(layerItem, ids, RoleZoneObjectsLoaded);
}

QList<int> SupportAlarmZones::zoneObjects(const QStandardItem* item, int role)
{
    if (!item)
        return {};
    const QVariant v = item->data(role);
    return v.userType() == qMetaTypeId<QList<int>>() ? v.value<QList<int>>() : QList<int>();
}

// Unlike zoneObjects, this needs a non-null item.
void SupportAlarmZones::setZoneObjects(QStandardItem* item, const QList<int>& ids, int role)
{
    item->setData(QVariant::fromValue(ids), role);
}
