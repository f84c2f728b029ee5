// The server scheme: server kinds from "PluginsInfo", the diagram from "Shema", editing, saving
// and registering a new server kind.

#include "admin/Morvane/mwmorvane.h"

void mwMorvane::setupScheme() {}

void mwMorvane::setupNewKindDialog() {}

void mwMorvane::clearScheme() {}

void mwMorvane::CreatePluginsAction(QByteArray& data)
{
    Q_UNUSED(data)
}

void mwMorvane::CreateShemaAction(QByteArray& data)
{
    Q_UNUSED(data)
}

DiagramItem* mwMorvane::getDiagramitemByPluginid(int id)
{
    Q_UNUSED(id)
    return nullptr;
}

void mwMorvane::setServerRunning(quint16 record, bool running)
{
    Q_UNUSED(record)
    Q_UNUSED(running)
}

QString mwMorvane::serverNameByRecord(quint16 record)
{
    Q_UNUSED(record)
    return QString();
}

QStringList mwMorvane::selectedServerNames() const
{
    return QStringList();
}

void mwMorvane::itemInserted(DiagramItem* item)
{
    Q_UNUSED(item)
}

void mwMorvane::Select() {}

void mwMorvane::addArrow() {}

void mwMorvane::addPlugin() {}

void mwMorvane::RemoveItem() {}

void mwMorvane::Save() {}

void mwMorvane::addNewPluginInSettings() {}

void mwMorvane::buttonOk() {}

void mwMorvane::buttonCancel() {}

void mwMorvane::klickedColor() {}
