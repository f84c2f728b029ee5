#pragma once

// What every program that takes device traffic shares, whatever the link (TCP connections,
// UDP datagrams, a serial line, a GSM modem): the device table loaded from the 'modem' rows,
// the bus output (records, information messages, actions, the live view), the common commands
// and the device commands with the sender's right checked. TReceiverKernel adds the TCP side;
// the input points add their own links.

#include "bus/tserverplugin.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSettings;
class QSqlQuery;
class TMyLocalSocket;

class TDeviceKernel : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TDeviceKernel(QObject* parent = nullptr);

    QSqlDatabase currentDatabase() const;
    bool inputData() const { return inputDataFlag; }
    QString subdivisionSetting() const { return subdivision; }
    int logLevelSetting() const { return logLevel; }
    QString databaseConnectionName() const { return connectionName; }
    virtual QString aboutText() const = 0;

    // The clock (Unix seconds); tests replace it to age things without waiting.
    std::function<quint32()> clock;
    quint32 now() const { return clock(); }

    // Writes the defaults of group "Main" (in this order) into the template and completes the
    // ini from it: keys the ini lacks take their defaults.
    void completeMainSettings(QSettings& settings, const QList<QPair<QString, QString>>& defaults);

    // An ini saved by an editor holds a subdivision as raw UTF-8 bytes, which the settings reader
    // takes as Latin-1 characters: those bytes are read as UTF-8.
    static QString subdivisionText(const QString& value);

public slots:
    // "Input_Data_On", "Input_Data_Off", "About", "QuitSignal", then the device commands.
    virtual void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from);

protected:
    // --- what a program supplies ---
    virtual DeviceTableBase& deviceTable() = 0;
    // One 'modem' row: build the program's record from base and store it; false when base.modem
    // is no device number for this program (the row is logged and skipped).
    virtual bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) = 0;
    virtual QSet<QByteArray> deviceCommands() const { return QSet<QByteArray>(); }
    // Runs a checked command for a reachable device.
    virtual void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId)
    {
        Q_UNUSED(command);
        Q_UNUSED(device);
        Q_UNUSED(cmd);
        Q_UNUSED(userId);
    }
    // Whether the command can reach the device (a bound connection, a known sender address).
    virtual bool deviceReachable(const DeviceRecord& device, const QByteArray& command) const
    {
        Q_UNUSED(device);
        Q_UNUSED(command);
        return true;
    }
    // The device query: rows of object id and 'modem' value. The default takes every 'modem' row,
    // or those of objects whose 'subdivision' is LIKE the "Subdivision" setting (bound).
    virtual void prepareDeviceQuery(QSqlQuery& query) const;

    // Fills the device table (prepareDeviceQuery, readLatestState per device, loadDevice).
    virtual void LoadHash();
    // First "Value" of the object's property name, or a null array.
    QByteArray objectProperty(const QSqlDatabase& db, int objectId, const QString& name) const;
    // First "Rate" of the object's sensor of that type, or a null array.
    QByteArray sensorRate(const QSqlDatabase& db, int objectId, int type) const;

    // The bus, in two places so that tests can catch what goes out.
    virtual void sendData(uchar type, const QByteArray& payload);
    virtual void sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                            const QColor& colour, int id);
    void sendRecord(const MobData& record, const QByteArray& packet, qint8 kind = 'r', qint8 flag = 0);
    void WriteToLog(MobData data, QString text, uchar level);
    // The information message ({263}) that a user sent a command to an object's device.
    void logDeviceCommand(int objectId, const QByteArray& command, int userId);
    // "Connection_state_changed" of the monitoring server (a server notice: id 0; others are
    // ignored): after a loss, the device's last state takes the notice's time, so that records
    // dated before it go out as stored ones.
    void connectionStateNotice(const QByteArray& data, int id);
    void SendOnLine(MobData data);
    // "InData" to the admin panels while the input-data flag is set.
    void showInData(const QString& text, const QByteArray& bytes = QByteArray(),
                    const QColor& colour = QColor(Qt::blue));
    // The log, gated by "LogLevel" (minLevel 0: always).
    void logAt(int minLevel, const QString& text);

    QString connectionName;
    bool inputDataFlag = false;
    QString databaseServer;
    QString subdivision;
    qint8 logLevel = 0;
    // "QuitSignal" taken only from the supervisor (id -1).
    bool quitFromSupervisorOnly = false;
};
