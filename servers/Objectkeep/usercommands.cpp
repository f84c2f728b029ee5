// The object tree, user accounts, personal setup and the event-code catalogue.

#include "servers/Objectkeep/tkernelobjectkeep.h"

#include "bus/workingadmcommands.h"
#include "common/objectcard.h"
#include "common/password.h"
#include "common/savednotices.h"
#include "common/tlog.h"
#include "servers/Objectkeep/eventcatalogue.h"
#include "servers/Objectkeep/okdb.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

using Okdb::Transaction;

namespace {

struct TreeGroup
{
    qint32 id = 0;
    qint32 parent = 0;
    QByteArray name;
};

struct Placement
{
    qint32 group = 0;
    qint32 object = 0;
};

QDataStream& operator>>(QDataStream& s, TreeGroup& g)
{
    return s >> g.id >> g.parent >> g.name;
}

QDataStream& operator>>(QDataStream& s, Placement& p)
{
    return s >> p.group >> p.object;
}

// The stored tree as the save rewrites it: every row of the three tables, in one statement so
// that it is one moment's tree. False when it cannot be read.
bool treeBytes(const QSqlDatabase& db, QByteArray* bytes)
{
    QSqlQuery q(db);
    if (!Okdb::run(q,
                   QStringLiteral("SELECT 0 AS k, \"Id\" AS a, 0 AS b, \"Name\" AS n, \"IsRoot\" AS r FROM \"Groups\" "
                                  "UNION ALL SELECT 1, \"Id_owner_group\", \"Id_qroup\", NULL, NULL FROM \"Groups_groups\" "
                                  "UNION ALL SELECT 2, \"Id_group\", \"Id_object\", NULL, NULL FROM \"Groups_objects\" "
                                  "ORDER BY k, a, b, n, r"),
                   {}, QStringLiteral("object tree")))
        return false;
    bytes->clear();
    QDataStream out(bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    while (q.next()) {
        out << qint32(q.value(0).toInt()) << qint32(q.value(1).toInt()) << qint32(q.value(2).toInt())
            << q.value(3).isNull() << q.value(3).toString() << q.value(4).isNull() << q.value(4).toBool();
    }
    return true;
}

} // namespace

// The version of the stored tree ("Get_full_objects_tree" carries it after the tree, for an
// administrator): a digest of the three tables. Empty when they cannot be read.
QByteArray TKernelObjectkeep::storedTreeVersion(const QSqlDatabase& db)
{
    QByteArray bytes;
    return treeBytes(db, &bytes) ? ObjectCard::version(bytes) : QByteArray();
}

// The answer of a tree save: why nothing was stored (empty when stored), then, when stored, the
// version now stored (older editors take no answer at all).
void TKernelObjectkeep::answerTreeSave(Cmd& c, const QString& why, const QByteArray& version)
{
    if (!why.isEmpty())
        refuse(c, why);
    c.out << (why.isEmpty() ? QStringLiteral("") : why);
    if (why.isEmpty() && !version.isEmpty())
        c.out << version;
    answer(c);
}

// The editor sends the version of the tree it loaded after the placements; a save carrying one is
// refused when the tree changed since (another editor's save, an object deleted, a peer's
// object placed), so that it does not undo that change.
void TKernelObjectkeep::cmdSaveObjectsTree(Cmd& c)
{
    qint32 g = 0;
    qint32 m = 0;
    QList<TreeGroup> groups;
    QList<Placement> placements;
    c.in >> g;
    if (!Okreq::readRecords(c.in, g, 12, groups))
        return malformed(c);
    c.in >> m;
    if (!Okreq::readRecords(c.in, m, 8, placements))
        return malformed(c);
    QByteArray version;
    const bool versioned = !c.in.atEnd();
    if (versioned)
        c.in >> version;
    if (!Okreq::ok(c.in))
        return malformed(c);

    // One transaction, so that nobody reads a tree half written and a failure keeps the old one.
    // The tables stay locked against every other writer from the comparison to the commit: of two
    // saves made on one version, the second then sees the first one's tree.
    const QString notStored = QStringLiteral("the database did not store it");
    Transaction t(c.db, QStringLiteral("save object tree"));
    // LOCK cannot be prepared; it holds no values.
    QSqlQuery lock(t.db());
    if (!t.isOpen()
        || !lock.exec(QStringLiteral("LOCK TABLE \"Groups\", \"Groups_groups\", \"Groups_objects\" IN SHARE ROW EXCLUSIVE MODE"))) {
        logMessage(QStringLiteral("Objectkeep: save object tree: %1").arg(lock.lastError().text()));
        return answerTreeSave(c, notStored);
    }
    if (versioned) {
        const QByteArray stored = storedTreeVersion(c.db);
        if (stored.isEmpty())
            return answerTreeSave(c, QStringLiteral("the database could not be read"));
        if (stored != version)
            return answerTreeSave(c, QStringLiteral("the tree was changed by someone else since it was loaded"));
    }
    if (!t.exec(QStringLiteral("DELETE FROM \"Groups\""), {}) || !t.exec(QStringLiteral("DELETE FROM \"Groups_groups\""), {})
        || !t.exec(QStringLiteral("DELETE FROM \"Groups_objects\""), {}))
        return answerTreeSave(c, notStored);
    for (const TreeGroup& group : groups) {
        if (!t.exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (?, ?, ?)"),
                    {group.id, QString::fromUtf8(group.name), group.parent == 0}))
            return answerTreeSave(c, notStored);
        if (group.parent != 0
            && !t.exec(QStringLiteral("INSERT INTO \"Groups_groups\" (\"Id_owner_group\", \"Id_qroup\") VALUES (?, ?)"),
                       {group.parent, group.id}))
            return answerTreeSave(c, notStored);
    }
    for (const Placement& p : placements) {
        if (p.group == 0)
            continue;
        if (!t.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (?, ?)"),
                    {p.group, p.object}))
            return answerTreeSave(c, notStored);
    }
    // Read under the lock: no other save can come between this tree and its version.
    const QByteArray stored = storedTreeVersion(c.db);
    if (!t.commit())
        return answerTreeSave(c, notStored);
    answerTreeSave(c, QString(), stored);
    noticePanels(SavedNotices::kTree, QByteArray());
    logEntry(c, QStringLiteral("User '%1' modify tree"));
}

