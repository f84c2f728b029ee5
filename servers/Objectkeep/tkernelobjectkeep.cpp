/*
 * Receives commands from the connector, checks who sent them, and routes each to a handler that
 * works on one PostgreSQL-style request record: input stream, answer stream, sender id and a live
 * database handle. Loading the settings opens the database connection that later requests look up
 * by name. Shared administration commands are tried first, then the table of this class, then the
 * template commands. Results go back to the sender as an action, while saves are also announced to
 * everyone concerned through notices carrying the changed id. Refused or malformed requests are
 * logged and get no answer.
 */
#include "servers/Objectkeep/tkernelobjectkeep.h"

#include "bus/dbsession.h"
#include "bus/commandlist.h"
#include "common/savednotices.h"
#include "bus/workingadmcommands.h"
#include "common/dblookup.h"
#include "common/records.h"
#include "common/settings.h"
#include "common/tlog.h"
#include "servers/Objectkeep/okdb.h"
#include "servers/Objectkeep/workingtemplates.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

const char* const TKernelObjectkeep::kModuleRevision = "75:1a3677c4f658";

namespace {

// The stream version is pinned so that the bytes don't depend on the Qt in use. The result is four
// bytes, high byte first: 258 becomes 00 00 01 02.
QByteArray int32Payload(qint32 v)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << v;
    return bytes;
}

} // namespace

// Tested in this order, after the shared admin commands.
const TKernelObjectkeep::Entry TKernelObjectkeep::kCommands[] = {
    {"About", Access::Open, &TKernelObjectkeep::cmdAbout},
    {"Get_object_card_v2", Access::AdminOrHolder, &TKernelObjectkeep::cmdGetObjectCard},
    {"Save_object_card_v2", Access::Admin, &TKernelObjectkeep::cmdSaveObjectCard},
    {"Update_object_card_field", Access::AdminOrHolder, &TKernelObjectkeep::cmdUpdateObjectCardField},
    {"Fix_property_multi_objs_v2", Access::Admin, &TKernelObjectkeep::cmdFixPropertyMulti},
    {"Fix_object_v2", Access::Admin, &TKernelObjectkeep::cmdFixObject},
    {"Get_sensors_v2", Access::Admin, &TKernelObjectkeep::cmdGetSensors},
    {"Save_sensors_v2", Access::Admin, &TKernelObjectkeep::cmdSaveSensors},
    {"Fix_sensor_multi_objs_v2", Access::Admin, &TKernelObjectkeep::cmdFixSensorMulti},
    {"Get_command_desc_v2", Access::Admin, &TKernelObjectkeep::cmdGetCommandDesc},
    {"Save_command_desc_v2", Access::Admin, &TKernelObjectkeep::cmdSaveCommandDesc},
    {"Fix_cmd_desc_multi_objs_v2", Access::Admin, &TKernelObjectkeep::cmdFixCmdDescMulti},
    {"Save_objects_tree", Access::Admin, &TKernelObjectkeep::cmdSaveObjectsTree},
    {"Fix_user", Access::Admin, &TKernelObjectkeep::cmdFixUser},
    {"Get_persprop4objects_desc", Access::Open, &TKernelObjectkeep::cmdGetPersPropDesc},
    {"Get_personalsetup4objects_X", Access::AdminOrSelf, &TKernelObjectkeep::cmdGetPersonalSetup},
    {"Fix_personal_setup_changes", Access::Admin, &TKernelObjectkeep::cmdFixPersonalSetup},
    {"Copy_personal_setup", Access::Admin, &TKernelObjectkeep::cmdCopyPersonalSetup},
    {"Get_example_objprops_v2", Access::Admin, &TKernelObjectkeep::cmdGetExampleObjProps},
    {"Get_example_sensors_v2", Access::Admin, &TKernelObjectkeep::cmdGetExampleSensors},
    {"Get_example_controls_v2", Access::Admin, &TKernelObjectkeep::cmdGetExampleControls},
    {"Get_objs_by_condition_v2", Access::Admin, &TKernelObjectkeep::cmdGetObjsByCondition},
    {"Get_objs_by_query_v2", Access::Admin, &TKernelObjectkeep::cmdGetObjsByQuery},
    {"QuitSignal", Access::Supervisor, &TKernelObjectkeep::cmdQuit},
};

