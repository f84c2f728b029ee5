// Server control and live views: start, stop and restart, the live-data and arrow viewers, logs,
// server settings requests, "About" and the server programs list.

#include "admin/Morvane/mwmorvane.h"

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/viewdata.h"
#include "admin/Morvane/viewlogs.h"
#include "admin/interfaces/admindock.h"

#include <QAction>
#include <QDate>
#include <QGraphicsItem>
#include <QMenu>
#include <QSslSocket>

namespace {

// A scheme item as a server item or an arrow; null for anything else.
DiagramItem* controlledServer(QGraphicsItem* item)
{
    return item && item->type() == DiagramItem::Type ? static_cast<DiagramItem*>(item) : nullptr;
}

Arrow* controlledArrow(QGraphicsItem* item)
{
    return item && item->type() == Arrow::Type ? static_cast<Arrow*>(item) : nullptr;
}

} // namespace

void mwMorvane::aboutMenuToShow()
{
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    const QByteArray name = menu->title().toUtf8();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        action->setData(name);
}

void mwMorvane::menuStartStopProgramm()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString name = action->data().toString();
    const QList<QGraphicsItem*> items = scene->items();
    for (QGraphicsItem* item : items) {
        DiagramItem* server = controlledServer(item);
        if (!server || !server->startStopAction || server->startStopAction->data().toString() != name)
            continue;
        // The flag and the menu text follow the supervisor's "Start_Plugin" / "Finished_Plugin".
        sendCommandMessageData(server->running ? "Stop_programm" : "Start_programm", name.toUtf8(), QByteArray());
        return;
    }
}

void mwMorvane::RestartProgramm()
{
    if (!mayDropSchemeEdits(tr("Restart")))
        return;
    sendCommandMessageData("Restart_programms", QByteArray(), QByteArray());
    // The supervisor reloads its scheme: numbers may have moved, so the diagram is asked again.
    schemeDropAgreed = sendCommandMessageData("Load_shema", QByteArray(), QByteArray());
}

void mwMorvane::ViewData_On()
{
    const QList<QGraphicsItem*> selection = scene->selectedItems();
    for (QGraphicsItem* item : selection) {
        if (DiagramItem* server = controlledServer(item)) {
            openViewData(inputViewers, server, server->name + tr("  : Input Data"), QStringLiteral("InData"));
            sendCommandMessageData("Input_Data_On", server->name.toUtf8(), QByteArray());
        } else if (Arrow* arrow = controlledArrow(item)) {
            DiagramItem* from = arrow->startItem;
            DiagramItem* to = arrow->endItem;
            if (!from || !to)
                continue;
            openViewData(arrowViewers, to, to->name + tr(" : Watch Arrow From ") + from->name, QStringLiteral("ArrowData"));
            sendCommandMessageData("Watch_Arrow_On", to->name.toUtf8(), QByteArray());
        }
    }
}

void mwMorvane::openViewData(QMap<unsigned short, ViewData*>& viewers, DiagramItem* item, const QString& title,
                             const QString& kind)
{
    if (ViewData* open = viewers.value(item->pluginId)) {
        if (!open->isVisible())
            open->setVisible(true);
        return;
    }
    auto* viewer = new ViewData(this);
    viewer->setObjectName(item->name);
    viewer->setWindowTitle(title);
    viewer->setPluginId(item->pluginId);
    viewer->setKind(kind);
    connect(viewer, &ViewData::closing, this, [this](ViewData* closing) { closeViewData(closing); });
    viewers.insert(item->pluginId, viewer);
    dockAtBottom(this, viewer);
}

