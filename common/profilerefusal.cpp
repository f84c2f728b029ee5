#include "common/profilerefusal.h"

#include <QDataStream>

bool ProfileRefusal::read(const QByteArray& answer, QMap<QString, QString>* refused)
{
    refused->clear();
    if (answer.isEmpty())
        return true;
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    in >> *refused;
    if (in.status() == QDataStream::Ok)
        return true;
    refused->clear();
    return false;
}