// Every command taken (the table above, WorkingTemplates') is placed in one of these two lists
// (WorkingAdmCommands' in its own); a writer's guard is tested with a stale save and one for a
// deleted target.
namespace {

// The names are plain text that the compiler cannot check against the command table or
// WorkingTemplates, so a renamed command has to be renamed here too.
const char* const kWriters[] = {
    "Save_object_card_v2",
    "Update_object_card_field",
    "Fix_property_multi_objs_v2",
    "Fix_object_v2",
    "Save_sensors_v2",
    "Fix_sensor_multi_objs_v2",
    "Save_command_desc_v2",
    "Fix_cmd_desc_multi_objs_v2",
    "Save_objects_tree",
    "Fix_user",
    "Fix_personal_setup_changes",
    "Copy_personal_setup",
    "Fix_template_desc_v2",
    "Save_template_card_v2",
    "Save_template_sensors_v2",
    "Save_template_controls_v2",
    "Create_obj_by_template_v2",
    "Copy_template_v2",
};

// QuitSignal counts as a reader because its handler stores nothing; it only ends the event loop.
const char* const kReaders[] = {
    "About",
    "Get_object_card_v2",
    "Get_sensors_v2",
    "Get_command_desc_v2",
    "Get_persprop4objects_desc",
    "Get_personalsetup4objects_X",
    "Get_example_objprops_v2",
    "Get_example_sensors_v2",
    "Get_example_controls_v2",
    "Get_objs_by_condition_v2",
    "Get_objs_by_query_v2",
    "QuitSignal",
    "Get_template_list_v2",
    "Get_template_card_v2",
    "Get_template_sensors_v2",
    "Get_template_controls_v2",
};

} // namespace

// Collects the names in the order AdminCommand tries them: shared commands, kCommands, templates.
// A new row in kCommands appears here by itself, but still needs an entry in kWriters or kReaders.
QList<QByteArray> TKernelObjectkeep::commandNames()
{
    QList<QByteArray> names = WorkingAdmCommands::commandNames();
    for (const Entry& e : kCommands)
        names.append(QByteArray(e.name));
    return names + WorkingTemplates::commandNames();
}

QList<QByteArray> TKernelObjectkeep::writingCommands()
{
    return WorkingAdmCommands::writingCommands() + commandList(kWriters);
}

QList<QByteArray> TKernelObjectkeep::readingCommands()
{
    return WorkingAdmCommands::readingCommands() + commandList(kReaders);
}

// SIGNAL and SLOT are compared as text at run time. If the parameters of AdminCommand change
// without this line, the code still compiles, but the connection fails and no command arrives.
TKernelObjectkeep::TKernelObjectkeep(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

TKernelObjectkeep::~TKernelObjectkeep() = default;

// Returns whether the database opened. An empty path selects the default ini file, and the same
// path then serves both the base class and the settings read here.
bool TKernelObjectkeep::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);

    QSettings settings(path, QSettings::IniFormat);
    rebuildSettingsByTemplate(settings, *prepareTemplateSettings());

    // Set before the database is touched, since ensureContactColumns reaches the connection
    // through currentDatabase, which looks it up by this name.
    dbConnection = QStringLiteral("Browser1");
    const bool opened = openDataBaseBySettings(dbConnection, settings, QStringLiteral("Base"), QString());
    if (opened)
        ensureContactColumns();
    return opened;
}

void TKernelObjectkeep::Start()
{
    logMessage(QStringLiteral("Start Ok!"));
}

// Older databases lack the contact columns of the user accounts.
void TKernelObjectkeep::ensureContactColumns()
{
    const QSqlDatabase db = currentDatabase();
    const struct
    {
        // Both strings are put into the ALTER statement as they are, so they must stay constants
        // and never come from a request.
        const char* name;
        const char* type;
    } columns[] = {{"Email", "character varying(150)"}, {"Phone", "character varying(10)"}};
    for (const auto& col : columns) {
        QSqlQuery q(db);
        bool exists = false;
        if (Okdb::run(q,
                      QStringLiteral("SELECT column_name FROM information_schema.columns "
                                     "WHERE table_name = 'Connections' AND column_name = ?"),
                      {QString::fromLatin1(col.name)}, QStringLiteral("contact columns")))
            exists = q.next();
        else
            logMessage(q.lastError().text());
        // A failed lookup leaves exists false, so the ALTER is tried as well; if the column is
        // already there, that statement fails and its error is only logged.
        if (exists)
            continue;
        // For the second row the statement reads ALTER TABLE "Connections" ADD COLUMN "Phone"
        // character varying(10). The quotes keep the capitals, which the lookup above compares
        // exactly.
        QSqlQuery alter(db);
        // DDL cannot be prepared; the names here are constants.
        if (!alter.exec(QStringLiteral("ALTER TABLE \"Connections\" ADD COLUMN \"%1\" %2")
                            .arg(QLatin1String(col.name), QLatin1String(col.type))))
            logMessage(alter.lastError().text());
    }
}

