#pragma once

// EgtsRelay: the records of chosen objects to one EGTS server as a dispatcher platform. Every
// connection opens with the dispatcher identity ("DispatcherId"); records follow its response,
// one packet each under the object's terminal identifier (its "modem" property), and leave the
// queue when their record responses come back (relaycore).

#include "servers/EgtsRelay/egtspacket.h"
#include "servers/relaycore/relaykernel.h"

#include <QHash>

class EgtsRelay : public RelayKernel
{
    Q_OBJECT
public:
    explicit EgtsRelay(QObject* parent = nullptr);

    bool LoadSettings(QString path) override;

    QString remoteHost;
    quint16 remotePort = 0;
    bool allObjects = false;
    QList<uint> objects;
    QHash<uint, quint32> terminals; // object id -> terminal identifier
    RelayLink* link() { return &relay; }

protected:
    QList<QPair<QString, QString>> mainDefaults() const override;
    QString connectionName() const override;
    void loadMain(QSettings& settings, bool dbOpen) override;
    void takeRecord(const RecordMessage& message) override;
    QStringList workLines() const override;

private:
    egtsrelay::Protocol protocol;
    RelayLink relay;
    bool started = false;
};
