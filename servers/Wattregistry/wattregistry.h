#pragma once

// The meter registry server: "Get_Counters" lists the registry, "Set_Counters" replaces it
// (administrators only, in one transaction, and only from a request read whole). A failed list
// read answers nothing.

#include "bus/tserverplugin.h"

#include <QSqlDatabase>
#include <QString>

class TMyLocalSocket;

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
    void answerCounters(const QByteArray& command, int userId);
};
