#pragma once

#include "bus/tserverplugin.h"

// A server that does little but make the bus visible, driven by commands from whoever plays the
// supervisor:
//  "Echo"         answers with the data it got (blue)
//  "GetName"      answers with its own bus name
//  "GetLinks"     answers with the peer names of its links: QList<QByteArray> peer, accepted
//  "SendData"     data = quint8 type, QByteArray payload, QByteArray target, qint32 count:
//                 sends count data frames (count 1 when 0); target empty -> SetDataAll,
//                 "*out" -> SetOutDataAll, else SetData(target). With count > 1 each payload is
//                 the given one followed by the frame number as text.
//  "RaiseAction"  data = QByteArray command, QByteArray second, QByteArray data, QColor, qint32 id
//  "RaiseBusMessage" data = QByteArray first, QByteArray second, qint32 id
//  "QueueState"   answers qint32 frames, qint64 bytes queued for the peer named in data,
//                 then qint64 bytes waiting in the write buffers of the links to it
//  "QuitSignal"   ends the program (exit code 0)
// Data frames it receives are reported to the supervisor as action "DataReceived" (second name
// the type as text, the payload, green, id = 1-based count) when "ReportData" of group "Main" is
// true, and echoed back to the sender's name as type + 1 when "EchoData" is true.
//
// It also stands in for two servers outside the system that the admin panel's plug-ins address:
//  the site controller's commands ("Need_query", "Reset_KS", "Write_direct_in_port", ...) are
//  logged with their user id and payload; its "Get_ZDevices_for_..." requests are answered with
//  the UINs of "UINs" (group "Main", blank-separated) as a QList<QByteArray>;
//  "Start_Check_Seq" runs one fixed statement on the database of group "Base" (when
//  "CheckSequences" of group "Main" is true) and answers its report lines, one QByteArray each.
// With "LogData" true every data frame is logged (a record: its object and time), as a bus tap.
class TTestServer : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TTestServer(QObject* parent = nullptr);
    bool LoadSettings(QString iniPath);

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);

private:
    void siteCommand(const QByteArray& command, const QByteArray& data, int id);
    void checkSequences(int id);

    bool reportData = true;
    bool logData = false;
    QList<QByteArray> uins;
    QString dbName;
    bool echoData = false;
    qint32 received = 0;
};
