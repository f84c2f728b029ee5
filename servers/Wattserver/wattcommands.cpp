// Bus commands of the metering admin plug-in: object tree, cards, placements, users and personal
// settings. Commands that change anything, the full tree, the user list and another user's
// settings are for administrators only (and for the supervisor's own ids 0 and -1).

#include "servers/Wattserver/wattserver.h"

#include "bus/commandlist.h"
#include "bus/workingadmcommands.h"
#include "common/objectcard.h"
#include "common/password.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/tlog.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>

namespace {

// Fixes the wire layout of strings, byte arrays, lists and maps to the Qt 4.5 form, whatever Qt
// this is built with. It must be applied before the first value is read or written, since both
// ends have to agree on the layout. It returns the stream so that a call can head a << chain.
QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

// Card values are raw bytes and may carry a terminator, so the text ends at the first zero byte:
// "ab\0cd" gives "ab", a leading zero gives an empty string, and bytes without a zero are decoded
// whole.
QString utf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
}

// A transaction that rolls back unless committed.
struct Tx
{
    // A reference to the caller's handle, so the handle must be declared before the Tx and outlive
    // it.
    QSqlDatabase& db;
    // False when the database refused to begin. Callers test it before their first statement,
    // which would otherwise run outside a transaction and could not be undone.
    bool open = false;
    bool done = false;
    explicit Tx(QSqlDatabase& d)
        : db(d)
    {
        open = db.transaction();
    }
    bool commit()
    {
        // done stays false when the commit itself fails, so the destructor still rolls back.
        done = db.commit();
        return done;
    }
    ~Tx()
    {
        // This is what lets the commands below simply return on an error: whatever they changed
        // since the transaction began is undone on the way out.
        if (open && !done)
            db.rollback();
    }
};

} // namespace

// Read from the database on each call, so a change of the Admin mark counts from the next command
// on. An unknown id, a NULL mark and a failed query all give false.
bool Wattserver::isAdmin(int userId)
{
    if (userId == 0 || userId == -1)
        return true;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"));
    q.addBindValue(userId);
    return q.exec() && q.next() && q.value(0).toBool();
}

// An empty list means either that nobody has the mark or that the read failed; only the log line
// tells the two apart.
QList<int> Wattserver::administrators()
{
    QList<int> ids;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Admin\""))) {
        logMessage(tr("Administrators not read: %1").arg(q.lastError().text()));
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toInt());
    return ids;
}

// Anyone but an administrator needs a Person_Setup row of type 1 with code 300 for the object.
// GetObjectTree chooses the objects of the ordinary tree by the same rows, so keep the two
// conditions in step. A failed query counts as no right.
bool Wattserver::maySee(int userId, quint32 objectId)
{
    if (isAdmin(userId))
        return true;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ? "
                             "AND \"Id_PersProp\" = 300 AND \"Type\" = 1 LIMIT 1"));
    q.addBindValue(userId);
    q.addBindValue(qint32(objectId));
    return q.exec() && q.next();
}

