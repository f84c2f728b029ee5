/*
 * Runs one export at a time: start() claims the busy flag, has the tables copied on the GUI thread
 * if needed, and hands the job to a worker thread. There runJob() starts or reuses a detached
 * office, writes the script and its data to a folder, and runs the interpreter on it. The pipe
 * name and process id are shared between threads under officeLock, while busy and cancelled are
 * atomic flags. Progress and the result of the worker return as queued calls, so their signals are
 * emitted on this object's thread.
 */
#include "plugins/Report/export/officeexportrunner.h"

#include "common/privatefolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace {

// 32 hexadecimal digits without braces or dashes, so the name fits into a file name as well as
// into the pipe argument.
QString randomName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Creates the file and writes all bytes, or returns false with a reason in *error, which must not
// be null.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file;
    if (!PrivateFolder::createExclusive(file, path, error))
        return false;
    // A short write counts as a failure, and the partial file is removed so that no truncated
    // script or data remains.
    if (file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

OfficeExportRunner::OfficeExportRunner(QObject* parent)
    : QObject(parent)
    , folder(PrivateFolder::userTempPath(QStringLiteral("Quorbalin")))
{
    thread.setObjectName(QStringLiteral("OfficeExport"));
    thread.start();
}

OfficeExportRunner::~OfficeExportRunner()
{
    // The office stays (it is detached); a running interpreter is ended, never waited for.
    cancel();
    // The join must come before the members go away, since runJob() uses them from the worker
    // thread.
    thread.quit();
    thread.wait();
}

OfficeExportRunner::OfficeCommand OfficeExportRunner::commandForVersion(const QString& versionOutput)
{
    OfficeCommand c;
    c.environment = QProcessEnvironment::systemEnvironment();
    QString version;
    // Only the text before the first NUL character is looked at.
    const QStringList lines = versionOutput.left(versionOutput.indexOf(QChar(0)) >= 0
                                                     ? versionOutput.indexOf(QChar(0))
                                                     : versionOutput.size())
                                  .split(QLatin1Char('\n'));
    QStringList fields;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("OpenOffice")) || line.contains(QLatin1String("LibreOffice"))) {
            const QStringList words = line.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
            if (words.size() > 1)
                fields.append(words.at(1));
        }
    }
    const QStringList parts = fields.join(QLatin1Char('\n')).split(QRegularExpression(QStringLiteral("[.\\n]")), Qt::SkipEmptyParts);
    // Both numbers are needed: with fewer than two parts the version is taken as 0.0.
    const int major = parts.size() >= 2 ? parts.at(0).toInt() : 0;
    const int minor = parts.size() >= 2 ? parts.at(1).toInt() : 0;
    if (major > 3 || (major == 3 && minor > 3)) {
        // The %1 stays in the stored argument; ensureOffice() fills it in at each start, because
        // the command is kept while the pipe name changes.
        c.arguments = QStringList{QStringLiteral("--accept=pipe,name=%1;urp;"), QStringLiteral("--invisible")};
        if (major == 3 && minor == 4) {
            // canonicalFilePath() is empty for a file that does not exist, so the variable is set
            // only when the file is there. The interpreter later gets the same environment as the
            // office.
            const QString rc = QFileInfo(QStringLiteral("/usr/lib/libreoffice/program/fundamentalrc")).canonicalFilePath();
            if (!rc.isEmpty() && QFileInfo(rc).isFile())
                c.environment.insert(QStringLiteral("URE_BOOTSTRAP"), QStringLiteral("file://") + rc);
            c.environment.insert(QStringLiteral("OOO_FORCE_DESKTOP"), QStringLiteral("gnome"));
        }
    } else {
        c.arguments = QStringList{QStringLiteral("-accept=pipe,name=%1;urp;"), QStringLiteral("-nodefault")};
    }
    return c;
}

// Empty when the office is not running, even if a name from an earlier start is still stored.
QString OfficeExportRunner::officePipe() const
{
    QMutexLocker lock(&officeLock);
    return officeAlive() ? pipe : QString();
}

qint64 OfficeExportRunner::officeProcessId() const
{
    QMutexLocker lock(&officeLock);
    return officeAlive() ? officePid : 0;
}

// Takes no lock itself: callers hold officeLock, as ensureOffice() changes the process id. Signal
// 0 delivers nothing and only asks whether the process can be signalled.
bool OfficeExportRunner::officeAlive() const
{
    // Detached, the office is no child of ours: it counts as alive while its process id answers
    // and is no zombie waiting for whoever adopted it.
    if (officePid <= 0 || ::kill(pid_t(officePid), 0) != 0)
        return false;
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // last closing one is searched. In "4711 (soffice.bin) S 1" the state S is two characters
    // after it. If the file cannot be read, the answer of kill() stands.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(officePid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    const char state = end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 'R';
    return state != 'Z' && state != 'X';
}

