// Runs export scripts against the office suite. Threads: the GUI thread takes the job, copies the
// job's result models into its tables from the event loop in slices, and gets the signals; one export thread writes the script
// and its data into the per-user folder (files created exclusively), starts the office when none
// of ours is alive (detached, listening on a UNO pipe with a random name), runs the interpreter,
// reports its progress lines and deletes the files after the run. Cancel ends the interpreter,
// never the office. One export at a time: a second one while the first runs is refused.
#pragma once

#include "plugins/Report/export/exporttable.h"
#include "plugins/Report/export/officedocumentscript.h"

#include <QAtomicInt>
#include <QPointer>
#include <QMutex>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

class OfficeExportRunner : public QObject
{
    Q_OBJECT
public:
    enum class Kind { TextDocument, Spreadsheet, ChartPicture };

    struct Job {
        Kind kind = Kind::TextDocument;
        QVector<ExportTable> tables;
        // Result models copied after `tables` before the script is written: in slices from the
        // GUI thread's event loop, so a large table does not hold the page still.
        QList<const KVItemModel*> sources;
        int copySliceMs = 20;    // each slice of that copy (a test makes them short)
        QStringList pictures;    // text documents: the picture under each table, may be empty
        bool several = false;
        bool needNewDocument = true;
        OfficeDocumentScript::Body body = OfficeDocumentScript::Body::DataBlocks;
        int blockRows = 500;     // rows per data block, a progress step each
        QString epilogue;        // lines appended to the script (tests save the document here)
    };

    // How the office is started, from its version text ("soffice -version").
    struct OfficeCommand {
        QStringList arguments;   // "%1" stands for the pipe name
        QProcessEnvironment environment;
    };

    explicit OfficeExportRunner(QObject* parent = nullptr);
    ~OfficeExportRunner() override;

    void setInterpreter(const QString& program) { interpreter = program; }
    QString interpreterProgram() const { return interpreter; }
    void setOfficeProgram(const QString& program) { officeProgram = program; }
    QString officeProgramName() const { return officeProgram; }
    // Appended to the office's start arguments (tests give it a profile of its own).
    void setExtraOfficeArguments(const QStringList& arguments) { extraArguments = arguments; }
    // How long each script tries to reach the office before it gives up.
    void setConnectSeconds(int seconds) { connectSeconds = seconds; }
    int connectSecondsLimit() const { return connectSeconds; }
    // The folder for scripts (and pictures); made 0700 when missing.
    void setFolder(const QString& path) { folder = path; }
    QString folderPath() const { return folder; }

    // False (and failed()) while another export runs or the folder is not private.
    bool start(Job job);
    void cancel();
    bool isRunning() const;
    // Blocks until the current export has ended (tests, shutdown).
    bool wait(int msecs);

    // The office's start arguments for a version text; the environment carries the 3.4 workaround.
    static OfficeCommand commandForVersion(const QString& versionOutput);
    // The pipe of the office we started last, empty when none is alive.
    QString officePipe() const;
    // Its launcher's process id, 0 when none is alive (tests end the office they made).
    qint64 officeProcessId() const;

signals:
    // The sources are copied; the export goes on on its own thread.
    void copied();
    void progress(int done, int total);
    // Once per export: ok, or why it failed (`cancelled`: the operator ended it).
    void finished(bool ok, bool cancelled, const QString& error);

private:
    bool officeAlive() const;
    bool ensureOffice(QString* error);
    bool runScript(const QString& script, QString* error, bool* wasCancelled);
    void runJob(const Job& job);
    void dispatch(const Job& job);

    QString interpreter = QStringLiteral("/usr/bin/python3");
    QString officeProgram = QStringLiteral("soffice");
    QString folder;
    QStringList extraArguments;
    int connectSeconds = OfficeScriptPrelude::DefaultConnectSeconds;
    QThread thread;
    QPointer<ExportTableCopier> copier;
    QAtomicInt busy;
    QAtomicInt cancelled;
    mutable QMutex officeLock;
    qint64 officePid = 0;
    QString pipe;
    bool probed = false;
    OfficeCommand command;
};
