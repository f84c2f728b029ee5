// Feeds arbitrary bytes to the metering readers: site bodies (readings, clocks, tags), arrival
// lists, the zlib inflater with its cap, and a sequence of transfer datagrams to one receiver.
// A crash, a hang, a sanitizer report, an inflated file past the cap or a file written outside
// the receive folder is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "servers/filetransfer/tfiletransfer.h"
#include "servers/metering/meterbody.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_metering";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    switch (data[0] % 4) {
    case 0: {
        const QVector<MeterReading> r = parseReadings(bytes);
        if (r.size() != qMax(0, (bytes.size() - 6) / MeterRecordBytes))
            __builtin_trap();
        for (const MeterReading& m : r) {
            const QString t = shortestDecimal(m.registers[0]);
            // Read back as the database does (strtof): QString::toFloat refuses subnormal values.
            if (!t.isEmpty() && std::strtof(t.toLatin1().constData(), nullptr) != m.registers[0])
                __builtin_trap(); // the stored decimal must read back as the site's float
            (void)m.stamp();
        }
        for (const MeterClock& c : parseClocks(bytes))
            (void)c.stampR();
        (void)bodyTag(bytes);
        break;
    }
    case 1:
        (void)decodeArrivals(bytes);
        break;
    case 2: {
        QByteArray out;
        TFileTransfer::inflateBytes(bytes, 1 << 16, out);
        if (out.size() > (1 << 16))
            __builtin_trap();
        break;
    }
    default: {
        // Datagrams separated by a length byte, all from one peer.
        TFileTransfer t(0, 0);
        t.SendPath(dir.path() + QStringLiteral("/in"));
        QDir().mkpath(dir.path() + QStringLiteral("/in"));
        int at = 0;
        while (at < bytes.size()) {
            const int n = qMin(int(uchar(bytes[at])), bytes.size() - at - 1);
            t.ReceiveData(bytes.constData() + at + 1, n, QStringLiteral("p"));
            at += n + 1;
        }
        // Nothing may land beside the receive folder.
        if (QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size() != 0)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
