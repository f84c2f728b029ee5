// The block input point's core: the block registry, the datagram intake and its
// acknowledgements, sending to blocks and the confirmations of commands, and the housekeeping
// ticks. Live packets: blockcore_live.cpp; black-box reads: blockcore_blackbox.cpp; settings
// answers: blockcore_settings.cpp; the bus and the operators' commands: blockcore_bus.cpp.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blockcore_p.h"
#include "inputs/blockcore/blocksettings.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "common/tutils.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "common/laststate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace BlockCoreParts;

BlockCore::BlockCore(Variant variant, BlockOutput& output)
    : clock([] { return quint32(QDateTime::currentSecsSinceEpoch()); })
    , kind(variant)
    , out(output)
{
}

bool BlockCore::addBlock(const ParvekObj& block)
{
    if (block.blockNumber == 0 || block.blockNumber > 0xFFFFFF)
        return false;
    blocks.insert(block.blockNumber, block);
    return true;
}

ParvekObj* BlockCore::blockOf(const QByteArray& datagram, int pos) const
{
    const quint32 n = blockNumberAt(datagram, pos);
    return n != 0 ? blocks.find(n) : nullptr;
}

ParvekObj* BlockCore::blockOfObject(int objectId) const
{
    return blocks.findObject(objectId);
}

bool BlockCore::fromBlock(const ParvekObj& b, const QHostAddress& sender, quint16 port, const char* what)
{
    if (b.peerPort != 0 && b.peerPort == port && b.peerAddress.isEqual(sender, QHostAddress::TolerantConversion))
        return true;
    out.log(TR("%1 for block %2 from %3:%4, which is not the block's address: dropped")
                .arg(QLatin1String(what))
                .arg(b.blockNumber)
                .arg(sender.toString())
                .arg(port));
    return false;
}

void BlockCore::showInData(const QString& text, const QByteArray& bytes, const QColor& colour)
{
    if (inputDataOn)
        out.sendAction(QByteArrayLiteral("InData"), text.toUtf8(), bytes, colour, -1);
}

void BlockCore::sendRecord(const MobData& record, const QByteArray& raw, qint8 recordKind)
{
    RecordMessage m;
    m.record = record;
    m.packet = raw;
    m.kind = recordKind;
    m.flag = 0;
    out.sendData(BusDataRecord, m.encode());
}

// ---------------------------------------------------------------------------------------------
// Intake

void BlockCore::datagram(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    if (inputDataOn)
        showInData(TR("Received data from %1:%2").arg(sender.toString()).arg(port), d, QColor(Qt::blue));
    silentMinutes = 0;
    if (kind == TextReports) {
        readReport(d, sender, port);
        return;
    }
    quint32 number = 0;
    const BlockDatagram k = classifyDatagram(d, &number);
    switch (k) {
    case BlockDatagram::None:
        return;
    case BlockDatagram::SignOn: {
        ParvekObj* b = number != 0 ? blocks.find(number) : nullptr;
        if (!b)
            return;
        b->peerAddress = sender;
        b->peerPort = port;
        b->packetNumber = byteAt(d, 0);
        SendToBlock(number, QByteArray::fromHex("010101000000"), QString());
        return;
    }
    case BlockDatagram::FlashAnswer:
        readFlashAnswer(d, sender, port);
        return;
    case BlockDatagram::FlashData:
        readFlashData(d, sender, port);
        return;
    case BlockDatagram::Live:
        readData(d, sender, port);
        return;
    case BlockDatagram::SettingsAnswer:
        readIPSettings(d, sender, port);
        return;
    default:
        acknowledge(k, d, sender, port);
        return;
    }
}

void BlockCore::acknowledge(BlockDatagram k, const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    const bool shortLayout = k == BlockDatagram::StatusAck || k == BlockDatagram::EraseAck;
    ParvekObj* b = blockOf(d, shortLayout ? 4 : 6);
    if (!b || !fromBlock(*b, sender, port, "Acknowledgement"))
        return;
    switch (k) {
    case BlockDatagram::OutputAck:
        if (byteAt(d, 12) == 0)
            closeOldest(*b, {"out1_on", "out1_off"});
        else
            closeOldest(*b, {"out2_on", "out2_off"});
        break;
    case BlockDatagram::StatusAck:
        closeOldest(*b, {"guard_on", "guard_off", "sleep", "active_duty", "bb_guard_on_kvb", "bb_guard_off_kvb"});
        break;
    case BlockDatagram::PowerSaveAck:
        closeOldest(*b, {"powersave_mode_on", "powersave_mode_off"});
        break;
    case BlockDatagram::MainServerAck:
        closeOldest(*b, {"active"});
        break;
    case BlockDatagram::AddServerAck:
        closeOldest(*b, {"setup_ip"});
        break;
    case BlockDatagram::LiveSignalAck:
        closeOldest(*b, {"gen_timeout"});
        break;
    case BlockDatagram::RadioAck:
        closeOldest(*b, {"ukv_config"});
        break;
    case BlockDatagram::EraseAck:
        b->packetNumber = quint8(b->packetNumber + 1);
        closeOldest(*b, {"erase_flash"});
        break;
    default:
        break;
    }
}

