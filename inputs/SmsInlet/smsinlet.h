#pragma once

// SmsInlet: block packets that arrive as SMS on a GSM modem. The modem is listed every ten
// seconds in PDU mode; a message leaves the modem once the peer that keeps its record has taken
// it, or when two listings in a row fail to read it.

#include "inputs/Radioinlet/comport.h"
#include "inputs/SmsInlet/modemdialogue.h"
#include "inputs/SmsInlet/smsdecoder.h"
#include "receivers/skeleton/devicekernel.h"

#include <QHash>
#include <QTimer>

class QSettings;

class TKernelInputPoint : public TDeviceKernel
{
    Q_OBJECT
public:
    explicit TKernelInputPoint(QObject* parent = nullptr);

    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    void Start() override;
    QString aboutText() const override;

    int deviceCount() const { return table.size(); }
    bool portOpen() const { return comPort && comPort->isOpen(); }

public slots:
    void ComPortWriteTimerTimeout();
    void ComPortCheck();
    void modemData(QByteArray bytes);

protected:
    DeviceTableBase& deviceTable() override { return table; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;

private slots:
    void portOpenFailed(QString why);
    void portFailed(QString why);

private:
    QList<int> messagesListed(const QList<ListedMessage>& messages);

    // A message whose record is on its way and not yet taken: it stays on the modem, and a
    // listing meanwhile neither sends it again nor deletes it.
    struct Awaiting
    {
        QByteArray pdu;
        quint64 mark = 0;
    };
    QHash<int, Awaiting> awaiting; // by modem index

    SmsTable table;
    SmsDecoder decoder{table};
    ModemDialogue dialogue;
    ComPort* comPort = nullptr;
    QTimer* writeTimer = nullptr;
    QTimer* checkTimer = nullptr;
    QString portName;
    int baudRate = 115200;
    int listPeriodMs = 10000;
};
