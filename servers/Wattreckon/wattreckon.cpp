/*
 * Runs reports for users in worker threads and, as new readings arrive, queues imbalance checks
 * that can raise alarms. User commands enter through AdminCommand, which starts or cancels jobs,
 * while arriving data goes through NewData into a queue that startNextCheck drains one at a time.
 * Both routes end in startJob, which keeps each thread in the jobs list until jobFinished removes
 * it. Cancelling takes two steps: the thread is flagged, and its PostgreSQL statement is cancelled
 * from another connection. LoadSettings must run before any job, since it fills the settings and
 * the connection name the other methods use.
 */
#include "servers/Wattreckon/wattreckon.h"

#include "servers/Wattreckon/reports.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/records.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Serialises a single qint32 zero, which gives four zero bytes rather than an empty array. It is
// the payload of both "Cancel" answers, from answerTooLarge and killJobs.
QByteArray zeroAnswer()
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out << qint32(0);
    return b;
}

} // namespace

Wattreckon::Wattreckon(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    // The timer only runs after killJobs has found a statement to cancel; recancel stops it again.
    recancelTimer.setParent(this);
    recancelTimer.setInterval(300);
    connect(&recancelTimer, &QTimer::timeout, this, &Wattreckon::recancel);
}

Wattreckon::~Wattreckon()
{
    // Waiting checks are dropped first, so that none is left to start while the running threads
    // are being stopped.
    checks.clear();
    const QList<ReportThread*> all = jobs;
    cancelOnServer(all);
    for (ReportThread* t : all) {
        // Without the finished connection jobFinished no longer schedules a deletion for these
        // threads, which leaves the delete below as the single one.
        t->disconnect(this);
        t->KillReportThread();
    }
    for (ReportThread* t : all) {
        // A QThread must not be destroyed while it runs, so each is waited for, without a time
        // limit, before its delete.
        t->wait();
        delete t;
    }
    jobs.clear();
}

bool Wattreckon::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    // With an empty path the settings come from a file beside the executable: a program at
    // /opt/app reads /opt/app.ini.
    const QString path = iniPath.isEmpty() ? QCoreApplication::applicationFilePath() + QStringLiteral(".ini") : iniPath;
    dbSettings = readMeterDbSettings(path, QStringLiteral("DBType"), QStringLiteral("192.168.0.0"));
    const QString error = openMeterDatabase(QStringLiteral("Wattreckon_session"), dbSettings);
    if (!error.isEmpty())
        logMessage(tr("Cannot open database: %1").arg(error));
    // A failed open is only logged. The connection name is set and true is returned all the same,
    // so loading the plugin does not depend on the database being reachable.
    dbConnectionName = QStringLiteral("Wattreckon_session");
    return true;
}

void Wattreckon::Start()
{
}

QString Wattreckon::aboutText() const
{
    // The multi-argument arg() fills the markers in ascending number order, not by argument
    // position: %1 takes the module version, %3 the host, %4 the base name and %6 the Tessil
    // version. Renumbering a marker can therefore swap the values.
    return QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                             "Информация о работе модуля.\nСервер базы данных: %3\nБаза данных: %4")
        .arg(QStringLiteral("5.4.34:6321cd19bc4f"), dbSettings.host, dbSettings.baseName, getTessilVersion());
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: a name holding "Report_"
// runs a report that only reads stored readings ("Report_20" is refused), "KillReport" stops the
// sender's own reports.
namespace {

const char* const kReaders[] = {"Report_20", "KillReport", "Input_Data_On", "Input_Data_Off", "About", "get_custom_props", "QuitSignal"};

} // namespace

QList<QByteArray> Wattreckon::writingCommands()
{
    return {};
}

QList<QByteArray> Wattreckon::readingCommands()
{
    return commandList(kReaders);
}

void Wattreckon::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    // This is a substring test and comes first, so any command containing "Report_" ends here.
    // "KillReport" has no underscore and passes on to its own branch.
    if (command.contains("Report_")) {
        // The refusal covers requests by command only; startNextCheck runs the same report by
        // calling startJob directly.
        if (command == "Report_20") {
            logMessage(tr("Report_20 from user %1 refused: the imbalance check runs on stored readings only").arg(id));
            return;
        }
        startJob(command, data, id, false);
    } else if (command == "KillReport") {
        killJobs(id);
    } else if (command == "Input_Data_On") {
        inputDataOn = true;
    } else if (command == "Input_Data_Off") {
        inputDataOn = false;
    } else if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), id);
    } else if (command == "get_custom_props") {
        SetAction(command, command, customProps(), id);
    } else if (command == "QuitSignal") {
        // Only the id -1 may stop the module; a quit from any other id is logged and ignored.
        if (id != -1) {
            logMessage(tr("QuitSignal from user %1 ignored").arg(id));
            return;
        }
        checks.clear();
        const QList<ReportThread*> all = jobs;
        for (ReportThread* t : all) {
            t->disconnect(this);
            t->KillReportThread();
        }
        cancelOnServer(all);
        // Blocks until every thread has ended, so quitRequested is emitted with no report still
        // running. The threads stay in jobs and are deleted by the destructor.
        for (ReportThread* t : all)
            t->wait();
        emit quitRequested();
        if (exitOnQuit)
            QCoreApplication::exit(0);
    }
}

