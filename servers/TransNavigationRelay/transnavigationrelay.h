#pragma once

// TransNavigationRelay: the records of chosen objects to one TransNavigation server. Every
// connection opens with the login ("LoginId", 32 hexadecimal digits); records follow its
// answer and leave the queue when the server confirms their package numbers (relaycore).
// Records of one object closer than "MinimumTimeInterval" seconds apart are thinned out.

#include "servers/TransNavigationRelay/tnpacket.h"
#include "servers/relaycore/relaykernel.h"

#include <QHash>

struct TransNavObj
{
    int objectId = 0;
    int modem = 0;
    int hardType = 0;
    int tnId = 0;
    uint lastSentTime = 0;
};

class TransNavigationRelay : public RelayKernel
{
    Q_OBJECT
public:
    explicit TransNavigationRelay(QObject* parent = nullptr);

    bool LoadSettings(QString path) override;

    QString remoteHost;
    int remotePort = 0;
    bool allObjects = false;
    QList<uint> objectIds;
    uint minimumTimeInterval = 0;
    QHash<uint, TransNavObj> objectMap;
    RelayLink* link() { return &relay; }

protected:
    QList<QPair<QString, QString>> mainDefaults() const override;
    QString connectionName() const override;
    void loadMain(QSettings& settings, bool dbOpen) override;
    void takeRecord(const RecordMessage& message) override;
    QStringList workLines() const override;

private:
    void loadHash();

    tnrelay::Protocol protocol;
    RelayLink relay;
    bool started = false;
};
