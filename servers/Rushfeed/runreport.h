#pragma once

// One "Get_routes" request of the route data server: for each object its sensor types, its
// archive rows of the period as samples per row time, the motion engine's running totals by
// row time, its log lines and its first and last working times, in one answer for the fast
// track player. Runs as a task of the process-wide thread pool.
//
// The task clones the server's connection and opens it inside run(), on the pool thread, and
// removes it there at the end. Every statement carries "/*IDconnectRushtrack=<user>*/" and binds
// its values. A stop (stop()) sets an atomic flag and cancels the statement running on this
// task's own backend; a statement cancelled on the server (SQLSTATE 57014) stops the task too.
// A stopped task sends SendDataSignal(true, empty) and nothing else.
//
// Objects are checked against the user's rights ("Person_Setup" type 1, right 201; user ids 0
// and -1 pass): a refused object runs no statement and stands in item 1 with an empty list, as an
// object without rows. The player takes one answer per request and replaces its tables with it,
// so the route data is never split: an object whose data would take the answer past a bus frame
// is refused with its first record only and, as a message at that record, the reason (logged
// too); the objects before and after it are answered as usual.

#include "servers/reckonengine/archivecolumns.h"
#include "servers/reckonengine/jobconnection.h"
#include "servers/reckonengine/motionrecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRunnable>
#include <QSqlDatabase>
#include <QVariantList>

#include <atomic>
#include <functional>

class QSqlQuery;

class RunReport : public QObject, public QRunnable
{
    Q_OBJECT
public:
    // Largest answer: the action frame and the supervisor's frame to the client around it stay
    // within the bus limit of 50,000,000 bytes.
    static constexpr qint64 MaxAnswerBytes = 50000000 - 4096;

    RunReport(unsigned int periodFrom, unsigned int periodTo, const QList<int>& objects, const QSqlDatabase& db,
              int idConnect);
    ~RunReport() override;

    void run() override;

    // Any thread: sets the stop flag and cancels the task's running statement.
    void stop();
    bool isStopped() const { return stopped.load(); }
    int userId() const { return idConnect; }

    // Called on the pool thread after the answer is emitted, last thing before run() returns
    // (the server takes the task off its list there).
    std::function<void(RunReport*)> finished;

    // The report intervals of the engine: the first starts at from, the next ones at from's
    // local midnight plus whole days when step is 86400; to is cut to now when later.
    static DateList getDateList(unsigned int from, unsigned int to, int step, qint64 now = -1);
    // Test hook: the answer limit.
    static void setAnswerLimit(qint64 bytes);
    // The answer to an empty object list: nine empty maps and the time-connect value.
    static QByteArray emptyAnswer(qint32 timeConnect = 2);

signals:
    void SendDataSignal(bool stopped, QByteArray data, int idConnect);

private:
    bool exec(QSqlQuery& q, const QString& sql, const QVariantList& binds, int objectId);
    bool allowed(int objectId);
    void finish(bool stop, const QByteArray& data);

    unsigned int periodFrom;
    unsigned int periodTo;
    QList<int> objects;
    QSqlDatabase source;
    int idConnect;
    std::atomic_bool stopped{false};
    JobConnection connection;
    ArchiveColumns columns;
};
