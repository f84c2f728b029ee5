/*
 * Reads archive records for the player, builds the conditions of its packets and logs queries, and
 * turns result pages into table rows. It keeps no state between calls: connection, models and the
 * maker of object cells come from the caller. Rows carry the raw time in column 0 and the object
 * cell in column 1, the layout the player's pick handlers read back and parkingRow expects of the
 * parking table. The functions that query the database return false with an optional error text on
 * failure, while finding no rows is a success.
 */
#include "plugins/Player/playertables.h"

#include "common/logkinds.h"
#include "common/servertexts.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

// The texts are marked for translation in the context Player, so the look-up must name the same
// one. An untranslated text comes back as it is.
QString tableText(const char* text)
{
    return QCoreApplication::translate("Player", text);
}

void setHeaders(QStandardItemModel* model, const QStringList& headers)
{
    // clear leaves a model without columns, and setHeaderData refuses a section that does not
    // exist. Growing first gives an empty page its headers too.
    if (model->columnCount() < headers.size())
        model->setColumnCount(headers.size());
    for (int i = 0; i < headers.size(); ++i)
        model->setHeaderData(i, Qt::Horizontal, headers.at(i), Qt::EditRole);
}

// The record kind: the first character of "type" as a Latin-1 byte, 0 when there is none.
char recordKind(const QSqlRecord& record)
{
    const QString type = record.value(QStringLiteral("type")).toString();
    // The cast keeps only the low byte: U+0161 would become 0x61, the letter a that appendSensors
    // tests for.
    if (type.isEmpty() || type.at(0).unicode() > 0xff)
        return 0;
    return char(type.at(0).unicode());
}

QStandardItem* timeCell(const QVariant& value)
{
    auto* item = new QStandardItem(PlayerTables::timeText(qint32(value.toLongLong())));
    item->setData(value, PlayerTables::TimeRole);
    return item;
}

} // namespace

bool PlayerTables::querySensors(QSqlDatabase db, QSqlQueryModel* recordModel, PlayData* point, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!point || !recordModel || !db.isOpen())
        return fail(QStringLiteral("no database connection"));
    QSqlQuery record(db);
    record.prepare(QStringLiteral("SELECT * FROM archive.master_table WHERE id_object = ? AND time_unix = ? "
                                  "ORDER BY id_time LIMIT 1"));
    record.addBindValue(point->objectId);
    record.addBindValue(qint64(point->time));
    if (!record.exec())
        return fail(record.lastError().text());
    // A model needs to move freely in the result, so this query is not forward-only, unlike the
    // one below. Finding no record is a success and leaves the point's sensors as they were.
    recordModel->setQuery(record);
    if (recordModel->rowCount() < 1)
        return true;

    QSqlQuery types(db);
    types.setForwardOnly(true);
    types.prepare(QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Id_objects\", \"Id\""));
    types.addBindValue(point->objectId);
    if (!types.exec())
        return fail(types.lastError().text());
    QList<int> numbers;
    while (types.next())
        numbers << types.value(0).toInt();
    appendSensors(recordModel->record(0), numbers, &point->sensors);
    return true;
}

// Sensor 7 is read from the columns sens_7 and status_7. An absent or null value skips the sensor,
// an absent status counts as 0, and a sensor equal to one already listed is not added again. The
// list is not cleared first.
void PlayerTables::appendSensors(const QSqlRecord& record, const QList<int>& numbers, QList<Sensor>* sensors)
{
    const char kind = recordKind(record);
    for (int n : numbers) {
        // Records of kind 'a' leave out numbers 30 and 55 even when their columns hold values.
        if (kind == 'a' && (n == 30 || n == 55))
            continue;
        const int v = record.indexOf(QStringLiteral("sens_%1").arg(n));
        if (v < 0 || record.isNull(v))
            continue;
        const int s = record.indexOf(QStringLiteral("status_%1").arg(n));
        const Sensor sensor(255, qint16(n), float(record.value(v).toDouble()),
                            qint8(s < 0 ? 0 : record.value(s).toInt()));
        if (!sensors->contains(sensor))
            sensors->append(sensor);
    }
}