// Reuses the running office or starts a new one. The lock is held throughout, so officePipe()
// called from another thread waits until the start is over.
bool OfficeExportRunner::ensureOffice(QString* error)
{
    QMutexLocker lock(&officeLock);
    if (officeAlive())
        return true;
    // The version is asked once per runner. A failed probe leaves the output empty, which selects
    // the arguments for old versions, and it is not repeated.
    if (!probed) {
        QProcess probe;
        probe.start(officeProgram, {QStringLiteral("-version")});
        QString out;
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            probe.kill();
            probe.waitForFinished(1000);
            qWarning("Report export: can not execute '%s -version' to examine version", qPrintable(officeProgram));
        } else {
            out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        }
        command = commandForVersion(out);
        probed = true;
    }
    // Each start gets a new name, so scripts cannot reach an office left over from an earlier
    // start.
    pipe = QStringLiteral("tessil_") + randomName();
    QProcess office;
    office.setProgram(officeProgram);
    QStringList args;
    // replace() changes its string in place, so it works on a copy and the stored command keeps
    // its placeholder.
    for (const QString& a : qAsConst(command.arguments))
        args.append(QString(a).replace(QLatin1String("%1"), pipe));
    args += extraArguments;
    office.setArguments(args);
    office.setProcessEnvironment(command.environment);
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // Success only means that the process was launched. It may not listen on the pipe yet, which
    // is why the script gets connectSeconds for its attempts.
    if (!office.startDetached(&pid)) {
        officePid = 0;
        *error = tr("The office suite (%1) could not be started.").arg(officeProgram);
        return false;
    }
    officePid = pid;
    return true;
}

// Returns true once the job is accepted; the outcome comes with finished(). A refusal emits
// finished() directly, before this returns false.
bool OfficeExportRunner::start(Job job)
{
    // Test and set in one step, so two callers cannot both claim the runner. The refused call must
    // not clear the flag, which belongs to the running export.
    if (!busy.testAndSetOrdered(0, 1)) {
        emit finished(false, false, tr("An export is still running."));
        return false;
    }
    // Reset only after the claim, otherwise a refused start would wipe out the cancellation of the
    // running export.
    cancelled.storeRelease(0);
    QString error;
    if (!PrivateFolder::ensure(folder, &error)) {
        qWarning("Report export: %s", qPrintable(error));
        // Released before the signal, so that a slot connected to finished() can start the next
        // export.
        busy.storeRelease(0);
        emit finished(false, false, tr("The folder for export files cannot be used: %1").arg(error));
        return false;
    }
    if (job.sources.isEmpty()) {
        dispatch(job);
        return true;
    }
    auto* c = new ExportTableCopier(job.sources, this);
    c->sliceMs = job.copySliceMs;
    copier = c;
    // Cleared after the copier has received them and before the lambda below captures the job, so
    // the sources are not carried along to the worker.
    job.sources.clear();
    connect(c, &ExportTableCopier::done, this, [this, c, job](const QVector<ExportTable>& copiedTables) mutable {
        c->deleteLater();
        // Copied tables go behind those the job already held.
        job.tables += copiedTables;
        emit copied();
        dispatch(job);
    });
    connect(c, &ExportTableCopier::failed, this, [this, c](bool wasCancelled, const QString& reason) {
        c->deleteLater();
        if (!wasCancelled)
            qWarning("Report export failed: %s", qPrintable(reason));
        busy.storeRelease(0);
        emit finished(false, wasCancelled, reason);
    });
    // Started only after both signals are connected, so no result can be missed.
    c->start();
    return true;
}

// Runs the job on the worker thread through a helper object living there. The helper has no
// parent, since moveToThread() refuses objects with one, and it is deleted in the worker after the
// run. The lambda holds its own copy of the job.
void OfficeExportRunner::dispatch(const Job& job)
{
    auto* task = new QObject;
    task->moveToThread(&thread);
    QMetaObject::invokeMethod(task, [this, task, job]() {
        runJob(job);
        task->deleteLater();
    }, Qt::QueuedConnection);
}

// Only requests the end: runScript() polls the flag, and finished() still follows for the running
// export. Without one the call has no effect, because start() resets the flag.
void OfficeExportRunner::cancel()
{
    cancelled.storeRelease(1);
    // The copy runs on the GUI thread, as cancel() is called (the destructor cancels from there too).
    if (copier && QThread::currentThread() == QObject::thread())
        copier->cancel();
}

bool OfficeExportRunner::isRunning() const
{
    return busy.loadAcquire() != 0;
}

