// Commands of the monitoring server: the clients' polls, object cards, the shared administration
// queries, the notices other servers send through the supervisor, test records and the stop.

#include "servers/Watchserver/tkernelwatchserver.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"

#include "bus/workingadmcommands.h"
#include "common/recordmessage.h"
#include "common/tlog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtEndian>

#include <algorithm>

using namespace Watch;

namespace {

// The servers and the supervisor themselves.
bool isTrusted(int userId)
{
    // For these two ids AdminCommand skips the rights query. Every other id, negative ones
    // included, has to pass userHoldsObject before it gets an object card or puts in a test
    // record.
    return userId == 0 || userId == -1;
}

// Notices that change the table or stop the program: only other servers (relayed by the
// supervisor with id 0) and the supervisor (-1) send them.
bool isServerNotice(const QByteArray& command)
{
    // The branches for these commands in AdminCommand do not look at the sender themselves, so
    // this list is what keeps a user id from reaching them. A new notice from another server needs
    // its name here as well as its branch.
    return command == "Load_settings" || command == "Sensors_update" || command == "On_line"
        || command == "ReceivedCard" || command == "SavedCard" || command == "SelfStop" || command == "QuitSignal";
}

// The objects a user sees: rights of kind 1 with code 201, as the supervisor filters live data.
const QString kHeldObjects = QStringLiteral("SELECT DISTINCT \"Id_object\" FROM \"Person_Setup\" "
                                            "WHERE \"Id_connect\" = ? AND \"Type\" = 1 AND \"Id_PersProp\" = 201");

} // namespace

// Every command AdminCommand below takes (its own and the shared ones), placed as one that changes
// what is stored or one that does not: a new branch adds its name to one of the two. "TestData" puts a record in as a device
// would, refused for an object not the sender's; the servers' notices only make this server read
// again, or take, what another stored.
namespace {

const char* const kWriters[] = {"TestData"};
// Input_Data_On and Input_Data_Off belong here although AdminCommand returns on them at once: the
// list names what is taken, not what is answered.
const char* const kReaders[] = {"Input_Data_On", "Input_Data_Off", "About", "Get_object_card", "Get_MethodSAFR", "Get_sensors", "Get_data_obj", "Load_settings", "Sensors_update", "On_line", "ReceivedCard", "SavedCard", "Get_personalsetup4objects", "SelfStop", "QuitSignal"};

} // namespace

// Joins the names of the shared handler with this server's own, because AdminCommand takes
// commands from both sources. readingCommands does the same for the other group.
QList<QByteArray> TKernelWatchserver::writingCommands()
{
    return WorkingAdmCommands::writingCommands() + commandList(kWriters);
}

QList<QByteArray> TKernelWatchserver::readingCommands()
{
    return WorkingAdmCommands::readingCommands() + commandList(kReaders);
}