QString Wattserver::aboutText() const
{
    const QStringList lines = {
        QStringLiteral("----"),
        QStringLiteral("Информация о сборке."),
        QStringLiteral("Версия модуля: %1"),
        QStringLiteral("Версия Tessil: %6"),
        QString(),
        QStringLiteral("----"),
        QStringLiteral("Информация о работе модуля."),
        QStringLiteral("Сервер базы данных: %3"),
        QStringLiteral("База данных: %4"),
        QStringLiteral("Активных TCP-соединений: %5"),
    };
    // The three-argument arg() fills the three lowest markers present, %1, %3 and %4, in one pass;
    // the next call then takes %5 and the last %6. There is no %2. The order of the calls
    // therefore follows the marker numbers, not the order of the lines.
    return lines.join(QLatin1Char('\n'))
        .arg(QStringLiteral("5.4.39:291bc7391951"), dbSettings.host, dbSettings.baseName)
        .arg(lastActivity.size())
        .arg(getTessilVersion());
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. A writer names what it was made on (a
// card's version, or a target that must still exist), is refused with the reason when that is
// stale or gone, and answers what it stored where its answer has room.
namespace {

const char* const kWriters[] = {
    "Add_new_objects", "Delete_objects", "Update_objects", "TestData", "Fix_user", "Fix_personal_setup_changes",
    "Copy_personal_setup",
};

// "Input_Data_On" and "Input_Data_Off" only switch what the server shows.
const char* const kReaders[] = {
    "Input_Data_On",  "Input_Data_Off",           "About",
    "Get_objects_tree", "Get_full_objects_tree",  "Get_objects_branch",
    "Get_card",       "Get_ip",                   "Get_user_list",
    "Get_persprop4objects_desc", "Get_personalsetup4objects_X", "Get_personalsetup4objects",
    "QuitSignal",
};

} // namespace

QList<QByteArray> Wattserver::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> Wattserver::readingCommands()
{
    return commandList(kReaders);
}

// Tests the sender's right first, then opens one stream at the start of data from which the
// matching branch reads its own fields. Fix_user and Copy_personal_setup are handed the raw bytes
// instead and open their own streams. A name that matches no branch does nothing and gets no
// answer.
void Wattserver::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket*)
{
    // Get_card and Get_personalsetup4objects_X are left out because their branches make a finer
    // test that depends on the object or user asked for. A command added to this set also needs a
    // look at refuseToNonAdministrator, which decides whether its refusal is answered.
    static const QSet<QByteArray> adminOnly = {
        "Get_full_objects_tree", "Get_objects_branch", "Add_new_objects", "Delete_objects", "Update_objects", "TestData",
        "Fix_user", "Get_user_list", "Fix_personal_setup_changes", "Copy_personal_setup",
    };
    if (adminOnly.contains(command) && !isAdmin(userId)) {
        logMessage(tr("Command %1 from user %2 refused: administrators only").arg(QString::fromLatin1(command)).arg(userId));
        refuseToNonAdministrator(command, userId);
        return;
    }
    QDataStream in(data);
    v11(in);

    if (command == "Input_Data_On") {
        inputDataOn = true;
    } else if (command == "Input_Data_Off") {
        inputDataOn = false;
    } else if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), userId);
    } else if (command == "Get_objects_tree" || command == "Get_full_objects_tree") {
        GetObjectTree(userId, command);
    } else if (command == "Get_objects_branch") {
        qint32 owner = 0;
        in >> owner;
        // Owner 0 is valid and asks for the top level. A negative owner has to stop here, because
        // GetObjectTree takes a negative branchOwner to mean that no branch was asked for and
        // would answer with a tree in another layout.
        if (in.status() != QDataStream::Ok || owner < 0) {
            logMessage(tr("Get_objects_branch: no owner id in the request"));
            return;
        }
        GetObjectTree(userId, command, owner);
    } else if (command == "Get_card") {
        qint32 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok)
            return;
        // The id passes through quint32 and is bound as qint32 again inside maySee, so its bits
        // reach the query unchanged.
        if (!maySee(userId, quint32(id))) {
            logMessage(tr("Get_card of object %1 for user %2 refused: no data right").arg(id).arg(userId));
            return;
        }
        QSqlDatabase db = database();
        QByteArray answer;
        if (!cardAnswer(db, id, &answer))
            return;
        SetAction(command, command, answer, userId);
    } else if (command == "Add_new_objects") {
        qint32 owner = 0;
        QList<EnergoObject> objects;
        in >> owner;
        readCheckedList(in, objects, 21);
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Add_new_objects: request cut short; nothing created"));
            return;
        }
        // The whole request is checked before the transaction opens, so one bad card among several
        // means that no object is created. An empty card skips the rule because it is replaced by
        // the default card further down.
        for (const EnergoObject& o : objects) {
            // The name rule of every command that writes card rows.
            const QString why = o.card.isEmpty() ? QString() : ObjectCard::cardNamesProblem(o.card);
            if (!why.isEmpty()) {
                logMessage(tr("Add_new_objects refused: %1; nothing created").arg(why));
                return;
            }
        }
        QSqlDatabase db = database();
        Tx tx(db);
        if (!tx.open)
            return;
        // Owner 0 is the top level and has no row to look up. Any other owner must exist, or the
        // request ends without creating anything.
        if (owner != 0) {
            // Held until the commit: a deletion of the owner meanwhile would leave the new meters
            // under none.
            QSqlQuery q(db);
            // FOR SHARE lets several additions under one owner run side by side but makes a
            // Delete_objects, which takes FOR UPDATE on the same row, wait. SQLite has no such
            // clause, hence the plain form.
            q.prepare(isPostgres(db) ? QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ? FOR SHARE")
                                     : QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ?"));
            q.addBindValue(owner);
            if (!q.exec() || !q.next())
                return;
        }
        // An empty list is a request for one new object with the default card, not for none.
        if (objects.isEmpty())
            objects.append(EnergoObject());
        QList<quint32> made;
        for (const EnergoObject& o : objects) {
            QSqlQuery ins(db);
            // RETURNING hands back the new id from the INSERT itself; the card rows that follow
            // need it as their Id_objects.
            ins.prepare(QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\") VALUES (?) RETURNING \"Id\""));
            ins.addBindValue(owner);
            if (!ins.exec() || !ins.next())
                return;
            const quint32 id = ins.value(0).toUInt();
            made.append(id);
            if (o.card.isEmpty()) {
                EnergoObject def;
                CardsProperty p;
                // The property has to be called exactly "name": LoadCard and GetObjectTree take
                // the object's display name from the row with that name. For id 57 the stored
                // value is "Object 57".
                p.Name = QStringLiteral("name");
                p.Type = 10;
                p.Value = QByteArrayLiteral("Object ") + QByteArray::number(id);
                p.Description = QStringLiteral("Name of object");
                def.card.append(p);
                if (!AddCard(db, def, id))
                    return;
            } else if (!AddCard(db, o, id)) {
                return;
            }
        }
        if (!tx.commit())
            return;
        // The tree goes out under this command's own name. As that name does not contain "full",
        // GetObjectTree picks the objects for which the sender has a data right.
        GetObjectTree(userId, command);
        // Sent after the commit, because savedMeters reads the cards again to put their versions
        // into the notices.
        savedMeters(db, made);
    } else if (command == "Delete_objects") {
        QList<quint32> ids;
        readCheckedList(in, ids, 4);
        if (in.status() != QDataStream::Ok)
            return;
        QSqlDatabase db = database();
        Tx tx(db);
        if (!tx.open)
            return;
        // Locked, in id order, before their children are read: a meter added under one of them
        // meanwhile would be left under none.
        if (isPostgres(db)) {
            // The ids travel as the text of one PostgreSQL array, so ids 3 and 7 are bound as
            // "{3,7}" and cast to int[] by the statement. The fixed lock order keeps two deletions
            // with overlapping lists from waiting for each other in a circle.
            QStringList list;
            for (quint32 id : ids)
                list << QString::number(qint32(id));
            QSqlQuery lock(db);
            lock.prepare(QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ANY (?::int[]) "
                                        "ORDER BY \"Id\" FOR UPDATE"));
            lock.addBindValue(QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}'));
            if (!lock.exec())
                return;
        }
        QList<quint32> removed;
        // A list may name both an owner and its child. With 3 and 4, where 4 belongs to 3, object
        // 4 goes during the turn of 3; in its own turn its row is no longer there, so
        // RemoveObjectFromDB does not add it to removed a second time.
        for (quint32 id : ids) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id_owner\" = ?"));
            q.addBindValue(qint32(id));
            if (!q.exec())
                return;
            // Collected in full first, so that no row is deleted while the query is still being
            // read.
            QList<quint32> children;
            while (q.next())
                children.append(q.value(0).toUInt());
            for (quint32 c : children) {
                if (!RemoveObjectFromDB(db, c, &removed))
                    return;
            }
            if (!RemoveObjectFromDB(db, id, &removed))
                return;
        }
        if (!tx.commit())
            return;
        GetObjectTree(userId, command);
        savedMeters(db, removed);
    } else if (command == "Update_objects") {
        QList<EnergoObject> objects;
        readCheckedList(in, objects, 21);
        // Editors that know versions send those of the cards they loaded.
        QMap<qint32, QByteArray> versions;
        // Older editors end the request after the cards. The end has to be tested before reading
        // further, since reading past it would set an error status and turn a complete old request
        // into one cut short.
        const bool versioned = in.status() == QDataStream::Ok && !in.atEnd();
        if (versioned)
            in >> versions;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Update_objects: request cut short; nothing changed"));
            return;
        }
        // Unlike in Add_new_objects, an empty card is put to the rule too, because no default card
        // takes its place here.
        for (const EnergoObject& o : objects) {
            const QString why = ObjectCard::cardNamesProblem(o.card);
            if (!why.isEmpty()) {
                logMessage(tr("Update_objects refused: object %1: %2; nothing changed").arg(o.id).arg(why));
                return;
            }
        }
        // No cards stored, and why: older editors read the count only.
        auto refuseSave = [&](const QString& why) {
            // The answer begins like that of a successful save: a card count, here 0, followed by
            // the reason. An editor that knows about reasons can therefore read both answers the
            // same way, and one that stops at the count sees that nothing was saved.
            logMessage(tr("Update_objects refused: %1; nothing changed").arg(why));
            QByteArray answer;
            QDataStream out(&answer, QIODevice::WriteOnly);
            v11(out) << quint32(0) << why;
            SetAction(command, command, answer, userId);
        };
        const QString notStored = QStringLiteral("the database did not store it");
        QSqlDatabase db = database();
        {
            // The block ends the transaction before the cards are read again for the answer.
            Tx tx(db);
            if (!tx.open)
                return refuseSave(notStored);
            // Another server replacing one of these cards at once: this DELETE would miss the rows
            // it inserts, and the card would hold both. Rows locked in id order, against deadlock.
            if (isPostgres(db)) {
                QStringList ids;
                for (const EnergoObject& o : objects)
                    ids << QString::number(o.id);
                QSqlQuery lock(db);
                lock.prepare(QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ANY (?::int[]) "
                                            "ORDER BY \"Id\" FOR UPDATE"));
                lock.addBindValue(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
                if (!lock.exec())
                    return refuseSave(notStored);
            }
            // Asked only once the rows are locked. Before that, another save could commit between
            // the comparison of versions and the DELETE below, and its card would be overwritten
            // unnoticed.
            const QString why = updateRefusal(db, objects, versioned, versions);
            if (!why.isEmpty())
                return refuseSave(why);
            // A card is replaced, not merged: a property missing from the request is gone
            // afterwards. If the request names one object twice, the later card is the one that
            // stays.
            for (const EnergoObject& o : objects) {
                QSqlQuery d(db);
                d.prepare(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"));
                d.addBindValue(o.id);
                if (!d.exec() || !AddCard(db, o, quint32(o.id)))
                    return refuseSave(notStored);
            }
            if (!tx.commit())
                return refuseSave(notStored);
        }
        // Read back after the commit, with placements, so the editor gets what the database holds
        // and not an echo of its request. A card that cannot be read now is left out, and the
        // count, the versions and the notices cover only those that were read.
        QList<EnergoObject> fresh;
        for (const EnergoObject& o : objects) {
            EnergoObject f;
            if (LoadCard(db, quint32(o.id), f, true))
                fresh.append(f);
        }
        // For two saved cards the answer is the count 2, the two cards, an empty reason, then a
        // map of two versions. Older editors can stop after the cards, so anything new belongs at
        // the end.
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        v11(out) << quint32(fresh.size());
        for (const EnergoObject& f : fresh)
            out << f;
        // Then why nothing was stored (empty: stored) and the versions now stored.
        QMap<qint32, QByteArray> stored;
        for (const EnergoObject& f : fresh)
            stored.insert(f.id, ObjectCard::rowsVersion(f.card));
        // An empty but non-null string is written as length 0, while a null QString would be
        // written as the marker 0xFFFFFFFF.
        out << QStringLiteral("") << stored;
        SetAction(command, command, answer, userId);
        // Every administrator's panel: an open tree editor reads the cards again or says that its
        // edits of them would be refused.
        QList<quint32> saved;
        for (const EnergoObject& f : fresh)
            saved.append(quint32(f.id));
        savedMeters(db, saved);
    } else if (command == "TestData") {
        MobData m;
        in >> m;
        if (in.status() != QDataStream::Ok)
            return;
        QSqlDatabase db = database();
        QSqlQuery q(db);
        // A placement of a meter deleted meanwhile would be a placement of nothing.
        q.prepare(QStringLiteral("INSERT INTO \"Objects_cor\" (id_obj, xcor, ycor, obj_type) SELECT ?, ?, ?, ? "
                                 "WHERE EXISTS (SELECT 1 FROM \"Objects\" WHERE \"Id\" = ?)"));
        // Going through quint32 stores the 32 bits as a non-negative number: the bit pattern of -1
        // becomes 4294967295, and the qint32 cast in LoadCard and GetObjectTree turns the
        // coordinates back into -1.
        q.addBindValue(qint64(quint32(m.id)));
        q.addBindValue(qint64(quint32(m.sens_1)));
        q.addBindValue(qint64(quint32(m.sens_2)));
        q.addBindValue(qint64(quint32(m.sens_3)));
        q.addBindValue(qint64(quint32(m.id)));
        const bool ran = q.exec();
        // The statement succeeds without inserting when its EXISTS test finds no object, so the
        // row count, not the result of exec, tells whether anything was stored.
        if (ran && q.numRowsAffected() == 0)
            logMessage(tr("TestData: no object %1; nothing stored").arg(quint32(m.id)));
        else if (ran)
            savedMeters(db, {quint32(m.id)});
    } else if (command == "Get_ip") {
        for (const QHostAddress& a : peerAddresses)
            DisplayEvent(QStringLiteral("IP %0").replace(QStringLiteral("%0"), a.toString()));
    } else if (command == "Fix_user") {
        fixUser(data, userId);
    } else if (command == "Get_user_list") {
        // While a password is being hashed, its account is not stored yet and a list sent now
        // would show the old state. The request is queued instead, and the handler at the end of
        // fixUser answers it once the last hash is done.
        if (hashingUsers > 0)
            listsAwaitingHashes.append(userId);
        else
            SetAction(command, command, userList(), userId);
    } else if (command == "Fix_personal_setup_changes") {
        // The empty answer goes out whether or not the change was stored, and only the result
        // decides about the notice that rights have changed.
        const bool stored = FixPersona(in);
        SetAction(command, command, QByteArray(), userId);
        if (stored)
            savedPersonConfig();
    } else if (command == "Copy_personal_setup") {
        const bool stored = copyPersonalSetup(data, userId);
        SetAction(command, command, QByteArray(), userId);
        if (stored)
            savedPersonConfig();
    } else if (command == "Get_persprop4objects_desc") {
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        // The 3 at the end of this line is the number of entries written below, so it has to
        // change along with them. Names are sent as UTF-8 byte arrays, not as QString, whose wire
        // form is UTF-16. Code 300 is the one that maySee and the ordinary tree look for.
        v11(out) << qint32(1) << qint32(0) << QStringLiteral("Разрешения").toUtf8() << qint32(3);
        out << qint32(17) << QStringLiteral("Тревога. ").toUtf8() << qint32(0);
        out << qint32(300) << QStringLiteral("Данные").toUtf8() << qint32(0);
        out << qint32(301) << QStringLiteral("Тревога небаланс").toUtf8() << qint32(0);
        SetAction(command, command, answer, userId);
    } else if (command == "Get_personalsetup4objects_X") {
        qint32 user = 0;
        in >> user;
        if (in.status() != QDataStream::Ok)
            return;
        // Anyone may read their own settings; the Admin mark is looked up only when another user's
        // are asked for.
        if (user != userId && !isAdmin(userId)) {
            logMessage(tr("Get_personalsetup4objects_X of user %1 for user %2 refused: administrators only")
                           .arg(user)
                           .arg(userId));
            return;
        }
        SetAction(command, command, GetPersonalSetup(1, user), userId);
    } else if (command == "Get_personalsetup4objects") {
        SetAction(command, command, GetPersonalSetup(1, userId), userId);
    } else if (command == "QuitSignal") {
        // Narrower than isAdmin: only id -1 may end the process, so id 0 and ordinary
        // administrators are ignored as well.
        if (userId != -1) {
            logMessage(tr("QuitSignal from user %1 ignored").arg(userId));
            return;
        }
        QCoreApplication::exit(0);
    }
}

