/*
 * Keeps each user's named settings entries in the Profile_data table, driven by the commands that
 * the connector's NewCommand signal brings to AdminCommand. LoadSettings has to run first: it
 * fixes the two size caps and opens the named connection that loads and saves look up. A save is
 * unpacked into a map, and each entry then passes through a transaction of its own: lock, cap
 * check, insert or update. A load streams the user's rows back as one map in the same Qt 4.5
 * format, whose byte counts the cap arithmetic follows.
 */
#include "servers/Profilekeep/profilekeep.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

const char* const Profilekeep::kModuleRevision = "60:c044d46ab5c9";

Profilekeep::Profilekeep(QObject* parent)
    : TServerPlugin(parent)
{
    // These signatures are matched as text at run time: if one stops agreeing with its
    // declaration, the program still compiles but no command arrives.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

int Profilekeep::LoadSettings(QString path)
{
    // Replaced before the base class sees it, so that both read the same file.
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);

    QSettings settings(path, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    // The present values go in as defaults for an ini that lacks the keys.
    templ->setValue(QStringLiteral("Main/MaxEntryBytes"), maxEntryBytes);
    templ->setValue(QStringLiteral("Main/MaxProfileBytes"), maxProfileBytes);
    rebuildSettingsByTemplate(settings, *templ);

    bool ok = false;
    // Text that is no number clears ok, and zero or a negative fails the second test; either way
    // the cap keeps its earlier value.
    const qint64 entry = settings.value(QStringLiteral("Main/MaxEntryBytes")).toString().toLongLong(&ok);
    if (ok && entry > 0)
        maxEntryBytes = entry;
    const qint64 total = settings.value(QStringLiteral("Main/MaxProfileBytes")).toString().toLongLong(&ok);
    if (ok && total > 0)
        maxProfileBytes = total;
    // Only the total needs this ceiling: however high the entry cap is set, fits still adds the
    // entry to the total. An ini value of 60000000 becomes 49000000.
    if (maxProfileBytes > kProfileCeiling) {
        logMessage(QStringLiteral("Profilekeep: MaxProfileBytes %1 would not fit one bus frame; %2 is used")
                       .arg(maxProfileBytes)
                       .arg(kProfileCeiling));
        maxProfileBytes = kProfileCeiling;
    }

    connectionName = QStringLiteral("Browser_profile");
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    const QString text = opened ? QStringLiteral("Server started") : QStringLiteral("Cannot open database gar");
    sendAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), QColor(Qt::blue), -1);
    return opened ? 1 : 0;
}

void Profilekeep::Start()
{
    logMessage(QStringLiteral("Start Profilekeep Ok!"));
}

QSqlDatabase Profilekeep::currentDatabase() const
{
    return liveDatabase(connectionName);
}

qint64 Profilekeep::entryWireSize(const QString& name, qint64 dataBytes)
{
    // The stream puts a 4-byte length before the name and another before the data, and writes the
    // name as UTF-16. "grid" with 2 data bytes takes 8 + 8 + 2 = 18.
    return 8 + 2 * qint64(name.size()) + dataBytes;
}

void Profilekeep::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                             int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void Profilekeep::quitProgram(int code)
{
    // This only asks the event loop to end; the call returns and the command handler finishes
    // first.
    QCoreApplication::exit(code);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. "Save_profile" writes only the sender's
// own profile, entry by entry under its name: no other user edits it, and it names no version.
namespace {

const char* const kWriters[] = {"Save_profile"};
const char* const kReaders[] = {"About", "Load_profile", "QuitSignal"};

} // namespace

QList<QByteArray> Profilekeep::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> Profilekeep::readingCommands()
{
    return commandList(kReaders);
}

// Only "Save_profile" reads data. A name that matches no branch is dropped without an answer or a
// log line.
void Profilekeep::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    if (command == "About") {
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion());
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), userId);
    } else if (command == "Load_profile") {
        loadProfile(userId);
    } else if (command == "Save_profile") {
        saveProfile(data, userId);
    } else if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(QStringLiteral("Profilekeep: QuitSignal from user %1 ignored: only the supervisor may send it")
                           .arg(userId));
            return;
        }
        quitProgram(0);
    }
}

