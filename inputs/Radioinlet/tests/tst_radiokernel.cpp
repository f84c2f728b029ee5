// Radioinlet's kernel in process: the no-data watch and the gathering per source.

#include "common/recordmessage.h"
#include "inputs/Radioinlet/radioinlet.h"
#include "inputs/Radioinlet/tests/radioframes.h"

#include <QtTest>

namespace {

// Runs the kernel without bus or database: the two overrides keep what it would send in data and
// actions, where the tests read it.
class Kernel : public TKernelInputPoint
{
public:
    struct Action
    {
        QByteArray command, second, data;
        QColor colour;
        int id;
    };
    QList<QPair<uchar, QByteArray>> data;
    QList<Action> actions;

    // A failed QVERIFY returns from this helper alone; the test is marked as failed but runs on.
    // The unopened QSqlDatabase() is enough because the record is filled in by hand.
    void addDevice(quint16 modem, int objectId)
    {
        DeviceRecord base;
        base.objectId = objectId;
        base.modem = QByteArray::number(modem);
        QVERIFY(loadDevice(base, QSqlDatabase()));
    }
    using TKernelInputPoint::loadDevice;

protected:
    void sendData(uchar type, const QByteArray& payload) override { data.append(qMakePair(type, payload)); }
    void sendAction(const QByteArray& c, const QByteArray& s, const QByteArray& d, const QColor& col, int id) override
    {
        actions.append(Action{c, s, d, col, id});
    }
};

} // namespace

class TestRadioKernel : public QObject
{
    Q_OBJECT

private slots:
    // Ten ticks without data stay silent and the eleventh reports, once as an action and once as
    // an InformationMessage.
    void noDataWatch()
    {
        Kernel k;
        // A fixed clock lets time_unix be compared exactly.
        k.clock = [] { return quint32(1714564800); };
        for (int i = 0; i < 10; ++i)
            k.noDataTick();
        QVERIFY(k.actions.isEmpty());
        k.noDataTick();
        QCOMPARE(k.actions.size(), 1);
        QCOMPARE(k.actions.at(0).command, QByteArray("Information"));
        QVERIFY(k.actions.at(0).second.endsWith("{104}"));
        QCOMPARE(k.actions.at(0).colour, QColor(Qt::green));
        QCOMPARE(k.data.size(), 1);
        InformationMessage m;
        QVERIFY(InformationMessage::decode(k.data.at(0).second, m));
        QCOMPARE(m.level, quint8(1));
        QCOMPARE(m.record.id, 0);
        QCOMPARE(m.record.time_unix, 1714564800);
        // The report itself sets the count back to 0, so the five ticks below bring it to exactly
        // 5.
        QCOMPARE(k.noDataCount(), 0);

        // A delimited frame of any kind resets the count; a CRC failure does not.
        for (int i = 0; i < 5; ++i)
            k.noDataTick();
        // The three bytes between the C0 marks fail the CRC, so the count stays at 5.
        k.takeBytes(QStringLiteral("serial"), QByteArray::fromHex("c0010203c0"));
        QCOMPARE(k.noDataCount(), 5);
        // The frame is well formed, but this kernel has no device loaded, so the reset cannot
        // depend on a record being made.
        k.takeBytes(QStringLiteral("serial"), radio::buildFrame(QByteArray(20, '\0')));
        QCOMPARE(k.noDataCount(), 0);
    }

    // Halves of frames from two senders, interleaved: each sender's frame completes on its own.
    void gatheringPerSource()
    {
        Kernel k;
        k.addDevice(258, 11);
        k.addDevice(7, 12);
        const QByteArray a = radio::buildFrame(radiotest::newData(258, 'A', 37, 1000, 55, 1000));
        const QByteArray b = radio::buildFrame(radiotest::newData(7, 'A', 38, 1000, 56, 1000));
        k.takeBytes(QStringLiteral("10.0.0.1:5000"), a.left(10));
        k.takeBytes(QStringLiteral("10.0.0.2:5000"), b.left(12));
        // A frame opened but not finished makes the serial line a third source with bytes pending;
        // it must not disturb the two UDP senders.
        k.takeBytes(QStringLiteral("serial"), QByteArray("\xC0\x01\x02", 3));
        QCOMPARE(k.pendingSources(), 3);
        k.takeBytes(QStringLiteral("10.0.0.1:5000"), a.mid(10));
        k.takeBytes(QStringLiteral("10.0.0.2:5000"), b.mid(12));
        // One record per completed frame, in the order the second halves came: a, then b.
        QCOMPARE(k.data.size(), 2);
        RecordMessage m;
        QVERIFY(RecordMessage::decode(k.data.at(0).second, m));
        QCOMPARE(m.record.id, 11);
        QCOMPARE(m.packet, a);
        QVERIFY(RecordMessage::decode(k.data.at(1).second, m));
        QCOMPARE(m.record.id, 12);
        QVERIFY(k.actions.isEmpty()); // no CRC failure: nothing spliced
    }

    // 'modem' values that frames cannot carry, or that are no number, load no device.
    void modemKeys_data()
    {
        QTest::addColumn<QByteArray>("modem");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("16 bits") << QByteArray("65535") << true;
        // 65537 is 65536 + 1: cut to 16 bits it would be taken for modem 1, so it has to be
        // refused, not shortened.
        QTest::newRow("above 16 bits") << QByteArray("65537") << false;
        QTest::newRow("text") << QByteArray("abc") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
    }
    void modemKeys()
    {
        QFETCH(QByteArray, modem);
        Kernel k;
        DeviceRecord base;
        base.objectId = 5;
        base.modem = modem;
        QFETCH(bool, loaded);
        // The returned flag and the table have to agree: a refused modem leaves no entry behind.
        QCOMPARE(k.loadDevice(base, QSqlDatabase()), loaded);
        QCOMPARE(k.deviceCount(), loaded ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestRadioKernel)
#include "tst_radiokernel.moc"
