// BlockCore: the bus (records from other servers, the admin commands) and the operators'
// commands for blocks.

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

namespace {

// A parsed "name" = integer value of a command; false when the text is no integer in range.
bool intParam(const QByteArray& value, qint64 min, qint64 max, qint64& out)
{
    bool ok = false;
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    out = v;
    return v >= min && v <= max;
}

// "a.b.c.d:port" with a port 1..65535.
bool serverTextOk(const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(':');
    if (parts.size() != 2)
        return false;
    QHostAddress a;
    if (!a.setAddress(QString::fromLatin1(parts.at(0))) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (parts.at(0).count('.') != 3)
        return false;
    bool ok = false;
    const int port = parts.at(1).toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

// An ISO 8601 date-time; one without a zone is UTC.
QDateTime isoUtc(const QByteArray& text)
{
    const QDateTime dt = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
    if (!dt.isValid())
        return QDateTime();
    if (dt.timeSpec() == Qt::LocalTime)
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    return dt.toUTC();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bus

void BlockCore::NewData(uchar type, const QByteArray& data, const QString& fromServer)
{
    // Relayed to the monitoring server and the position filter, never back to where it came from.
    for (const QString& target : {QStringLiteral("Watchserver1"), QStringLiteral("Fixsieve1")}) {
        if (target != fromServer)
            out.sendDataTo(type, target, data);
    }
    if (type != BusDataRecord)
        return;
    RecordMessage m;
    if (!RecordMessage::decode(data, m))
        return;
    for (ParvekObj* b : blocks.hash()) {
        if (b->objectId != m.record.id)
            continue;
        for (const Sensor& s : qAsConst(m.record.sensors)) {
            if (s.type == 66 || s.type == 106)
                updateSensor(b->busData, s);
        }
    }
}

QString BlockCore::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nСлушается порт: %4\n"
                                           "Загружено объектов: %5");
    const QString revision = kind == TextReports ? QStringLiteral("7:9751a2f03dd2") : QStringLiteral("143:152405bdcb20");
    return text.arg(QStringLiteral("5.4.") + revision, subdivision, QString::number(udpPort),
                    QString::number(blocks.size()), getTessilVersion());
}

void BlockCore::AdminCommand(const QByteArray& command, const QByteArray& data, int id)
{
    if (command == "Connection_state_changed") {
        // A server notice, relayed by the supervisor: never from an operator.
        if (id != 0) {
            out.log(TR("Connection_state_changed from user %1 refused").arg(id));
            return;
        }
        QDataStream s(data);
        s.setVersion(QDataStream::Qt_4_5);
        MobData m;
        bool connected = false;
        s >> m >> connected;
        if (s.status() != QDataStream::Ok)
            return;
        ParvekObj* b = blockOfObject(m.id);
        if (!b)
            return;
        if (connected) {
            for (int i = 0; i < b->gaps.size(); ++i) {
                TimeInterval& g = b->gaps[i];
                if (g.ready)
                    continue;
                const quint32 to = quint32(m.time_unix) - 1;
                if (m.time_unix >= 1 && to >= g.from) {
                    g.to = to;
                    g.ready = true;
                } else {
                    b->gaps.removeAt(i);
                }
                break;
            }
            mergeGaps(b->gaps);
        } else {
            for (const TimeInterval& g : qAsConst(b->gaps)) {
                if (!g.ready)
                    return;
            }
            if (hasSensor(m, 49, 3.0))
                return;
            TimeInterval g;
            const qint64 from = qint64(quint32(m.time_unix)) + 1 - b->timeConnect;
            g.from = quint32(qMax<qint64>(1, from));
            g.data = m;
            // The notice comes a connection time after the last datagram: the read starts where
            // the gap does, not at the notice.
            g.data.time_unix = int(g.from - 1);
            g.notice = true;
            g.notify = true;
            b->gaps.append(g);
        }
        return;
    }
    if (command == "QuitSignal") {
        if (id == -1)
            out.quit(0);
        else
            out.log(TR("QuitSignal from user %1 refused").arg(id));
        return;
    }
    if (command == "Input_Data_On") {
        inputDataOn = true;
        return;
    }
    if (command == "Input_Data_Off") {
        inputDataOn = false;
        return;
    }
    if (command == "About") {
        out.sendAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    if (command == "Sensors_update")
        return;
    static const QSet<QByteArray> deviceWords = {
        "out1_on", "out1_off", "out2_on", "out2_off", "powersave_mode_on", "powersave_mode_off", "active_duty",
        "sleep", "guard_on", "guard_off", "erase_flash", "alarm_off", "stop_flash", "read_flash", "active",
        "bb_guard_on_kvb", "bb_guard_off_kvb", "setup_ip", "gen_timeout", "ukv_config"};
    if (!deviceWords.contains(command))
        return;
    const DeviceCommand cmd = DeviceCommand::parse(data);
    ParvekObj* b = blockOfObject(cmd.objectId);
    if (!b || b->blockNumber == 0)
        return;
    QString why;
    if (!out.userMayRun(id, cmd.objectId, command, &why)) {
        out.log(TR("Command %1 for object %2 refused: %3").arg(QString::fromUtf8(command)).arg(cmd.objectId).arg(why));
        return;
    }
    deviceCommand(*b, command, data, id);
}

void BlockCore::userEvent(int userId, int objectId, const QByteArray& command, quint32 t)
{
    const QString text = QString::fromUtf8("Пользователь '%1' отправил команду '%2'")
                             .arg(out.userName(userId), out.commandDescription(objectId, command))
        + QStringLiteral("{263}");
    WriteToLog(eventRecord(objectId, t), text, 0);
}

void BlockCore::recordCommand(ParvekObj& b, const QByteArray& command, quint32 t)
{
    b.pendingCommands.insert(command, t);
}

// Recorded, logged and closed at once with {261}: nothing goes to the block.
void BlockCore::refuseCommand(ParvekObj& b, const QByteArray& command, int userId, quint32 t, const QString& why)
{
    if (!why.isEmpty())
        out.log(TR("Command %1 for block %2 refused: %3").arg(QString::fromUtf8(command)).arg(b.blockNumber).arg(why));
    recordCommand(b, command, t);
    userEvent(userId, b.objectId, command, t);
    SendCommandConfirm(b.blockNumber, command, false);
}

void BlockCore::deviceCommand(ParvekObj& b, const QByteArray& command, const QByteArray& data, int userId)
{
    const quint32 block = b.blockNumber;
    const quint32 t = now();
    const DeviceCommand cmd = DeviceCommand::parse(data);
    auto plain = [&](const std::function<void()>& send) {
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        send();
    };
    if (command == "out1_on")
        return plain([&] { setOutput(block, 0, 1); });
    if (command == "out1_off")
        return plain([&] { setOutput(block, 0, 0); });
    if (command == "out2_on")
        return plain([&] { setOutput(block, 1, 1); });
    if (command == "out2_off")
        return plain([&] { setOutput(block, 1, 0); });
    if (command == "powersave_mode_on")
        return plain([&] { setPowerSaveMode(block, true); });
    if (command == "powersave_mode_off")
        return plain([&] { setPowerSaveMode(block, false); });
    if (command == "active_duty")
        return plain([&] { setStatus(block, 0); });
    if (command == "sleep")
        return plain([&] { setStatus(block, 2); });
    if (command == "guard_on")
        return plain([&] { setStatus(block, 3); });
    if (command == "guard_off")
        return plain([&] {
            setStatus(block, 4);
            b.alarmOffPending = 1;
        });
    if (command == "erase_flash")
        return plain([&] { flashErase(block); });
    if (command == "alarm_off") {
        b.alarmOffPending = 1;
        return;
    }
    if (command == "stop_flash") {
        b.flashProgress = 255;
        b.flashPosition = 0;
        if (!b.flashIdle)
            sendBBMessage(quint32(b.objectId), false);
        b.flashIdle = true;
        b.flashRequest.clear();
        b.gaps.clear();
        return;
    }
    if (command == "read_flash") {
        QDateTime from, to;
        if (cmd.params.size() > 0 && cmd.params.at(0).first == "datetime_from")
            from = isoUtc(cmd.params.at(0).second);
        if (cmd.params.size() > 1 && cmd.params.at(1).first == "datetime_to")
            to = isoUtc(cmd.params.at(1).second);
        if (!from.isValid() || !to.isValid() || from >= to || from.toSecsSinceEpoch() < 902
            || to.toSecsSinceEpoch() > 0xFFFFFFFFll) {
            refuseCommand(b, command, userId, t, QString());
            return;
        }
        userEvent(userId, b.objectId, command, t);
        // Text reports never start a read: the command waits from now and is reported unconfirmed.
        if (kind == TextReports)
            recordCommand(b, command, t);
        TimeInterval g;
        g.from = quint32(from.toSecsSinceEpoch());
        g.to = quint32(to.toSecsSinceEpoch());
        g.ready = true;
        g.notify = true;
        g.command = true;
        g.data.id = b.objectId;
        if (!out.previousRecord(g.data, g.from, 901)) {
            WriteToLog(eventRecord(b.objectId, t),
                       TR("BB read: can not find data in DB from last 15 minutes to fill first data."), 1);
            g.data.sensors.clear();
            appendNativeSensors(g.data);
            g.data.id = b.objectId;
            g.data.time_unix = int(g.from - 901);
        }
        b.gaps.append(g);
        mergeGaps(b.gaps);
        return;
    }
    if (command == "active") {
        if (cmd.params.size() != 6)
            return;
        std::unique_ptr<Settings> s(loadSettings(b.commandConfig, block));
        bool needDistance = false, needAngle = false, needTimeout = false;
        QByteArray distanceText, timeoutText;
        for (const auto& p : cmd.params) {
            if (p.first == "need_distance")
                needDistance = p.second.toInt() / 2 != 0;
            else if (p.first == "need_angle")
                needAngle = p.second.toInt() / 2 != 0;
            else if (p.first == "need_timeout")
                needTimeout = p.second.toInt() / 2 != 0;
            else if (p.first == "distance")
                distanceText = p.second;
            else if (p.first == "timeout")
                timeoutText = p.second;
        }
        if (!needDistance && !needAngle && !needTimeout) {
            refuseCommand(b, command, userId, t, QString());
            return;
        }
        qint64 distance = 1000000, timeout = 240;
        // The block holds the distance in 32 bits (units of 1/100) and the period in 16.
        if (needDistance && !intParam(distanceText, 0, std::numeric_limits<qint32>::max() / 100, distance))
            return refuseCommand(b, command, userId, t, TR("distance out of range"));
        if (needDistance)
            distance *= 100;
        if (needTimeout && !intParam(timeoutText, 0, 65535, timeout))
            return refuseCommand(b, command, userId, t, TR("timeout out of range"));
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        s->set("MainAngleMode", needAngle);
        s->set("MainTime", int(timeout));
        s->set("MainDist", int(distance));
        b.commandConfig = s->SaveSettings();
        IPSettingsRequest(block, 0);
        IPSettingsRequest(block, 1);
        return;
    }
    if (command == "bb_guard_on_kvb" || command == "bb_guard_off_kvb") {
        std::unique_ptr<Settings> s(loadSettings(b.blockConfig, block));
        int mode = 0;
        for (const auto& p : cmd.params) {
            qint64 v = 0;
            const bool numeric = intParam(p.second, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), v);
            if (!numeric)
                v = 0;
            if (p.first == "need_timeout") {
                if (v > 0)
                    mode |= 0x01;
            } else if (p.first == "timeout") {
                if (v < 0 || v > 255)
                    return refuseCommand(b, command, userId, t, TR("timeout out of range"));
                s->set("BbTime", int(v));
                if (v == 1)
                    mode |= 0x10;
                else
                    mode &= ~0x10;
            } else if (p.first == "need_angle") {
                if (v != 0)
                    mode |= 0x02;
            } else if (p.first == "angle") {
                if (v < 0 || v > 255)
                    return refuseCommand(b, command, userId, t, TR("angle out of range"));
                s->set("BbAngle", int(v));
            } else if (p.first == "need_distance") {
                if (v != 0)
                    mode |= 0x04;
            } else if (p.first == "distance") {
                if (v < 0 || v * 100 > 0xFFFFFF)
                    return refuseCommand(b, command, userId, t, TR("distance out of range"));
                s->set("BbDist", int(v * 100));
            }
        }
        if (mode == 0)
            return refuseCommand(b, command, userId, t, QString());
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        s->set("BbWriteMode", mode);
        b.blockConfig = s->SaveSettings();
        setStatus(block, command == "bb_guard_on_kvb" ? 1 : 5);
        writeBbSettings(block);
        return;
    }
    if (command == "setup_ip") {
        std::unique_ptr<Settings> s(loadSettings(b.commandConfig, block));
        for (const auto& p : cmd.params) {
            if (p.first != "ip_main" && p.first != "ip_add")
                continue;
            const bool main = p.first == "ip_main";
            if (p.second.isEmpty()) {
                s->set(main ? "MainIpFlag" : "AddIpFlag", false);
                continue;
            }
            // A wrong address would cut the block off for good.
            if (!serverTextOk(p.second))
                return refuseCommand(b, command, userId, t,
                                     TR("\"%1\" is no IPv4 address with a port").arg(QString::fromUtf8(p.second)));
            s->set(main ? "MainIpFlag" : "AddIpFlag", true);
            if (main)
                s->setMainServer(QString::fromLatin1(p.second));
            else
                s->setAddServer(QString::fromLatin1(p.second));
        }
        b.commandConfig = s->SaveSettings();
        recordCommand(b, command, t);
        IPSettingsRequest(block, 0);
        IPSettingsRequest(block, 1);
        userEvent(userId, b.objectId, command, t);
        return;
    }
    if (command == "gen_timeout") {
        std::unique_ptr<Settings> s(loadSettings(b.blockConfig, block));
        for (const auto& p : cmd.params) {
            const char* property = p.first == "active_gtimeout" ? "ActiveLS"
                : p.first == "guardon_gtimeout"                 ? "OnGuardLS"
                : p.first == "guardoff_gtimeout"                ? "OffGuardLS"
                                                                : nullptr;
            if (!property)
                continue;
            qint64 v = 0;
            if (!intParam(p.second, 0, 65535, v))
                return refuseCommand(b, command, userId, t, TR("%1 out of range").arg(QString::fromUtf8(p.first)));
            s->set(property, int(v));
        }
        b.blockConfig = s->SaveSettings();
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        writeLsSettings(block);
        return;
    }
    if (command == "ukv_config") {
        qint64 ts = 0, dp = 0, sp = 0;
        for (const auto& p : cmd.params) {
            qint64* target = p.first == "time_slot" ? &ts : p.first == "data_period" ? &dp : p.first == "stat_period" ? &sp : nullptr;
            if (!target)
                continue;
            if (!intParam(p.second, 0, 255, *target))
                return refuseCommand(b, command, userId, t, TR("%1 out of range").arg(QString::fromUtf8(p.first)));
        }
        const QByteArray packet = ukvConfigPacket(block, quint8(ts), quint8(dp), quint8(sp));
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        SendToBlock(block, packet, QString());
        out.sendToBlockLater(block, packet, 1000);
        out.sendToBlockLater(block, packet, 2000);
        return;
    }
}