// One answer goes out in every case. When the query fails, the user gets an empty map and the
// cause is found only in the log.
void Profilekeep::loadProfile(int userId)
{
    QMap<QString, QByteArray> profile;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT var_name, var_data FROM \"Profile_data\" WHERE id = ?"));
    q.addBindValue(userId);
    if (!q.exec()) {
        logMessage(QStringLiteral("Profilekeep: profile of user %1 not read: %2").arg(userId).arg(q.lastError().text()));
    } else {
        qint64 size = 0;
        int left = 0;
        while (q.next()) {
            const QString name = q.value(0).toString();
            const QByteArray value = q.value(1).toByteArray();
            // The table may hold a name twice, while the map keeps one value for it. The replaced
            // value's size is therefore taken off first: with size 100, an old entry of 18 and a
            // new one of 20 give 102.
            const auto old = profile.constFind(name);
            const qint64 before = old == profile.constEnd() ? 0 : entryWireSize(name, old.value().size());
            const qint64 after = size - before + entryWireSize(name, value.size());
            // Rows stored before the caps, or by hand, could take the answer past one frame.
            if (after > kProfileCeiling) {
                ++left;
                // Skipping one row does not end the loop, so smaller rows after it can still fit.
                continue;
            }
            size = after;
            profile.insert(name, value);
        }
        if (left > 0)
            logMessage(QStringLiteral("Profilekeep: profile of user %1 too large for one answer; %2 entries left out")
                           .arg(userId)
                           .arg(left));
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    // Pinned so that the bytes do not change with the Qt library in use; saveProfile reads with
    // the same version.
    out.setVersion(QDataStream::Qt_4_5);
    out << profile;
    sendAction(QByteArrayLiteral("Load_profile"), QByteArrayLiteral("Load_profile"), answer, QColor(Qt::blue), userId);
}

bool Profilekeep::fits(const QSqlDatabase& db, int userId, const QString& name, const QByteArray& value, QString* why)
{
    const qint64 size = entryWireSize(name, value.size());
    // This cap counts the content alone, while the profile cap below counts the name and the
    // length fields too.
    if (value.size() > maxEntryBytes) {
        logMessage(QStringLiteral("Profilekeep: entry \"%1\" of user %2 not stored: %3 bytes, at most %4")
                       .arg(name)
                       .arg(userId)
                       .arg(value.size())
                       .arg(maxEntryBytes));
        *why = QStringLiteral("the entry is larger than the server keeps");
        return false;
    }
    // The other entries, counted generously (two bytes per UTF-8 byte of a name).
    QSqlQuery q(db);
    // The entry being saved is left out because its old size is about to be replaced. IS DISTINCT
    // FROM still counts rows with a null name, which a plain <> would drop, and the outer COALESCE
    // turns the sum over no rows into 0.
    q.prepare(QStringLiteral("SELECT COALESCE(SUM(8 + 2 * octet_length(COALESCE(var_name, '')) "
                             "+ COALESCE(octet_length(var_data), 0)), 0) "
                             "FROM \"Profile_data\" WHERE id = ? AND var_name IS DISTINCT FROM ?"));
    q.addBindValue(userId);
    q.addBindValue(name);
    if (!q.exec() || !q.next()) {
        logMessage(QStringLiteral("Profilekeep: entry \"%1\" of user %2 not stored: %3")
                       .arg(name)
                       .arg(userId)
                       .arg(q.lastError().text()));
        *why = QStringLiteral("the database could not be read");
        return false;
    }
    const qint64 others = q.value(0).toLongLong();
    // Reaching the cap exactly is allowed. With a cap of 4000, four entries of 912 leave 3648, and
    // a fifth would make 4560 and is refused.
    if (others + size > maxProfileBytes) {
        logMessage(QStringLiteral("Profilekeep: entry \"%1\" of user %2 not stored: the profile would hold %3 bytes, "
                                  "at most %4")
                       .arg(name)
                       .arg(userId)
                       .arg(others + size)
                       .arg(maxProfileBytes));
        *why = QStringLiteral("the profile would grow past the size the server keeps");
        return false;
    }
    return true;
}

