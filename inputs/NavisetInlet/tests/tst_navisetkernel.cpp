// NavisetInlet's kernel in process: tracker commands, the coordinate poll and the silence watch.

#include "common/recordmessage.h"
#include "inputs/NavisetInlet/navisetinlet.h"
#include "inputs/NavisetInlet/tests/navisetframes.h"

#include <QtTest>

using Pairs = QList<QPair<QByteArray, QByteArray>>;
// Lets the list travel through addColumn and QFETCH. The alias is needed because a type with a
// comma in it cannot be passed to the macro.
Q_DECLARE_METATYPE(Pairs)

namespace {

// The kernel under test with its three outlets overridden to append to lists, so a test can call
// it directly and look at what would have gone to the bus or to a tracker.
class Kernel : public TKernelInputPoint
{
public:
    QList<QPair<uchar, QByteArray>> data;
    QList<QByteArray> actions;
    QList<QPair<quint16, QByteArray>> sent; // port, datagram

    // Registers a tracker without a database and sets by hand the port that its reports would have
    // come from; 0 stands for a tracker that has never reported. A failed QVERIFY here leaves only
    // this helper, so the test itself goes on, already marked as failed.
    void addTracker(quint32 id, int objectId, quint16 port)
    {
        DeviceRecord base;
        base.objectId = objectId;
        base.modem = QByteArray::number(id);
        QVERIFY(loadDevice(base, QSqlDatabase()));
        const_cast<NavisetDevice*>(devices().find(id))->peerPort = port;
    }
    void command(const QByteArray& name, const QByteArray& data, int user = -1)
    {
        QByteArray c = name;
        QByteArray d = data;
        AdminCommand(c, d, user, nullptr);
    }

protected:
    void sendData(uchar type, const QByteArray& payload) override { data.append(qMakePair(type, payload)); }
    void sendAction(const QByteArray& c, const QByteArray& s, const QByteArray&, const QColor&, int) override
    {
        // Command and text are joined with a bar, so one string can be checked for its start and
        // its end.
        actions.append(c + "|" + s);
    }
    void sendToDevice(const NavisetDevice& device, const QByteArray& bytes) override
    {
        sent.append(qMakePair(quint16(device.peerPort), bytes));
    }
};

// Writes the command body field by field instead of using DeviceCommand::encode(), so that count
// can disagree with the number of pairs that follow. The stream version is fixed because it
// decides how the byte arrays are laid out.
QByteArray commandData(qint32 objectId, qint32 count, const QList<QPair<QByteArray, QByteArray>>& pairs)
{
    DeviceCommand c;
    c.objectId = objectId;
    for (const auto& p : pairs)
        c.params.append(p);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << c.objectId << qint32(0) << count;
    for (const auto& p : pairs)
        s << p.first << p.second;
    return out;
}

} // namespace

class TestNavisetKernel : public QObject
{
    Q_OBJECT

private slots:
    void alarmConfigure_data()
    {
        // An empty digits column means the command must be rejected; otherwise it holds the values
        // for "sos", "b" and "c" in that order, whatever the order of the pairs.
        QTest::addColumn<qint32>("count");
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QByteArray>("digits");
        using P = QPair<QByteArray, QByteArray>;
        // Out of range values end up as 3: here 7 for "c" gives 123, and in the next row -1 for
        // "b" gives 230.
        QTest::newRow("1 2 7") << 3 << QList<P>{{"sos", "1"}, {"b", "2"}, {"c", "7"}} << QByteArray("123");
        QTest::newRow("-1") << 3 << QList<P>{{"c", "0"}, {"b", "-1"}, {"sos", "2"}} << QByteArray("230");
        // The second "sos" replaces the first, "x" is ignored, and "b" and "c" are absent and
        // become 0, hence 300.
        QTest::newRow("unnamed is 0, later wins") << 3 << QList<P>{{"sos", "1"}, {"sos", "3"}, {"x", "2"}} << QByteArray("300");
        // Only a count of exactly 3 is accepted. The last row also announces a fourth pair that
        // the data does not contain.
        QTest::newRow("count 2") << 2 << QList<P>{{"sos", "1"}, {"b", "2"}} << QByteArray();
        QTest::newRow("count 4") << 4 << QList<P>{{"sos", "1"}, {"b", "2"}, {"c", "3"}, {"d", "1"}} << QByteArray();
        QTest::newRow("count 4, three pairs") << 4 << QList<P>{{"sos", "1"}, {"b", "2"}, {"c", "3"}} << QByteArray();
    }
    void alarmConfigure()
    {
        QFETCH(qint32, count);
        QFETCH(Pairs, pairs);
        QFETCH(QByteArray, digits);
        Kernel k;
        k.addTracker(305, 70, 4000);
        k.command("alarm_configure", commandData(70, count, pairs));
        // A rejected command leaves no trace: no datagram and no log entry either.
        if (digits.isEmpty()) {
            QVERIFY(k.sent.isEmpty());
            QVERIFY(k.data.isEmpty());
            return;
        }
        QCOMPARE(k.sent.size(), 1);
        QCOMPARE(k.sent.at(0).second,
                 naviset::alarmConfiguration(305, quint8(digits.at(0) - '0'), quint8(digits.at(1) - '0'), quint8(digits.at(2) - '0')));
        // Checks the raw bytes as well: the three values stand as ASCII digits from offset 13,
        // which a comparison with the frame builder alone would not show.
        QCOMPARE(k.sent.at(0).second.mid(13, 3), digits);
        // The log entry goes first, as an information message with the code {263}.
        QCOMPARE(k.data.size(), 1);
        InformationMessage m;
        QVERIFY(InformationMessage::decode(k.data.at(0).second, m));
        QVERIFY(m.text.endsWith("{263}"));
        QCOMPARE(m.record.id, 70);
        QCOMPARE(m.level, quint8(0));
    }

