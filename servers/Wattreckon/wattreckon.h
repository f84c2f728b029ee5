#pragma once

// The metering report server. Every "Report_N" request runs as a job of its own on a report
// thread with its own PostgreSQL connection; its answer goes to the requesting user. Each time
// the metering data server announces stored readings, the imbalance between the first reading's
// parent object and its children is checked over the 40 minutes up to that reading; the checks
// run one at a time in arrival order, and an excess over the parent's "norma" is sent as
// "Nebalans" to every user holding the imbalance-alarm right (301) on the parent.
//
// "KillReport" cancels all of the user's jobs at once, the running statements by their backend
// pids; it is answered "Cancel" and the jobs' own answers are dropped. The main thread never
// waits on a job, except on "QuitSignal", which cancels every job and waits for them to end.

#include "bus/tserverplugin.h"
#include "servers/metering/meterdb.h"

#include <QByteArray>
#include <QList>
#include <QTimer>

class ReportThread;

class Wattreckon : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Wattreckon(QObject* parent = nullptr);
    ~Wattreckon() override;

    bool LoadSettings(QString iniPath);
    void Start() override;

    QString aboutText() const;
    int liveJobs() const { return jobs.size(); }
    int queuedChecks() const { return checks.size(); }
    // Tests keep the process alive on "QuitSignal".
    void setExitOnQuit(bool on) { exitOnQuit = on; }

    bool inputDataOn = false;
    QString dbConnectionName;
    MeterDbSettings dbSettings;
    // Checks waiting beyond this are dropped (and logged): a check is worth little once late.
    int maxQueuedChecks = 10000;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* socket);
    void SendData(QByteArray command, QByteArray answer, int id);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* socket);
    void Nebalans_chek(bool alarm, int object, double percent);

signals:
    void quitRequested();

private slots:
    void jobFinished();
    void answerTooLarge(QByteArray command, int id);
    void recancel();

private:
    ReportThread* startJob(const QByteArray& command, const QByteArray& data, int id, bool check);
    void startNextCheck();
    // Cancels the jobs' running statements on the server; false when none is running.
    bool cancelOnServer(const QList<ReportThread*>& targets);
    void killJobs(int id);
    QByteArray customProps();
    // Parent and children for the object of an arrival list, as the check request.
    bool checkRequest(const QByteArray& arrivals, QByteArray& request);

    QList<ReportThread*> jobs; // running requests and the running check
    QList<QByteArray> checks;  // check requests waiting for the running one
    ReportThread* runningCheck = nullptr;
    QTimer recancelTimer;
    bool exitOnQuit = true;
};