QSqlDatabase TKernelObjectkeep::currentDatabase() const
{
    // Opened again when the database server has ended the session, so that the command about to
    // run is not the one that finds out.
    return liveDatabase(dbConnection);
}

// Sends the entry through the connector as data of type 1 instead of writing a file. Readers must
// take record, text and level in this order and with the same stream version.
void TKernelObjectkeep::WriteToLog(const QByteArray& text, quint8 level)
{
    MobData record;
    record.time_unix = int(QDateTime::currentSecsSinceEpoch());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << record << text << level;
    sendData(1, bytes);
}

void TKernelObjectkeep::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3,
                                   const QColor& colour, int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void TKernelObjectkeep::sendData(uchar type, const QByteArray& bytes)
{
    connector->SetDataAll(type, bytes);
}

// exit only tells the event loop to leave and then returns, so the handler that called this still
// runs to its end.
void TKernelObjectkeep::quitProgram(int code)
{
    QCoreApplication::exit(code);
}

// Runs one request from start to finish. The streams and answerBytes are locals that the Cmd works
// on, so no handler may keep the Cmd beyond its call.
void TKernelObjectkeep::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray answerBytes;
    QDataStream out(&answerBytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    Cmd c{command, data, in, out, answerBytes, userId, currentDatabase()};

    // An administrator's full tree carries the version of the stored tree, for the tree save. Read
    // before the tree: a save in between then makes the version older than the tree, never newer.
    QByteArray treeVersion;
    if (command == "Get_full_objects_tree" && WorkingAdmCommands::isAdministrator(userId, c.db))
        treeVersion = storedTreeVersion(c.db);

    // The shared commands check their senders themselves.
    const auto tellPanels = [this](const QByteArray& kind, const QByteArray& payload) { noticePanels(kind.constData(), payload); };
    if (WorkingAdmCommands::AdminCommand(command, in, userId, c.db, out, tellPanels)) {
        // The version follows the tree in the same answer. It stays empty for other commands and
        // for senders who are not administrators, whose answers therefore end with what the shared
        // code wrote.
        if (!treeVersion.isEmpty())
            out << treeVersion;
        answer(c);
        return;
    }
    if (command == "Save_params")
        return; // never answered

    for (const Entry& e : kCommands) {
        if (command != e.name)
            continue;
        // Nothing is answered here after the handler returns: a handler from the table sends its
        // own reply, as cmdAbout does. A matched name ends the search even when access is denied.
        if (allowed(e.access, c))
            (this->*e.handler)(c);
        return;
    }

    if (!WorkingTemplates::isCommand(command))
        return;
    if (!allowed(Access::Admin, c))
        return;
    WorkingTemplates templates(in, out, c.db);
    // False means no answer and no notices, so the two ids below are looked at only after a true
    // result.
    if (!templates.adminCommand(command, userId))
        return;
    answer(c);
    // Zero means that nothing of this kind was saved. The sender gets the answer before the
    // notices go out.
    if (templates.newId != 0)
        broadcastSavedCard(templates.newId);
    if (templates.savedTemplate != 0)
        broadcastSavedTemplate(templates.savedTemplate);
}

// Decides by the cheapest test first and logs the reason for each denial, so callers just return
// on false. Supervisor is settled before the administrator test: an administrator with id 5 cannot
// send QuitSignal, only id -1 can.
bool TKernelObjectkeep::allowed(Access access, Cmd& c)
{
    if (access == Access::Open)
        return true;
    if (access == Access::Supervisor) {
        if (c.userId == -1)
            return true;
        refuse(c, QStringLiteral("only the supervisor may send it"));
        return false;
    }
    if (WorkingAdmCommands::isAdministrator(c.userId, c.db))
        return true;
    // Ids of zero or below own no card or setup, so they go straight to the refusal.
    if (c.userId > 0 && (access == Access::AdminOrHolder || access == Access::AdminOrSelf)) {
        // Both forms start with the id they are about; peek at it without using up the request.
        QDataStream peek(c.data);
        peek.setVersion(QDataStream::Qt_4_5);
        qint32 id = 0;
        peek >> id;
        // A request shorter than four bytes cannot hold the id and is logged as malformed, not as
        // a lack of rights.
        if (peek.status() != QDataStream::Ok) {
            malformed(c);
            return false;
        }
        // User 7 asking for the setup of 7 passes, while asking for that of 8 falls through to the
        // refusal. For AdminOrHolder the id is an object, and observes decides.
        if (access == Access::AdminOrSelf) {
            if (id == c.userId)
                return true;
        } else {
            if (WorkingAdmCommands::observes(c.userId, id, c.db))
                return true;
        }
    }
    refuse(c, QStringLiteral("not an administrator"));
    return false;
}