    void getCoordinates()
    {
        Kernel k;
        k.addTracker(305, 70, 4000);
        k.addTracker(306, 71, 0); // never reported
        // Three commands that must do nothing: an object that is not loaded, a tracker with no
        // known port, and guard_off.
        k.command("get_coordinates", commandData(99, 0, {}));
        k.command("get_coordinates", commandData(71, 0, {}));
        k.command("guard_off", commandData(70, 0, {}));
        QVERIFY(k.sent.isEmpty());
        QVERIFY(k.data.isEmpty());
        k.command("get_coordinates", commandData(70, 0, {}));
        QCOMPARE(k.sent.size(), 1);
        QCOMPARE(k.sent.at(0), qMakePair(quint16(4000), naviset::coordinatesRequest(305)));
        QCOMPARE(k.data.size(), 1);
        // A user id that is no user never reaches a tracker.
        k.command("get_coordinates", commandData(70, 0, {}), -7);
        // Still the one datagram from before, so the call with user -7 added nothing.
        QCOMPARE(k.sent.size(), 1);
    }

    void poll()
    {
        Kernel k;
        k.addTracker(305, 70, 4000);
        k.addTracker(306, 71, 4001);
        k.pollCoordinates();
        // Neither tracker has any sensor readings yet, so the poll has nobody to ask.
        QVERIFY(k.sent.isEmpty());
        auto* dev = const_cast<NavisetDevice*>(k.devices().find(306));
        // With two readings of type 15 the first one decides. Here it is 1, so tracker 306 is
        // polled; below the two are swapped, the first is 0 and the count of sent datagrams stays
        // at 1.
        dev->lastState.sensors = {Sensor(255, 15, 1.0f, 15), Sensor(255, 15, 0.0f, 0)};
        k.pollCoordinates();
        QCOMPARE(k.sent.size(), 1);
        QCOMPARE(k.sent.at(0).first, quint16(4001));
        dev->lastState.sensors = {Sensor(255, 15, 0.0f, 0), Sensor(255, 15, 1.0f, 15)};
        k.pollCoordinates();
        QCOMPARE(k.sent.size(), 1);
    }

    void silence()
    {
        Kernel k;
        // The first 300 ticks without input pass quietly and tick 301 raises the notice, once as
        // an action and once as a level 1 message with record id 0, so it belongs to no object.
        for (int i = 0; i < 300; ++i)
            k.ControlCore();
        QVERIFY(k.actions.isEmpty());
        k.ControlCore();
        QCOMPARE(k.actions.size(), 1);
        QVERIFY(k.actions.at(0).startsWith("Information|"));
        QVERIFY(k.actions.at(0).endsWith("{111}"));
        QCOMPARE(k.data.size(), 1);
        InformationMessage m;
        QVERIFY(InformationMessage::decode(k.data.at(0).second, m));
        QCOMPARE(m.level, quint8(1));
        QCOMPARE(m.record.id, 0);
    }
};

QTEST_GUILESS_MAIN(TestNavisetKernel)
#include "tst_navisetkernel.moc"
