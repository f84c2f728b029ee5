#include "inputs/SmsInlet/smsinlet.h"

#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QSettings>

namespace {
const char* const kRevision = "27:49916882d465";
}

TKernelInputPoint::TKernelInputPoint(QObject* parent)
    : TDeviceKernel(parent)
{
    quitFromSupervisorOnly = true;
    writeTimer = new QTimer(this);
    checkTimer = new QTimer(this);
    connect(writeTimer, &QTimer::timeout, this, &TKernelInputPoint::ComPortWriteTimerTimeout);
    connect(checkTimer, &QTimer::timeout, this, &TKernelInputPoint::ComPortCheck);
    dialogue.write = [this](const QByteArray& line) {
        if (comPort)
            comPort->write(line);
    };
    dialogue.listed = [this](const QList<ListedMessage>& messages) { return messagesListed(messages); };
    dialogue.failed = [this](const QString& text, bool timedOut) {
        logMessage(text);
        if (timedOut && comPort) {
            // A modem that stopped answering is set up again from the start.
            comPort->close();
            logMessage(tr("Modem port %1 closed; reopening").arg(portName));
        }
    };
}

void TKernelInputPoint::checkSettingsStruct(QSettings& settings)
{
    completeMainSettings(settings, {
        {QStringLiteral("ComPort"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("BaudRate"), QStringLiteral("115200")},
    });
}

bool TKernelInputPoint::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    checkSettingsStruct(settings);
    settings.beginGroup(QStringLiteral("Main"));
    portName = settings.value(QStringLiteral("ComPort"), QStringLiteral("/dev/ttyS0")).toString();
    baudRate = settings.value(QStringLiteral("BaudRate"), QStringLiteral("115200")).toString().toInt();
    // Not in the template: tests shorten the 10 s listing period and the answer time-out.
    listPeriodMs = qMax(100, settings.value(QStringLiteral("ListPeriod_ms"), 10000).toInt());
    dialogue.timeoutSeconds = qMax(1, settings.value(QStringLiteral("AnswerTimeout_s"), 10).toInt());
    settings.endGroup();

    connectionName = QStringLiteral("Browser1");
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    databaseServer = currentDatabase().hostName();

    comPort = new ComPort(portName, this);
    comPort->setLine8N1(lineSpeed(baudRate, {2400, 4800, 9600, 19200, 38400, 57600}));
    connect(comPort, &ComPort::ComData, this, &TKernelInputPoint::modemData);
    connect(comPort, &ComPort::openFailed, this, &TKernelInputPoint::portOpenFailed);
    connect(comPort, &ComPort::portFailed, this, &TKernelInputPoint::portFailed);

    LoadHash();
    return opened;
}

bool TKernelInputPoint::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    SmsDevice dev;
    static_cast<DeviceRecord&>(dev) = base;
    dev.lastReceived = now();
    table.insert(key, dev);
    return true;
}

void TKernelInputPoint::Start()
{
    if (comPort && comPort->keepOpen(QIODevice::ReadWrite))
        dialogue.portOpened(now());
    writeTimer->start(listPeriodMs);
    checkTimer->start(1000);
}

void TKernelInputPoint::ComPortWriteTimerTimeout()
{
    if (!comPort)
        return;
    if (!comPort->isOpen()) {
        if (comPort->keepOpen(QIODevice::ReadWrite)) {
            logMessage(tr("Modem port %1 open").arg(portName));
            dialogue.portOpened(now());
        }
        return;
    }
    dialogue.requestListing(now());
}

void TKernelInputPoint::ComPortCheck()
{
    dialogue.checkTimeout(now());
}

void TKernelInputPoint::modemData(QByteArray bytes)
{
    dialogue.takeBytes(bytes, now());
}

void TKernelInputPoint::portOpenFailed(QString why)
{
    logMessage(tr("Modem port %1 cannot be opened (%2); retrying").arg(portName, why));
}

void TKernelInputPoint::portFailed(QString why)
{
    dialogue.reset();
    logMessage(tr("Modem port %1 failed (%2): closed, reopening").arg(portName, why));
}

QList<int> TKernelInputPoint::messagesListed(const QList<ListedMessage>& messages)
{
    QList<int> remove;
    DecodeEnv env;
    env.now = now();
    env.inputData = inputDataFlag;
    decoder.beginListing();
    const quint64 taken = connector->writtenMark();
    QHash<int, Awaiting> stillAwaiting;
    for (const ListedMessage& m : messages) {
        // Deleted only once the keeping peer has the record: a kill of both before that would
        // lose a message the block never sends again.
        const auto waiting = awaiting.constFind(m.index);
        if (waiting != awaiting.constEnd() && waiting->pdu == m.pdu) {
            if (waiting->mark <= taken)
                remove.append(m.index);
            else
                stillAwaiting.insert(m.index, *waiting);
            continue;
        }
        DecodeOutput out;
        const SmsDecoder::Outcome outcome = decoder.handle(m, env, out);
        for (const OutDisplay& d : qAsConst(out.display))
            showInData(d.text, d.bytes, d.colour);
        for (const OutRecord& r : qAsConst(out.records))
            sendData(BusDataRecord, r.message.encode());
        for (const QString& w : qAsConst(out.warnings))
            logMessage(w);
        if (outcome == SmsDecoder::Kept || outcome == SmsDecoder::ReadAgain)
            continue;
        if (!out.records.isEmpty() && connector->writtenMark() < connector->dataMark())
            stillAwaiting.insert(m.index, Awaiting{m.pdu, connector->dataMark()});
        else
            remove.append(m.index);
    }
    // A message no longer listed went some other way; its index may come back with another.
    awaiting.swap(stillAwaiting);
    return remove;
}

QString TKernelInputPoint::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %7\n\n----\n"
                                           "Информация о работе модуля.\nСервер базы данных: %3\nCOM порт: %4\n"
                                           "Скорость: %5\nЗагружено объектов: %6");
    // No %2 in this text: the arguments fill %1, %3 ... %7 in order.
    return text.arg(QStringLiteral("5.4.") + QLatin1String(kRevision), databaseServer, portName,
                    QString::number(baudRate), QString::number(table.size()), getTessilVersion());
}
