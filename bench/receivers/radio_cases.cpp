// Radioinlet: the SLIP decoder on new-data and navigation frames from 1,000 modems, several
// frames to a read as a base station's serial line delivers them. Serial lines and UDP have no
// connections to open, so there is no end-to-end case here.

#include "bench/receivers/receiverbench.h"
#include "inputs/Radioinlet/radiodecoder.h"
#include "inputs/Radioinlet/tests/radioframes.h"

namespace {

struct RadioBench : DecoderBench
{
    RadioTable table;
    RadioDecoder dec{table};

    RadioBench()
    {
        for (int i = 1; i <= 1000; ++i) {
            RadioDevice d;
            d.objectId = 100 + i;
            d.modem = QByteArray::number(i);
            d.lastState.id = d.objectId;
            table.insert(quint16(i), d);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }

    // Frames whose CRC holds a delimiter cannot be sent: they are skipped.
    void addReads(const std::function<QByteArray(int)>& payload, int perRead)
    {
        QByteArray read;
        int inRead = 0;
        for (int k = 0; reads.size() < 100 && k < 100000; ++k) {
            const QByteArray f = radio::buildFrame(payload(k));
            if (f.mid(1, f.size() - 2).contains(radio::End))
                continue;
            read += f;
            if (++inRead == perRead) {
                reads.append(read);
                read.clear();
                inRead = 0;
            }
        }
        packetsPerRead = perRead;
    }
};

const bool registered = [] {
    registerDecoderBench(QStringLiteral("radioinlet new data, 4 frames a read"), [] {
        auto b = std::make_unique<RadioBench>();
        b->addReads([](int k) { return radiotest::newData(quint16(1 + k % 1000), 'A', 37, quint16(k % 60000), 55, 1000); }, 4);
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("radioinlet navigation, 4 frames a read"), [] {
        auto b = std::make_unique<RadioBench>();
        b->addReads([](int k) {
            return radiotest::nav(quint16(1 + k % 1000), radiotest::bcdTime(k % 60), radiotest::moscow(), 0x0120,
                                  quint16(0x0100 + k % 9), 0x80);
        }, 4);
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    return true;
}();

} // namespace