namespace {

// One card row of a query whose columns from `first` on are Name, Type, Value, Description, Visible.
CardsProperty cardRow(const QSqlQuery& q, int first)
{
    // LoadCard passes 0 for first, and GetObjectTree passes 1 because its column 0 holds the
    // object's id. Both queries must keep these five columns in this order.
    CardsProperty p;
    p.Name = q.value(first).toString();
    p.Type = q.value(first + 1).toInt();
    p.Value = q.value(first + 2).toByteArray();
    p.Description = q.value(first + 3).toString();
    p.Visible = q.value(first + 4).toBool() ? 1 : 0;
    // Neither query reads the row's own id, so a fixed 0 makes one stored row come out alike from
    // either read.
    p.Id = 0;
    return p;
}

} // namespace

// Adds to o.card without clearing it, so the caller passes a fresh object. False means that a
// query failed; an object that does not exist gives true with no card rows, and a missing name or
// placement is no failure either.
bool Wattserver::LoadCard(QSqlDatabase& db, quint32 id, EnergoObject& o, bool placement)
{
    o.id = qint32(id);
    QSqlQuery n(db);
    n.prepare(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name' "
                             "ORDER BY \"Id\" LIMIT 1"));
    n.addBindValue(qint32(id));
    if (!n.exec())
        return false;
    if (n.next())
        o.name = utf8UpToZero(n.value(0).toByteArray());
    else
        qWarning("Can't read object name");
    QSqlQuery c(db);
    c.prepare(QStringLiteral("SELECT \"Name\", \"Type\", \"Value\", \"Description\", \"Visible\" FROM \"Objects_property\" "
                             "WHERE \"Id_objects\" = ? ORDER BY \"Id\""));
    c.addBindValue(qint32(id));
    if (!c.exec())
        return false;
    while (c.next())
        o.card.append(cardRow(c, 0));
    // Callers that want only the card, such as cardAnswer and cardVersion, stop here and leave the
    // coordinates and the type as they were.
    if (!placement)
        return true;
    QSqlQuery p(db);
    p.prepare(QStringLiteral("SELECT xcor, ycor, obj_type FROM \"Objects_cor\" WHERE id_obj = ? ORDER BY \"Id\" LIMIT 1"));
    p.addBindValue(qint32(id));
    if (!p.exec())
        return false;
    if (p.next()) {
        o.xcor = qint32(p.value(0).toLongLong());
        o.ycor = qint32(p.value(1).toLongLong());
        // Only the low byte is kept and read as signed, so a stored 255 comes back as -1.
        o.obj_type = qint8(p.value(2).toLongLong() & 0xFF);
    }
    return true;
}

