#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlQuery;

// Administration and client queries that several servers answer alike: users, objects, object
// commands and their parameters, personal rights, the object tree and the property search.
// No state: every function works only on the streams and the connection it is handed.
//
// User ids: a positive id is a gateway user; 0 and -1 stand for the servers and the supervisor
// themselves and are trusted like administrators.
class WorkingAdmCommands
{
public:
    WorkingAdmCommands() = delete;

    // Sends a saved notice (its kind, then its payload) to every administrator's panel.
    using PanelNotice = std::function<void(const QByteArray& kind, const QByteArray& payload)>;

    // Answers command when it is one of the shared ones: 1 when out holds an answer to send,
    // 0 otherwise (unknown command, or "Save_params", which is never answered). A write that
    // stored hands tellPanels the saved notice the panels' open editors of it are owed.
    static int AdminCommand(QByteArray& command, QDataStream& in, int userId, const QSqlDatabase& db,
                            QDataStream& out, const PanelNotice& tellPanels);
    // The "Get_objects" list of every object (observer 0) or of those observer may observe;
    // ok false when it could not be read.
    static QByteArray objectList(int observer, const QSqlDatabase& db, bool* ok);
    // The version an administrator's "Get_objects" list ends with; empty when unreadable.
    static QByteArray objectListVersion(const QSqlDatabase& db);
    // Every command AdminCommand takes: those that change what is stored, and those that do not.
    static QList<QByteArray> commandNames();
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();

    // The rights of userId in one area (kind 1: objects, types 1, 3 and 4; kind 2: layers),
    // read by userId himself.
    static void GetPersonalSetup(int kind, int userId, const QSqlDatabase& db, QDataStream& out);
    // The same, read by requesterId: answered only when requesterId is userId or an
    // administrator; anyone else gets every section empty (count 0).
    static void GetPersonalSetup(int kind, int userId, const QSqlDatabase& db, QDataStream& out,
                                 int requesterId);
    // Applies a rights change sent by requesterId (administrators only). Nothing is written; true
    // when the change was stored.
    static bool FixPersonalSetup(QDataStream& in, int requesterId, const QSqlDatabase& db, QDataStream& out);
    // Copies one user's rights to others, sent by requesterId (administrators only); true when
    // stored.
    static bool CopyPersonalSetup(QDataStream& in, int requesterId, const QSqlDatabase& db, QDataStream& out);

    // The tree answer: objects (those userId may see when userId > 0, every object otherwise),
    // groups, nestings and memberships.
    static void GetObjectTree(int userId, const QSqlDatabase& db, QDataStream& out);
    // Searches the property values of the objects userId may see.
    static void AdvancedSearch(int userId, const QSqlDatabase& db, QDataStream& in, QDataStream& out);

    // True for the servers and the supervisor (0, -1) and for users whose "Admin" flag is set.
    static bool isAdministrator(int userId, const QSqlDatabase& db);
    // The objects a user may observe (rights of kind 1 with code 201, those the supervisor routes
    // his live data by) as a sub-select for "... IN (...)"; bind is the user's placeholder.
    // Object 0 (the servers) only for an administrator.
    static QString observedObjects(const QString& bind);
    // Whether userId holds that right on objectId; false also when the check fails.
    static bool observes(int userId, int objectId, const QSqlDatabase& db);
    // The condition that the user bound at bind holds the right of command row c ("Commands" c):
    // code 200 + its "Operation" on its object, in a row of any kind naming an object (types 1,
    // 3, 4). Type 2 rows name operative layers, whose ids are no object ids: a right on layer 7
    // is none on object 7. Administrators are not asked here.
    static QString commandRightHeld(const QString& bind);

    // Why senderId may not delete account targetId (remove) or store it with the administrator
    // flag admin: nobody deletes or demotes his own account, and the last administrator stays one
    // (else only shell access could make a new one). Empty when allowed. Call it inside the
    // transaction that then stores the change: on PostgreSQL it locks the administrators' rows
    // first, so two administrators demoting each other at once cannot both pass; SQLite runs one
    // writer at a time anyway.
    static QString accountChangeRefusal(int senderId, int targetId, bool remove, bool admin, const QSqlDatabase& db);

    // Account field limits, as the "Connections" columns and the editors hold them.
    static constexpr int kMaxLogin = 100;
    static constexpr int kMaxEmail = 150;
    static constexpr int kMaxPhone = 10;
    // A login as people read it: case and blanks do not tell two logins apart.
    static QString foldedLogin(const QString& login);
    // Why account id (0: a new one) cannot be stored with these fields: no login, one too long or
    // read as another account's (folded), a new account without a password, an e-mail address or
    // a phone number longer than its column. Empty when it can; inside the storing transaction,
    // whose other writers of accounts it holds off until the end.
    static QString accountFieldsProblem(int id, const QString& login, const QString& password, const QString& email,
                                        const QString& phone, const QSqlDatabase& db);

    // An account's version: a digest of its "Connections" row read as accountColumns() lists them
    // (the stored password included, so a password set meanwhile counts as a change). The user
    // lists give it for every row after the rows, and a change of the account may carry it back.
    static QString accountColumns();
    static QByteArray accountVersion(const QSqlQuery& row);
    // What a user list carries after its rows for editors that know versions: qint32 count, then
    // per account qint32 id and QByteArray version. Older editors stop before it.
    static void writeAccountVersions(QDataStream& out, const QList<QPair<qint32, QByteArray>>& versions);
    // Why account id cannot be stored over as the editor that sent version has it: gone, or
    // changed since its list was read; empty when it is as loaded. Call it inside the storing
    // transaction after accountChangeRefusal: on PostgreSQL it locks the account's row to the commit,
    // so two saves made on the same list cannot both pass.
    static QString staleAccountRefusal(int id, const QByteArray& version, const QSqlDatabase& db);
    // The version of account id as stored now (for the editor's next save); empty when unreadable.
    static QByteArray storedAccountVersion(int id, const QSqlDatabase& db);
};