// One answer confirms one request: the oldest pending command of its list.
void BlockCore::closeOldest(ParvekObj& b, const QList<QByteArray>& words)
{
    QByteArray oldest;
    quint32 when = 0;
    for (const QByteArray& w : words) {
        auto it = b.pendingCommands.constFind(w);
        if (it == b.pendingCommands.constEnd())
            continue;
        if (oldest.isNull() || it.value() < when) {
            oldest = w;
            when = it.value();
        }
    }
    if (!oldest.isNull())
        SendCommandConfirm(b.blockNumber, oldest, true);
}

// ---------------------------------------------------------------------------------------------
// Sending and confirmations

void BlockCore::SendToBlock(quint32 block, const QByteArray& data, const QString& note)
{
    if (ParvekObj* b = blocks.find(block)) {
        SendToBlock(b->peerAddress, quint16(b->peerPort), data, note);
        return;
    }
    showInData(TR("Can't send data to block '%1'. Number modem not registered.").arg(block), data, QColor(Qt::red));
}

void BlockCore::SendToBlock(const QHostAddress& address, quint16 port, const QByteArray& data, const QString& note)
{
    if (address.isNull() || port == 0) {
        showInData(TR("Incorrect address to send data: %1:%2").arg(address.toString()).arg(port), data, QColor(Qt::red));
        return;
    }
    if (inputDataOn) {
        QString text = TR("Send data to %1:%2").arg(address.toString()).arg(port);
        if (!note.isEmpty())
            text += QStringLiteral(" (%1)").arg(note);
        showInData(text, data, QColor(Qt::red));
    }
    out.sendDatagram(address, port, data);
}

void BlockCore::setStatus(quint32 block, int status)
{
    SendToBlock(block, setStatusPacket(block, status), QString());
}

void BlockCore::setOutput(quint32 block, int output, int state)
{
    SendToBlock(block, setOutputPacket(block, output, state), QString());
}

void BlockCore::setPowerSaveMode(quint32 block, bool on)
{
    SendToBlock(block, setPowerSaveModePacket(block, on), QString());
}

void BlockCore::alarmOffSlot(quint32 block)
{
    // Only loaded blocks: an unknown number must not create a record.
    if (ParvekObj* b = blocks.find(block))
        b->alarmOffPending = 1;
}

void BlockCore::SendCommandConfirm(quint32 block, const QByteArray& word, bool confirmed)
{
    ParvekObj* b = blocks.find(block);
    if (!b || !b->pendingCommands.contains(word))
        return;
    const MobData record = eventRecord(b->objectId, now());
    const QString desc = out.commandDescription(b->objectId, word);
    const QString text = confirmed
        ? QString::fromUtf8("Команда '%1' выполнена").arg(desc) + QStringLiteral("{260}")
        : QString::fromUtf8("Подтверждение о выполнении команды '%1' не получено").arg(desc) + QStringLiteral("{261}");
    SendInformation(record, text.toUtf8());
    WriteToLog(record, text, confirmed ? 0 : 1);
    b->pendingCommands.remove(word);
}

void BlockCore::SendInformation(const MobData& record, const QByteArray& text)
{
    MobData copy = record;
    AppendSensor30(copy, 0);
    out.sendAction(QByteArrayLiteral("Information"), text, streamOf(copy), QColor(Qt::red), -1);
}

void BlockCore::WriteToLog(const MobData& record, const QString& text, uchar level)
{
    InformationMessage m;
    m.record = record;
    m.text = text.toUtf8();
    m.level = level;
    out.sendData(BusDataInformation, m.encode());
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void BlockCore::confirmTick()
{
    const quint32 t = now();
    for (ParvekObj* b : blocks.hash()) {
        const QHash<QByteArray, quint32> pending = b->pendingCommands;
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
            if (t - it.value() > ConfirmTimeout)
                SendCommandConfirm(b->blockNumber, it.key(), false);
        }
    }
}

bool BlockCore::watchdogTick()
{
    ++silentMinutes;
    if (silentMinutes <= 10)
        return false;
    const MobData r = eventRecord(0, now());
    const QByteArray text = QString::fromUtf8("Нет интернет соединения с блоками ВКБ-1. ").toUtf8() + "{103}";
    InformationMessage m;
    m.record = r;
    m.text = text;
    m.level = 1;
    const QByteArray payload = m.encode();
    out.sendAction(QByteArrayLiteral("Information"), text, payload, QColor(Qt::green), -1);
    silentMinutes = 0;
    out.sendData(BusDataInformation, payload);
    return true;
}

void BlockCore::flashRetryTick()
{
    for (ParvekObj* b : blocks.hash()) {
        if (b->flashIdle)
            continue;
        const int before = b->flashWaitTicks++;
        if (before <= flashRetryTimeout)
            continue;
        if (++b->flashRetries > MaxFlashRetries) {
            endFlashRead(*b, true);
            continue;
        }
        repeatFlashRequest(*b);
    }
}