QByteArray Wattreckon::customProps()
{
    QSqlQuery q(liveMeterDatabase(dbConnectionName));
    if (!q.exec(QStringLiteral("SELECT DISTINCT \"Description\" FROM \"Objects_property\" ORDER BY 1"))) {
        logMessage(tr("get_custom_props: %1").arg(q.lastError().text()));
        // A failed query gives an empty array, while a query without rows gives a four-byte zero
        // count, so the receiver can tell the two apart.
        return QByteArray();
    }
    QList<QString> descriptions;
    while (q.next())
        descriptions.append(q.value(0).toString());
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    // The count goes before the strings, so a reader knows how many to take.
    out << qint32(descriptions.size());
    for (const QString& d : qAsConst(descriptions))
        out << d;
    return answer;
}

// Creates the thread, wires it and starts it. The connections are made before start(), as a short
// job could otherwise finish unnoticed and stay in jobs. The queued connections make the slots run
// in this object's thread, where jobs and the database connection are used.
ReportThread* Wattreckon::startJob(const QByteArray& command, const QByteArray& data, int id, bool check)
{
    auto* t = new ReportThread(command, data, id, dbSettings, check);
    connect(&t->reports, &Reports::sendData, this, &Wattreckon::SendData, Qt::QueuedConnection);
    connect(&t->reports, &Reports::senNebalans, this, &Wattreckon::Nebalans_chek, Qt::QueuedConnection);
    connect(&t->reports, &Reports::answerTooLarge, this, &Wattreckon::answerTooLarge, Qt::QueuedConnection);
    connect(t, &QThread::finished, this, &Wattreckon::jobFinished);
    jobs.append(t);
    t->start();
    return t;
}

void Wattreckon::jobFinished()
{
    auto* t = qobject_cast<ReportThread*>(sender());
    // A thread no longer in the list has been dealt with already and must not be deleted twice.
    if (!t || !jobs.contains(t))
        return;
    jobs.removeAll(t);
    // Deletion is deferred because the thread object is the sender of the signal being handled.
    t->deleteLater();
    if (t == runningCheck) {
        // Has to be cleared before the call below, because startNextCheck returns at once while a
        // check is marked as running.
        runningCheck = nullptr;
        startNextCheck();
    }
}

void Wattreckon::SendData(QByteArray command, QByteArray answer, int id)
{
    SetAction(command, command, answer, id);
}

// The user gets the same "Cancel" message as after KillReport, whatever the original command was.
void Wattreckon::answerTooLarge(QByteArray command, int id)
{
    Q_UNUSED(command)
    SetAction(QByteArrayLiteral("Cancel"), QByteArrayLiteral("Cancel"), zeroAnswer(), id);
}

