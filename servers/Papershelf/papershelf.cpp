/*
 * Answers bus commands about stored documents from one named database connection. LoadSettings has
 * to run first, since it sets the connection name and documents folder that the queries and file
 * reads use. A NewCommand signal reaches AdminCommand, which picks a branch by the command text;
 * document answers are packed with QDataStream and go through answer, which checks their size, on
 * to sendAction. What a user may see is decided inside the SQL by "Docs_permission" rows with
 * "Permission" 1, not afterwards in C++.
 */
#include "servers/Papershelf/papershelf.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

const char* const Papershelf::kModuleRevision = "17:7fdd998a866e";

namespace {

// Documents that a tree entry granted to the user (bound value: the user id) opens.
const char kGranted[] = "EXISTS (SELECT 1 FROM \"Docs\" method JOIN \"Docs_permission\" med_perm "
                        "ON method.\"Id\" = med_perm.\"Id_doc\" WHERE med_perm.\"Permission\" = 1 "
                        "AND med_perm.\"Id_connection\" = ? AND method.\"Definition\" = d.\"Definition\")";

// Never a null text: that would be bound as NULL and match no empty "Definition".
QString textUpToZero(const QByteArray& bytes)
{
    // Without a zero byte indexOf gives -1 and the whole array is taken. The 8 bytes "man\0junk"
    // give 3, hence "man".
    const int zero = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

Papershelf::Papershelf(QObject* parent)
    : TServerPlugin(parent)
{
    // SIGNAL and SLOT are matched as text at run time: changing the slot's parameters without
    // changing this line still compiles, but commands then no longer arrive.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

int Papershelf::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    // The same defaults stand again in the reads below. Keep both places equal, or the template
    // and the server would disagree about an absent key.
    templ->setValue(QStringLiteral("Main/DatabaseName"), QStringLiteral("SAFR"));
    templ->setValue(QStringLiteral("Main/DocumentsFolder"), QStringLiteral("Documents"));
    rebuildSettingsByTemplate(settings, *templ);

    databaseName = settings.value(QStringLiteral("Main/DatabaseName"), QStringLiteral("SAFR")).toString();
    // The default given to value() covers only an absent key; a key that is present but empty
    // arrives here as an empty name.
    if (databaseName.isEmpty())
        databaseName = QStringLiteral("SAFR");
    const QString folder = settings.value(QStringLiteral("Main/DocumentsFolder"), QStringLiteral("Documents")).toString();
    // A relative folder is resolved against the program's directory, so the working directory at
    // start does not matter. An absolute one is kept as it is.
    documentsFolder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(folder);

    // The name is fixed, so two instances in one process share one connection, and the one loaded
    // last decides which database it points to.
    connectionName = QStringLiteral("Browser1");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), databaseName) ? 1 : 0;
}

QSqlDatabase Papershelf::currentDatabase() const
{
    return liveDatabase(connectionName);
}

void Papershelf::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id)
{
    SetAction(a1, a2, a3, colour, id);
}

// exit() only tells the event loop to return: control comes back to the caller, and code after the
// call still runs.
void Papershelf::quitProgram(int code)
{
    QCoreApplication::exit(code);
}

void Papershelf::answer(const QByteArray& command, const QByteArray& data, int userId)
{
    // Exactly kAnswerCeiling bytes are still sent, one more is not. The user then gets no reply at
    // all; only the log tells of it.
    if (data.size() > kAnswerCeiling) {
        logMessage(QStringLiteral("Papershelf: answer \"%1\" to user %2 not sent: %3 bytes do not fit one bus frame")
                       .arg(QString::fromUtf8(command))
                       .arg(userId)
                       .arg(data.size()));
        return;
    }
    sendAction(command, command, data, QColor(Qt::blue), userId);
}

