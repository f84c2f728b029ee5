#pragma once

// The route data server (bus name "Rushtrack_Server1"): "Get_routes" builds the route data of a
// list of objects over a period for the fast track player, one task per request on the
// process-wide thread pool (later requests wait in the pool's queue); "KillReport" stops every
// running or queued task of the user who sends it, here and on the database; "About" tells the
// build and the database host; "QuitSignal" (from the supervisor, -1, only) stops all tasks and
// ends the program.
//
// The kernel keeps its live tasks on a list under a lock: a task leaves it, under the same lock,
// as the last thing it does before the pool deletes it, so a cancel never reaches a task that is
// being deleted.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

class RunReport;

class TKernelRushfeedServer : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TKernelRushfeedServer(QObject* parent = nullptr);
    ~TKernelRushfeedServer() override;

    // Reads the ini (the default one when path is empty) and opens the database under
    // "BrowserRushtrack"; 1 when it opened, else 0.
    int LoadSettings(QString path);
    QSqlDatabase currentDatabase() const;

    static const char* const kModuleRevision;

    // Tasks not yet ended (running or queued).
    int liveTasks();

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);
    void SendData(bool stopped, QByteArray data, int userId);

protected:
    // The kernel's outputs; tests take them over.
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void quitProgram(int code);

private:
    void startRoutes(const QByteArray& data, int userId);
    // Stops the live tasks of userId, or all of them for userId INT_MIN.
    void stopTasks(int userId);

    QString connectionName;
    QMutex tasksLock;
    QSet<RunReport*> tasks;
};
