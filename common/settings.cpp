/*
 * Locates the program's ini file, fills it from a template, opens Qt SQL connections described in
 * it and encodes the passwords kept in such files. The two settings objects of the template step
 * are walked group by group in step, and each beginGroup is matched by an endGroup, so the caller
 * gets them back at the level it passed them in. Connections live in Qt's own registry under their
 * names, which is the only state that outlasts a call. The path check and the password pair need
 * nothing from the rest.
 */
#include "common/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

#include <memory>

QString getIniNameDefault(bool templ)
{
    const QString dir = QCoreApplication::applicationDirPath();
    // Only the text before the first dot counts: "server.1.exe" gives "server.ini".
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
    return dir + QLatin1Char('/') + base + (templ ? QStringLiteral(".ini_def") : QStringLiteral(".ini"));
}

void rebuildSettingsByTemplate(QSettings& settings, QSettings& templ)
{
    // Only keys directly inside a top-level group are copied; keys outside a group or in nested
    // groups are not.
    const QStringList groups = templ.childGroups();
    for (const QString& group : groups) {
        templ.beginGroup(group);
        settings.beginGroup(group);
        const QStringList keys = templ.childKeys();
        for (const QString& key : keys) {
            // A key that is present keeps its value, even an empty one.
            if (!settings.contains(key))
                settings.setValue(key, templ.value(key));
        }
        settings.endGroup();
        templ.endGroup();
    }
    settings.sync();
}

QSqlError openDataBaseBySettings(QString& connectionName, QSettings& settings, const QString& group,
                                 QString databaseName)
{
    settings.beginGroup(group);
    const QString baseIni = settings.value(QStringLiteral("BaseIni"), QString()).toString();
    std::unique_ptr<QSettings> other;
    QSettings* src = &settings;
    // If the other file exists, all database keys come from its group of the same name; otherwise
    // the ones in settings are used. The settings group is closed here, so the endGroup on src
    // below closes the one still open.
    if (!baseIni.isEmpty() && QFileInfo::exists(baseIni)) {
        settings.endGroup();
        other = std::make_unique<QSettings>(baseIni, QSettings::IniFormat);
        other->beginGroup(group);
        src = other.get();
    }
    if (databaseName.isEmpty())
        databaseName = src->value(QStringLiteral("BaseName"), QStringLiteral("Dorvex")).toString();
    const QString host = src->value(QStringLiteral("SqlHostName"), QStringLiteral("localhost")).toString();
    const QString login = src->value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString();
    const QString password = src->value(QStringLiteral("SqlPassword"), QString()).toString();
    const int port = src->value(QStringLiteral("SqlPort"), QStringLiteral("-1")).toString().toInt();
    const QString type = src->value(QStringLiteral("DBType"), QStringLiteral("postgres")).toString();
    src->endGroup();
    other.reset();

    // The name is passed by reference, so the caller learns which one was registered.
    if (connectionName.isEmpty())
        connectionName = databaseName;

    // With any other DBType db stays invalid, and open() below fails.
    QSqlDatabase db;
    if (type == QLatin1String("postgres")) {
        // Adding a name twice would replace the connection in Qt's registry, so a known one is
        // fetched, unopened, and given the new parameters.
        db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QPSQL7"), connectionName);
        db.setDatabaseName(databaseName);
        db.setHostName(host);
        db.setUserName(login);
        db.setPassword(password);
        db.setPort(port);
    } else if (type == QLatin1String("sqlite3")) {
        db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(databaseName.startsWith(QLatin1Char('/'))
                               ? databaseName
                               : QCoreApplication::applicationDirPath() + QLatin1Char('/') + databaseName);
    }
    // lastError() keeps an earlier failure of the same connection: report only this attempt.
    if (db.open())
        return QSqlError();
    return db.lastError();
}

QString pathInside(const QString& dir, const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return QString();
    const QString base = QDir::cleanPath(QDir(dir).absolutePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + name);
    // The slash matters: for "/data/maps" the name "../maps2/x" becomes "/data/maps2/x", which
    // starts with the bare directory text but not with "/data/maps/".
    if (!full.startsWith(base + QLatin1Char('/')))
        return QString();
    return full;
}

namespace {

const char kPasswordMarker[] = "enc:";

// XOR undoes itself, so the same call encodes and decodes. The array is taken by value, so the
// caller's bytes stay as they were.
QByteArray xorWithKey(QByteArray b)
{
    static const QByteArray key("Lumo-map-settings");
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(b[i] ^ key[i % key.size()]);
    return b;
}

} // namespace

QString protectStoredPassword(const QString& clear)
{
    return QLatin1String(kPasswordMarker) + QString::fromLatin1(xorWithKey(clear.toUtf8()).toBase64());
}

QString readStoredPassword(const QString& stored)
{
    if (!stored.startsWith(QLatin1String(kPasswordMarker)))
        return stored;
    // sizeof counts the closing zero, so 5 - 1 = 4 characters of marker are skipped.
    return QString::fromUtf8(xorWithKey(QByteArray::fromBase64(stored.mid(int(sizeof(kPasswordMarker)) - 1).toLatin1())));
}