// The answer goes back in every case but a malformed request, so that the editor reloads and
// shows what is stored: one QString, empty when the change was made, else why it was not. The
// notice and the log entry only after a change.
void TKernelObjectkeep::cmdFixUser(Cmd& c)
{
    qint32 id = 0;
    c.in >> id;
    if (!Okreq::ok(c.in) || id == std::numeric_limits<qint32>::min())
        return malformed(c);

    QString why;
    if (id < 0) {
        const int target = -id;
        const QString targetLogin = loginOf(target, c.db);
        bool done = false;
        {
            // The rule and the deletion in one transaction: see accountChangeRefusal.
            Transaction t(c.db, QStringLiteral("delete user"));
            why = WorkingAdmCommands::accountChangeRefusal(c.userId, target, true, false, c.db);
            QSqlQuery* gone = why.isEmpty() ? t.exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" = ?"), {target})
                                            : nullptr;
            // A second delete (from a panel whose list still shows the account) deletes nothing.
            if (gone && gone->numRowsAffected() == 0)
                why = QStringLiteral("no such user (deleted?)");
            done = why.isEmpty() && gone
                && t.exec(QStringLiteral("DELETE FROM \"Objects_permission\" WHERE \"Id_connection\" = ?"), {target})
                && t.exec(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ?"), {target})
                && t.commit();
            if (!done && why.isEmpty())
                why = QStringLiteral("the database did not delete it");
        }
        if (done) {
            logEntry(c, QStringLiteral("User '%1' delete user '%2'"), targetLogin);
            broadcastSavedUser(target);
        }
        return answerFixUser(c, why);
    }

    QString login;
    QString password;
    QString description;
    QString email;
    QString phone;
    bool admin = false;
    c.in >> login >> password >> description >> email >> phone >> admin;
    if (!Okreq::ok(c.in))
        return malformed(c);
    // Editors that know versions send the one their list gave for the account.
    const bool versioned = !c.in.atEnd();
    QByteArray version;
    if (versioned) {
        c.in >> version;
        if (!Okreq::ok(c.in))
            return malformed(c);
    }
    email = Okdb::nonNull(email);
    phone = Okdb::nonNull(phone);

    bool done = false;
    {
        // The rules and the store in one transaction: see accountChangeRefusal.
        Transaction t(c.db, id == 0 ? QStringLiteral("create user") : QStringLiteral("change user"));
        why = WorkingAdmCommands::accountFieldsProblem(id, login, password, email, phone, c.db);
        if (why.isEmpty())
            why = WorkingAdmCommands::accountChangeRefusal(c.userId, id, false, admin, c.db);
        if (why.isEmpty() && versioned && id > 0)
            why = WorkingAdmCommands::staleAccountRefusal(id, version, c.db);
        if (why.isEmpty()) {
            // An empty password on a change keeps the stored one.
            const bool keepPassword = id > 0 && password.isEmpty();
            QString stored;
            if (!keepPassword) {
                stored = hashPassword(password);
                if (stored.isEmpty())
                    why = QStringLiteral("the password could not be hashed");
            }
            if (keepPassword || !stored.isEmpty()) {
                QSqlQuery* written;
                if (id == 0) {
                    written = t.exec(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", "
                                                    "\"Email\", \"Phone\", \"Admin\") VALUES (?, ?, ?, ?, ?, ?)"),
                                     {login, stored, description, email, phone, admin});
                } else if (keepPassword) {
                    written = t.exec(QStringLiteral("UPDATE \"Connections\" SET \"Login\" = ?, \"Description\" = ?, "
                                                    "\"Email\" = ?, \"Phone\" = ?, \"Admin\" = ? WHERE \"Id\" = ?"),
                                     {login, description, email, phone, admin, id});
                } else {
                    written = t.exec(QStringLiteral("UPDATE \"Connections\" SET \"Login\" = ?, \"Password\" = ?, "
                                                    "\"Description\" = ?, \"Email\" = ?, \"Phone\" = ?, \"Admin\" = ? "
                                                    "WHERE \"Id\" = ?"),
                                     {login, stored, description, email, phone, admin, id});
                }
                // An older editor's change of an account deleted meanwhile changes no row.
                if (written && written->numRowsAffected() == 0)
                    why = QStringLiteral("no such user (deleted?)");
                done = written && why.isEmpty() && t.commit();
            }
        }
        if (!done && why.isEmpty())
            why = QStringLiteral("the database did not store it");
    }
    if (done) {
        if (id == 0) {
            logEntry(c, QStringLiteral("User '%1' create new user '%2'"), login);
            broadcastSavedUser(0);
        } else {
            broadcastSavedUser(id);
            logEntry(c, QStringLiteral("User '%1' update user '%2'"), login);
        }
    }
    // The editor's next save of the account carries the version now stored.
    const QByteArray stored = done && versioned && id > 0 ? WorkingAdmCommands::storedAccountVersion(id, c.db) : QByteArray();
    answerFixUser(c, why, id, stored);
}