// Half-open, so adjoining periods share no record: time 200 belongs to 200-300, not to 100-200.
// The blank at the end lets the next fragment follow directly.
QString PlayerTables::condTimeUnix(uint from, uint to)
{
    return QStringLiteral("time_unix >= %1 AND time_unix < %2 ").arg(from).arg(to);
}

QString PlayerTables::condObject(int id)
{
    return QStringLiteral("id_object=%1 ").arg(id);
}

QString PlayerTables::packetsFromWhere(uint from, uint to, const QList<int>& objects)
{
    QString text = QStringLiteral("FROM archive.master_table WHERE ") + condTimeUnix(from, to);
    if (!objects.isEmpty()) {
        // AND binds tighter than OR, so without the parentheses the second object would match at
        // any time. Objects 3 and 7 give AND (id_object=3 OR id_object=7 ); an empty list sets no
        // limit on objects.
        text += QStringLiteral("AND (") + condObject(objects.first());
        for (int i = 1; i < objects.size(); ++i)
            text += QStringLiteral("OR ") + condObject(objects.at(i));
        text += QStringLiteral(") ");
    }
    return text;
}

QString PlayerTables::packetsOrder()
{
    return QStringLiteral("ORDER BY time_unix ");
}

QString PlayerTables::logsFromWhere(uint from, uint to, const QList<int>& objects)
{
    QString text = QStringLiteral("FROM archive.\"Logs\" WHERE (\"Time_unix\">=%1 AND \"Time_unix\"<%2) ").arg(from).arg(to);
    if (!objects.isEmpty()) {
        // The server's own lines (object 0) go with the chosen objects' lines.
        text += QStringLiteral("AND (\"Id_object\"=%1 ").arg(objects.first());
        for (int i = 1; i < objects.size(); ++i)
            text += QStringLiteral("OR \"Id_object\"=%1 ").arg(objects.at(i));
        text += QStringLiteral("OR \"Id_object\"=0) ");
    }
    return text;
}

QString PlayerTables::logsOrder()
{
    return QStringLiteral("ORDER BY \"Time_unix\" ");
}

// Replaces the model's content with the rows of the page, read to its end. A null or inactive page
// leaves an empty table with headers.
void PlayerTables::fillPackets(QStandardItemModel* model, QSqlQuery* page, const ObjectCell& objectCell)
{
    model->clear();
    if (page && page->isActive()) {
        const QSqlRecord names = page->record();
        const int time = names.indexOf(QStringLiteral("time_unix"));
        const int object = names.indexOf(QStringLiteral("id_object"));
        const int idTime = names.indexOf(QStringLiteral("id_time"));
        const int packet = names.indexOf(QStringLiteral("source_packet"));
        while (page->next()) {
            model->appendRow({timeCell(page->value(time)), objectCell(page->value(object).toInt()),
                              new QStandardItem(page->value(idTime).toString()),
                              new QStandardItem(hexText(page->value(packet).toByteArray()))});
        }
    }
    setHeaders(model, {tableText(QT_TRANSLATE_NOOP("Player", "Time")), tableText(QT_TRANSLATE_NOOP("Player", "Object")),
                       tableText("Id_time"), tableText(QT_TRANSLATE_NOOP("Player", "Packet"))});
}