// Writes the id and then the object. On a failed read it returns false before touching bytes, and
// the Get_card branch then sends nothing.
bool Wattserver::cardAnswer(QSqlDatabase& db, qint32 id, QByteArray* bytes)
{
    EnergoObject o;
    if (!LoadCard(db, quint32(id), o, false))
        return false;
    bytes->clear();
    QDataStream out(bytes, QIODevice::WriteOnly);
    v11(out) << id << o;
    return true;
}

// Empty bytes stand for a failed read, which updateRefusal relies on.
QByteArray Wattserver::cardVersion(QSqlDatabase& db, qint32 id)
{
    EnergoObject o;
    return LoadCard(db, quint32(id), o, false) ? ObjectCard::rowsVersion(o.card) : QByteArray();
}

// Returns the first reason found, and one refused card refuses the whole save. It has to run
// inside the caller's transaction, after the rows are locked, or its findings could be out of date
// by the time of the store. If a versioned save of objects 5 and 8 names a version only for 5, it
// is refused because of 8.
QString Wattserver::updateRefusal(QSqlDatabase& db, const QList<EnergoObject>& objects, bool versioned,
                                  const QMap<qint32, QByteArray>& versions)
{
    for (const EnergoObject& o : objects) {
        // Card rows of a meter deleted meanwhile would bring it back as a card of nothing.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ?"));
        q.addBindValue(o.id);
        if (!q.exec())
            return QStringLiteral("the database could not be read");
        if (!q.next()) {
            logMessage(tr("Update_objects: object %1 is gone").arg(o.id));
            return QStringLiteral("no such object (deleted?)");
        }
        // Only an older editor, which names no versions at all, saves over what it did not load.
        if (!versions.contains(o.id)) {
            if (!versioned)
                continue;
            logMessage(tr("Update_objects: the save does not name the card of object %1 as loaded").arg(o.id));
            return QStringLiteral("the save does not name the card as it was loaded");
        }
        const QByteArray stored = cardVersion(db, o.id);
        // Tested before the comparison, so that a failed read is not reported as a change made by
        // someone else.
        if (stored.isEmpty())
            return QStringLiteral("the database could not be read");
        if (stored != versions.value(o.id)) {
            logMessage(tr("Update_objects: the card of object %1 changed since it was read").arg(o.id));
            return QStringLiteral("the card was changed by someone else since it was loaded");
        }
    }
    return QString();
}

// Only inserts: the caller removes old rows first and holds the transaction, as a failure halfway
// leaves the earlier rows for its rollback to undo. Rows go in by card order, which the readers
// restore by sorting on Id. Visible is stored as true whatever the card says.
bool Wattserver::AddCard(QSqlDatabase& db, const EnergoObject& object, quint32 id)
{
    for (const CardsProperty& c : object.card) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", "
                                 "\"Description\", \"Visible\") VALUES (?, ?, ?, ?, ?, true)"));
        q.addBindValue(qint32(id));
        q.addBindValue(c.Name);
        q.addBindValue(c.Type);
        // A null QByteArray would be bound as SQL NULL; this stores it as an empty value instead.
        q.addBindValue(c.Value.isNull() ? QByteArray("") : c.Value);
        q.addBindValue(c.Description);
        if (!q.exec())
            return false;
    }
    return true;
}

