// Server control and live views: start, stop and restart, the live-data and arrow viewers, logs,
// server settings requests, "About" and the server programs list.

#include "admin/Morvane/mwmorvane.h"

void mwMorvane::aboutMenuToShow() {}

void mwMorvane::menuStartStopProgramm() {}

void mwMorvane::RestartProgramm() {}

void mwMorvane::ViewData_On() {}

void mwMorvane::ReadLogs() {}

void mwMorvane::Plugin_Settings() {}

void mwMorvane::About_Plugin() {}

void mwMorvane::getServersName() {}

void mwMorvane::Reread() {}

void mwMorvane::openViewData(QMap<unsigned short, ViewData*>& viewers, DiagramItem* item, const QString& title,
                             const QString& kind)
{
    Q_UNUSED(viewers)
    Q_UNUSED(item)
    Q_UNUSED(title)
    Q_UNUSED(kind)
}

void mwMorvane::closeViewData(ViewData* viewer)
{
    Q_UNUSED(viewer)
}

void mwMorvane::deliverInData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour)
{
    Q_UNUSED(record)
    Q_UNUSED(second)
    Q_UNUSED(data)
    Q_UNUSED(colour)
}

void mwMorvane::deliverArrowData(quint16 record, QByteArray& second, QByteArray& data, const QColor& colour)
{
    Q_UNUSED(record)
    Q_UNUSED(second)
    Q_UNUSED(data)
    Q_UNUSED(colour)
}

void mwMorvane::deliverLogs(const QByteArray& server, QByteArray& data)
{
    Q_UNUSED(server)
    Q_UNUSED(data)
}

void mwMorvane::switchViewersOff() {}