void PlayerTables::fillLogs(QStandardItemModel* model, QSqlQuery* page, const ObjectCell& objectCell,
                            const QHash<qint64, QString>& logins)
{
    model->clear();
    if (page && page->isActive()) {
        // By position: "Id", "Time_unix", "Id_object", "Id_plugins", "Type", "Text". A user's
        // request line and his lines of an object name him by the id the archive stamped, never
        // by what their text says; a negative id is a route rule's, a server's line.
        while (page->next()) {
            const bool request = page->value(4).toInt() == LogKinds::kUserRequest;
            const qint64 author = page->value(3).toLongLong();
            const char* kind = request ? QT_TRANSLATE_NOOP("Player", "Request")
                                       : author > 0 ? QT_TRANSLATE_NOOP("Player", "User") : QT_TRANSLATE_NOOP("Player", "Server");
            // logins holds at most the login of this connection's own user, put there by
            // queryLogs, so another author with id 12 shows as user 12. Zero, null and negative
            // ids show no name.
            const QString user = author <= 0 ? QString()
                                 : logins.contains(author) ? logins.value(author)
                                                           : tableText(QT_TRANSLATE_NOOP("Player", "user %1")).arg(author);
            const QString message = logMessage(page->value(5).toString());
            // Only server lines go through ServerTexts::show; a user's line is shown as it stands,
            // less the part logMessage cuts.
            model->appendRow({timeCell(page->value(1)), objectCell(page->value(2).toInt()), new QStandardItem(tableText(kind)),
                              new QStandardItem(user),
                              new QStandardItem(request || author > 0 ? message : ServerTexts::show(message))});
        }
    }
    setHeaders(model, {tableText(QT_TRANSLATE_NOOP("Player", "Time")), tableText(QT_TRANSLATE_NOOP("Player", "Object")),
                       tableText(QT_TRANSLATE_NOOP("Player", "Kind")), tableText(QT_TRANSLATE_NOOP("Player", "User")),
                       tableText(QT_TRANSLATE_NOOP("Player", "Message"))});
}

// Cuts the first braced part: ab{12}cd has its braces at 2 and 5, so 4 characters go and abcd
// stays. A missing brace, or a closing one before the first opening one, leaves the text whole.
QString PlayerTables::logMessage(const QString& text)
{
    const int b = text.indexOf(QLatin1Char('{'));
    const int e = text.indexOf(QLatin1Char('}'));
    if (b < 0 || e < b)
        return text;
    return QString(text).remove(b, e - b + 1);
}

QString PlayerTables::hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString PlayerTables::timeText(qint64 unixTime)
{
    return QDateTime::fromSecsSinceEpoch(unixTime).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
}

bool PlayerTables::parkingPoints(QSqlDatabase db, int objectId, uint start, uint end, QList<PlayData>* points,
                                 QString* error)
{
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("no database connection");
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // start < time <= end: the parking's own row is in the track already.
    q.prepare(QStringLiteral("SELECT id_object, time_unix, sens_1, sens_2, sens_3, sens_4 FROM archive.master_table "
                             "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? AND sens_1<>0 AND sens_2<>0 "
                             "ORDER BY time_unix, id_time"));
    // Widened before adding 1, since the largest uint would wrap to 0. Start 1000 and end 1300
    // select times 1001 to 1300.
    q.addBindValue(qint64(start) + 1);
    q.addBindValue(qint64(end) + 1);
    q.addBindValue(objectId);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        PlayData p;
        p.objectId = q.value(0).toInt();
        p.time = uint(q.value(1).toLongLong());
        p.x = qint32(q.value(2).toLongLong());
        p.y = qint32(q.value(3).toLongLong());
        p.speed = qint32(q.value(4).toLongLong());
        p.course = qint32(q.value(5).toLongLong());
        p.number = 0; // labelled as a parking point
        points->append(p);
    }
    return true;
}

// Binary search; times must not decrease from row to row. For times 10, 20, 20, 30 and t 20, lo
// ends at 3 and the result is 2, the later of the equals. For t 5, or no rows, it is -1.
int PlayerTables::lastAtOrBefore(int count, uint t, const std::function<uint(int)>& timeAt)
{
    int lo = 0;
    int hi = count; // rows [0, lo) are at or before t, rows [hi, count) after it
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeAt(mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// Needs rows sorted by rising time. The length of a parking is not looked at, so one that ended
// before t still counts.
int PlayerTables::parkingRow(const QAbstractItemModel* shown, uint t, int objectId)
{
    if (!shown)
        return -1;
    const auto timeAt = [shown](int row) { return shown->index(row, 0).data(TimeRole).toUInt(); };
    // The search ignores the object, then the loop walks back to the wanted one. With row 0 at 100
    // for object 3 and row 1 at 150 for object 7, t 160 and object 3 give row 0.
    for (int row = lastAtOrBefore(shown->rowCount(), t, timeAt); row >= 0; --row) {
        if (shown->index(row, 1).data(ObjectRole).toInt() == objectId)
            return row;
    }
    return -1;
}
