#pragma once

// Pritok on-board devices: text frames between '<' and '>' (or on lines of their own) of
// blank-separated words. A group of frames opens with a header frame "H00"/"H01" whose word 3 is
// the device number and carries the data frames after it: "D6" navigation, "D32" alarms and
// inputs, "D3" the device clock. Each group makes one live record, except a group opened by
// "H01", which the receiver answers with a state request "<C n 8 1 33 3>" instead.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QList>

struct TcpObj : DeviceRecord
{
    quint32 lastPoll = 0;  // when the last state request went out (server clock)
    quint8 pollNumber = 0; // number of the next state request, 0..255 round
    quint8 inputs = 0;     // the four discrete inputs as the last "D32" gave them
};

// Device number -> device.
using PritokTable = DeviceTable<quint32, TcpObj>;

// A group of frames waits on its connection while a frame of it is still on its way, and
// across reads until its navigation frame has come (or the next header, or a quiet spell).
struct PritokConnection : ConnectionState
{
    bool open = false;
    bool navigation = false; // a "D6" frame is in the group
    bool stateGroup = false; // opened by "H01": no record, nothing to wait for
    int frames = 0;
    quint32 lastFrame = 0;   // when the last frame of the group came (server clock)
    QByteArray group;        // the frames taken so far, each as "<frame>", the header first
};

class PritokDecoder : public ReceiverDecoder
{
public:
    explicit PritokDecoder(PritokTable& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new PritokConnection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr int MaxPending = 4096;
    static constexpr int MaxFrames = 64; // frames of one group; more are not kept
    // A group still without its navigation frame is finished once no frame came for this long.
    static constexpr quint32 GroupWait = 2;

    // Finishes the group of a connection that has been quiet for GroupWait seconds.
    void finishQuiet(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);
    // Finishes the group of a connection that is closing; its bindings and answers are void.
    void finishOnClose(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);

    // The state request for a device: its number is the device's pollNumber, which moves on;
    // lastPoll becomes now.
    static QByteArray stateRequest(TcpObj& device, quint32 now);
    // A connected device is asked again once more than PollPeriod seconds have passed.
    static bool stateRequestDue(const TcpObj& device, quint32 now) { return device.socket && now - device.lastPoll > PollPeriod; }
    static constexpr quint32 PollPeriod = 30;

    // One frame into the working record of its group (and the device's poll and input state).
    void ParseParams(const char* frame, int size, MobData& record, TcpObj& device, const DecodeEnv& env,
                     DecodeOutput& out);

private:
    void addFrame(PritokConnection& c, const char* frame, int size, const DecodeEnv& env, DecodeOutput& out);
    void finishGroup(PritokConnection& c, const DecodeEnv& env, DecodeOutput& out);

    PritokTable& devices;
    QString peer; // of the group being decoded, for the live view
};
