/*
 * Runs real exports against an office that the export runner starts, on an X display belonging to
 * the rig. start() has to succeed before the first export, because programs launched later take
 * DISPLAY from this process's environment. exportAndSave() adds a save step to the job's script
 * and turns the event loop until the runner reports the end; firstExportAndSave() repeats that and
 * calls waitAnswering() between tries. The runner's pipe name and process id tie the parts
 * together: the probe, the watch for an ended office and the shutdown in the destructor go by
 * them.
 */
#include "plugins/Report/export/testing/officerig.h"

#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

OfficeRig::OfficeRig()
{
    exportRunner = new OfficeExportRunner;
    exportRunner->setFolder(dir.filePath(QStringLiteral("export")));
    exportRunner->setExtraOfficeArguments(
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString()});
    // A loaded machine gets longer for the office's first start than the program's own wait.
    exportRunner->setConnectSeconds(qMax(OfficeScriptPrelude::DefaultConnectSeconds, TestTime::deadline(30000) / 1000));
}

OfficeRig::~OfficeRig()
{
    // The office is asked to end; one that does not within a minute is ended by its process id.
    const QString pipe = exportRunner->officePipe();
    const qint64 pid = exportRunner->officeProcessId();
    // Without a pipe name there is no address to reach an office at, so the shutdown is skipped.
    if (!pipe.isEmpty()) {
        QProcess quit;
        quit.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import uno\nc = uno.getComponentContext()\n"
                                   "r = c.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', c)\n"
                                   "x = r.resolve('uno:pipe,name=%1;urp;StarOffice.ComponentContext')\n"
                                   "d = x.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', x)\n"
                                   // A document left by a cancelled export would ask whether to save it.
                                   "for doc in list(d.getComponents()):\n"
                                   "    doc.close(True)\n"
                                   "d.terminate()\n")
                        .arg(pipe)});
        QElapsedTimer t;
        t.start();
        // The office's process id going to 0 is the sign of success; the script's own result is
        // not looked at.
        while (exportRunner->officeProcessId() != 0 && t.elapsed() < 60000)
            QThread::msleep(100);
        if (exportRunner->officeProcessId() != 0)
            ::kill(pid_t(pid), SIGTERM);
        // The script may still hang on an office that does not answer; killed first, it cannot use
        // up the wait.
        quit.kill();
        quit.waitForFinished(10000);
    }
    delete exportRunner;
    // The display goes last, since an office still drawing on it would lose its X connection.
    xvfb.terminate();
    xvfb.waitForFinished(10000);
}

bool OfficeRig::start(QString* error)
{
    if (!dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // With -displayfd Xvfb picks a free display number itself and writes it to descriptor 1, its
    // standard output, so runs side by side do not collide.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1280x1024x24")});
    if (!xvfb.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb does not start");
        return false;
    }
    QElapsedTimer t;
    t.start();
    // canReadLine() waits for the line break, so a number that arrives in pieces is not read half.
    while (!xvfb.canReadLine() && t.elapsed() < 30000)
        xvfb.waitForReadyRead(1000);
    const QByteArray display = xvfb.readLine().trimmed();
    if (display.isEmpty()) {
        *error = QStringLiteral("Xvfb names no display");
        return false;
    }
    // An output of "99" becomes ":99".
    qputenv("DISPLAY", ":" + display);
    return true;
}

// The job is taken by value: the save step goes into the copy, so a retry with the caller's job
// does not save twice.
bool OfficeRig::exportAndSave(OfficeExportRunner::Job job, const QString& document, int timeoutMs, QString* error)
{
    const QString doc = job.kind == OfficeExportRunner::Kind::Spreadsheet ? QStringLiteral("calcDocument")
                                                                           : QStringLiteral("writerDocument");
    // Both values go in with one arg() call, so a "%1" inside the path is not replaced in turn.
    job.epilogue += QStringLiteral("\n%1.storeToURL(uno.systemPathToFileUrl('%2'), ())\n%1.close(True)\n").arg(doc, document);
    bool finished = false;
    bool ok = false;
    // Connected before start(), which can fail and emit finished within the call. The lambda
    // writes to locals of this function, so the connection has to be cut before returning.
    const QMetaObject::Connection c = QObject::connect(
        exportRunner, &OfficeExportRunner::finished, [&](bool success, bool, const QString& reason) {
            finished = true;
            ok = success;
            *error = reason;
        });
    if (exportRunner->start(job)) {
        // The script's own wait for the office comes on top of the export's.
        const qint64 limit = qint64(timeoutMs) + qint64(exportRunner->connectSecondsLimit()) * 1000;
        QElapsedTimer t;
        t.start();
        // An office of ours that ends before the export does (its first start can fail on a loaded
        // machine) never answers: the export is ended then, not left to wait it out. Its private
        // profile means it never hands over to another office and leaves.
        bool seenAlive = false;
        bool ended = false;
        while (!finished && t.elapsed() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(2);
            const bool alive = exportRunner->officeProcessId() != 0;
            // The id is also 0 before the office has started, so just a change from running to 0
            // counts as its end. The loop then goes on until the cancelled export reports back.
            if (alive) {
                seenAlive = true;
            } else if (seenAlive && !ended) {
                ended = true;
                exportRunner->cancel();
            }
        }
        if (ended)
            *error = QStringLiteral("the office ended before the export was done");
        else if (!finished)
            *error = QStringLiteral("no end of the export within %1 ms").arg(limit);
    }
    QObject::disconnect(c);
    return ok;
}

bool OfficeRig::firstExportAndSave(const OfficeExportRunner::Job& job, const QString& document, int timeoutMs,
                                   QString* error, int attempts)
{
    // The count is checked after a try: attempts = 3 gives up to three exports with two waits
    // between, and 0 still gives one export.
    for (int attempt = 1;; ++attempt) {
        if (exportAndSave(job, document, timeoutMs, error))
            return true;
        if (attempt >= attempts)
            return false;
        qWarning("office export, try %d of %d: %s", attempt, attempts, qPrintable(*error));
        // An office that ended at its start is given a pause before the next try starts a new one.
        if (!waitAnswering(TestTime::deadline(60000)) && exportRunner->officeProcessId() == 0) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < TestTime::deadline(10000)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QThread::msleep(20);
            }
        }
    }
}

// A separate interpreter tries the pipe about once a second and exits with 0 at the first
// connection. It tries before looking at the clock, so even ms below 1000 gets one try.
bool OfficeRig::waitAnswering(int ms)
{
    const QString pipe = exportRunner->officePipe();
    if (pipe.isEmpty())
        return false;
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, time, uno\nc = uno.getComponentContext()\n"
                                "r = c.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', c)\n"
                                "end = time.time() + %2\n"
                                "while True:\n"
                                "    try:\n"
                                "        r.resolve('uno:pipe,name=%1;urp;StarOffice.ComponentContext')\n"
                                "        sys.exit(0)\n"
                                "    except Exception:\n"
                                "        if time.time() > end:\n"
                                "            sys.exit(1)\n"
                                "        time.sleep(1)\n")
                     .arg(pipe)
                     .arg(ms / 1000)});
    // The extra minute covers the interpreter's start and a connection try still going at the
    // deadline.
    const bool answered = probe.waitForFinished(ms + 60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished(10000);
    }
    return answered;
}

// Waits up to two minutes for the script; one that cannot start gives an empty string.
QString OfficeRig::dump(const QString& document)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TESSIL_SOURCE_DIR "/plugins/Report/export/testing/odfdump.py"), document});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