// Deletes the card rows, then the object, inside the caller's transaction. The id is added to
// removed only if an Objects row really went, so an object that was already gone produces no
// notice. removed may be null.
bool Wattserver::RemoveObjectFromDB(QSqlDatabase& db, quint32 id, QList<quint32>* removed)
{
    QSqlQuery a(db);
    a.prepare(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"));
    a.addBindValue(qint32(id));
    QSqlQuery b(db);
    b.prepare(QStringLiteral("DELETE FROM \"Objects\" WHERE \"Id\" = ?"));
    b.addBindValue(qint32(id));
    if (!a.exec() || !b.exec())
        return false;
    if (removed && b.numRowsAffected() > 0)
        removed->append(id);
    return true;
}

// Builds one subselect of ids, runs the three reads with it, joins their rows in memory by object
// id and sends the result under the caller's command name. A branchOwner of 0 or more asks for the
// direct children of that owner; a negative one leaves the choice to the command name. If a read
// fails, the failure is logged and nothing is sent.
void Wattserver::GetObjectTree(int userId, const QByteArray& command, qint32 branchOwner)
{
    // Three reads for the whole tree, not three per object: the objects, every card row and every
    // placement of those objects, each in the order one object's card read would give.
    const bool branch = branchOwner >= 0;
    // The subselect is put into each of the three statements and holds at most one marker, which
    // is why a single bound value is enough for them.
    QString chosen;
    QVariant bound; // the one value each read binds, if any
    if (branch && branchOwner == 0) {
        // Top-level objects may have 0 or NULL as owner. In the answer both read as 0, since
        // toUInt() of a NULL is 0.
        chosen = QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id_owner\" = 0 OR \"Id_owner\" IS NULL");
    } else if (branch) {
        chosen = QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id_owner\" = ?");
        bound = branchOwner;
    } else if (command.contains("full")) {
        chosen = QStringLiteral("SELECT \"Id\" FROM \"Objects\"");
    } else {
        chosen = QStringLiteral("SELECT o.\"Id\" FROM \"Objects\" o WHERE EXISTS (SELECT 1 FROM "
                                "\"Person_Setup\" s WHERE s.\"Id_object\" = o.\"Id\" AND s.\"Id_connect\" = ? AND "
                                "s.\"Id_PersProp\" = 300 AND s.\"Type\" = 1)");
        bound = userId;
    }
    QSqlDatabase db = database();
    const auto run = [&](QSqlQuery& q, const QString& sql) {
        q.setForwardOnly(true);
        q.prepare(sql);
        // bound stays invalid for the top level and for the full tree, whose statements have no
        // marker to fill.
        if (bound.isValid())
            q.addBindValue(bound);
        if (q.exec())
            return true;
        logMessage(tr("Reading the objects tree failed: %1").arg(q.lastError().text()));
        return false;
    };
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT \"Id\", \"Id_owner\" FROM \"Objects\" WHERE \"Id\" IN (%1) ORDER BY \"Id\"").arg(chosen)))
        return;
    // Kept sorted by id, and both output loops walk it, so the list of links and the list of
    // objects have the same length and order.
    QMap<quint32, quint32> links;
    while (q.next())
        links.insert(q.value(0).toUInt(), q.value(1).toUInt());
    QHash<quint32, EnergoObject> objects;
    objects.reserve(links.size());
    // Makes an entry for each link, also for an object without card rows or a placement; such an
    // object is still sent, with those parts left at their defaults.
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        objects[it.key()].id = qint32(it.key());

    QSqlQuery c(db);
    if (!run(c, QStringLiteral("SELECT \"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\", \"Visible\" "
                               "FROM \"Objects_property\" WHERE \"Id_objects\" IN (%1) ORDER BY \"Id_objects\", \"Id\"")
                    .arg(chosen)))
        return;
    QSet<quint32> named;
    while (c.next()) {
        auto it = objects.find(c.value(0).toUInt());
        if (it == objects.end())
            continue; // an object added after the first read
        const CardsProperty p = cardRow(c, 1);
        // Rows come sorted by their Id within an object, so the first "name" row gives the display
        // name, as the LIMIT 1 in LoadCard does. Later ones stay in the card as ordinary rows.
        if (p.Name == QLatin1String("name") && !named.contains(it.key())) {
            named.insert(it.key());
            it->name = utf8UpToZero(p.Value);
        }
        it->card.append(p);
    }
    if (named.size() < objects.size())
        qWarning("Can't read object name");

    QSqlQuery p(db);
    if (!run(p, QStringLiteral("SELECT id_obj, xcor, ycor, obj_type FROM \"Objects_cor\" WHERE id_obj IN (%1) "
                               "ORDER BY id_obj, \"Id\"")
                    .arg(chosen)))
        return;
    QSet<quint32> placed;
    while (p.next()) {
        const quint32 id = p.value(0).toUInt();
        auto it = objects.find(id);
        // Only the first placement of an object counts, again as in LoadCard: of two rows with Ids
        // 3 and 9 the one with Id 3 is used.
        if (it == objects.end() || placed.contains(id))
            continue;
        placed.insert(id);
        it->xcor = qint32(p.value(1).toLongLong());
        it->ycor = qint32(p.value(2).toLongLong());
        it->obj_type = qint8(p.value(3).toLongLong() & 0xFF);
    }

    // For a top-level object 2 with a child 5 the full tree is: count 2, the pairs 2-0 and 5-2,
    // count 2 again, object 2, object 5. A branch answer has the owner's id in front, so the
    // editor can tell which branch it received.
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    v11(out);
    if (branch)
        out << branchOwner;
    out << qint32(links.size());
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        out << it.key() << it.value();
    out << quint32(links.size());
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        out << objects.value(it.key());
    SetAction(command, command, answer, userId);
}

namespace {

// After a stored change that came with a version, the account's id and its version now follow
// (older editors stop before them).
QByteArray fixUserAnswer(const QString& why, qint32 id = 0, const QByteArray& version = QByteArray())
{
    // The reason comes first and is empty on success. An id and version follow only after a
    // successful change that has a version to report, so a refusal is always the one string alone.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    v11(out) << (why.isEmpty() ? QStringLiteral("") : why);
    if (why.isEmpty() && !version.isEmpty())
        out << id << version;
    return bytes;
}

} // namespace

// A writer whose answer has room for a reason is told it, in the form its editor reads; a change
// of rights is answered empty, as when it is stored (its frame has no room for one). The others are
// never answered on a failure and stay so.
void Wattserver::refuseToNonAdministrator(const QByteArray& command, int userId)
{
    const QString why = QStringLiteral("administrators only");
    if (command == "Update_objects") {
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        v11(out) << quint32(0) << why;
        SetAction(command, command, answer, userId);
    } else if (command == "Fix_user") {
        SetAction(command, command, fixUserAnswer(why), userId);
    } else if (command == "Fix_personal_setup_changes" || command == "Copy_personal_setup") {
        SetAction(command, command, QByteArray(), userId);
    }
}

