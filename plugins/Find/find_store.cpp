// The map-store connection of the database back end and the list of existing tables.
#include "plugins/Find/find.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/clientprompter.h"
#include "common/settings.h"
#include "mapstore/mapdb.h"

namespace {

// The map database as the map plug-in's settings name it ("Settings/Lumo.ini", group "Base").
struct StoreSettings
{
    QString baseName;
    QString host;
    QString login;
    QString password;
    QString driver;
    QString pathToMap;
    int port = -1;
};

StoreSettings readStoreSettings(const QString& appDir)
{
    QSettings s(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    StoreSettings r;
    r.baseName = s.value(QStringLiteral("BaseName"), QStringLiteral("MapBase")).toString();
    r.host = s.value(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1")).toString();
    r.login = s.value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString();
    // The map plug-in keeps it protected ("enc:..."); never shown or logged.
    r.password = readStoredPassword(s.value(QStringLiteral("SqlPassword"), QString()).toString());
    r.driver = s.value(QStringLiteral("SqlDriver"), QStringLiteral("postgres")).toString();
    r.pathToMap = s.value(QStringLiteral("PathToMap"), QStringLiteral("Maps/")).toString();
    bool ok = false;
    const int port = s.value(QStringLiteral("SqlPort")).toInt(&ok);
    r.port = ok ? port : -1;
    return r;
}

// SQLite: the three files of the map directory must all be there; the engine would create a
// missing one empty and the store would come up "open" and find nothing.
bool checkSqliteFiles(const QString& dir, QString* missing)
{
    for (const char* name : {"main.db", "information_schema.db", "public.db"}) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo(path).isFile()) {
            *missing = path;
            return false;
        }
    }
    return true;
}

bool attach(QSqlDatabase& db, const QString& path, const QString& schema, QString* error)
{
    QSqlQuery q(db);
    // The file name is a bound value, never part of the statement.
    if (!q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema))) {
        *error = q.lastError().text();
        return false;
    }
    q.addBindValue(path);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

bool Find::create_Connection()
{
    const StoreSettings st = readStoreSettings(AppDir());
    const bool sqlite = st.driver == QLatin1String("sqlite3");
    const QString name = QStringLiteral("Find");
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL7"), name);
    db.setDatabaseName(sqlite ? st.pathToMap + QStringLiteral("/main.db") : st.baseName);
    db.setHostName(st.host);
    db.setUserName(st.login);
    db.setPassword(st.password);
    db.setPort(st.port);

    QString failure;
    const QString dir = st.pathToMap + QLatin1Char('/');
    // SQLite attachments belong to one connection: the map store works on its own clone of
    // "Find", so both get them.
    auto attachBoth = [&](QSqlDatabase& on) {
        return attach(on, dir + QStringLiteral("information_schema.db"), QStringLiteral("information_schema"), &failure)
            && attach(on, dir + QStringLiteral("public.db"), QStringLiteral("public"), &failure);
    };
    const QString previous = get_activeDb();
    if (sqlite && !checkSqliteFiles(st.pathToMap, &failure)) {
        failure = tr("The map file %1 does not exist.").arg(QDir::toNativeSeparators(failure));
    } else if (!db.open()) {
        failure = db.lastError().text();
    } else if (sqlite && !attachBoth(db)) {
        db.close();
    } else {
        set_activeDb(name);
        QSqlDatabase library = currentDatabase();
        if (sqlite && !attachBoth(library)) {
            set_activeDb(previous);
            db.close();
        }
    }
    if (!failure.isEmpty()) {
        dbError = QSqlError(QString(), failure, QSqlError::ConnectionError);
        qWarning() << "Find: the map store did not open:" << failure;
        ClientPrompter::active()->information(nullptr, QObject::tr("information"), failure);
        return false;
    }
    LoadSettings();
    return true;
}

void Find::read_list_of_existing_tables()
{
    QSqlQuery q(currentDatabase());
    if (!q.exec(QStringLiteral("select * from information_schema.tables where table_schema='public';"))) {
        qDebug().noquote() << QStringLiteral("Find::read_list_of_existing_tables() failes  with error : ")
                                  + q.lastError().text() + QStringLiteral(".\n");
        return;
    }
    const int column = q.record().indexOf(QStringLiteral("table_name"));
    while (q.next())
        existingTables << q.value(column).toString();
}
