// PulselogWire: request bodies and answer readers.

#include "plugins/Pulselog/pulselogwire.h"

#include <QDataStream>
#include <QMap>

namespace {

QDataStream& open(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

} // namespace

QByteArray PulselogWire::newRow(const Check& c)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << c.time << c.driver << c.objectId << c.temperature << c.pulse << c.upper << c.lower << c.alcohol << c.drugs
            << c.permit;
    return out;
}

QDateTime PulselogWire::periodStart(const QDate& d)
{
    return QDateTime(d, QTime::fromString(QStringLiteral("00:00:00"), QStringLiteral("hh:mm:ss")), Qt::LocalTime);
}

QDateTime PulselogWire::periodEnd(const QDate& d)
{
    return QDateTime(d, QTime(23, 59, 59), Qt::LocalTime);
}

QByteArray PulselogWire::rowsRequest(const Query& q)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << periodStart(q.from) << periodEnd(q.to) << q.driver << q.vehicle << q.permittedOnly << q.refusedOnly;
    return out;
}

bool PulselogWire::readRows(const QByteArray& data, QList<Row>* rows)
{
    QDataStream s(data);
    open(s);
    qint32 count = 0;
    s >> count;
    for (qint32 i = 0; i < count; ++i) {
        if (s.atEnd())
            return false;
        Row r;
        s >> r.time >> r.driver >> r.vehicle >> r.temperature >> r.pulse >> r.upper >> r.lower >> r.alcohol >> r.drugs
            >> r.permit >> r.recordedBy;
        if (s.status() != QDataStream::Ok)
            return false;
        rows->append(r);
    }
    return s.status() == QDataStream::Ok;
}

bool PulselogWire::isNewRow(const QByteArray& data)
{
    QDataStream s(data);
    open(s);
    QByteArray kind;
    s >> kind;
    return s.status() == QDataStream::Ok && kind == "NewRow";
}

QByteArray PulselogWire::splitterProfile(const QByteArray& state)
{
    QMap<QString, QByteArray> entries;
    entries.insert(QStringLiteral("Pulselog_splitterSize"), state);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    open(s) << entries;
    return out;
}
