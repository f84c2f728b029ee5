#include "servers/metering/meterdb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

MeterDbSettings readMeterDbSettings(const QString& iniPath, const QString& typeKey, const QString& hostDefault)
{
    const QString path = iniPath.isEmpty() ? QCoreApplication::applicationFilePath() + QStringLiteral(".ini") : iniPath;
    QSettings first(path, QSettings::IniFormat);
    first.beginGroup(QStringLiteral("Base"));
    const QString baseIni = first.value(QStringLiteral("BaseIni")).toString();
    first.endGroup();
    QSettings second(baseIni.isEmpty() ? path : baseIni, QSettings::IniFormat);
    second.beginGroup(QStringLiteral("Base"));
    MeterDbSettings s;
    s.baseName = second.value(QStringLiteral("BaseName"), s.baseName).toString();
    s.host = second.value(QStringLiteral("SqlHostName"), hostDefault).toString();
    s.login = second.value(QStringLiteral("SqlLogin"), s.login).toString();
    s.password = second.value(QStringLiteral("SqlPassword")).toString();
    bool ok = false;
    const int port = second.value(QStringLiteral("SqlPort"), -1).toInt(&ok);
    s.port = ok ? port : -1;
    s.type = second.value(typeKey, s.type).toString();
    return s;
}

// The archive tables are named archive.x in every statement: the same file under that name.
QString attachMeterArchive(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("ATTACH DATABASE ? AS archive")))
        return q.lastError().text();
    q.addBindValue(db.databaseName());
    if (!q.exec())
        return q.lastError().text();
    return QString();
}

QString openMeterDatabase(const QString& connectionName, const MeterDbSettings& s)
{
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    if (s.type == QLatin1String("postgres")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL7"), connectionName);
        db.setDatabaseName(s.baseName);
        db.setHostName(s.host);
        if (s.port >= 0)
            db.setPort(s.port);
        db.setUserName(s.login);
        db.setPassword(s.password);
        db.setConnectOptions(QStringLiteral("options=-csearch_path=meter,public"));
        if (!db.open())
            return db.lastError().text();
        return QString();
    }
    if (s.type == QLatin1String("sqlite3")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        const QString file = s.baseName.startsWith(QLatin1Char('/'))
                                 ? s.baseName
                                 : QCoreApplication::applicationDirPath() + QLatin1Char('/') + s.baseName;
        db.setDatabaseName(file);
        if (!db.open())
            return db.lastError().text();
        return attachMeterArchive(db);
    }
    return QCoreApplication::translate("Metering", "unknown database type \"%1\"").arg(s.type);
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName().startsWith(QLatin1String("QPSQL"));
}

QString pgArray(const QStringList& items, bool quote)
{
    QString out = QStringLiteral("{");
    for (int i = 0; i < items.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        if (items[i].isNull()) {
            out += QStringLiteral("NULL");
        } else if (quote) {
            QString e = items[i];
            e.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
            out += QLatin1Char('"') + e + QLatin1Char('"');
        } else {
            out += items[i];
        }
    }
    return out + QLatin1Char('}');
}

QString pgIntArray(const QList<int>& items)
{
    QStringList texts;
    texts.reserve(items.size());
    for (int v : items)
        texts << QString::number(v);
    return pgArray(texts, false);
}

QString defaultAllowedPeers()
{
    return QStringLiteral("127.0.0.0/8 ::1");
}

PeerList parseAllowedPeers(const QString& text, QStringList* bad)
{
    PeerList out;
    const QStringList parts = text.split(QRegExp(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        QPair<QHostAddress, int> net;
        if (p.contains(QLatin1Char('/'))) {
            net = QHostAddress::parseSubnet(p);
        } else {
            QHostAddress a(p);
            if (!a.isNull())
                net = qMakePair(a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
        }
        if (net.first.isNull()) {
            if (bad)
                bad->append(p);
            continue;
        }
        out.append(net);
    }
    return out;
}

bool peerAllowed(const PeerList& allowed, const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    const QHostAddress plain = ok ? QHostAddress(v4) : address; // ::ffff:a.b.c.d as a.b.c.d
    for (const auto& net : allowed) {
        if (plain.isInSubnet(net))
            return true;
    }
    return false;
}
