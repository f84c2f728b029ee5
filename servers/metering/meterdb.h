#pragma once

// What the metering programs share: their database settings and connection, the site bodies and
// the peer filter of their sockets.

#include "bus/dbsession.h"
#include "common/tlog.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// The database keys of group "Base" (or of the "BaseIni" file it names).
struct MeterDbSettings
{
    QString baseName = QStringLiteral("db/z.db");
    QString host;
    QString login = QStringLiteral("postgres");
    QString password;
    int port = -1;
    QString type = QStringLiteral("sqlite3");
};

// Reads the keys from iniPath (the program's path + ".ini" when empty); typeKey is "DBType", or
// "BDType" for the registry. hostDefault: the default of "SqlHostName".
MeterDbSettings readMeterDbSettings(const QString& iniPath, const QString& typeKey, const QString& hostDefault);

// Adds and opens the named connection. PostgreSQL sessions put the schema "meter" first on their
// search_path (the metering objects, beside the shared users of public); an SQLite file gets its
// archive tables through the schema name "archive" as well. Returns the error text, empty on success.
QString openMeterDatabase(const QString& connectionName, const MeterDbSettings& s);

// Gives an SQLite connection its archive tables under the name "archive"; the error text.
QString attachMeterArchive(QSqlDatabase& db);

// The named connection as liveDatabase gives it; an SQLite file opened anew gets its "archive"
// name again. *reopened tells whether this call opened it (statements prepared before are gone).
inline QSqlDatabase liveMeterDatabase(const QString& connectionName, bool* reopened = nullptr)
{
    const bool wasOpen = QSqlDatabase::contains(connectionName) && QSqlDatabase::database(connectionName, false).isOpen();
    QSqlDatabase db = liveDatabase(connectionName);
    const bool fresh = db.isOpen() && !wasOpen;
    if (fresh && !db.driverName().startsWith(QLatin1String("QPSQL"))) {
        const QString error = attachMeterArchive(db);
        if (!error.isEmpty())
            logMessage(QStringLiteral("Database %1: %2").arg(connectionName, error));
    }
    if (reopened)
        *reopened = fresh;
    return db;
}

// Whether db talks to PostgreSQL.
bool isPostgres(const QSqlDatabase& db);

// A PostgreSQL array literal for one bound value ("{1,2}", "{\"a b\",NULL}"): quoted elements
// have their backslashes and double quotes escaped; null strings become NULL.
QString pgArray(const QStringList& items, bool quote);
QString pgIntArray(const QList<int>& items);

// Allowed peers of a socket: addresses or subnets ("127.0.0.0/8 ::1 10.1.0.0/16"), separated by
// blanks or commas. Unparsable entries are skipped and returned in *bad.
using PeerList = QList<QPair<QHostAddress, int>>;
PeerList parseAllowedPeers(const QString& text, QStringList* bad = nullptr);
bool peerAllowed(const PeerList& allowed, const QHostAddress& address);
// The default: loopback only.
QString defaultAllowedPeers();
