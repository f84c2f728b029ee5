#pragma once

// The objects server (bus name "Objectkeep1"): object cards, sensors, device commands, the object
// tree, user accounts, personal settings, templates and example catalogues, all on the database.
// It only answers commands: no data frames, no timers. Stored changes are announced with the
// actions "ServerMessage"/"SavedCard", "SavedUser" and "SavedPersonConfig" (red, id -1), sent only
// after the change has been committed, and every stored write with a saved notice for the
// administrators' panels (common/savednotices.h).
//
// Who may do what: ids 0 and -1 are the servers and the supervisor and pass; "About" and the
// event-code catalogue are open to everyone; "Get_object_card_v2" and "Update_object_card_field"
// are open to users holding the object (right 201 of personal setup type 1), who change only the
// card rows marked editable ("Visible" 'r'); a user may read his
// own personal setup; everything else needs an administrator ("Connections"."Admin", read when
// the command arrives). "QuitSignal" is taken from the supervisor (-1) only. A refused or
// malformed command changes nothing and is not answered, but for the saves of an object's rows
// ("Save_object_card_v2", "Save_sensors_v2", "Save_command_desc_v2") and "Fix_object_v2", which
// always answer the object id (minus it for a delete) and why nothing was stored (empty when it
// was, then the version stored: of the object list for "Fix_object_v2"), and for
// "Save_objects_tree", answered likewise without an id.
//
// Within one device type ("hard_type") no two objects share a device number ("modem"): a command
// that would make them share one changes nothing.
//
// The kernel has no ini keys of its own.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace Okdb {
class Transaction;
}
class QSqlQuery;
struct CardsProperty;

class TKernelObjectkeep : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TKernelObjectkeep(QObject* parent = nullptr);
    ~TKernelObjectkeep() override;

    // Reads the ini (the default one when path is empty), opens the database under "Browser1" and
    // adds the "Email" and "Phone" columns to "Connections" when they are missing. Returns whether
    // the database opened.
    bool LoadSettings(QString path);
    void Start() override;

    // An information message (bus data type 1) on every open bus link; nothing goes to the log file.
    void WriteToLog(const QByteArray& text, quint8 level);
    QSqlDatabase currentDatabase() const;
    QString connectionName() const { return dbConnection; }

    static const char* const kModuleRevision;

    // Every command the server takes (the shared ones, its table's, the templates'), and the same
    // sorted: those that change what is stored, and those that do not. Every writer names what it
    // was made on (a version, or the target's id that must still exist), is refused with the
    // reason when that is stale or gone, and answers what it stored, where its answer has room.
    static QList<QByteArray> commandNames();
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();

    // Request context handed to every command.
    struct Cmd
    {
        QByteArray& command;
        QByteArray& data;
        QDataStream& in;
        QDataStream& out;
        QByteArray& answerBytes;
        int userId;
        QSqlDatabase db;
    };

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

protected:
    // The kernel's outputs; tests take them over to watch what the kernel sends.
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void sendData(uchar type, const QByteArray& bytes);
    virtual void quitProgram(int code);

