/*
 * Takes bus commands in AdminCommand and turns each route request into a RunReport task on the
 * global thread pool. startRoutes decodes the request, enters the task in the set under tasksLock
 * and starts it; the result comes back through SendData, which sends it to the user who asked.
 * Cancelling, quitting and destruction all go through stopTasks, which only asks the tasks to end;
 * each one leaves the set through its finished callback. LoadSettings has to run first, since it
 * names the database connection that the tasks and "About" use.
 */
#include "servers/Rushfeed/tkernelrushfeedserver.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/settings.h"
#include "common/tlog.h"
#include "servers/ReckonServer/requestreader.h"
#include "servers/Rushfeed/runreport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSettings>
#include <QThreadPool>

#include <climits>

const char* const TKernelRushfeedServer::kModuleRevision = "27:a8e04afec738";

TKernelRushfeedServer::TKernelRushfeedServer(QObject* parent)
    : TServerPlugin(parent)
{
    // The text form of connect is checked only at run time, so the argument lists here must match
    // both declarations exactly; after a mismatch Qt just prints a warning and no command arrives.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

TKernelRushfeedServer::~TKernelRushfeedServer()
{
    // Tasks still queued or running end at their next check; none outlives the kernel.
    stopTasks(INT_MIN);
    // The finished callbacks capture this and lock tasksLock, so the members must outlive the
    // tasks. stopTasks has released the lock by now; waiting with it held would deadlock. The wait
    // covers everything on the global pool, not just this kernel's tasks.
    QThreadPool::globalInstance()->waitForDone();
}

int TKernelRushfeedServer::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    connectionName = QStringLiteral("BrowserRushtrack");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString()) ? 1 : 0;
}

QSqlDatabase TKernelRushfeedServer::currentDatabase() const
{
    return liveDatabase(connectionName);
}

// The count may be out of date as soon as it is returned, because tasks leave the set when they
// finish.
int TKernelRushfeedServer::liveTasks()
{
    QMutexLocker lock(&tasksLock);
    return tasks.size();
}

void TKernelRushfeedServer::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                                       int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void TKernelRushfeedServer::quitProgram(int code)
{
    QCoreApplication::exit(code);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: "Get_routes" reads the
// archive, "KillReport" stops the sender's own tasks.
namespace {

const char* const kReaders[] = {"QuitSignal", "About", "Get_routes", "KillReport"};

} // namespace

QList<QByteArray> TKernelRushfeedServer::writingCommands()
{
    return {};
}

QList<QByteArray> TKernelRushfeedServer::readingCommands()
{
    return commandList(kReaders);
}

void TKernelRushfeedServer::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(QStringLiteral("Rushfeed: QuitSignal from user %1 ignored: only the supervisor may send it").arg(userId));
            return;
        }
        // INT_MIN means every user here. -1 could not serve, because it is the supervisor's own
        // id: a "KillReport" from -1 stops only the tasks started under -1.
        stopTasks(INT_MIN);
        quitProgram(0);
    } else if (command == "About") {
        // The false keeps this lookup from opening the connection; if the name is not registered,
        // the host is shown as empty text.
        const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n----\n"
                                               "Информация о работе модуля.\nСервер базы данных: %3\n")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion(),
                                      db.isValid() ? db.hostName() : QString());
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), userId);
    } else if (command == "Get_routes") {
        startRoutes(data, userId);
    } else if (command == "KillReport") {
        stopTasks(userId);
    }
}

void TKernelRushfeedServer::startRoutes(const QByteArray& data, int userId)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    // Missing bytes read as zero; a count that its bytes cannot hold as an empty list.
    QList<int> objects = request::ints(in);
    quint32 from = 0, to = 0;
    qint32 minParking = 0;
    in >> from >> to >> minParking;
    // The damage is only logged and the task still starts with what was read: data that ends after
    // the object list gives a period of 0 to 0 and a minimum parking of 0.
    if (in.status() != QDataStream::Ok)
        logMessage(QStringLiteral("Rushfeed: short or damaged \"Get_routes\" request of %1 bytes from user %2")
                       .arg(data.size())
                       .arg(userId));
    auto* task = new RunReport(from, to, objects, currentDatabase(), userId);
    connect(task, &RunReport::SendDataSignal, this, &TKernelRushfeedServer::SendData);
    task->finished = [this](RunReport* t) {
        QMutexLocker lock(&tasksLock);
        tasks.remove(t);
    };
    {
        // The task is entered before it is started. The other way round, a quick task could remove
        // itself first, and the late insert would leave a pointer to a deleted task in the set.
        QMutexLocker lock(&tasksLock);
        tasks.insert(task);
    }
    QThreadPool::globalInstance()->start(task);
}

void TKernelRushfeedServer::stopTasks(int userId)
{
    // Held over the whole loop, so no task can leave the set and be deleted while stop is called
    // on it. stop must not call finished itself, as this mutex is not recursive.
    QMutexLocker lock(&tasksLock);
    for (RunReport* t : qAsConst(tasks))
        if (userId == INT_MIN || t->userId() == userId)
            t->stop();
}

void TKernelRushfeedServer::SendData(bool stopped, QByteArray data, int userId)
{
    // A stopped task sends no answer at all, so the user gets nothing for a cancelled request.
    if (stopped)
        return;
    sendAction(QByteArrayLiteral("Get_routes"), QByteArrayLiteral("Get_routes"), data, QColor(Qt::blue), userId);
}