// Goes through the cases in a fixed order: the two polls without an answer, About, the shared
// handler, the sender check, then this server's own branches. Arguments are read from data through
// one stream, and answers go out through SetAction with the sender's id. A name that no branch
// knows ends without an answer.
void TKernelWatchserver::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket*)
{
    // Returning before liveDatabase spares these polls the connection check.
    if (command == "Input_Data_On" || command == "Input_Data_Off")
        return;
    // Stands ahead of liveDatabase because the text needs no query: aboutText asks the connection
    // only for its host name, so the answer does not wait for a database that is down.
    if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), userId);
        return;
    }

    // A session the database server ended is opened again here, before the command needs it.
    QSqlDatabase db = liveDatabase(dbConnectionName);
    // Both streams are pinned to the Qt 4.5 format, and the other side has to use the same one.
    // From 4.6 on QDataStream writes a float as a double by default, which would change the length
    // of every streamed float.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray answerBytes;
    // The stream writes straight into answerBytes, so whatever the shared handler or a branch puts
    // into it is what SetAction sends afterwards.
    QDataStream out(&answerBytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);

    // Gives the shared handler a way to send a notice with id -1, apart from its direct answer,
    // which goes through out to the user who asked.
    const auto tellPanels = [this](const QByteArray& kind, const QByteArray& payload) {
        SetAction(kind, kind, payload, QColor(Qt::red), -1);
    };
    // True means the shared handler took the command, and its answer goes back under the command's
    // own name. It reads from the same stream as the branches below, so a command it declines must
    // still have all its arguments unread.
    if (WorkingAdmCommands::AdminCommand(command, in, userId, db, out, tellPanels)) {
        SetAction(command, command, answerBytes, QColor(Qt::blue), userId);
        return;
    }

    // One check ahead of the branches covers all the listed notices. A refused one leaves a log
    // line and gets no answer.
    if (isServerNotice(command) && !isTrusted(userId)) {
        logMessage(tr("\"%1\" from user %2 ignored: only servers send it").arg(QString::fromUtf8(command)).arg(userId));
        return;
    }

    // Both commands carry one object id and differ only in the rows objectCard selects. With empty
    // data the read leaves the id at 0.
    if (command == "Get_object_card" || command == "Get_MethodSAFR") {
        qint32 objectId = 0;
        in >> objectId;
        const bool safr = command == "Get_MethodSAFR";
        if (!isTrusted(userId) && !userHoldsObject(userId, objectId)) {
            // Answered like an object without rows: the client does not wait, and learns nothing.
            logMessage(tr("\"%1\" for object %2 refused to user %3: not his object")
                           .arg(QString::fromUtf8(command))
                           .arg(objectId)
                           .arg(userId));
            // The same head that objectCard writes, the id and then the number of rows, here 0:
            // eight bytes in all.
            out << objectId << qint32(0);
        } else {
            answerBytes = objectCard(objectId, safr);
        }
        SetAction(command, command, answerBytes, QColor(Qt::blue), userId);
        return;
    }
    if (command == "Get_sensors") {
        SetAction(command, command, Get_sensors(userId), QColor(Qt::blue), userId);
        return;
    }
    if (command == "Get_data_obj") {
        // The answer goes out under the name Objects_data, not under the name of the command that
        // asked for it.
        const QByteArray name = QByteArrayLiteral("Objects_data");
        SetAction(name, name, Get_data_obj(userId), QColor(Qt::blue), userId);
        return;
    }
    if (command == "Load_settings") {
        LoadKalmoObjStructure();
        return;
    }
    if (command == "Sensors_update") {
        MobData rec;
        in >> rec;
        KalmoObj* obj = find(quint32(rec.id));
        if (!obj)
            return;
        for (const Sensor& r : qAsConst(rec.sensors)) {
            // The connection, position and time sensors are this server's own business.
            if (r.type == Navigation || r.type == Guard || r.type == Ignored20 || r.type == ConnectionState
                || r.type == PositionTime)
                continue;
            // Every stored sensor of the same type gets the new value and status, and nothing else
            // of it changes. A type the object does not have is dropped, not appended. The table
            // is written directly, so no event arises from this update.
            for (int i = 0; i < obj->state.sensors.size(); ++i) {
                Sensor& s = obj->state.sensors[i];
                if (s.type == r.type) {
                    s.value = r.value;
                    s.status = r.status;
                }
            }
        }
        return;
    }
    if (command == "On_line") {
        MobData rec;
        in >> rec;
        KalmoObj* obj = find(quint32(rec.id));
        if (!obj)
            return;
        // The change is judged before the record is stored, while obj->actual still tells how
        // things stood until now. An object that was off line gets the message of a restored
        // connection; one already on line gets none.
        CheckActual(obj->name, true, obj->actual, AddInfoIntoMobData(rec));
        AddDataToStructure(rec, true);
        return;
    }
    if (command == "ReceivedCard" || command == "SavedCard") {
        qint32 objectId = 0;
        in >> objectId;
        // Only the object whose card changed is read again. Id 0, which is also what an empty
        // message reads as, loads nothing.
        if (objectId != 0)
            LoadKalmoObj(quint32(objectId));
        return;
    }
    if (command == "TestData") {
        RecordMessage msg;
        // The record is decoded here for its object id, which the rights check needs, so this step
        // has to come first. NewData is then handed the bytes as they arrived, not the decoded
        // record.
        if (!RecordMessage::decode(data, msg)) {
            logMessage(tr("\"TestData\" from user %1 ignored: no whole record").arg(userId));
            return;
        }
        if (!isTrusted(userId) && !userHoldsObject(userId, msg.record.id)) {
            logMessage(tr("\"TestData\" for object %1 refused to user %2: not his object").arg(msg.record.id).arg(userId));
            return;
        }
        NewData(BusDataRecord, data, nullptr);
        return;
    }
    if (command == "Get_personalsetup4objects") {
        WorkingAdmCommands::GetPersonalSetup(1, userId, db, out);
        SetAction(command, command, answerBytes, QColor(Qt::blue), userId);
        return;
    }
    if (command == "SelfStop" || command == "QuitSignal") {
        stop();
        return;
    }
}

