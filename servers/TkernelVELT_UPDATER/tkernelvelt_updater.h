#pragma once

// The update archive store (bus name "VeltUpdater_Server1"): keeps the update archives in the
// updates folder beside the server installation (application folder + "/../Updates/"), the one
// the supervisor serves update checks and timed server updates from. It answers commands only:
// no timer, no data frames, no state of its own besides that folder; one thread, the event loop.
//
//   "Get_LisdOvariros_from_Server_AdminVELTUpdater"     the archives and the installed revision,
//                                                       then each archive's size and UTC time of change
//   "Addition_OneArchives_from_Server_AdminVELTUpdater" writes one archive (answered with its name)
//   "Delete_OneArchives_from_Server_AdminVELTUpdater"   removes one (answered with the caller's row)
//   "About" (red), "QuitSignal" (exit code 0)
//
// Archives become programs on every machine, so adding, deleting and "QuitSignal" are taken from
// administrators ("Connections"."Admin", checked on the database of group "Base" when the command
// arrives) and from the supervisor only; anyone else's, and every failure, is logged and not
// answered. While the database is down no user passes that check.

#include "bus/tserverplugin.h"
#include "renewal/renewal.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class TMyLocalSocket;

class TkernelVELT_UPDATER : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TkernelVELT_UPDATER(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database that the
    // administrator check reads. Returns whether it opened; the store runs either way.
    bool LoadSettings(QString path);

    static QString updatesFolder();
    static QString aboutText();
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

private:
    void listArchives(const QByteArray& command, int userId);
    void addArchive(const QByteArray& command, const QByteArray& data, int userId);
    void deleteArchive(const QByteArray& command, const QByteArray& data, int userId);
    // A stored addition or deletion of the archive of that name: the panels are told.
    void noticePanels(const QString& name);
    // Administrators and the supervisor; anyone else, or a user nobody can check, is logged.
    bool privileged(const QByteArray& command, int userId);

    // The update client object every program of the updater chain holds; the store uses nothing of it.
    Renewal renewal;
    QString dbConnection;
};