// Asks the server to cancel the current statements of the targets, all in one query. True means at
// least one running target had a backend pid, not that the cancel succeeded; recancel relies on
// this to know when to stop.
bool Wattreckon::cancelOnServer(const QList<ReportThread*>& targets)
{
    QStringList pids;
    for (ReportThread* t : targets) {
        if (t->isRunning() && t->reports.backendPid() > 0)
            pids << QString::number(t->reports.backendPid());
    }
    if (pids.isEmpty())
        return false;
    QSqlDatabase db = liveMeterDatabase(dbConnectionName);
    if (!isPostgres(db)) {
        // The reports' server is PostgreSQL even when the kernel's own database is a file.
        const QString name = QStringLiteral("Wattreckon_cancel");
        // Opened on first use and then reused, as the timer can bring repeated calls here. Only
        // the database type differs from the normal settings.
        if (!QSqlDatabase::contains(name)) {
            MeterDbSettings pg = dbSettings;
            pg.type = QStringLiteral("postgres");
            openMeterDatabase(name, pg);
        }
        db = QSqlDatabase::database(name);
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pg_cancel_backend(p) FROM unnest(?::int[]) AS p"));
    q.addBindValue(pgArray(pids, false));
    if (!q.exec())
        logMessage(tr("KillReport: cancel failed: %1").arg(q.lastError().text()));
    return true;
}

// Stops the reports of one requester. Kernel checks are left out even when their id matches, and a
// requester with no running reports gets no answer.
void Wattreckon::killJobs(int id)
{
    QList<ReportThread*> mine;
    for (ReportThread* t : qAsConst(jobs)) {
        if (t->reports.requesterId() == id && !t->reports.kernelCheck())
            mine.append(t);
    }
    if (mine.isEmpty())
        return;
    for (ReportThread* t : qAsConst(mine)) {
        // Cuts the result signals but keeps finished connected, so jobFinished still removes and
        // deletes the thread.
        disconnect(&t->reports, nullptr, this, nullptr);
        t->KillReportThread();
    }
    if (cancelOnServer(mine))
        recancelTimer.start();
    // Sent at once, without waiting for the threads to end.
    SetAction(QByteArrayLiteral("Cancel"), QByteArrayLiteral("Cancel"), zeroAnswer(), id);
}

void Wattreckon::recancel()
{
    // A statement that began just after the first cancel is cancelled again.
    QList<ReportThread*> flagged;
    for (ReportThread* t : qAsConst(jobs)) {
        if (t->reports.isCancelled())
            flagged.append(t);
    }
    // False means no flagged job is still running with a backend pid, so there is nothing left to
    // repeat.
    if (!cancelOnServer(flagged))
        recancelTimer.stop();
}

// ---------------------------------------------------------------------------------------------
// Imbalance check and alarm

void Wattreckon::NewData(uchar, QByteArray& data, TMyLocalSocket*)
{
    QByteArray request;
    if (!checkRequest(data, request))
        return;
    // The limit counts waiting checks, not the running one. When it is reached the new request is
    // dropped and the older ones keep their places.
    if (checks.size() >= maxQueuedChecks) {
        logMessage(tr("Imbalance check dropped: %1 checks are waiting").arg(checks.size()));
        return;
    }
    checks.append(request);
    startNextCheck();
}

// Builds the input of an imbalance check from the first object and time in the arrivals; anything
// after them is ignored. An object with children is checked against them, one without is checked
// as part of its owner's group. If object 7 has no children and belongs to 3, which also owns 8,
// the parent is 3 and the children are 7 and 8.
bool Wattreckon::checkRequest(const QByteArray& arrivals, QByteArray& request)
{
    QDataStream in(arrivals);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 object = 0, time = 0;
    in >> object >> time; // an empty list reads as object 0 at 0
    QSqlDatabase db = liveMeterDatabase(dbConnectionName);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id_owner\" = ? ORDER BY \"Id\""));
    q.addBindValue(object);
    if (!q.exec())
        return false;
    QList<int> parents;
    QList<int> children;
    while (q.next())
        children.append(q.value(0).toInt());
    if (!children.isEmpty()) {
        parents.append(object);
    } else {
        QSqlQuery o(db);
        o.prepare(QStringLiteral("SELECT \"Id_owner\" FROM \"Objects\" WHERE \"Id\" = ?"));
        o.addBindValue(object);
        if (o.exec()) {
            // An object that is not in the table counts as owned by 0.
            const int owner = o.next() ? o.value(0).toInt() : 0;
            parents.append(owner);
            QSqlQuery c(db);
            c.prepare(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id_owner\" = ? ORDER BY \"Id\""));
            c.addBindValue(owner);
            if (c.exec()) {
                while (c.next())
                    children.append(c.value(0).toInt());
            }
        }
    }
    QMultiMap<int, int> childMap;
    // All children share key 0, the index of the single entry in parents.
    for (int c : qAsConst(children))
        childMap.insert(0, c);
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The interval ends at the arrival's time and starts 2400 earlier: a time of 10000 gives 7600
    // to 10000. The order of the four values is the format of the request.
    out << parents << static_cast<const QMap<int, int>&>(childMap) << qint32(time - 2400) << time;
    return true;
}

// Keeps at most one check running and takes the oldest waiting request first. It is called both
// when a request is queued and when a check ends, so the queue keeps moving.
void Wattreckon::startNextCheck()
{
    if (runningCheck || checks.isEmpty())
        return;
    runningCheck = startJob(QByteArrayLiteral("Report_20"), checks.takeFirst(), 0, true);
}

void Wattreckon::Nebalans_chek(bool alarm, int object, double percent)
{
    if (!alarm)
        return;
    // The percentage is given two decimals, so 12.5 is shown as 12.50.
    const QString text = tr("Difference excess.Difference ") + QString::number(percent, 'f', 2);
    ZData record;
    record.id = object;
    // This is the moment the alarm is handled, not the time of the reading.
    record.time = int(QDateTime::currentSecsSinceEpoch());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << record;
    // Only the users who hold the imbalance-alarm right on the object.
    QSqlQuery q(liveMeterDatabase(dbConnectionName));
    q.prepare(QStringLiteral("SELECT DISTINCT \"Id_connect\" FROM \"Person_Setup\" WHERE \"Id_object\" = ? "
                             "AND \"Id_PersProp\" = 301 AND \"Type\" = 1 ORDER BY 1"));
    q.addBindValue(object);
    if (!q.exec()) {
        logMessage(tr("Nebalans of object %1 (%2 %) not sent: %3").arg(object).arg(percent).arg(q.lastError().text()));
        return;
    }
    while (q.next())
        SetAction(QByteArrayLiteral("Nebalans"), text.toUtf8(), bytes, q.value(0).toInt());
}
