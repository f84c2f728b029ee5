/*
 * Takes commands from the bus and turns report requests into ReportThread jobs kept in one list,
 * jobs, which is both the queue and the register of running work. AdminCommand appends a job
 * through startJob. startWaiting, called after an append, a finished job or a new limit, moves
 * jobs from Waiting to Running, and jobFinished takes them out. A kill sets a flag on the job and
 * cancels its statement; recancelTimer repeats the cancel until the flagged job has ended. What
 * the jobs send comes back through SendData.
 */
#include "servers/ReckonServer/tkernelreport.h"

#include "servers/ReckonServer/reportthread.h"

#include "bus/commandlist.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSqlQuery>

namespace {

const char* const kModuleVersion = "5.4.386:6c875ec8c2c9";

QByteArray zeroAnswer()
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    // The stream version fixes the byte layout whatever Qt the server is built with; propertyList
    // sets the same one.
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(0);
    return b;
}

} // namespace

TkernelReport::TkernelReport(QObject* parent)
    : TServerPlugin(parent)
{
    // A string-based connect is matched only at run time, so the argument types here have to be
    // spelled as in the signal and the slot.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    // The timer is a member as well as a child. Members are destroyed before the QObject base
    // deletes its children, so it leaves the child list in time and is not deleted twice.
    recancelTimer.setParent(this);
    recancelTimer.setInterval(300);
    connect(&recancelTimer, &QTimer::timeout, this, &TkernelReport::recancel);
}

// Flags everything first, so that the running jobs wind down side by side while the loop waits for
// them one after another. A job that was never started passes wait() at once.
TkernelReport::~TkernelReport()
{
    cancelAll();
    const QList<ReportThread*> all = jobs;
    jobs.clear();
    for (ReportThread* t : all) {
        t->disconnect(this);
        t->wait();
        delete t;
    }
}

bool TkernelReport::LoadSettings(QString iniPath)
{
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    TServerPlugin::LoadSettings(iniPath);
    QSettings settings(iniPath, QSettings::IniFormat);
    // Comes before the reads below, which then see the file after it was matched with the
    // template. A new key belongs both in the template and here, with the same default.
    checkSettingsStruct(settings);
    settings.beginGroup(QStringLiteral("Main"));
    distanceCoef = settings.value(QStringLiteral("Distance_coef"), 1.0).toDouble();
    summerTime = settings.value(QStringLiteral("SummerTime"), QStringLiteral("30.03")).toString();
    winterTime = settings.value(QStringLiteral("WinterTime"), QStringLiteral("30.10")).toString();
    setMaxRunningReports(settings.value(QStringLiteral("MaxRunningReports"), 8).toInt());
    settings.endGroup();
    connectionName = QString::fromUtf8("Rеport_Browser1");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
}

void TkernelReport::checkSettingsStruct(QSettings& settings)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("Distance_coef"), 1.0);
    templ->setValue(QStringLiteral("SummerTime"), QStringLiteral("30.03"));
    templ->setValue(QStringLiteral("WinterTime"), QStringLiteral("30.10"));
    templ->setValue(QStringLiteral("MaxRunningReports"), 8);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
}

// Any value below 1 becomes 8, since with 0 no job would ever start. A higher limit starts waiting
// jobs at once; a lower one stops none and only holds back new starts.
void TkernelReport::setMaxRunningReports(int n)
{
    if (n < 1) {
        logMessage(tr("MaxRunningReports %1 is no count of jobs; 8 taken").arg(n));
        n = 8;
    }
    maxRunning = n;
    startWaiting();
}

// Looks the connection up without letting Qt open it, then opens it here if it is closed. The
// caller can get an invalid or closed handle back, and its query then fails with an error.
QSqlDatabase TkernelReport::currentDatabase() const
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isValid() && !db.isOpen())
        db.open();
    return db;
}

// The count comes from jobs.size() in AdminCommand, so waiting jobs are in it too.
QString TkernelReport::aboutText(int count)
{
    return QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n----\n"
                             "Количество запущенных отчетов: %3.\n")
        .arg(QLatin1String(kModuleVersion), getTessilVersion())
        .arg(count);
}

int TkernelReport::runningJobs() const
{
    int n = 0;
    for (const ReportThread* t : jobs)
        n += t->state == ReportThread::Running ? 1 : 0;
    return n;
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: a name holding "Report_"
// runs a report that only reads stored rows (see Report::run), "KillReport" stops the sender's own
// reports.
namespace {

const char* const kReaders[] = {"KillReport", "About", "QuitSignal", "SettingsDialogReport30"};

} // namespace

QList<QByteArray> TkernelReport::writingCommands()
{
    return {};
}

QList<QByteArray> TkernelReport::readingCommands()
{
    return commandList(kReaders);
}

void TkernelReport::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    // Tested first and by content, so it takes every name with "Report_" in it. "KillReport" and
    // "SettingsDialogReport30" have no underscore after "Report" and therefore reach their own
    // branches; a new command with "Report_" in its name would not.
    if (command.contains("Report_")) {
        startJob(command, data, id);
    } else if (command == "KillReport") {
        killJobs(id);
        SetAction(command, command, zeroAnswer(), QColor(Qt::blue), id);
    } else if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText(jobs.size()).toUtf8(), QByteArray(), QColor(Qt::red), id);
    } else if (command == "QuitSignal") {
        // Only id -1 may end the server; a quit from any other id is logged and dropped.
        if (id != -1) {
            logMessage(tr("QuitSignal from user %1 ignored").arg(id));
            return;
        }
        cancelAll();
        emit quitRequested();
        if (exitOnQuit)
            QCoreApplication::exit(0);
    } else if (command == "SettingsDialogReport30") {
        SetAction(command, command, propertyList(id), QColor(Qt::blue), id);
    }
}

