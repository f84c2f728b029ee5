#pragma once

// Pellam: the state of chosen objects to an outside data provider, one measurement document per
// record, and the provider's copy of the objects' reference tables: all of them at start and at
// "SynchronizationTime", one object's after its card was saved. Documents go through the
// confirmed HTTP queue (relaycore).

#include "servers/Pellam/providerdocs.h"
#include "servers/relaycore/httprelay.h"
#include "servers/relaycore/relaykernel.h"

#include <QHash>

class Provider : public RelayKernel
{
    Q_OBJECT
public:
    explicit Provider(QObject* parent = nullptr);

    bool LoadSettings(QString path) override;
    void Start() override;

    // Whether an object passes "IdToTranslate" and "IdToNotTranslate".
    bool exported(uint id) const;
    // Reads an answer: the messages it carries, as logged (empty: none).
    static QStringList answerMessages(const QByteArray& body);
    // Queues the full synchronisation now.
    void synchronize();

    QString url;
    QString replyStatus = QStringLiteral("Ok");
    qint32 objectCount = 0;
    QList<uint> idToTranslate;
    QList<uint> idToNotTranslate;
    bool allObjects = false;
    qint8 logLevel = 2;
    QString synchronizationTime;
    QHash<uint, QHash<quint16, QString>> sensorEnums;
    HttpRelayLink* link() { return &http; }

protected:
    QList<QPair<QString, QString>> mainDefaults() const override;
    QString connectionName() const override;
    void loadMain(QSettings& settings, bool dbOpen) override;
    void takeRecord(const RecordMessage& message) override;
    QStringList workLines() const override;
    bool cardSaved(const QByteArray& command, int objectId) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void LoadHash();

    HttpRelayLink http;
    int syncTimerId = 0;
};