// A failed query gives an empty list, which goes out as a count of 0, just as for a user with no
// grants.
QList<DocumentInfo> Papershelf::GetDocumentInfo(int userId)
{
    QList<DocumentInfo> list;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    // kGranted refers to the alias d and holds one placeholder, so a query that appends it must
    // name "Documents" d and bind the user id at that position. As an EXISTS test, not a join, it
    // lists a document once even when several entries grant it.
    q.prepare(QStringLiteral("SELECT d.\"ID\", d.\"Name\", d.\"Description\", d.\"Type\", d.\"Format\" FROM \"Documents\" d "
                             "WHERE ") + QLatin1String(kGranted));
    q.addBindValue(userId);
    if (!q.exec()) {
        logMessage(QStringLiteral("Papershelf: document list not read: %1").arg(q.lastError().text()));
        return list;
    }
    while (q.next()) {
        DocumentInfo d;
        d.ID = q.value(0).toInt();
        d.Name = q.value(1).toString();
        d.Description = q.value(2).toString();
        // Type and Format travel as one signed byte each: a stored 300 becomes 44 (300 - 256),
        // while -127 fits unchanged.
        d.Type = qint8(q.value(3).toInt());
        d.Format = qint8(q.value(4).toInt());
        list.append(d);
    }
    return list;
}

// Looks up by "ID", unlike getDocument, which looks up by "Definition". An unknown id, a failed
// query, another type and an unreadable file all give an empty array.
QByteArray Papershelf::GetDocument(unsigned id)
{
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Type\", \"Body\" FROM \"Documents\" WHERE \"ID\" = ?"));
    // qint64 holds the whole unsigned range; as an int, an id such as 4000000000 would turn
    // negative.
    q.addBindValue(qint64(id));
    if (!q.exec() || !q.next())
        return QByteArray();
    const qint8 type = qint8(q.value(0).toInt());
    if (type == 1)
        return q.value(1).toByteArray();
    if (type != 2)
        return QByteArray();

    // The stored name is taken as relative to the documents folder, and the file it ends at
    // (links followed) must lie inside that folder.
    const QString stored = textUpToZero(q.value(1).toByteArray());
    // canonicalFilePath resolves links and ".." and gives an empty text for a path that does not
    // exist. Both sides go through it so that the prefix test compares like with like.
    const QString folder = QFileInfo(documentsFolder).canonicalFilePath();
    // absoluteFilePath leaves an absolute stored name alone, so such a name is accepted too if it
    // ends inside the folder.
    const QString file = QFileInfo(QDir(documentsFolder).absoluteFilePath(stored)).canonicalFilePath();
    // The added slash matters: with folder /srv/docs, the file /srv/docs2/x begins with the
    // folder's text but not with "/srv/docs/". An empty folder has to be refused first, because
    // the prefix would shrink to "/", with which every absolute Unix path begins. isFile turns
    // away subdirectories.
    if (stored.isEmpty() || folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/'))
        || !QFileInfo(file).isFile()) {
        // The two texts go in with one arg call, so a "%3" inside the stored name is not taken for
        // a placeholder.
        logMessage(QStringLiteral("Papershelf: body of document %1 not read: \"%2\" is no file inside %3")
                       .arg(id)
                       .arg(stored, documentsFolder));
        return QByteArray();
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: the documents and their tree
// are only read.
namespace {

const char* const kReaders[] = {"About", "GetDocumentsInfo", "GetDocument", "Get_docs_tree", "QuitSignal"};

} // namespace

QList<QByteArray> Papershelf::writingCommands()
{
    return {};
}

QList<QByteArray> Papershelf::readingCommands()
{
    return commandList(kReaders);
}

// Names are compared exactly, case included; a command that matches no branch is dropped without a
// reply or a log line.
void Papershelf::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    if (command == "About") {
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion());
        // Here the second argument carries the text and the third is empty, whereas answer repeats
        // the command name in the second and puts the data in the third.
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), userId);
    } else if (command == "GetDocumentsInfo") {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Without a fixed version the stream would use the default of the Qt it is built with, and
        // the bytes could change with an upgrade.
        out.setVersion(QDataStream::Qt_4_5);
        out << GetDocumentInfo(userId);
        answer(QByteArrayLiteral("DocumentsInfo"), bytes, userId);
    } else if (command == "GetDocument") {
        getDocument(data, userId);
    } else if (command == "Get_docs_tree") {
        getDocsTree(userId);
    } else if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(QStringLiteral("Papershelf: QuitSignal from user %1 ignored: only the supervisor may send it")
                           .arg(userId));
            return;
        }
        quitProgram(0);
    }
}