// Answers with a qint32 row count followed by the rows. The count is known only after the last
// row, so the rows go into a buffer of their own and the count is put in front. A failed query is
// logged and gives a count of 0 with no rows.
QByteArray TkernelReport::propertyList(int id)
{
    QSqlQuery q(currentDatabase());
    QList<QByteArray> rows;
    qint32 count = 0;
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The text passes through arg(): the percent sign in 'ex%' survives because no digit follows
    // it. One followed by a digit would be taken for a placeholder.
    if (q.exec(QStringLiteral("/*ID=%1*/SELECT \"Id\", \"Name\", \"Description\", \"Type\", \"Value\", \"Visible\" FROM public.\"ExampleObjProps\" "
                              "WHERE NOT \"Name\" LIKE 'ex%' AND NOT \"Type\" IN (67, 70) AND NOT \"Name\" LIKE 'color' ORDER BY \"Id\"")
                   .arg(id))) {
        while (q.next()) {
            out << qint32(q.value(0).toInt()) << q.value(1).toString() << q.value(2).toString() << qint32(q.value(3).toInt());
            ++count;
        }
    } else {
        logMessage(tr("SettingsDialogReport30: %1").arg(q.lastError().text()));
    }
    QByteArray answer;
    QDataStream head(&answer, QIODevice::WriteOnly);
    head.setVersion(QDataStream::Qt_4_5);
    head << count;
    return answer + body;
}

void TkernelReport::startJob(const QByteArray& command, const QByteArray& data, int id)
{
    auto* t = new ReportThread(command, data, id, currentDatabase());
    // Connected before the job can start, so nothing it sends is missed. Signals emitted on the
    // job's thread are queued to this object's thread, which is why jobs needs no lock.
    connect(&t->job, &Report::sendData, this, &TkernelReport::SendData);
    connect(&t->job.progress, &Progress::sendData, this, &TkernelReport::SendData);
    connect(t, &QThread::finished, this, &TkernelReport::jobFinished);
    jobs.append(t);
    startWaiting();
}

// Walks the list in arrival order and fills the free places. With a limit of 2 and the states
// Running, Waiting, Waiting, the second job starts, the count reaches 2 and the third stays.
void TkernelReport::startWaiting()
{
    int running = runningJobs();
    for (ReportThread* t : qAsConst(jobs)) {
        if (running >= maxRunning)
            break;
        if (t->state == ReportThread::Waiting) {
            t->state = ReportThread::Running;
            t->start();
            ++running;
        }
    }
}

void TkernelReport::jobFinished()
{
    auto* t = qobject_cast<ReportThread*>(sender());
    if (!t)
        return;
    // The job leaves the list before startWaiting counts, or its place would still look taken.
    // deleteLater is used because the job is the sender of the signal being handled.
    t->state = ReportThread::Finished;
    jobs.removeAll(t);
    t->deleteLater();
    if (!jobs.isEmpty() || recancelTimer.isActive()) {
        bool flagged = false;
        for (const ReportThread* j : qAsConst(jobs))
            flagged = flagged || (j->state == ReportThread::Running && j->job.isStopped());
        if (!flagged)
            recancelTimer.stop();
    }
    startWaiting();
}

void TkernelReport::killJobs(int id)
{
    // A copy, because waiting jobs are removed from jobs inside the loop.
    const QList<ReportThread*> all = jobs;
    for (ReportThread* t : all) {
        if (t->job.requestId() != id)
            continue;
        if (t->state == ReportThread::Waiting) {
            // Never started: it leaves the queue and answers as a cancelled job would.
            t->job.stopped = true;
            jobs.removeAll(t);
            // One answer for each waiting job, besides the one AdminCommand gives: two waiting
            // jobs of an id make three.
            SetAction(QByteArrayLiteral("KillReport"), QByteArrayLiteral("KillReport"), zeroAnswer(), QColor(Qt::blue), id);
            t->deleteLater();
        } else if (t->state == ReportThread::Running) {
            t->KillReportThread();
            // Starting a timer that is active restarts its 300 ms, so one timer serves all flagged
            // jobs.
            recancelTimer.start();
        }
    }
}

void TkernelReport::cancelAll()
{
    for (ReportThread* t : qAsConst(jobs)) {
        if (t->state == ReportThread::Running)
            t->KillReportThread();
        else
            t->job.stopped = true;
    }
}

// Cancels again for each running job that is flagged but has not ended, and stops the timer once
// there is none.
void TkernelReport::recancel()
{
    bool any = false;
    for (ReportThread* t : qAsConst(jobs)) {
        if (t->state == ReportThread::Running && t->job.isStopped()) {
            t->job.cancelStatement();
            any = true;
        }
    }
    if (!any)
        recancelTimer.stop();
}

// Passes on only these three families of commands; anything else a job sends is dropped here.
void TkernelReport::SendData(QByteArray command, QByteArray data, QColor colour, int id)
{
    if (command.contains("Report_") || command.contains("KillReport") || command.contains("Progress"))
        SetAction(command, command, data, colour, id);
}