// Writes to the log only; the sender is told nothing. All values go into one arg call, so a
// command name containing "%2" is not expanded.
void TKernelObjectkeep::refuse(const Cmd& c, const QString& why)
{
    logMessage(QStringLiteral("Objectkeep: \"%1\" refused to user %2: %3")
                   .arg(QString::fromUtf8(c.command), QString::number(c.userId), why));
}

void TKernelObjectkeep::malformed(const Cmd& c)
{
    logMessage(QStringLiteral("Objectkeep: \"%1\" from user %2: malformed request (%3 bytes), nothing done")
                   .arg(QString::fromUtf8(c.command), QString::number(c.userId), QString::number(c.data.size())));
}

// Sends whatever the handler has streamed into answerBytes so far, so call it after the last
// write. The command name is repeated in both text arguments, and only the sender's id is
// addressed.
void TKernelObjectkeep::answer(Cmd& c)
{
    sendAction(c.command, c.command, c.answerBytes, QColor(Qt::blue), c.userId);
}

void TKernelObjectkeep::noticePanels(const char* kind, const QByteArray& payload)
{
    // To the administrators' panels, whose open editors of it read it again or say so.
    sendAction(QByteArray(kind), QByteArray(kind), payload, QColor(Qt::red), -1);
}

void TKernelObjectkeep::noticeCard(int objectId)
{
    noticePanels(SavedNotices::kCard, int32Payload(objectId));
}

// Sends two messages with the same four-byte id: a ServerMessage of kind SavedCard and the panel
// notice. noticeCard alone sends just the second.
void TKernelObjectkeep::broadcastSavedCard(int objectId)
{
    sendAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedCard"), int32Payload(objectId),
               QColor(Qt::red), -1);
    noticeCard(objectId);
}

void TKernelObjectkeep::broadcastSavedTemplate(int number)
{
    noticePanels(SavedNotices::kTemplate, int32Payload(number));
}

void TKernelObjectkeep::broadcastSavedUser(int userId)
{
    sendAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedUser"), int32Payload(userId),
               QColor(Qt::red), -1);
    noticePanels(SavedNotices::kUser, int32Payload(userId));
}

// The payload is empty because this notice names no single user or object.
void TKernelObjectkeep::broadcastSavedPersonConfig()
{
    sendAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("SavedPersonConfig"), QByteArray(),
               QColor(Qt::red), -1);
    noticePanels(SavedNotices::kPersonConfig, QByteArray());
}

QString TKernelObjectkeep::loginOf(int userId, const QSqlDatabase& db) const
{
    return userNameByID(unsigned(userId), db, nullptr);
}

// The highest marker in templ decides how many values are passed, so a template must number its
// markers from %1 without gaps. "%1 saved %2" with login ann and a2 Pump gives "ann saved Pump";
// a3 is then ignored.
void TKernelObjectkeep::logEntry(const Cmd& c, const QString& templ, const QString& a2, const QString& a3)
{
    const QString login = loginOf(c.userId, c.db);
    QString text;
    // All markers at once, so that a login or name holding "%2" stays as it is.
    if (templ.contains(QLatin1String("%3")))
        text = templ.arg(login, a2, a3);
    else if (templ.contains(QLatin1String("%2")))
        text = templ.arg(login, a2);
    else
        text = templ.arg(login);
    WriteToLog(text.toUtf8(), 1);
}

void TKernelObjectkeep::cmdAbout(Cmd& c)
{
    const QString version = QStringLiteral("5.4.") + QLatin1String(kModuleRevision);
    // arg with two values fills the lowest-numbered markers in order, so the gap does no harm: %1
    // takes the module version and %4 the Tessil version.
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %4\n")
                             .arg(version, getTessilVersion());
    // The text travels as the second argument with an empty payload, so this reply does not go
    // through answer.
    sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), c.userId);
}

void TKernelObjectkeep::cmdQuit(Cmd& c)
{
    Q_UNUSED(c);
    logMessage(QStringLiteral("Objectkeep: QuitSignal, stopping"));
    quitProgram(0);
}
