#pragma once

// GTx0 command packets and their checksum. Shared by every receiver that commands GTx0-family
// trackers (the GTx0 receiver, and the EGTS receiver, which writes the same frames onto its
// terminals' connections). Library: gtx0_commands.

#include "receivers/skeleton/devicetemplate.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// CRC-16 of GTx0 packets in both directions (initial 0xFFFF, reflected polynomial 0xA001, no
// final XOR). The checksum of nothing is 0xFFFF.
quint16 gtx0Crc16(const char* data, int size);
inline quint16 gtx0Crc16(const QByteArray& data)
{
    return gtx0Crc16(data.constData(), data.size());
}

// The bytes with their CRC-16 appended, low byte first.
QByteArray setCRC16(const QByteArray& data);

// Reply to a camera packet: 02 1A, the camera number, the code (0x10 accepted, 0x20 checksum
// mismatch), the CRC-16.
QByteArray gtx0CameraReply(quint8 camera, quint8 code);

// A dotted IPv4 address of exactly four decimal parts 0..255 ("10.0.0.1").
bool gtx0ParseIpv4(const QByteArray& host, quint8 out[4]);
// A decimal TCP port 1..65535.
bool gtx0ParsePort(const QByteArray& port, quint16& out);

enum class Gtx0Command {
    Frame,         // frame holds the packet to write to the device
    NothingToSend, // a known command that sends nothing ("alarm_off", "configure_timeout")
    Refused,       // "configure_ip" without a usable address: nothing is sent (why says why)
    Unknown,       // not a GTx0 command
};

using Gtx0Params = QList<QPair<QByteArray, QByteArray>>;

// The packet of a device command: "guard_on", "guard_off", "out1_on" .. "out4_off",
// "configure_ip" (parameters "host" and "port"; the last pair of each name counts) and
// "get_image". "configure_ip" goes out only with a dotted IPv4 address and a port 1..65535:
// anything else would move the tracker to an address it can never reach again.
Gtx0Command gtx0CommandFrame(const QByteArray& command, const Gtx0Params& params, QByteArray& frame,
                             QString* why = nullptr);

// Every command name gtx0CommandFrame knows (including the two that send nothing).
QList<QByteArray> gtx0CommandNames();

// Commands that report the packet sent to the admin panels ("InData" "Sended data").
bool gtx0CommandShowsSent(const QByteArray& command);

// The camera command that the GTx0 family's device template offers ("get_image"), for
// ensureDeviceTemplate.
QList<TemplateCommand> gtx0TemplateCommands();
