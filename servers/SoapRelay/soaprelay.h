#pragma once

// SoapRelay: one SOAP "PutCoord" request per record of a chosen object that has an outside
// identifier ("soap_id"), posted to "URL" through the confirmed HTTP queue (relaycore); the
// counters are shown every 10 s while the live view is on, and cleared.

#include "servers/relaycore/httprelay.h"
#include "servers/relaycore/relaykernel.h"

#include <QHash>
#include <QTimer>

class SoapRelay : public RelayKernel
{
    Q_OBJECT
public:
    explicit SoapRelay(QObject* parent = nullptr);

    bool LoadSettings(QString path) override;
    void Start() override;

    // The request body of one record.
    static QByteArray putCoord(const QByteArray& soapId, const MobData& record);
    // The text of a SOAP fault in an answer; empty when there is none.
    static QString faultText(const QByteArray& body);

    QString url;
    bool allObjects = false;
    QList<uint> objectIds;
    QHash<uint, QByteArray> objectMap; // object id -> soap_id, at least 6 bytes
    int sentCount = 0;
    int answerCount = 0;
    int errorCount = 0;
    int sslErrorCount = 0;
    HttpRelayLink* link() { return &http; }

public slots:
    void TimerEvent();

protected:
    QList<QPair<QString, QString>> mainDefaults() const override;
    QString connectionName() const override;
    void loadMain(QSettings& settings, bool dbOpen) override;
    void takeRecord(const RecordMessage& message) override;
    QStringList workLines() const override;

private:
    void loadHash();

    HttpRelayLink http;
    QTimer statisticsTimer;
};
