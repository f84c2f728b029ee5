#pragma once

// The medical check book (bus name "Pulselog_Server1"): one record per pre-trip check of a driver
// in archive.pulselog (made at the first start when it is missing). Operators who opened the book
// ("Pulselog_Login") get the bus message "NewRow" (identifier kPulselogBusIdentifier) after every
// new record; "Pulselog_GetRows" lists the records of a period, also those whose vehicle has no
// name or whose operator is gone (empty texts then). A user records and lists the checks of the
// objects he may observe only; administrators and servers those of every object.
//
// A record whose check time is not a valid time from 1970 to 2106 is refused like a failed insert.
// A "GetRows" answer that would pass one bus frame is answered like a failed read (count -1, no
// rows) and logged.
// Database failures are logged while Main/LogLevel (low 8 bits) is above 1. "QuitSignal" is taken
// from the supervisor (-1) only.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class Pulselog : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Pulselog(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database under "bro".
    bool LoadSettings(QString path);
    // Makes archive.pulselog when it is missing.
    void Start() override;
    QSqlDatabase currentDatabase() const;

    static const char* const kModuleRevision;
    static QDateTime _start;
    // Largest answer payload: the action frame around it stays within the bus limit.
    static constexpr qint64 kAnswerCeiling = 49000000;
    // Test seam: a smaller ceiling.
    void setAnswerCeiling(qint64 bytes) { answerCeiling = bytes; }

    QList<int> loggedUsers;
    qint8 logLevel = 2;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

protected:
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void sendBusMessage(const QByteArray& first, const QByteArray& second, int id);
    virtual void quitProgram(int code);

private:
    void addNewRow(QDataStream& in, int userId);
    void getRows(QDataStream& in, int userId);
    void failed(const QSqlQuery& q, const QString& statement);

    QString connectionName;
    qint64 answerCeiling = kAnswerCeiling;
};