// Sends the signal first, so slots connected directly have run before the exit is requested. exit
// only tells the event loop to end and returns here; the program leaves once control is back in
// the loop. With exitOnStop off only the signal goes out.
void TKernelWatchserver::stop()
{
    logMessage(tr("Stop command received"));
    emit stopRequested();
    if (exitOnStop)
        QCoreApplication::exit(0);
}

QString TKernelWatchserver::aboutText()
{
    // The false keeps database() from opening the connection; the host name comes from its
    // settings.
    const QString host = QSqlDatabase::database(dbConnectionName, false).hostName();
    // The markers are numbered by argument, not by their place in the text: %4, the Tessil
    // version, stands second in the text but is the fourth argument below.
    const QString tmpl = QStringLiteral(
        "----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %4\n\n----\nИнформация о работе модуля.\n"
        "Сервер базы данных: %2\nЗагружено объектов: %3\nОбщая память: %5\n"
        "Интервал обновления датчиков в общей памяти: %6 сек.");
    // One pass: a host name holding "%2" must not be taken for a marker.
    return tmpl.arg(QStringLiteral("5.4") + QStringLiteral(".") + QStringLiteral("107:d100bb51bd67"), host,
                    QString::number(objectTable.size()), getTessilVersion(),
                    shmEnabled ? QString::number(shmSize) : QStringLiteral("выкл."), QString::number(shmPeriod));
}

// A closed connection gives false, so without a database the request is refused. The connection is
// not reopened here, since AdminCommand has already been through liveDatabase.
bool TKernelWatchserver::userHoldsObject(int userId, int objectId)
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    if (!db.isOpen())
        return false;
    return WorkingAdmCommands::observes(userId, objectId, db);
}

// A closed connection, a failed query and a user without objects all give an empty list, and the
// caller cannot tell them apart. Only a query that fails to run or returns no row leaves a log
// line.
QVector<quint32> TKernelWatchserver::heldObjects(int userId)
{
    QVector<quint32> ids;
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    if (!db.isOpen())
        return ids;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One row with every id: a user may hold tens of thousands of objects, and rows cost.
    if (!q.prepare(QStringLiteral("SELECT array_to_string(array_agg(t.\"Id_object\"), ',') FROM (") + kHeldObjects
                   + QStringLiteral(") t")))
        return ids;
    q.addBindValue(userId);
    if (!q.exec() || !q.next()) {
        logMessage(tr("Objects of user %1 not read: %2").arg(userId).arg(q.lastError().text()));
        return ids;
    }
    // For a user without objects the aggregate is null and reads as an empty array. Its split
    // gives one empty item, which toInt rejects, so the result stays empty.
    const QByteArray list = q.value(0).toByteArray();
    // There is one id more than there are commas: "5,8,13" has two commas and three ids.
    ids.reserve(list.count(',') + 1);
    for (const QByteArray& item : list.split(',')) {
        bool ok = false;
        const int id = item.toInt(&ok);
        if (ok)
            ids.append(quint32(id));
    }
    return ids;
}

QByteArray TKernelWatchserver::Get_data_obj(int userId)
{
    return objectsData(heldObjects(userId));
}