// Keeps processing events while it waits, because the table copy and the queued signals need this
// thread. On timeout it returns false and the export goes on.
bool OfficeExportRunner::wait(int msecs)
{
    QElapsedTimer t;
    t.start();
    while (isRunning() && t.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // Delivers signals that were queued during the last pause.
    QCoreApplication::processEvents();
    return !isRunning();
}

// Worker-thread part of an export. Each step runs only if the one before succeeded, and the
// cleanup and the final report are reached in either case.
void OfficeExportRunner::runJob(const Job& job)
{
    QString error;
    bool wasCancelled = false;
    bool ok = ensureOffice(&error);
    const QString base = folder + QStringLiteral("/out_") + randomName();
    const QString scriptPath = base + QStringLiteral(".py");
    const QString dataPath = base + QStringLiteral(".json");
    if (ok) {
        OfficeDocumentScript::Options options;
        options.pipe = officePipe();
        options.needNewDocument = job.needNewDocument;
        options.body = job.body;
        options.dataPath = dataPath;
        options.blockRows = job.blockRows;
        options.connectSeconds = connectSeconds;
        // These point into job.tables, which stays unchanged until the script has been built.
        QVector<const ExportTable*> tables;
        for (const ExportTable& t : job.tables)
            tables.append(&t);
        OfficeDocumentScript::Script script;
        if (job.kind == Kind::Spreadsheet)
            script = OfficeDocumentScript::spreadsheet(tables, job.several, options);
        else if (job.kind == Kind::TextDocument)
            script = OfficeDocumentScript::textDocument(tables, job.pictures, job.several, options);
        else if (!job.tables.isEmpty())
            script = OfficeDocumentScript::chartPicture(job.tables.first(), job.pictures.value(0),
                                                        OfficeDocumentScript::pictureSize(job.pictures.value(0)), options);
        // The epilogue follows the generated lines and can use their variables. It has to stand
        // before the exit lines, since nothing after _exit(0) runs. That call flushes no buffers,
        // hence the explicit flushes. A script that raises an exception never gets there and ends
        // with a nonzero code.
        script.text += job.epilogue;
        // The UNO bridge can crash while the interpreter tears down after the work is done, which
        // would report a finished document as a failure: leave without the teardown.
        script.text += QStringLiteral("\nimport os as _os\nimport sys as _sys\n_sys.stdout.flush()\n_sys.stderr.flush()\n_os._exit(0)\n");
        // The data file must exist before the script that opens it runs. The chain stops at the
        // first failure, so error keeps the reason of that step.
        ok = (script.data.isEmpty() || writeFile(dataPath, script.data, &error))
            && writeFile(scriptPath, script.text.toUtf8(), &error)
            && runScript(scriptPath, &error, &wasCancelled);
    }
    // Removed after success, failure and cancellation alike; a file that was never created does no
    // harm here.
    QFile::remove(scriptPath);
    QFile::remove(dataPath);
    if (!ok)
        qWarning("Report export failed: %s", qPrintable(error));
    // Cleared before finished() is queued, so its receiver can start another export at once.
    // Progress calls were queued earlier and arrive first.
    busy.storeRelease(0);
    QMetaObject::invokeMethod(this, [this, ok, wasCancelled, error]() { emit finished(ok, wasCancelled, error); },
                              Qt::QueuedConnection);
}

// Runs the interpreter to its end, turning its output into progress signals. It returns true only
// for a normal exit with code 0; *wasCancelled tells a cancellation from a failure.
bool OfficeExportRunner::runScript(const QString& script, QString* error, bool* wasCancelled)
{
    QProcess python;
    python.setProcessEnvironment(command.environment);
    python.start(interpreter, {script});
    if (!python.waitForStarted(30000)) {
        *error = tr("The script interpreter %1 could not be started.").arg(interpreter);
        return false;
    }
    QByteArray pending;
    QByteArray errors;
    while (python.state() != QProcess::NotRunning) {
        if (cancelled.loadAcquire()) {
            *wasCancelled = true;
            // Ends the interpreter only; the office is a separate detached process and keeps
            // running.
            python.kill();
            python.waitForFinished(5000);
            break;
        }
        // The short wait bounds how long a cancellation goes unnoticed while the script prints
        // nothing.
        python.waitForReadyRead(100);
        pending += python.readAllStandardOutput();
        // Only the last 4000 bytes are kept, enough for the end of a traceback without growing on
        // a chatty script.
        errors = (errors + python.readAllStandardError()).right(4000);
        int nl;
        // Output arrives in arbitrary pieces, so only complete lines are parsed. From "progress
        // 500 1200", a line feed and "progr", the first part gives progress(500, 1200) and the
        // rest waits in pending for its continuation. Other lines are ignored.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(nl).trimmed().split(' ');
            pending.remove(0, nl + 1);
            if (words.size() == 3 && words.at(0) == "progress") {
                const int done = words.at(1).toInt();
                const int total = words.at(2).toInt();
                QMetaObject::invokeMethod(this, [this, done, total]() { emit progress(done, total); }, Qt::QueuedConnection);
            }
        }
    }
    // Collects what arrived between the last read and the end of the process.
    errors = (errors + python.readAllStandardError()).right(4000);
    // Checked before the exit status, because a killed interpreter would otherwise be reported as
    // a failed script.
    if (*wasCancelled) {
        *error = tr("Export cancelled.");
        return false;
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        // A Python traceback ends with the exception and its message, so the last line is the one
        // worth showing.
        const QList<QByteArray> lines = errors.trimmed().split('\n');
        *error = tr("The export script failed (exit code %1): %2")
                     .arg(python.exitCode())
                     .arg(QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()));
        return false;
    }
    return true;
}