void mwMorvane::closeViewData(ViewData* viewer)
{
    DiagramItem* item = getDiagramitemByPluginid(viewer->pluginId());
    QMap<unsigned short, ViewData*>* viewers = nullptr;
    if (viewer->kind() == QLatin1String("InData")) {
        if (item)
            sendCommandMessageData("Input_Data_Off", item->name.toUtf8(), QByteArray());
        viewers = &inputViewers;
    } else if (viewer->kind() == QLatin1String("ArrowData")) {
        if (item)
            sendCommandMessageData("Watch_Arrow_Off", item->name.toUtf8(), QByteArray());
        viewers = &arrowViewers;
    }
    if (viewers && viewers->value(viewer->pluginId()) == viewer)
        viewers->remove(viewer->pluginId());
}

void mwMorvane::switchViewersOff()
{
    // Switches stay on in the servers (for every panel) until they are switched off.
    for (auto it = inputViewers.cbegin(); it != inputViewers.cend(); ++it) {
        if (DiagramItem* item = getDiagramitemByPluginid(it.key()))
            sendCommandMessageData("Input_Data_Off", item->name.toUtf8(), QByteArray());
    }
    for (auto it = arrowViewers.cbegin(); it != arrowViewers.cend(); ++it) {
        if (DiagramItem* item = getDiagramitemByPluginid(it.key()))
            sendCommandMessageData("Watch_Arrow_Off", item->name.toUtf8(), QByteArray());
    }
    // The link closes or the panel exits next: the commands leave before the socket goes.
    if (socket && socket->isEncrypted() && (!inputViewers.isEmpty() || !arrowViewers.isEmpty())) {
        socket->flush();
        socket->waitForBytesWritten(1000);
    }
}

void mwMorvane::deliverInData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour)
{
    if (ViewData* viewer = inputViewers.value(record))
        viewer->InputData(second, data, colour);
}

void mwMorvane::deliverArrowData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour)
{
    if (ViewData* viewer = arrowViewers.value(record))
        viewer->ArrowData(second, data, colour);
}

void mwMorvane::deliverLogs(const QByteArray& server, QByteArray& data)
{
    const QList<ViewLogs*> logs = findChildren<ViewLogs*>(QString::fromUtf8(server));
    for (ViewLogs* log : logs)
        log->output(data);
}

void mwMorvane::ReadLogs()
{
    QString name = QStringLiteral("keldrun");
    const QList<QGraphicsItem*> selection = scene->selectedItems();
    for (QGraphicsItem* item : selection) {
        if (DiagramItem* server = controlledServer(item)) {
            name = server->name;
            break;
        }
    }
    ViewLogs* log = findChild<ViewLogs*>(name);
    if (!log) {
        log = new ViewLogs(name, this);
        connect(log, &ViewLogs::sendCommand, this,
                [this](const QByteArray& command, const QByteArray& receiver, const QByteArray& data) {
                    sendCommandMessageData(command.constData(), receiver, data);
                });
        dockAtBottom(this, log);
    }
    log->setVisible(true);
    log->query(QDate::currentDate());
}

void mwMorvane::Plugin_Settings()
{
    const QList<QGraphicsItem*> selection = scene->selectedItems();
    for (QGraphicsItem* item : selection) {
        if (DiagramItem* server = controlledServer(item))
            sendCommandMessageData("Get_Plugin_Settings", server->name.toUtf8(), QByteArray());
    }
}

void mwMorvane::About_Plugin()
{
    const QList<QGraphicsItem*> selection = scene->selectedItems();
    for (QGraphicsItem* item : selection) {
        if (DiagramItem* server = controlledServer(item))
            sendCommandMessageData("About", server->name.toUtf8(), QByteArray());
    }
}

void mwMorvane::getServersName()
{
    sendCommandMessageData("GetServersName", QByteArray(), QByteArray());
}

void mwMorvane::Reread()
{
    if (!mayDropSchemeEdits(tr("Reread")))
        return;
    schemeDropAgreed = sendCommandMessageData("Reread", QByteArray(), QByteArray());
    // The server entries may have changed: the settings pages compare against fresh values.
    sendCommandMessageData("GetSystemSetting", QByteArray(), QByteArray());
}