// Answered with one QString: empty when the change was made, else why it was not. The rules and
// the store run in one transaction after the password is hashed, so that two administrators
// demoting each other at once cannot both pass the last-administrator rule.
void Wattserver::fixUser(const QByteArray& data, int userId)
{
    // The sign of the id selects the action: -7 deletes account 7, 0 creates an account and 7
    // changes account 7. Deletions, and changes without a new password, finish within this call;
    // the others are completed later by the worker's finished handler.
    QDataStream in(data);
    v11(in);
    qint32 id = 0;
    in >> id;
    // The smallest qint32 has no positive counterpart, so the negation below would overflow.
    if (in.status() != QDataStream::Ok || id == std::numeric_limits<qint32>::min())
        return;
    // Captures by value because it may run after fixUser has returned, when the hashing has ended.
    const auto reply = [this, userId](const QString& why, qint32 stored = 0, const QByteArray& version = QByteArray()) {
        if (!why.isEmpty())
            logMessage(tr("Fix_user from user %1 refused: %2").arg(userId).arg(why));
        SetAction(QByteArrayLiteral("Fix_user"), QByteArrayLiteral("Fix_user"), fixUserAnswer(why, stored, version),
                  userId);
    };
    if (id < 0) {
        const QString why = deleteUser(userId, -id);
        reply(why);
        if (why.isEmpty())
            savedUser(-id);
        return;
    }
    QString login, password, description;
    bool admin = false;
    in >> login >> password >> description >> admin;
    // Editors that know versions send the one their list gave for the account.
    const bool versioned = !in.atEnd();
    QByteArray version;
    if (versioned)
        in >> version;
    if (in.status() != QDataStream::Ok) {
        logMessage(tr("Fix_user: request cut short; nothing changed"));
        return;
    }
    const auto store = [this, userId, id, login, description, admin, versioned, version, reply](const QString& hash) {
        // A new account has no stored version to compare, so one sent along with id 0 is ignored
        // and the success answer is the empty reason alone.
        const bool checked = versioned && id > 0;
        const QString why = storeUser(userId, id, login, hash, description, admin, checked ? &version : nullptr);
        // The editor's next save of the account carries the version now stored.
        reply(why, id, why.isEmpty() && checked ? WorkingAdmCommands::storedAccountVersion(id, database()) : QByteArray());
        if (why.isEmpty())
            savedUser(id);
    };
    // With no new password there is nothing to hash. The empty hash tells storeUser to leave the
    // stored password alone.
    if (id > 0 && password.isEmpty())
        return store(QString());
    // Hashing takes a good part of a second: not on the thread that carries every site link.
    auto hash = std::make_shared<QString>();
    QThread* worker = QThread::create([hash, password] {
        // A new account with an empty password comes this way too. Its hash stays empty and
        // reaches storeUser, which hands it to the account field rules.
        if (!password.isEmpty())
            *hash = hashPassword(password);
    });
    // Raised before the thread starts, so that a user list asked for from now on waits. The
    // handler lowers it again on both of its paths.
    ++hashingUsers;
    // Naming this as the receiver makes the handler run in this object's thread, not in the
    // worker, so the store and the answers stay out of the hashing thread.
    connect(worker, &QThread::finished, this, [this, worker, hash, password, store, reply] {
        worker->deleteLater();
        // An empty hash for a password that was given means that hashing failed. It must not go on
        // to the store, where an empty hash reads as keeping the old password.
        if (hash->isEmpty() && !password.isEmpty())
            reply(QStringLiteral("the password could not be hashed"));
        else
            store(*hash);
        // Lowered after the store, so the lists sent here already show the change. With two hashes
        // running, the first to finish brings the count to 1 and leaves the waiting lists to the
        // second.
        if (--hashingUsers == 0) {
            const QList<int> waiting = listsAwaitingHashes;
            listsAwaitingHashes.clear();
            for (int user : waiting)
                SetAction(QByteArrayLiteral("Get_user_list"), QByteArrayLiteral("Get_user_list"), userList(), user);
        }
    });
    worker->start();
}

// The account and its rights gone, in one transaction with the rule that keeps the last
// administrator; empty when done, else why not.
QString Wattserver::deleteUser(int senderId, qint32 target)
{
    QSqlDatabase db = database();
    Tx tx(db);
    if (!tx.open)
        return QStringLiteral("the database did not delete it");
    // A deletion passes true and no Admin mark, while storeUser passes false and the mark asked
    // for; one rule thus covers both ways of losing an administrator.
    const QString why = WorkingAdmCommands::accountChangeRefusal(senderId, target, true, false, db);
    if (!why.isEmpty())
        return why;
    // The account row comes first because its row count is what the loop uses to find out whether
    // the account still existed.
    const QStringList statements = {
        QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" = ?"),
        QStringLiteral("DELETE FROM \"Objects_permission\" WHERE \"Id_connection\" = ?"),
        QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ?"),
    };
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        q.prepare(statement);
        q.addBindValue(target);
        if (!q.exec()) {
            logMessage(tr("Fix_user failed: %1").arg(q.lastError().text()));
            return QStringLiteral("the database did not delete it");
        }
        // A second delete (from a list that still shows the account) deletes nothing.
        if (statement == statements.first() && q.numRowsAffected() == 0)
            return QStringLiteral("no such user (deleted?)");
    }
    return tx.commit() ? QString() : QStringLiteral("the database did not delete it");
}

// Accounts and rights changed here reach the supervisor's live routing at once, as the objects
// server's do (user 0: a new account).
void Wattserver::savedUser(qint32 id)
{
    // Two notices with the same payload go to id -1 under different names. Call it only after the
    // commit, with the positive id also for a deleted account.
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    v11(out) << id;
    SetAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedUser"), payload, -1);
    SetAction(QByteArray(SavedNotices::kUser), QByteArray(SavedNotices::kUser), payload, -1);
}

void Wattserver::savedPersonConfig()
{
    SetAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedPersonConfig"), QByteArray(), -1);
    SetAction(QByteArray(SavedNotices::kPersonConfig), QByteArray(SavedNotices::kPersonConfig), QByteArray(), -1);
}

void Wattserver::savedMeters(QSqlDatabase& db, const QList<quint32>& ids)
{
    // Sends one notice per id, and none for an empty list. It reads through db, so it belongs
    // after the caller's commit; otherwise it could announce a state that is then rolled back.
    for (quint32 id : ids) {
        // A meter deleted has no card: its version is empty.
        EnergoObject object;
        // A failed read gives an empty version as well, so the notice still goes out for that
        // meter.
        const QByteArray version = LoadCard(db, id, object, false) ? ObjectCard::rowsVersion(object.card) : QByteArray();
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        v11(out) << qint32(id) << version;
        SetAction(QByteArray(SavedNotices::kMeterCard), QByteArray(SavedNotices::kMeterCard), payload, -1);
    }
}