bool Profilekeep::saveEntry(QSqlDatabase& db, int userId, const QString& name, const QByteArray& value, QString* why)
{
    // Logs before rolling back, since a rollback can overwrite the connection's last error. The
    // client gets a general reason, the database's own words stay in the log.
    const auto failed = [&](const QSqlQuery& q) {
        logMessage(QStringLiteral("Profilekeep: entry \"%1\" of user %2 not stored: %3")
                       .arg(name)
                       .arg(userId)
                       .arg(q.lastError().text().isEmpty() ? db.lastError().text() : q.lastError().text()));
        db.rollback();
        *why = QStringLiteral("the database did not store it");
        return false;
    };
    if (!db.transaction())
        return failed(QSqlQuery());
    // Another instance saving the same user's profile at once would miss this one's uncommitted
    // rows: the entry stored twice, or both entries let past the profile cap. SQLite runs one
    // writer at a time anyway.
    if (db.driverName().startsWith(QLatin1String("QPSQL"))) {
        QSqlQuery lock(db);
        // The key pairs the table with the user, so saves of different users do not wait for each
        // other. The lock lasts until commit or rollback, and it is taken before fits and the
        // lookup so that both see what the previous holder committed.
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Profile_data'), ?)"));
        lock.addBindValue(userId);
        if (!lock.exec())
            return failed(lock);
    }
    if (!fits(db, userId, name, value, why)) {
        // A plain rollback, because fits has already logged and set the reason, which failed would
        // overwrite.
        db.rollback();
        return false;
    }
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT var_name FROM \"Profile_data\" WHERE id = ? AND var_name = ?"));
    find.addBindValue(userId);
    find.addBindValue(name);
    if (!find.exec())
        return failed(find);
    const bool stored = find.next();
    QSqlQuery write(db);
    if (!stored) {
        write.prepare(QStringLiteral("INSERT INTO \"Profile_data\"(id, var_name, var_data) VALUES (?,?,?)"));
        write.addBindValue(userId);
        write.addBindValue(name);
        write.addBindValue(value);
    } else {
        // Rewrites every row of that user and name, should there be more than one.
        write.prepare(QStringLiteral("UPDATE \"Profile_data\" SET var_data = ? WHERE id = ? AND var_name = ?"));
        write.addBindValue(value);
        write.addBindValue(userId);
        write.addBindValue(name);
    }
    if (!write.exec())
        return failed(write);
    if (!db.commit())
        return failed(QSqlQuery());
    return true;
}

void Profilekeep::saveProfile(const QByteArray& data, int userId)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<QString, QByteArray> profile;
    in >> profile;
    if (in.status() != QDataStream::Ok) {
        logMessage(QStringLiteral("Profilekeep: \"Save_profile\" of user %1 holds no profile (%2 bytes); nothing stored")
                       .arg(userId)
                       .arg(data.size()));
        // One unreadable entry discards the whole request, including entries that were read before
        // it.
        profile.clear();
    }

    QSqlDatabase db = currentDatabase();
    QMap<QString, QString> refused;
    // Entries are stored independently, so a refusal undoes none of the others. The map runs in
    // name order, which decides who gets the last free room: "e1" is tried before "e5".
    for (auto it = profile.constBegin(); it != profile.constEnd(); ++it) {
        QString why;
        if (!saveEntry(db, userId, it.key(), it.value(), &why))
            refused.insert(it.key(), why);
    }
    // The plug-in that saved learns which of its entries were not stored and why; all stored is
    // the empty answer of before, which older clients expect.
    QByteArray answer;
    // Success sends zero bytes, not a streamed empty map, which would be a 4-byte count.
    if (!refused.isEmpty()) {
        QDataStream out(&answer, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << refused;
    }
    sendAction(QByteArrayLiteral("Save_profile"), QByteArrayLiteral("Save_profile"), answer, QColor(Qt::blue),
               userId);
}
