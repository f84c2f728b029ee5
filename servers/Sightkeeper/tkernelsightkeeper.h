#pragma once

// The object visibility keeper: a stage on the record road. Every data frame it takes goes on
// to its peer links ("Connections"); records of objects taken out of monitoring leave with
// sensor 49 (operating mode) set to 6.
//
// Group "Main": "OutOfMonitoring", the object ids taken out of monitoring (split on blanks,
// commas, semicolons and dots); read at start and again on "ReloadConfig".

#include "bus/tserverplugin.h"
#include "common/records.h"

#include <QSet>

class TKernelSightkeeper : public TServerPlugin
{
    Q_OBJECT
public:
    static constexpr qint16 ModeSensor = 49;
    static constexpr float OutOfMonitoringMode = 6.0f;

    explicit TKernelSightkeeper(QObject* parent = nullptr);

    bool LoadSettings(QString iniPath);
    QSet<int> outOfMonitoring() const { return hidden; }
    void setExitOnQuit(bool on) { exitOnQuit = on; }

    // Sets the first sensor 49 of rec to 6 (status 0), or appends one.
    static void markOutOfMonitoring(MobData& rec);

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);

private:
    void readList();

    QString iniFile;
    QSet<int> hidden;
    bool exitOnQuit = true;
};
