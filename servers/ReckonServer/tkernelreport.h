#pragma once

// The report server (bus name "Report_Server1"). Every command containing "Report_" becomes a
// job on a thread of its own with a connection of its own; at most Main/MaxRunningReports
// (default 8) compute at once, later ones wait in arrival order. Progress and results of a job go
// to the requesting user id. "KillReport" flags every job of that id and cancels the statements
// running on their own connections; "About" and "KillReport" are answered at once, the main
// thread never waits on a job.
//
// Group "Main": "Distance_coef" (1.0), "SummerTime" ("30.03"), "WinterTime" ("30.10"),
// "MaxRunningReports" (8).

#include "bus/tserverplugin.h"

#include <QList>
#include <QSqlDatabase>
#include <QTimer>

class ReportThread;

class TkernelReport : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TkernelReport(QObject* parent = nullptr);
    ~TkernelReport() override;

    bool LoadSettings(QString iniPath);
    void checkSettingsStruct(QSettings& settings);
    QSqlDatabase currentDatabase() const;

    static QString aboutText(int jobs);
    int liveJobs() const { return jobs.size(); }
    int runningJobs() const;
    void setMaxRunningReports(int n);
    // Tests keep the process alive on "QuitSignal".
    void setExitOnQuit(bool on) { exitOnQuit = on; }

    QString connectionName;
    double distanceCoef = 1.0;
    QString summerTime;
    QString winterTime;
    int maxRunning = 8;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* socket);
    void SendData(QByteArray command, QByteArray data, QColor colour, int id);

signals:
    void quitRequested();

private slots:
    void jobFinished();
    void recancel();

private:
    void startJob(const QByteArray& command, const QByteArray& data, int id);
    void startWaiting();
    void killJobs(int id);
    void cancelAll();
    QByteArray propertyList(int id);

    QList<ReportThread*> jobs; // waiting and running, in arrival order
    QTimer recancelTimer;
    bool exitOnQuit = true;
};
