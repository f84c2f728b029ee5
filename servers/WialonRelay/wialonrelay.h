#pragma once

// WialonRelay: the records of chosen objects to one Wialon server, one retranslator packet each,
// under the object's controller identifier (the card property named by "IdFieldName").
// Records wait in the relay's queue until the server confirms them (relaycore).

#include "servers/WialonRelay/wialonpacket.h"
#include "servers/relaycore/relaykernel.h"

#include <QHash>

class WialonRelay : public RelayKernel
{
    Q_OBJECT
public:
    explicit WialonRelay(QObject* parent = nullptr);

    bool LoadSettings(QString path) override;

    QString remoteHost;
    quint16 remotePort = 0;
    QString idFieldName;
    bool allObjects = false;
    QList<uint> objects;
    QHash<uint, QByteArray> identifiers; // object id -> identifier (without the zero byte)
    RelayLink* link() { return &relay; }

protected:
    QList<QPair<QString, QString>> mainDefaults() const override;
    QString connectionName() const override;
    void loadMain(QSettings& settings, bool dbOpen) override;
    void takeRecord(const RecordMessage& message) override;
    QStringList workLines() const override;
    bool cardSaved(const QByteArray& command, int objectId) override;
    bool reloadConfig() override;

private:
    bool selectIdentifiers(const QString& objectsText);

    wialonrelay::Protocol protocol;
    RelayLink relay;
    bool started = false;
};