// Empty when stored, else why not: the field rules, the last-administrator rule and the store in
// one transaction. hash: the new password's, empty to keep the stored one.
QString Wattserver::storeUser(int senderId, qint32 id, const QString& login, const QString& hash,
                              const QString& description, bool admin, const QByteArray* version)
{
    QSqlDatabase db = database();
    Tx tx(db);
    if (!tx.open)
        return QStringLiteral("the database did not store it");
    // A new account arrives here only with a hashed password.
    QString why = WorkingAdmCommands::accountFieldsProblem(id, login, id == 0 ? hash : QString(), QString(), QString(), db);
    if (why.isEmpty())
        why = WorkingAdmCommands::accountChangeRefusal(senderId, id, false, admin, db);
    if (why.isEmpty() && version)
        why = WorkingAdmCommands::staleAccountRefusal(id, *version, db);
    if (!why.isEmpty())
        return why;
    QSqlQuery q(db);
    if (id == 0) {
        q.prepare(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", \"Admin\") "
                                 "VALUES (?, ?, ?, ?)"));
        q.addBindValue(login);
        q.addBindValue(hash);
        q.addBindValue(description);
        // The Password column is left out of this statement altogether, so an edit without a new
        // password cannot overwrite the stored hash.
        q.addBindValue(admin);
    } else if (hash.isEmpty()) {
        q.prepare(QStringLiteral("UPDATE \"Connections\" SET \"Login\" = ?, \"Description\" = ?, \"Admin\" = ? WHERE \"Id\" = ?"));
        q.addBindValue(login);
        q.addBindValue(description);
        q.addBindValue(admin);
        q.addBindValue(id);
    } else {
        q.prepare(QStringLiteral("UPDATE \"Connections\" SET \"Login\" = ?, \"Password\" = ?, \"Description\" = ?, "
                                 "\"Admin\" = ? WHERE \"Id\" = ?"));
        q.addBindValue(login);
        q.addBindValue(hash);
        q.addBindValue(description);
        q.addBindValue(admin);
        q.addBindValue(id);
    }
    if (!q.exec()) {
        logMessage(tr("Fix_user failed: %1").arg(q.lastError().text()));
        return QStringLiteral("the database did not store it");
    }
    // An older editor's change of an account deleted meanwhile changes no row.
    if (id != 0 && q.numRowsAffected() == 0)
        return QStringLiteral("no such user (deleted?)");
    return tx.commit() ? QString() : QStringLiteral("the database did not store it");
}

// Returns the first missing user or object as a reason, or an empty string when they exist. It
// needs an open transaction around it, as the row locks last only until that ends. FOR KEY SHARE
// blocks a deletion of the row but not an update that leaves its key alone.
QString Wattserver::rightsOwnerGone(QSqlDatabase& db, qint32 kind, const QList<qint32>& users, QList<qint32> objects)
{
    // Kind 2 names layers, not objects; object 0 is the servers. Held to the commit on
    // PostgreSQL, so that a delete waits for the change.
    const QString lock = isPostgres(db) ? QStringLiteral(" FOR KEY SHARE") : QString();
    // The list is taken by value so that 0 can be dropped from this copy: for kind 1 with objects
    // 0 and 12, only 12 is looked up.
    objects.removeAll(0);
    const struct
    {
        const char* table;
        QList<qint32> ids;
        const char* why;
    } owners[] = {{"Connections", users, "no such user (deleted?)"},
                  {"Objects", kind == 2 ? QList<qint32>() : objects, "no such object (deleted?)"}};
    for (const auto& o : owners) {
        for (qint32 id : o.ids) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"Id\" = ?%2").arg(QLatin1String(o.table), lock));
            q.addBindValue(id);
            if (!q.exec())
                return QStringLiteral("the database could not be read");
            if (!q.next())
                return QLatin1String(o.why);
        }
    }
    return QString();
}

// Replaces the rights of one kind that each target has with those of the source. True means
// committed, and only then does the caller send the notice. The stream is opened inside each path,
// so either reads the request from its start.
bool Wattserver::copyPersonalSetup(const QByteArray& data, int userId)
{
    QSqlDatabase db = database();
    if (isPostgres(db)) {
        QDataStream in(data);
        v11(in);
        // The shared command writes an answer of its own; it is dropped here because AdminCommand
        // sends its own empty one.
        QByteArray unused;
        QDataStream out(&unused, QIODevice::WriteOnly);
        return WorkingAdmCommands::CopyPersonalSetup(in, userId, db, out);
    }
    // An SQLite file: the same copy target by target (the shared command speaks PostgreSQL).
    QDataStream in(data);
    v11(in);
    qint32 kind = 0;
    qint32 source = 0;
    QList<qint32> targets;
    in >> kind >> source;
    readCheckedList(in, targets, 4);
    if (in.status() != QDataStream::Ok) {
        logMessage(tr("Copy_personal_setup: request cut short; nothing changed"));
        return false;
    }
    Tx tx(db);
    if (!tx.open)
        return false;
    // The source is looked up along with the targets. No objects are passed, since the request
    // names none.
    const QString gone = rightsOwnerGone(db, kind, QList<qint32>{source} + targets, {});
    if (!gone.isEmpty()) {
        logMessage(tr("Copy_personal_setup refused: %1; nothing changed").arg(gone));
        return false;
    }
    // The source must be skipped if it is among the targets: the DELETE would remove the very rows
    // that are to be copied.
    for (qint32 t : targets) {
        if (t == source)
            continue;
        QSqlQuery d(db);
        d.prepare(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ?"));
        d.addBindValue(kind);
        d.addBindValue(t);
        QSqlQuery i(db);
        i.prepare(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                 "SELECT DISTINCT \"Type\", ?, \"Id_object\", \"Id_PersProp\" FROM \"Person_Setup\" "
                                 "WHERE \"Type\" = ? AND \"Id_connect\" = ?"));
        i.addBindValue(t);
        i.addBindValue(kind);
        i.addBindValue(source);
        if (!d.exec() || !i.exec())
            return false;
    }
    return tx.commit();
}

