#pragma once

// The metering reports. One Reports object serves one request on a report thread, on a
// PostgreSQL connection of its own (named after the requester and a serial number, so that two
// requests of one user never share it). The request and the answer are data streams of version
// 12, whose QDate is 32 bits as the requesters read it.
//
// Every statement begins with the requester's tag "/*ID=<id>*/" and takes its ids and times as
// bound values. A cancel sets the flag; the kernel cancels the running statement by the backend
// pid that the connection reported when it opened, and a statement cancelled that way
// (SQLSTATE 57014) ends the report without an answer.
//
// A requester who is no administrator reads only the meters holding his code 300: the archive
// tables, the event log and the cards are read through session views of those meters, so every
// other meter is a meter without data or card, and the server's own log lines stay out. Registers are read as numeric text and
// computed as exact decimals; only the answer carries doubles.

#include "servers/metering/meterdb.h"
#include "servers/metering/meterdecimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariantList>
#include <QVector>

#include <atomic>

class QDataStream;

// One archive row as the consumption rules see it.
struct MeterRow
{
    MeterDecimal pwr;
    int status = 0;
    bool restored = false;
    qint32 object = 0;
    QString at; // datetime_data, "yyyy-MM-dd hh:mm:ss"

    bool genuine() const { return status <= 0; }
    bool restoredRow() const { return status > 0 && restored; }
    bool usable() const { return status <= 0 || restored; }
};

// First and last usable reading of a run of rows: the first usable row going forward, the last
// usable one going back from the final row down to the second. Consumption: last - first when
// last is above 0, else 0.
struct MeterEnds
{
    bool anyRow = false;
    bool firstTaken = false;
    bool lastTaken = false;
    MeterDecimal first;
    MeterDecimal last;
    bool firstRestored = false;
    bool lastRestored = false;

    MeterDecimal consumption() const;
};
MeterEnds meterEnds(const QVector<MeterRow>& rows);

class Reports : public QObject
{
    Q_OBJECT
public:
    // Largest answer payload: the action frame around it stays within the bus limit.
    static constexpr qint64 MaxAnswerBytes = 50000000 - 4096;
    // Most intervals of "Report_3", most title keys of "Report_10".
    static constexpr int MaxIntervals = 200000;
    static constexpr int MaxTitleKey = 1024;

    Reports(const QByteArray& command, const QByteArray& request, int id, const MeterDbSettings& database,
            bool fromKernel = false);
    ~Reports() override;

    // On the report thread: opens the own connection, then the report named by the command.
    void run();
    // On the report thread, after run().
    void closeConnection();
    // Any thread.
    void cancelled() { cancelFlag = true; }
    bool isCancelled() const { return cancelFlag.load(); }
    int backendPid() const { return pid.load(); }
    int requesterId() const { return id; }
    bool kernelCheck() const { return fromKernel; }
    QByteArray commandName() const { return command; }

    // Tests: run on a connection opened elsewhere (on this thread).
    void useConnection(const QSqlDatabase& db) { connection = db; }
    void dispatch();
    // Test hook: the answer limit.
    static void setAnswerLimit(qint64 bytes);

    // The correction text of a clock difference text ("00:00:07" -> "00:00:02").
    static QString clockCorrection(const QString& difference);

signals:
    void sendData(QByteArray command, QByteArray answer, int id);
    void senNebalans(bool alarm, int object, double percent);
    // The answer outgrew the bus limit; nothing was sent.
    void answerTooLarge(QByteArray command, int id);

private:
    void Report_0(QByteArray command, QByteArray data, int id);
    void Report_1(QByteArray command, QByteArray data, int id);
    void Report_2(QByteArray command, QByteArray data, int id);
    void Report_3(QByteArray command, QByteArray data, int id);
    void Report_4(QByteArray command, QByteArray data, int id);
    void Report_5(QByteArray command, QByteArray data, int id);
    void Report_6(QByteArray command, QByteArray data, int id);
    void Report_7(QByteArray command, QByteArray data, int id);
    void Report_8(QByteArray command, QByteArray data, int id);
    void Report_9(QByteArray command, QByteArray data, int id);
    void Report_10(QByteArray command, QByteArray data, int id);
    void Report_11(QByteArray command, QByteArray data, int id);
    void Report_20(QByteArray command, QByteArray data, int id);
    void startAndEnd(const QByteArray& command, const QByteArray& data);
    void parentsAndChildren(const QByteArray& command, const QByteArray& data);

public:
    // The last usable reading of an object strictly before an instant; invalid when there is
    // none (or the statement failed, or the report was cancelled).
    MeterDecimal Get_last_pwr(int object, const QString& instant, int id);

private:
    // Statements: tag, prepare, bind, run forward only. False on failure; serverCancel is set
    // when the server cancelled it (the report then stops).
    bool exec(QSqlQuery& q, const QString& sql, const QVariantList& binds = {});
    // First and last usable readings of each object over [from, to], one statement.
    // A hash, not a QMap: Qt 5's map node of a 16-byte-aligned value (the meter decimal) lies
    // misaligned, where the hash's node is allocated aligned.
    bool endsInWindow(const QList<int>& objects, const QString& from, const QString& to, QHash<int, MeterEnds>& out);
    // The rows of one object over [from, to], ascending.
    bool rowsInWindow(int object, const QString& from, const QString& to, QVector<MeterRow>& out);
    // An object's "Objects_property" "Value" under "Name" name, as UTF-8 up to a zero byte.
    bool propertyValue(int object, const QString& name, QString& out);
    bool malformed(const QDataStream& in);
    // Sets up what the requester may read; false (logged) when that could not be settled.
    bool restrictToRights();
    // Sends the answer unless cancelled or too large.
    void send(const QByteArray& command, const QByteArray& answer);
    // An answer that grew past the limit while being built: logged, told, not sent.
    void refuseLarge(const QByteArray& command, qint64 bytes);
    static qint64 answerBytesLimit();
    bool stopNow() const { return cancelFlag.load() || serverCancel; }

    QByteArray command;
    QByteArray request;
    int id = 0;
    bool fromKernel = false;
    MeterDbSettings settings;
    QString connectionName;
    QSqlDatabase connection;
    bool serverCancel = false;
    bool restricted = false; // statements read the session views of the requester's meters
    std::atomic_bool cancelFlag{false};
    std::atomic_int pid{0};
};

// The thread of one report; it owns its Reports object.
class ReportThread : public QThread
{
    Q_OBJECT
public:
    ReportThread(const QByteArray& command, const QByteArray& request, int id, const MeterDbSettings& database,
                 bool fromKernel = false);
    ~ReportThread() override;

    void KillReportThread() { reports.cancelled(); }
    Reports reports;

protected:
    void run() override;
};

// Local time text of Unix seconds, as statements and answers take it.
QString meterTimeText(qint64 unixSeconds);
