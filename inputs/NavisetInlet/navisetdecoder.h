#pragma once

// Naviset tracker datagrams: "$$" frames with a length, a BCD tracker identifier, a command code
// and a CRC-16/CCITT-FALSE; position reports (RMC text), alarm reports and the answers to an
// alarm configuration. The server's frames ("@@") to the trackers are built here too.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct NavisetDevice : DeviceRecord
{
    quint32 deviceId = 0;      // the table key
    quint32 positionCount = 0; // position reports since the table was loaded
    bool alarmPending = false; // an alarm report came, no position report since
};

using NavisetTable = DeviceTable<quint32, NavisetDevice>;

namespace naviset {

constexpr quint16 PositionReport = 0x9955;
constexpr quint16 AlarmReport = 0x9999;
constexpr quint16 AlarmConfiguration = 0x4116;
constexpr quint16 CoordinatesRequest = 0x4101;
constexpr int MinFrame = 17; // start, length, identifier, code, checksum, line end

// The identifier as 14 nibbles: its decimal digits, then 0xF.
QByteArray CodeID(quint32 id);
// 0 unless exactly 7 bytes; digits up to the first 0xF nibble (10 to 14 count as digits).
quint32 DecodeID(const QByteArray& bytes);
// A frame: start ("$$" or "@@"), length, identifier, code, data, checksum, "\r\n" (and, for
// server frames, two zero bytes after the frame).
QByteArray buildFrame(const QByteArray& start, quint32 id, quint16 code, const QByteArray& data = QByteArray());
QByteArray coordinatesRequest(quint32 id);
QByteArray alarmConfiguration(quint32 id, quint8 sos, quint8 b, quint8 c);

} // namespace naviset

// One datagram is one frame: decode() takes the whole of conn.buffer, whose peer is the sender.
class NavisetDecoder : public ReceiverDecoder
{
public:
    explicit NavisetDecoder(NavisetTable& table)
        : devices(table)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;

    // Decodes one datagram; the tracker of a frame that passed the checks is in *device (its
    // sender stored before anything is answered). Answers for the tracker go to out.answers.
    // Returns whether the frame was handled.
    bool ParseBuffer(const QByteArray& datagram, const QHostAddress& from, quint16 port, const DecodeEnv& env,
                     DecodeOutput& out, NavisetDevice** device = nullptr);

private:
    void position(NavisetDevice& dev, const QByteArray& frame, const QByteArray& datagram, const DecodeEnv& env,
                  DecodeOutput& out);
    void alarm(NavisetDevice& dev, const QByteArray& datagram, const DecodeEnv& env, DecodeOutput& out);
    void configurationAnswer(NavisetDevice& dev, const QByteArray& frame, DecodeOutput& out);

    NavisetTable& devices;
};
