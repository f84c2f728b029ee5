#pragma once

// The object visibility keeper: a stage on the record road. Every data frame it takes goes on
// to its peer links ("Connections"); records of objects taken out of monitoring leave with
// sensor 49 (operating mode) set to 6.
//
// Group "Main": "OutOfMonitoring", the object ids taken out of monitoring (split on blanks,
// commas, semicolons and dots); read at start and again on "ReloadConfig".

#include "servers/StreamPeer/streampeer.h"
#include "common/records.h"

#include <QSet>

class TKernelSightkeeper : public TStreamPeer
{
    Q_OBJECT
public:
    // The commands taken (the stream peer's and its own), placed as those that change what is stored and those
    // that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    static constexpr qint16 ModeSensor = 49;
    static constexpr float OutOfMonitoringMode = 6.0f;

    explicit TKernelSightkeeper(QObject* parent = nullptr);

    bool LoadSettings(QString iniPath) override;
    QSet<int> outOfMonitoring() const { return hidden; }

    // Sets the first sensor 49 of rec to 6 (status 0), or appends one.
    static void markOutOfMonitoring(MobData& rec);

protected:
    void transform(uchar type, QByteArray& data) override;
    void stageCommand(const QByteArray& command, const QByteArray& data, int id) override;
    QStringList workLines() const override;

private:
    void readList();

    QSet<int> hidden;
};