// Works in two passes: the first picks the objects and adds up their size, the second writes them
// into a buffer of exactly that size. The result is a 32-bit count and then, for each object, its
// id and its record image. Ids missing from the table are left out, and an id given twice counts
// once.
QByteArray TKernelWatchserver::objectsData(const QVector<quint32>& ids) const
{
    QSet<quint32> wanted;
    wanted.reserve(ids.size());
    for (const quint32 id : ids)
        wanted.insert(id);

    // Qt's map form, highest key first; the records go out prepared.
    QVector<const KalmoObj*> chosen;
    chosen.reserve(qMin(int(objectTable.size()), wanted.size()));
    // The 4 bytes are the count. Each object adds 4 for its id and its image size, so a single
    // object with 10 sensors makes 4 + 4 + 28 + 10 * kSensorImageSize.
    int bytes = 4;
    for (auto it = objectTable.rbegin(); it != objectTable.rend(); ++it) {
        if (!wanted.contains(quint32(it->second.state.id)))
            continue;
        chosen.append(&it->second);
        bytes += 4 + mobImageSize(it->second.state);
    }
    QByteArray out;
    out.resize(bytes);
    // Nothing checks the end of the buffer while writing, so the sum above must match what
    // writeMobImage puts down. Both go by the same sensor lists, which must not change between the
    // two loops.
    char* p = out.data();
    qToBigEndian<quint32>(quint32(chosen.size()), p);
    p += 4;
    for (const KalmoObj* obj : qAsConst(chosen)) {
        qToBigEndian<qint32>(qint32(obj->objectId), p);
        p += 4;
        p = writeMobImage(obj->state, true, p);
    }
    return out;
}

// The rows are written to a buffer of their own, because the count stands before them in the
// answer and is known only after the last row. If the query fails, the count is 0 and the client
// still gets an answer.
QByteArray TKernelWatchserver::Get_sensors(int userId)
{
    QByteArray rows;
    qint32 count = 0;
    {
        QDataStream s(&rows, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = db.isOpen()
            && q.prepare(QStringLiteral("SELECT s.\"Id_objects\", s.\"Name\", s.\"Measure\", s.\"Quality\", s.\"Type\", s.\"Vid\", "
                                        "s.\"Enum\" FROM \"Sensors\" s WHERE s.\"Id_objects\" IN (")
                         + kHeldObjects + QStringLiteral(") ORDER BY s.\"Id_objects\", s.\"Id\""));
        if (ok) {
            // The only placeholder of the statement sits inside kHeldObjects.
            q.addBindValue(userId);
            ok = q.exec();
        }
        if (!ok && db.isOpen())
            logMessage(tr("Sensors of user %1 not read: %2").arg(userId).arg(q.lastError().text()));
        while (ok && q.next()) {
            SensorInfo info;
            // Columns are read by their position in the select, so the two must be changed
            // together. An Enum of "off;on" gives two items, an empty one gives a single empty
            // item.
            info.Enum = q.value(6).toString().split(QLatin1Char(';'));
            info.Name = q.value(1).toString();
            info.Measure = q.value(2).toString();
            info.Type = qint16(q.value(4).toInt());
            const QString vid = q.value(5).toString();
            info.Vid = 0;
            // Only the first character counts, and it is kept as a signed byte: "A" gives 65, a
            // character with code 200 gives -56. An empty text or a character above 0xFF leaves 0.
            if (!vid.isEmpty() && vid.at(0).unicode() <= 0xFF)
                info.Vid = qint16(qint8(quint8(vid.at(0).unicode())));
            info.Quality = q.value(3).toInt();
            s << qint32(q.value(0).toInt()) << info;
            ++count;
        }
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << count;
    // writeRawData adds no length, so the rows follow the count directly. Streaming the array with
    // << would put its length in between.
    s.writeRawData(rows.constData(), rows.size());
    return out;
}

// Built like Get_sensors, with the object id ahead of the count. A closed connection or a failed
// query gives a card with 0 rows, the same answer as for an object that has none.
QByteArray TKernelWatchserver::objectCard(qint32 objectId, bool safrOnly)
{
    QByteArray rows;
    qint32 count = 0;
    {
        QDataStream s(&rows, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const QString sql = safrOnly
            ? QStringLiteral("SELECT \"Description\", \"Type\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? "
                             "AND \"Name\" = 'safr_method' ORDER BY \"Id\"")
            : QStringLiteral("SELECT \"Description\", \"Type\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? "
                             "AND \"Visible\" = 't' ORDER BY \"Id\"");
        bool ok = db.isOpen() && q.prepare(sql);
        if (ok) {
            q.addBindValue(objectId);
            ok = q.exec();
        }
        while (ok && q.next()) {
            // The reader must take the fields in this order and these types: the description is
            // streamed as UTF-16 text, the value as a plain byte array.
            s << q.value(0).toString() << qint32(q.value(1).toInt()) << q.value(2).toByteArray();
            ++count;
        }
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << objectId << count;
    s.writeRawData(rows.constData(), rows.size());
    return out;
}
