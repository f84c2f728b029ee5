#include "plugins/Rushtrack/rushtrackrequest.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

QByteArray RushtrackRequest::routesPayload(const QList<int>& objects, uint from, uint to, int minParkingSeconds)
{
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << quint32(objects.size());
    for (int id : objects)
        s << qint32(id);
    s << qint32(from) << qint32(to) << qint32(minParkingSeconds);
    return data;
}

void RushtrackRequest::sent()
{
    awaiting = true;
    cancel = false;
}

void RushtrackRequest::cancelled()
{
    awaiting = false;
    cancel = true;
}

void RushtrackRequest::fileRead()
{
    awaiting = false;
    cancel = false;
}

bool RushtrackRequest::takeAnswer(const QByteArray& command)
{
    if (command != routesCommand())
        return false;
    if (!awaiting) {
        qDebug() << "Rushtrack: an answer nobody awaits is dropped";
        return false;
    }
    awaiting = false;
    return true;
}