QByteArray Wattserver::userList()
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Rows are serialized apart first, because the answer starts with their count.
    QList<QByteArray> rows;
    QList<QPair<qint32, QByteArray>> versions;
    const bool read = q.exec(
        QStringLiteral("SELECT %1 FROM \"Connections\" ORDER BY \"Login\"").arg(WorkingAdmCommands::accountColumns()));
    while (read && q.next()) {
        QByteArray row;
        QDataStream out(&row, QIODevice::WriteOnly);
        // The columns 0 to 3 rely on accountColumns() beginning with id, login, description and
        // Admin. The null string fills the password's place, so the stored hash is not sent and
        // the fields keep the order in which fixUser reads them.
        v11(out) << qint32(q.value(0).toInt()) << q.value(1).toString() << QString() << q.value(2).toString()
                 << q.value(3).toBool();
        rows.append(row);
        versions.append(qMakePair(qint32(q.value(0).toInt()), WorkingAdmCommands::accountVersion(q)));
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    v11(out) << qint32(rows.size());
    // Copied raw, because << would put a length in front of each row.
    for (const QByteArray& r : rows)
        out.writeRawData(r.constData(), r.size());
    // A failed read therefore gives a bare count of 0 with nothing after it, unlike an empty table
    // that was read.
    if (read)
        WorkingAdmCommands::writeAccountVersions(out, versions);
    return answer;
}

// Applies one change to a set of objects: each of them loses the removed codes and gets the added
// ones. The codes to add are deleted first as well, so a right already held is not stored twice.
// With objects 4 and 5, removed 17 and added 300, both lose 17 and end with a single 300.
bool Wattserver::FixPersona(QDataStream& in)
{
    qint32 kind = 0;
    qint32 user = 0;
    QList<qint32> objects, removed, added;
    in >> kind >> user;
    readCheckedList(in, objects, 4);
    readCheckedList(in, removed, 4);
    readCheckedList(in, added, 4);
    if (in.status() != QDataStream::Ok || objects.isEmpty())
        return false;
    auto list = [](const QList<qint32>& v) {
        QStringList s;
        for (qint32 x : v)
            s << QString::number(x);
        return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
    };
    QSqlDatabase db = database();
    Tx tx(db);
    if (!tx.open)
        return false;
    // A change that only removes skips the lookup, so rights left for a user or object that no
    // longer exists can still be cleared.
    const QString gone = added.isEmpty() ? QString() : rightsOwnerGone(db, kind, {user}, objects);
    if (!gone.isEmpty()) {
        logMessage(tr("Fix_personal_setup_changes refused: %1; nothing changed").arg(gone));
        return false;
    }
    if (!isPostgres(db)) {
        // An SQLite file: pair by pair.
        QSqlQuery d(db);
        d.prepare(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ? AND "
                                 "\"Id_object\" = ? AND \"Id_PersProp\" = ?"));
        QSqlQuery i(db);
        i.prepare(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                 "VALUES (?, ?, ?, ?)"));
        // The first pass deletes for the whole set and the second inserts, reusing the two
        // prepared statements with new values bound by position.
        for (const bool adding : {false, true}) {
            for (qint32 o : objects) {
                for (qint32 c : adding ? added : removed + added) {
                    QSqlQuery& q = adding ? i : d;
                    q.bindValue(0, kind);
                    q.bindValue(1, user);
                    q.bindValue(2, o);
                    q.bindValue(3, c);
                    if (!q.exec())
                        return false;
                }
            }
        }
        return tx.commit();
    }
    // The user's rights lock, as the objects server takes it: a second change's deletion would
    // miss the first one's new rows and leave a right stored twice.
    QSqlQuery lock(db);
    // Has to be taken before the DELETE. The database releases it when the transaction ends, by
    // commit or rollback, and since the user's id is part of the key, changes for different users
    // do not wait for each other.
    lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Person_Setup'), ?)"));
    lock.addBindValue(user);
    if (!lock.exec())
        return false;
    QSqlQuery d(db);
    d.prepare(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ? AND "
                             "\"Id_object\" = ANY (?::int[]) AND \"Id_PersProp\" = ANY (?::int[])"));
    d.addBindValue(kind);
    d.addBindValue(user);
    d.addBindValue(list(objects));
    d.addBindValue(list(removed + added));
    if (!d.exec())
        return false;
    if (!added.isEmpty()) {
        QSqlQuery i(db);
        // The two lists are combined crosswise: objects {4,5} and codes {17,300} give 4-17, 4-300,
        // 5-17, 5-300. The ordinal columns keep that order, which is also the one the nested loops
        // of the SQLite path produce.
        i.prepare(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                 "SELECT ?, ?, o, c FROM unnest(?::int[]) WITH ORDINALITY AS a(o, n), "
                                 "unnest(?::int[]) WITH ORDINALITY AS b(c, m) ORDER BY n, m"));
        i.addBindValue(kind);
        i.addBindValue(user);
        i.addBindValue(list(objects));
        i.addBindValue(list(added));
        if (!i.exec())
            return false;
    }
    return tx.commit();
}

// Lists each object with the codes the user has for it; an object without any is listed too, with
// a code count of 0. A failed query is answered with the count -1, which sets it apart from an
// empty table.
QByteArray Wattserver::GetPersonalSetup(int kind, int user)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The codes of each object as one list text: an array, or SQLite's group_concat.
    const QString codeList = isPostgres(db) ? QStringLiteral("ARRAY(SELECT s.\"Id_PersProp\"") : QStringLiteral("(SELECT group_concat(s.\"Id_PersProp\")");
    // codeList opens the subselect's parenthesis and this text closes it after the conditions, so
    // the two have to be changed together.
    q.prepare(QStringLiteral("SELECT o.\"Id\", %1 FROM \"Person_Setup\" s WHERE s.\"Type\" = ? "
                             "AND s.\"Id_connect\" = ? AND s.\"Id_object\" = o.\"Id\") FROM \"Objects\" o "
                             "ORDER BY o.\"Id\"").arg(codeList));
    q.addBindValue(kind);
    q.addBindValue(user);
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    v11(out);
    if (!q.exec()) {
        out << qint32(-1);
        return answer;
    }
    QList<QPair<qint32, QList<qint32>>> rows;
    static const QRegularExpression sep(QStringLiteral("[,;{}()]+"));
    while (q.next()) {
        QList<qint32> codes;
        // PostgreSQL gives text such as "{17,300}" and SQLite "17,300"; splitting on brackets and
        // commas and skipping empty pieces yields 17 and 300 from both. "{}" and NULL yield no
        // codes.
        for (const QString& piece : q.value(1).toString().split(sep, Qt::SkipEmptyParts))
            codes.append(piece.toInt());
        // Neither form of the subselect asks for an order, so sorting here makes the answer the
        // same on both databases.
        std::sort(codes.begin(), codes.end());
        rows.append(qMakePair(qint32(q.value(0).toInt()), codes));
    }
    // If object 3 has codes 17 and 300 and object 4 has none, the numbers sent are 2, then 3, 2,
    // 17, 300, then 4, 0.
    out << qint32(rows.size());
    for (const auto& r : rows) {
        out << r.first << qint32(r.second.size());
        for (qint32 c : r.second)
            out << c;
    }
    return answer;
}
