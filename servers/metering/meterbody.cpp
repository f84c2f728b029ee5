#include "servers/metering/meterbody.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

QString latinField(const char* p, int width)
{
    int n = 0;
    while (n < width && p[n] != '\0')
        ++n;
    return QString::fromLatin1(p, n);
}

void putLatin(QByteArray& out, const QString& text, int width)
{
    QByteArray b = text.toLatin1().left(width);
    b.append(QByteArray(width - b.size(), '\0'));
    out.append(b);
}

} // namespace

QDateTime MeterReading::stamp() const
{
    return QDateTime::fromString(date + time, QStringLiteral("yyyy-MM-ddhh:mm:ss"));
}

QDateTime MeterClock::stampR() const
{
    return QDateTime::fromString(timeR, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QVector<MeterReading> parseReadings(const QByteArray& body)
{
    QVector<MeterReading> out;
    if (body.size() < 6)
        return out;
    const char* p = body.constData() + 6;
    int left = body.size() - 6;
    out.reserve(left / MeterRecordBytes);
    for (; left >= MeterRecordBytes; left -= MeterRecordBytes, p += MeterRecordBytes) {
        MeterReading r;
        r.objectId = qFromLittleEndian<quint32>(p);
        for (int i = 0; i < 5; ++i) {
            const quint32 bits = qFromLittleEndian<quint32>(p + 4 + 4 * i);
            std::memcpy(&r.registers[i], &bits, 4);
        }
        r.date = latinField(p + 24, 10);
        r.time = latinField(p + 34, 8);
        r.status = qFromLittleEndian<quint16>(p + 42);
        out.append(r);
    }
    return out;
}

QVector<MeterClock> parseClocks(const QByteArray& body)
{
    QVector<MeterClock> out;
    if (body.size() < 8)
        return out;
    const char* p = body.constData() + 8;
    int left = body.size() - 8;
    for (; left >= MeterRecordBytes; left -= MeterRecordBytes, p += MeterRecordBytes) {
        MeterClock c;
        c.objectId = qFromLittleEndian<quint32>(p);
        c.timeC = latinField(p + 4, 19);
        c.timeR = latinField(p + 23, 19);
        out.append(c);
    }
    return out;
}

QByteArray encodeReading(const MeterReading& r)
{
    QByteArray out(24, '\0');
    qToLittleEndian<quint32>(r.objectId, out.data());
    for (int i = 0; i < 5; ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, &r.registers[i], 4);
        qToLittleEndian<quint32>(bits, out.data() + 4 + 4 * i);
    }
    putLatin(out, r.date, 10);
    putLatin(out, r.time, 8);
    char st[2];
    qToLittleEndian<quint16>(r.status, st);
    out.append(st, 2);
    return out;
}

QByteArray encodeClock(const MeterClock& c)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(c.objectId, out.data());
    putLatin(out, c.timeC, 19);
    putLatin(out, c.timeR, 19);
    out.append(2, '\0');
    return out;
}

QString shortestDecimal(float value)
{
    if (!std::isfinite(value))
        return QString();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QByteArray encodeArrivals(const QList<QPair<qint32, qint32>>& arrivals)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    for (const auto& a : arrivals)
        s << a.first << a.second;
    return out;
}

QList<QPair<qint32, qint32>> decodeArrivals(const QByteArray& bytes)
{
    QList<QPair<qint32, qint32>> out;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    while (s.device()->bytesAvailable() >= 8) {
        qint32 id = 0;
        qint32 t = 0;
        s >> id >> t;
        out.append(qMakePair(id, t));
    }
    return out;
}

QByteArray bodyTag(const QByteArray& body)
{
    if (body == "live")
        return QByteArrayLiteral("live");
    if (body.startsWith("tempdb_t"))
        return QByteArrayLiteral("tempdb_t");
    if (body.startsWith("tempdb"))
        return QByteArrayLiteral("tempdb");
    if (body.startsWith("error"))
        return QByteArrayLiteral("error");
    return QByteArray();
}

QByteArray siteFrame(const QByteArray& body)
{
    QByteArray f(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), f.data());
    return f + body;
}

bool takeSiteFrames(QByteArray& buffer, QList<QByteArray>& bodies, quint32 maxBody)
{
    int at = 0;
    bool ok = true;
    while (buffer.size() - at >= 4) {
        const quint32 n = qFromLittleEndian<quint32>(buffer.constData() + at);
        if (n > maxBody) {
            ok = false;
            break;
        }
        if (quint32(buffer.size() - at - 4) < n)
            break;
        bodies.append(buffer.mid(at + 4, int(n)));
        at += 4 + int(n);
    }
    buffer.remove(0, at);
    return ok;
}

QByteArray siteBodyKey(const QString& name, const QByteArray& content)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(name.toUtf8());
    h.addData("\0", 1);
    h.addData(content);
    return h.result();
}

bool splitKeyedBody(const QByteArray& frameBody, QByteArray* key, QByteArray* body)
{
    if (!frameBody.startsWith(SiteKeyed) || frameBody.size() < SiteKeyed.size() + SiteKeyBytes)
        return false;
    *key = frameBody.mid(SiteKeyed.size(), SiteKeyBytes);
    *body = frameBody.mid(SiteKeyed.size() + SiteKeyBytes);
    return true;
}
