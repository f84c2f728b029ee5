#pragma once

// Reads a "Get_routes" answer with the layout the fast track player reads: ten items, Qt's own
// container stream forms.

#include "common/records.h"

#include <QDataStream>
#include <QHash>
#include <QList>
#include <QMap>

struct Routes
{
    QMap<int, QList<short>> sensorTypes;
    QMap<int, QMap<unsigned int, QMap<int, New_Sens>>> samples;
    QMap<int, QHash<int, double>> mileage;
    QMap<int, QList<MessageProp>> events;
    qint32 timeConnect = -100;
    QMap<int, QHash<int, double>> mileageNo145;
    QMap<int, QHash<int, int>> time145;
    QMap<int, QHash<int, int>> time143;
    QMap<int, int> workStart;
    QMap<int, int> workEnd;

    // True when the bytes hold exactly the ten items.
    bool read(const QByteArray& data)
    {
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> sensorTypes >> samples >> mileage >> events >> timeConnect >> mileageNo145 >> time145 >> time143 >> workStart
            >> workEnd;
        return in.status() == QDataStream::Ok && in.atEnd();
    }
};
