#pragma once

// The technical-control book (bus name "Gatelog_Server1"): one record each time a vehicle passes
// the technical-control point, leaving the garage (in_out 0) or coming back (1), with its fuel and
// mileage readings, three check marks and the mechanic's name, in archive.gatelog (made at the
// first start when it is missing).
//
// A user reads and writes only records of the objects he may observe ("Person_Setup" rows of kind
// 1 with code 201): "InsertNewRow" for any other object, or a request cut short, stores nothing
// and is not answered (logged).
// "QuitSignal" is taken from the supervisor (-1) only. A list that would pass one bus frame is
// logged and not answered, as a failed query.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class Gatelog_Server : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Gatelog_Server(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database under "bro".
    bool LoadSettings(QString path);
    // Makes archive.gatelog when it is missing.
    void Start() override;
    QSqlDatabase currentDatabase() const;

    static const char* const kModuleRevision;
    // Largest answer payload: the action frame around it stays within the bus limit.
    static constexpr qint64 kAnswerCeiling = 49000000;
    // Test seam: a smaller ceiling.
    void setAnswerCeiling(qint64 bytes) { answerCeiling = bytes; }

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

protected:
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void quitProgram(int code);

private:
    void insertNewRow(QDataStream& in, int userId);
    void filteredPeriod(QDataStream& in, int userId);
    void latestRecords(qint8 mode, int userId);
    void wholePeriod(QDataStream& in, int userId);
    // Runs q and answers command with its rows as book records; a failure is logged, not answered.
    void answerRows(const QByteArray& command, QSqlQuery& q, int userId);
    void queryError(const QSqlQuery& q);

    QString connectionName;
    qint64 answerCeiling = kAnswerCeiling;
};
