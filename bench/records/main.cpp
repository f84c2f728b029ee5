// Encode and decode of a 16-sensor MobData through its stream operators, on one core, beside a plain
// copy of the same bytes. Optional argument: seconds per figure (default 0.5).

#include "common/records.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the compiler from dropping work whose result is never used.
template <typename T>
inline void keep(T& v)
{
    asm volatile("" : : "g"(&v) : "memory");
}

// Runs body in batches until the time is used up; returns the best rate of three runs, per second.
template <typename F>
double rate(double seconds, F body)
{
    constexpr int kBatch = 4096;
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        qint64 done = 0;
        qint64 ns = 0;
        do {
            for (int i = 0; i < kBatch; ++i)
                body();
            done += kBatch;
            ns = t.nsecsElapsed();
        } while (ns < seconds * 1e9 / 3);
        best = std::max(best, done * 1e9 / double(ns));
    }
    return best;
}

MobData sampleRecord()
{
    MobData m;
    m.id = 123456;
    m.sens_1 = 375912345;
    m.sens_2 = 557512345;
    m.sens_3 = 62;
    m.sens_4 = 181;
    m.time_unix = 1700000000;
    for (int i = 0; i < 16; ++i)
        m.sensors << Sensor(255, qint16(10 + i), float(i) * 1.25f, qint8(i == 3 ? 15 : 0));
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const MobData record = sampleRecord();

    // Encode: the operator into a reused stream, as a sender writing frame after frame.
    QByteArray out;
    out.reserve(4096);
    QBuffer outDev(&out);
    outDev.open(QIODevice::WriteOnly);
    QDataStream writer(&outDev);
    writer.setVersion(QDataStream::Qt_4_5);
    const double encode = rate(seconds, [&] {
        outDev.seek(0);
        writer << record;
        keep(out);
    });

    // Encode with a fresh byte array and stream per record, as most callers write a payload.
    const double encodeFresh = rate(seconds, [&] {
        QByteArray bytes;
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << record;
        keep(bytes);
    });

    // Decode: the operator into a fresh record each time.
    QByteArray in;
    {
        QDataStream s(&in, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << record;
    }
    QBuffer inDev(&in);
    inDev.open(QIODevice::ReadOnly);
    QDataStream reader(&inDev);
    reader.setVersion(QDataStream::Qt_4_5);
    bool ok = true;
    const double decode = rate(seconds, [&] {
        inDev.seek(0);
        MobData m;
        reader >> m;
        ok &= m.sensors.size() == 16;
        keep(m);
    });
    if (!ok || reader.status() != QDataStream::Ok) {
        std::fprintf(stderr, "decode failed\n");
        return 1;
    }

    // Baseline: a plain copy of the same bytes.
    char copy[1024];
    const int size = in.size();
    const char* src = in.constData();
    const double plain = rate(seconds, [&] {
        keep(src);
        std::memcpy(copy, src, size_t(size));
        keep(copy);
    });

    std::printf("record size: %d bytes\n", size);
    std::printf("mobdata encode: %.0f records/s\n", encode);
    std::printf("mobdata encode fresh stream: %.0f records/s\n", encodeFresh);
    std::printf("mobdata decode: %.0f records/s\n", decode);
    std::printf("mobdata memcpy: %.0f records/s\n", plain);
    std::printf("mobdata encode ratio: %.4f\n", encode / plain);
    std::printf("mobdata decode ratio: %.4f\n", decode / plain);
    return 0;
}
