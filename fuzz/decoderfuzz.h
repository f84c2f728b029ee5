// The driver the receiver fuzz targets share: the bytes arrive in pieces into a connection, the
// decoder runs after every piece, and the promises every decoder owes its output are checked.
// Each target keeps its own devices and adds the promises of its protocol.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <QtGlobal>

#include "receivers/skeleton/decoder.h"

// The environment of a run: bit 0 of the first byte turns on the live view, bit 1 the detail log.
inline DecodeEnv fuzzEnv(const uint8_t* data, size_t size, bool withLocalTime = true)
{
    DecodeEnv env;
    env.now = 1714565000;
    if (withLocalTime)
        env.localTime = QTime(12, 0, 0);
    env.inputData = size > 0 && (data[0] & 1);
    env.logLevel = size > 0 && (data[0] & 2) ? 2 : 0;
    return env;
}

// What the decoder is fed: the bytes after the first `skip` control bytes, in reads of
// 1 + (first byte >> shift) bytes.
struct FuzzFeed
{
    const char* bytes = nullptr;
    int size = 0;
    int piece = 1;
};

inline FuzzFeed fuzzFeed(const uint8_t* data, size_t size, int shift, size_t skip = 1)
{
    FuzzFeed feed;
    feed.piece = size > 0 ? 1 + (data[0] >> shift) : 1;
    feed.bytes = reinterpret_cast<const char*>(data) + qMin(size, skip);
    feed.size = size > skip ? int(size - skip) : 0;
    return feed;
}

// What happens to a connection after the checks of a piece.
struct FuzzRules
{
    enum OnClose {
        KeepFeeding, // the decoder's wish to close changes nothing
        ClearBuffer, // the kernel drops what the closed connection held
        StopFeeding, // the kernel closes the connection: no more reads
    };
    OnClose onClose = KeepFeeding;
    bool clearPastMaxPending = true; // as the kernel closes a connection holding too much
    bool lastStateTimeChecked = false; // an invalid time never becomes the last state
};

using FuzzExtraChecks = std::function<void(const DecodeOutput&, const ConnectionState&)>;

// Feeds the bytes piece by piece, each piece to the connection `connection` gives for it.
inline void fuzzDecoderInPieces(ReceiverDecoder& decoder, const std::function<ConnectionState&()>& connection,
                                const FuzzFeed& feed, const DecodeEnv& env, const FuzzRules& rules,
                                const FuzzExtraChecks& extraChecks)
{
    for (int pos = 0; pos < feed.size; pos += feed.piece) {
        ConnectionState& conn = connection();
        const int len = qMin(feed.piece, feed.size - pos);
        conn.buffer.append(feed.bytes + pos, len);
        const int before = conn.buffer.size();
        DecodeOutput out;
        decoder.decode(conn, env, out);
        if (conn.buffer.size() > before)
            __builtin_trap(); // a decode never adds bytes
        for (const OutRecord& r : out.records) {
            const MobData& m = r.message.record;
            if (m.time_unix <= 0 || quint32(m.time_unix) > env.now)
                __builtin_trap(); // no record leaves without a valid time
            if (m.id != r.device->objectId || (r.message.kind != 'r' && r.message.kind != 'a'))
                __builtin_trap();
            for (const Sensor& s : m.sensors) {
                if (s.mark != 255)
                    __builtin_trap();
            }
            if (rules.lastStateTimeChecked && r.device->lastState.time_unix < 0)
                __builtin_trap();
        }
        if (extraChecks)
            extraChecks(out, conn);
        if (out.close) {
            if (rules.onClose == FuzzRules::StopFeeding)
                return;
            if (rules.onClose == FuzzRules::ClearBuffer)
                conn.buffer.clear();
        }
        if (rules.clearPastMaxPending && conn.buffer.size() > decoder.maxPending())
            conn.buffer.clear();
    }
}

// The same on one connection.
inline void fuzzDecoderInPieces(ReceiverDecoder& decoder, ConnectionState& conn, const FuzzFeed& feed,
                                const DecodeEnv& env, const FuzzRules& rules, const FuzzExtraChecks& extraChecks)
{
    fuzzDecoderInPieces(
        decoder, [&conn]() -> ConnectionState& { return conn; }, feed, env, rules, extraChecks);
}

// The usual run of a target: a fresh connection of the decoder, the environment of the first
// byte, reads of 1 + (first byte >> shift) bytes, no invalid time ever the last state, and the
// target's own promises after every piece.
inline void fuzzDecoderRun(ReceiverDecoder& decoder, const uint8_t* data, size_t size, int shift,
                           const FuzzExtraChecks& extraChecks)
{
    std::unique_ptr<ConnectionState> conn = decoder.newConnection();
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(decoder, *conn, fuzzFeed(data, size, shift), fuzzEnv(data, size), rules, extraChecks);
}

// A known device of a target: object id, 'modem' text and the time of its last state (0: none).
template <class Record, class Table, class Key>
Record& fuzzAddDevice(Table& table, const Key& key, int objectId, const QByteArray& modem, int lastTime = 0)
{
    Record d;
    d.objectId = objectId;
    d.modem = modem;
    d.lastState.id = objectId;
    d.lastState.time_unix = lastTime;
    return *table.insert(key, d);
}

// Every record on the globe.
inline void fuzzCheckCoordinates(const DecodeOutput& out)
{
    for (const OutRecord& r : out.records) {
        const MobData& m = r.message.record;
        if (m.sens_1 < -1800000000 || m.sens_1 > 1800000000 || m.sens_2 < -900000000 || m.sens_2 > 900000000)
            __builtin_trap();
    }
}

// Every record on the globe, with a speed that is not negative and a course within a turn.
inline void fuzzCheckPositions(const DecodeOutput& out)
{
    fuzzCheckCoordinates(out);
    for (const OutRecord& r : out.records) {
        const MobData& m = r.message.record;
        if (m.sens_3 < 0 || m.sens_4 < 0 || m.sens_4 > 360)
            __builtin_trap();
    }
}
