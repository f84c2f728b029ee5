#pragma once

#include "bus/tconnector.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#ifndef TESSIL_BUS_NOGUI
#include <QColor>
#endif

// Base of every server kernel. A kernel:
//  - connects connector's NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*) to its slot
//    AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*) and, when it takes data frames,
//    NewData(uchar,QByteArray&,TMyLocalSocket*) to its slot NewData(uchar,QByteArray&,TMyLocalSocket*);
//  - declares its own LoadSettings(QString) that calls this one first, completes its ini from
//    prepareTemplateSettings() with rebuildSettingsByTemplate, reads group "Main" and opens its
//    database with openDataBaseBySettings on group "Base";
//  - answers each command with answer(command, data, id, colour), id being the id that came with it.
//
// Group "Base" keys read here: "LogName", "Log", "AdminServerName", "ServerName", "Connections"
// (blank-separated), "Takers" (those of "Connections" that only take records and keep none:
// TConnector::setPeerTakesOnly), and the optional bus tuning keys "BusTickInterval" (ms, default 5000),
// "BusWaitTimeout" (ms, default 30000) and "PeerQueueBytes" (default 33554432).
class TServerPlugin : public QObject
{
    Q_OBJECT
public:
    explicit TServerPlugin(QObject* parent = nullptr);
    ~TServerPlugin() override;

    // Reads group "Base" of iniPath (the default ini when empty), creates pLog and names the hub
    // and its links. Never fails.
    bool LoadSettings(QString iniPath);

    // The template ("<program>.ini_def" beside the executable), made on the first call; removed
    // from disk when the kernel is destroyed.
    QSettings* prepareTemplateSettings();

    // libTessil's openDataBaseBySettings; logs "Cannot open database %1: %2" on failure.
    bool openDataBaseBySettings(QString& connectionName, QSettings& settings, const QString& group,
                                QString databaseName);

#ifndef TESSIL_BUS_NOGUI
    // Action frame (202) to the supervisor link; lost when that link is not connected.
    void SetAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id);
    void SetAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                   const QColor& colour, int id);
    // The answer to a command: an action whose command and second name are both the command.
    void answer(const QByteArray& command, const QByteArray& data, int id, const QColor& colour = QColor(Qt::black));
#else
    // Without the GUI library the colour field is always opaque red.
    void SetAction(QByteArray& command, QByteArray& second, QByteArray& data, int id);
    void SetAction(const QByteArray& command, const QByteArray& second, const QByteArray& data, int id);
    void answer(const QByteArray& command, const QByteArray& data, int id);
#endif
    // Bus message frame (204) to the supervisor link.
    void SendBusMessage(const QByteArray& first, const QByteArray& second, int id);

    // Work the kernel starts on its own after LoadSettings; nothing here.
    virtual void Start();

    TConnector* connector = nullptr;
    QSettings* templateSettings = nullptr;
};