private:
    enum class Access { Open, Admin, AdminOrHolder, AdminOrSelf, Supervisor };
    typedef void (TKernelObjectkeep::*Handler)(Cmd& c);
    struct Entry
    {
        const char* name;
        Access access;
        Handler handler;
    };
    static const Entry kCommands[];

    bool allowed(Access access, Cmd& c);
    void refuse(const Cmd& c, const QString& why);
    void malformed(const Cmd& c);

    // Inside a command's transaction, after its writes: false (refusal logged) when an object of
    // ids whose device number or type the command changed now shares its device number with
    // another object of its device type, or when that cannot be read.
    bool deviceNumbersStayUnique(const Cmd& c, Okdb::Transaction& t, const QList<int>& ids,
                                 const QHash<int, QByteArray>& before, QString* why = nullptr);
    // Inside a command's transaction: locks the objects of ids (Okdb::lockObjects); false, the
    // refusal logged, when one of them is gone or the lock failed.
    bool lockLiving(const Cmd& c, Okdb::Transaction& t, const QList<int>& ids);
    // The rest of a "_multi" request after its deletes: insert for every object when set, then the
    // commit (when check, if given, allows it), then each changed card broadcast. False when
    // nothing was committed.
    bool setOnEach(Okdb::Transaction& t, bool set, const QList<int>& ids, const std::function<bool(int)>& insert,
                   const std::function<bool()>& check = {});

    void answer(Cmd& c);
    // A reading of one object's rows: the object id in, the id, the count and each record out
    // (no records when the statement failed).
    template <typename Record>
    void answerObjectRows(Cmd& c, const QString& sql, const QString& what, Record (*rowOf)(const QSqlQuery&));
    // A saved notice (common/savednotices.h) for the administrators' panels only.
    void noticePanels(const char* kind, const QByteArray& payload);
    // The panels' notice of an object's rows, without the other servers' "SavedCard".
    void noticeCard(int objectId);
    void broadcastSavedCard(int objectId);
    void broadcastSavedTemplate(int number);
    void broadcastSavedUser(int userId);
    void broadcastSavedPersonConfig();
    void logEntry(const Cmd& c, const QString& templ, const QString& a2 = QString(), const QString& a3 = QString());
    QString loginOf(int userId, const QSqlDatabase& db) const;
    void ensureContactColumns();

    // Part of the dispatch, grouped by area (one source file each).
    void cmdAbout(Cmd& c);
    void cmdQuit(Cmd& c);

    void cmdGetObjectCard(Cmd& c);
    void cmdSaveObjectCard(Cmd& c);
    void answerCardSave(Cmd& c, qint32 objectId, const QString& why, const QByteArray& version = QByteArray());
    QString cardSaveRefusal(Okdb::Transaction& t, qint32 objectId, const QList<CardsProperty>& cards,
                            const QByteArray* version);
    void cmdUpdateObjectCardField(Cmd& c);
    void cmdFixPropertyMulti(Cmd& c);
    void cmdFixObject(Cmd& c);
    void createObject(Cmd& c);
    void renameObject(Cmd& c, int objectId);
    void deleteObject(Cmd& c, int objectId);

    void cmdGetSensors(Cmd& c);
    void cmdSaveSensors(Cmd& c);
    void cmdFixSensorMulti(Cmd& c);

    void cmdGetCommandDesc(Cmd& c);
    void cmdSaveCommandDesc(Cmd& c);
    void cmdFixCmdDescMulti(Cmd& c);

    void cmdSaveObjectsTree(Cmd& c);
    void answerTreeSave(Cmd& c, const QString& why, const QByteArray& version = QByteArray());
    static QByteArray storedTreeVersion(const QSqlDatabase& db);
    void cmdFixUser(Cmd& c);
    void answerFixUser(Cmd& c, const QString& why, qint32 id = 0, const QByteArray& version = QByteArray());

    void cmdGetPersPropDesc(Cmd& c);
    void cmdGetPersonalSetup(Cmd& c);
    void cmdFixPersonalSetup(Cmd& c);
    void cmdCopyPersonalSetup(Cmd& c);

    void cmdGetExampleObjProps(Cmd& c);
    void cmdGetExampleSensors(Cmd& c);
    void cmdGetExampleControls(Cmd& c);
    void cmdGetObjsByCondition(Cmd& c);
    void cmdGetObjsByQuery(Cmd& c);

public:
    // The example catalogues, written into out (the request is not read).
    static void getExamplesObjProps(const QSqlDatabase& db, QDataStream& out);
    static void getExamplesSensors(const QSqlDatabase& db, QDataStream& out);
    static void getExamplesControls(const QSqlDatabase& db, QDataStream& out);

private:
    QString dbConnection;
};
