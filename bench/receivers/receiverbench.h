#pragma once

// Registration of the receivers' benchmark cases. A receiver adds one source to this folder
// (see gos9601_cases.cpp) with its decoder cases and its end-to-end case, and one line to
// CMakeLists.txt naming that source and its program's core library.

#include "receivers/skeleton/decoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One decoder with its devices, and the reads to feed it in a cycle (one decode call each).
struct DecoderBench
{
    virtual ~DecoderBench() = default;
    virtual ReceiverDecoder& decoder() = 0;
    QList<QByteArray> reads;
    int packetsPerRead = 1; // messages in each read
};
using DecoderBenchFactory = std::function<std::unique_ptr<DecoderBench>()>;

// A receiver program fed by many simulated devices over loopback.
struct EndToEndBench
{
    QString program;                              // the executable beside this one
    std::function<QByteArray(int)> modem;         // 'modem' of device i
    std::function<QByteArray(int)> hello;         // what device i sends first (binds it)
    std::function<QByteArray(int, int)> report;   // the k-th report of device i: one record
    // Also run at a site's load: many connections at a steady rate, the receiver's CPU per
    // 10,000 records beside the same rate over few connections.
    bool manyConnections = false;
    // As a site's devices also send (optional): one message carrying n reports of device i from
    // its k-th on, and a keep-alive. The site's load runs once more with them, and a burst.
    std::function<QByteArray(int, int, int)> batch;
    std::function<QByteArray(int)> keepAlive;
    // Bytes of the answer to a hello and to one report (the reconnect storm waits for them).
    int helloAnswerBytes = 1;
    int reportAnswerBytes = 0;
};

bool registerDecoderBench(const QString& name, DecoderBenchFactory factory);
bool registerEndToEndBench(const QString& name, const EndToEndBench& bench);