// Why nothing was changed (empty when it was); after a stored change that came with a version,
// the account's id and its version now (older editors stop before them).
void TKernelObjectkeep::answerFixUser(Cmd& c, const QString& why, qint32 id, const QByteArray& version)
{
    if (!why.isEmpty())
        refuse(c, why);
    c.out << (why.isEmpty() ? QStringLiteral("") : why);
    if (why.isEmpty() && !version.isEmpty())
        c.out << id << version;
    answer(c);
}

void TKernelObjectkeep::cmdGetPersPropDesc(Cmd& c)
{
    writeEventCatalogue(c.out);
    answer(c);
}

void TKernelObjectkeep::cmdGetPersonalSetup(Cmd& c)
{
    qint32 userId = 0;
    c.in >> userId;
    if (!Okreq::ok(c.in))
        return malformed(c);
    WorkingAdmCommands::GetPersonalSetup(1, userId, c.db, c.out, c.userId);
    answer(c);
}

namespace {

// The request of a personal setup change or copy read whole on a copy of the data: the shared
// code that applies it reads on its own and cannot tell a short request from a complete one.
bool setupRequestComplete(const QByteArray& data, int lists)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 kind = 0;
    qint32 user = 0;
    in >> kind >> user;
    QList<int> list;
    for (int i = 0; i < lists; ++i) {
        if (!Okreq::readIdList(in, list))
            return false;
    }
    return Okreq::ok(in);
}

} // namespace

void TKernelObjectkeep::cmdFixPersonalSetup(Cmd& c)
{
    if (!setupRequestComplete(c.data, 3))
        return malformed(c);
    logEntry(c, QStringLiteral("User '%1' update personal configuration"));
    const bool stored = WorkingAdmCommands::FixPersonalSetup(c.in, c.userId, c.db, c.out);
    answer(c);
    if (stored)
        broadcastSavedPersonConfig();
}

void TKernelObjectkeep::cmdCopyPersonalSetup(Cmd& c)
{
    if (!setupRequestComplete(c.data, 1))
        return malformed(c);
    logEntry(c, QStringLiteral("User '%1' update personal configuration"));
    // The shared code leaves the source user out of the targets.
    const bool stored = WorkingAdmCommands::CopyPersonalSetup(c.in, c.userId, c.db, c.out);
    answer(c);
    if (stored)
        broadcastSavedPersonConfig();
}
