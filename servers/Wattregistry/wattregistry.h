#pragma once

// The meter registry server: "Get_Counters" lists the registry and its version, "Set_Counters"
// replaces it (administrators only, in one transaction, only from a request read whole and made on
// the version stored) and is answered with why nothing was stored or the version now stored. A
// failed list read answers nothing.

#include "bus/tserverplugin.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class TMyLocalSocket;
struct ZRDCCCard;

class Wattregistry : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Wattregistry(QObject* parent = nullptr);

    bool LoadSettings(QString iniPath);
    QSqlDatabase currentDatabase();
    QString dbConnectionName;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

private:
    bool isAdmin(int userId);
    bool readCounters(QSqlDatabase& db, QList<ZRDCCCard>* cards);
    void answerCounters(const QByteArray& command, int userId);
    void saveCounters(const QByteArray& data, int userId);
    void answerSave(const QString& why, const QByteArray& version, int userId);
};