// The payload is a "Definition" text, not an id. A failed query, an unknown definition and a
// missing grant all end without a reply.
void Papershelf::getDocument(const QByteArray& data, int userId)
{
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    // Binding order follows the text: the definition first, then the user id inside kGranted.
    // Several documents may share a definition and only the first row is read, so ORDER BY makes
    // it the one with the lowest "ID".
    q.prepare(QStringLiteral("SELECT d.\"Body\" FROM \"Documents\" d WHERE d.\"Definition\" = ? AND ")
              + QLatin1String(kGranted) + QStringLiteral(" ORDER BY d.\"ID\""));
    q.addBindValue(textUpToZero(data));
    q.addBindValue(userId);
    if (!q.exec()) {
        logMessage(QStringLiteral("Papershelf: document not read: %1").arg(q.lastError().text()));
        return;
    }
    if (!q.next())
        return;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The array is written with its length in front, so zero bytes in a body survive. For type 2
    // this sends the stored file name itself, not the file's content.
    out << q.value(0).toByteArray();
    answer(QByteArrayLiteral("GetDocument"), bytes, userId);
}

void Papershelf::getDocsTree(int userId)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    const QSqlDatabase db = currentDatabase();

    struct Section
    {
        const char* sql;
        // Values are written in the order of this list, not of the SELECT: a "Groups_groups_d" row
        // with owner 10 and group 11 goes out as 11, 10. The names must match the result's column
        // names, since they are looked up there.
        QList<QPair<const char*, bool>> columns; // name, is text
    };
    // The order of this array is the order on the wire. Each section is a qint32 count followed by
    // its rows, with no name or tag, so the receiver tells sections apart by position alone.
    const Section sections[] = {
        {"SELECT method.\"Id\", method.\"Name\", method.\"Description\",  method.\"Definition\" FROM \"Docs\" method, "
         "\"Docs_permission\" med_perm where method.\"Id\"=med_perm.\"Id_doc\" and med_perm.\"Permission\" = 1 and "
         "med_perm.\"Id_connection\" = ? order by \"Name\"",
         {{"Id", false}, {"Name", true}, {"Description", true}, {"Definition", true}}},
        {" SELECT \"Id\", \"Name\", \"Description\"  FROM \"Groups_d\" ",
         {{"Id", false}, {"Name", true}, {"Description", true}}},
        {" SELECT \"Id_owner_group\", \"Id_qroup\" FROM \"Groups_groups_d\" ",
         {{"Id_qroup", false}, {"Id_owner_group", false}}},
        {" SELECT \"Id_group\", \"Id_doc\" FROM \"Groups_docs\" ", {{"Id_group", false}, {"Id_doc", false}}},
    };
    bool first = true;
    for (const Section& s : sections) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QLatin1String(s.sql));
        // Only the first statement has a placeholder, so the entry query must stay first.
        if (first)
            q.addBindValue(userId);
        first = false;
        if (!q.exec()) {
            logMessage(QStringLiteral("Papershelf: document tree section not read: %1").arg(q.lastError().text()));
            // The count is written even for a failed section; otherwise the next section's count
            // would be read in its place.
            out << qint32(0);
            continue;
        }
        const QSqlRecord r = q.record();
        QList<int> index;
        for (const auto& c : s.columns)
            index.append(r.indexOf(QLatin1String(c.first)));
        // A forward-only result does not know its size: the count goes in front once the rows are read.
        QByteArray rows;
        QDataStream section(&rows, QIODevice::WriteOnly);
        section.setVersion(QDataStream::Qt_4_5);
        qint32 count = 0;
        while (q.next()) {
            ++count;
            for (int i = 0; i < index.size(); ++i) {
                const QVariant v = q.value(index.at(i));
                // A NULL goes out as a null array, whose length field is 0xffffffff, while an
                // empty text has length 0. The receiver can tell the two apart.
                if (s.columns.at(i).second)
                    section << (v.isNull() ? QByteArray() : v.toString().toUtf8());
                else
                    section << qint32(v.toInt());
            }
        }
        out << count;
        // Raw, because rows is already serialized: operator<< would put a byte length between the
        // count and the first row.
        out.writeRawData(rows.constData(), rows.size());
    }
    answer(QByteArrayLiteral("Get_docs_tree"), bytes, userId);
}
