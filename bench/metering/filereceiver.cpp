// bench_filereceiver [peers, default 32]
//
// Memory of the metering server's UDP file receiver under senders that never finish a file: each
// peer (a source port of an allowed address) announces a file of 65,535 blocks and sends every
// block but the last. "one peer" is the baseline: a single such file; "N peers" the same from N
// source ports at once, with the receiver's default limits. Printed: the bytes the receiver
// holds, the growth of the resident memory, and their ratios to the baseline (without caps the
// growth would be N times the baseline).

#include "servers/filetransfer/tfiletransfer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

struct Outcome
{
    qint64 held = 0;
    qint64 growth = 0;
};

Outcome unfinishedFiles(int peers)
{
    malloc_trim(0);
    const qint64 before = residentBytes();
    Outcome o;
    {
        TFileTransfer receiver(0, 0);
        QTemporaryDir dir;
        receiver.SendPath(dir.path());
        const int blocks = TFileTransfer::MaxBlocks;
        const char header[] = {char(blocks >> 8), char(blocks & 0xFF), 'f'};
        const QByteArray data(TFileTransfer::BlockBytes, 'x');
        for (int p = 0; p < peers; ++p) {
            const QString peer = QStringLiteral("10.0.0.1|%1").arg(40000 + p);
            const QByteArray h = TFileTransfer::buildData(0, 7, 0, header, 3);
            receiver.ReceiveData(h.constData(), h.size(), peer);
        }
        // Round by round, as datagrams of several senders interleave.
        for (int b = 1; b < blocks; ++b) {
            for (int p = 0; p < peers; ++p) {
                const QString peer = QStringLiteral("10.0.0.1|%1").arg(40000 + p);
                const QByteArray d = TFileTransfer::buildData(quint8(b), 7, quint16(b), data.constData(), data.size());
                receiver.ReceiveData(d.constData(), d.size(), peer);
            }
        }
        o.held = receiver.heldBytes();
        o.growth = residentBytes() - before;
    }
    return o;
}

void print(const char* name, const Outcome& o)
{
    std::printf("%s held: %.1f MiB\n%s resident growth: %.1f MiB\n", name, double(o.held) / 1048576.0, name,
                double(o.growth) / 1048576.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int peers = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 32;
    const Outcome one = unfinishedFiles(1);
    print("one peer", one);
    const Outcome many = unfinishedFiles(peers);
    const QByteArray name = QByteArray::number(peers) + " peers";
    print(name.constData(), many);
    std::printf("%s held ratio: %.2f\n%s resident growth ratio: %.2f\n", name.constData(),
                double(many.held) / double(qMax<qint64>(1, one.held)), name.constData(),
                double(many.growth) / double(qMax<qint64>(1, one.growth)));
    return 0;
}
