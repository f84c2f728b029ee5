// GatelogWire: request bodies, answer readers and the shift bounds.

#include "plugins/Gatelog/gatelogwire.h"

#include <QDataStream>
#include <QMap>

namespace {

QDataStream& open(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

} // namespace

QByteArray GatelogWire::insertRequest(const Entry& e)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << e.row << e.objectId << e.direction << qint32(e.time) << e.fuel << e.mileage << e.nb << e.swe << e.slf
            << e.responsible;
    return out;
}

QByteArray GatelogWire::quickRequest(qint8 mode)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << mode;
    return out;
}

QByteArray GatelogWire::manualRequest(const Manual& m)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << qint8(6) << m.name << qint32(m.from) << qint32(m.to) << m.onlyOut << m.onlyIn << m.nbBad << m.sweBad
            << m.slfBad;
    return out;
}

QByteArray GatelogWire::periodRequest(quint32 from, quint32 to)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << qint32(from) << qint32(to);
    return out;
}

QByteArray GatelogWire::usersProfile(const QStringList& users)
{
    QByteArray value;
    {
        QDataStream v(&value, QIODevice::WriteOnly);
        open(v) << users;
    }
    QMap<QString, QByteArray> entries;
    entries.insert(QStringLiteral("Gatelog_users"), value);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << entries;
    return out;
}

QStringList GatelogWire::readUsers(const QByteArray& value)
{
    QDataStream s(value);
    open(s);
    quint32 count = 0;
    s >> count;
    QStringList users;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok && !s.atEnd(); ++i) {
        QString name;
        s >> name;
        if (s.status() != QDataStream::Ok)
            break;
        users << name;
    }
    return users;
}

bool GatelogWire::readList(const QByteArray& data, QList<Record>* records)
{
    QDataStream s(data);
    open(s);
    qint32 count = 0;
    s >> count;
    for (qint32 i = 0; i < count; ++i) {
        if (s.atEnd())
            return false;
        Record r;
        qint32 date = 0;
        s >> date >> r.objectId >> r.direction >> r.fuel >> r.mileage >> r.nb >> r.swe >> r.slf >> r.responsible;
        if (s.status() != QDataStream::Ok)
            return false;
        r.date = quint32(date);
        records->append(r);
    }
    return s.status() == QDataStream::Ok;
}

bool GatelogWire::readArrival(const QByteArray& data, Arrival* a)
{
    QDataStream s(data);
    open(s);
    qint32 date = 0;
    s >> a->row >> date >> a->fuel >> a->mileage >> a->nb >> a->swe >> a->slf;
    a->date = quint32(date);
    return s.status() == QDataStream::Ok;
}

void GatelogWire::shiftBounds(const QDateTime& now, QDateTime* start, QDateTime* end)
{
    const QDateTime local = now.toLocalTime();
    const QDate day = local.time().hour() >= 8 ? local.date() : local.date().addDays(-1);
    *start = QDateTime(day, QTime(8, 0), Qt::LocalTime);
    // By the clock, not by 86,400 seconds: a shift across a daylight change still ends at 07:59:59.
    *end = QDateTime(day.addDays(1), QTime(7, 59, 59), Qt::LocalTime);
}
