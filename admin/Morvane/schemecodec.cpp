#include "admin/Morvane/schemecodec.h"

#include "supervisor/schemenames/schemenames.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

namespace {
QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

bool whole(const QDataStream& s)
{
    return s.status() == QDataStream::Ok;
}
} // namespace

QString SchemeCodec::nameOf(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QList<SchemeKind> SchemeCodec::readKinds(const QByteArray& data)
{
    QDataStream s(data);
    v11(s);
    quint16 count = 0;
    s >> count;
    QList<SchemeKind> kinds;
    for (quint16 i = 0; i < count && whole(s) && !s.atEnd(); ++i) {
        QByteArray name;
        qint8 shape = 0;
        qint16 counter = 0;
        quint8 r = 0, g = 0, b = 0, a = 0;
        s >> name >> shape >> counter >> r >> g >> b >> a;
        if (!whole(s))
            break;
        SchemeKind kind;
        kind.name = nameOf(name);
        kind.shapeKind = shape != 0 ? 1 : 0;
        kind.counter = quint16(counter);
        kind.colour = QColor(r, g, b, a);
        kinds.append(kind);
    }
    return kinds;
}

QList<SchemeServer> SchemeCodec::readServers(const QByteArray& data, QByteArray* version)
{
    QDataStream s(data);
    v11(s);
    quint16 count = 0;
    s >> count;
    QList<SchemeServer> servers;
    for (quint16 i = 0; i < count && whole(s) && !s.atEnd(); ++i) {
        qint16 number = 0;
        QByteArray kind;
        QByteArray name;
        SchemeServer server;
        quint16 links = 0;
        s >> number >> kind >> name >> server.rect >> server.pos >> server.running >> links;
        for (quint16 j = 0; j < links && whole(s); ++j) {
            QByteArray link;
            s >> link;
            if (whole(s))
                server.links.append(nameOf(link));
        }
        if (!whole(s))
            break;
        server.number = quint16(number);
        server.kind = nameOf(kind);
        server.name = nameOf(name);
        servers.append(server);
    }
    if (version) {
        version->clear();
        if (whole(s) && servers.size() == count && !s.atEnd()) {
            s >> *version;
            if (!whole(s))
                version->clear();
        }
    }
    return servers;
}

QString SchemeCodec::readSaveAnswer(const QByteArray& data, QByteArray* version)
{
    QDataStream s(data);
    v11(s);
    QByteArray why;
    s >> why >> *version;
    if (!whole(s))
        version->clear();
    return nameOf(why);
}

QByteArray SchemeCodec::writeSave(const QByteArray& hub, const QList<SchemeServer>& servers,
                                  const QList<quint16>& counters, const QByteArray& version)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << hub << qint16(servers.size());
    for (const SchemeServer& server : servers) {
        s << server.kind.toUtf8() << server.name.toUtf8() << server.rect << server.pos << qint16(server.links.size());
        for (const QString& link : server.links)
            s << link.toUtf8();
    }
    s << qint16(counters.size());
    for (quint16 counter : counters)
        s << qint16(counter);
    if (!version.isEmpty())
        s << version;
    return out;
}

QByteArray SchemeCodec::withVersion(const QByteArray& save, const QByteArray& version)
{
    QByteArray out = save;
    if (version.isEmpty())
        return out;
    QDataStream s(&out, QIODevice::Append);
    v11(s);
    s << version;
    return out;
}

QByteArray SchemeCodec::writeNewKind(const QString& program, const QString& name, bool circle,
                                     const QColor& colour)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << program << name << qint32(circle ? 1 : 0) << colour;
    return out;
}

QString SchemeCodec::programOfPath(const QString& path)
{
    QString program = path.split(QLatin1Char('/')).last();
    const int dot = program.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        program.truncate(dot);
    return program;
}

QRect SchemeCodec::wholeRect(const QRectF& box)
{
    return QRect(qRound(box.x()), qRound(box.y()), qRound(box.width()), qRound(box.height()));
}

QString SchemeCodec::refusal(const SchemeServer& server)
{
    if (!isSchemeWord(server.kind))
        return QCoreApplication::translate("mwMorvane", "the kind name \"%1\" is empty or holds blanks").arg(server.kind);
    if (!isSafeBusName(server.name))
        return QCoreApplication::translate("mwMorvane",
                                           "the server name \"%1\" is empty, holds blanks or names a path")
            .arg(server.name);
    for (const QString& link : server.links) {
        if (!isSchemeWord(link))
            return QCoreApplication::translate("mwMorvane", "the connection \"%1\" of %2 is empty or holds blanks")
                .arg(link, server.name);
    }
    return QString();
}
