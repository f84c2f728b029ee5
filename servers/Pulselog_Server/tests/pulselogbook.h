#pragma once

// The "GetRows" answer as the book's clients read it.

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>

// The drivers of the answer's records in their order, count its count; "<bad stream>" last when
// the answer does not hold exactly that many records.
inline QStringList bookDrivers(const QByteArray& answer, qint32* count)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    in >> *count;
    QStringList list;
    for (int i = 0; i < *count && in.status() == QDataStream::Ok; ++i) {
        qint32 date, pulse, up, down;
        QString driver, vehicle, who;
        double temp;
        bool ai, di, ep;
        in >> date >> driver >> vehicle >> temp >> pulse >> up >> down >> ai >> di >> ep >> who;
        list.append(driver);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        list.append(QStringLiteral("<bad stream>"));
    return list;
}
