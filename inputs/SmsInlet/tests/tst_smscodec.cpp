// SMS intake without a modem: the PDU walk, the letter text, the AT dialogue and one message
// into a record.

#include "inputs/SmsInlet/modemdialogue.h"
#include "inputs/SmsInlet/smscodec.h"
#include "inputs/SmsInlet/smsdecoder.h"
#include "inputs/SmsInlet/tests/smspackets.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtTest>

namespace {

// A PDU with a given first octet, coding scheme and user data (hex), around a fixed sender.
QByteArray pdu(const char* first, const char* dcs, const char* udl, const char* ud)
{
    return QByteArray("07919730071111F1") + first + "0B919761214365F7" + "00" + dcs + "42501021430021" + udl + ud;
}

// Eight 7-bit characters after a 6-octet user-data header: the header takes the first 48 bits,
// one fill bit follows, the text starts at septet 7.
QByteArray withHeader()
{
    QByteArray ud = sms::packSeptets(QByteArray(7, '\0') + "ABCDEFGH");
    ud.replace(0, 6, QByteArray::fromHex("050003010201"));
    return ud.toHex().toUpper();
}

} // namespace

class TestSmsCodec : public QObject
{
    Q_OBJECT

private slots:
    void deliver_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("roundtrip") << sms::encodeDeliver("79161234567", "KENF") << true << QByteArray("KENF");
        QTest::newRow("seven characters, no fill septet") << sms::encodeDeliver("79161234567", "ABCDEFG") << true << QByteArray("ABCDEFG");
        QTest::newRow("eight characters") << sms::encodeDeliver("79161234567", "ABCDEFGH") << true << QByteArray("ABCDEFGH");
        QTest::newRow("UCS2") << pdu("04", "08", "08", "004B0045004E0046") << true << QByteArray("KENF");
        QTest::newRow("8-bit") << pdu("04", "04", "02", "4B45") << true << QByteArray("KE");
        // A user-data header of 6 octets (concatenation) before seven 7-bit characters.
        QTest::newRow("header") << pdu("44", "00", "0F", withHeader().constData()) << true << QByteArray("ABCDEFGH");
        QTest::newRow("odd hex") << sms::encodeDeliver("79161234567", "KENF").left(31) << false << QByteArray();
        QTest::newRow("not hex") << QByteArray("07919730071111F1040B91ZZ") << false << QByteArray();
        QTest::newRow("submit") << pdu("01", "00", "04", "CB62D308") << false << QByteArray();
        QTest::newRow("user data short") << pdu("04", "00", "0A", "CB62D308") << false << QByteArray();
        QTest::newRow("address past the end") << QByteArray("07919730071111F1040B91") << false << QByteArray();
        QTest::newRow("service centre past the end") << QByteArray("0F9197") << false << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
    }
    void deliver()
    {
        QFETCH(QByteArray, hex);
        QFETCH(bool, ok);
        SmsMessage m;
        QCOMPARE(sms::decodeDeliver(hex, m), ok);
        if (!ok)
            return;
        QTEST(m.text, "text");
        QCOMPARE(m.senderNumber, QStringLiteral("+79161234567"));
        QCOMPARE(m.timeZone, quint8(12));
    }

    void letters_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("KENF") << QByteArray("KENF") << QByteArray::fromHex("A4D5");
        QTest::newRow("odd") << QByteArray("KEN") << QByteArray();
        QTest::newRow("one") << QByteArray("K") << QByteArray();
        QTest::newRow("outside A-P") << QByteArray("KQ") << QByteArray();
        QTest::newRow("lower case") << QByteArray("ke") << QByteArray();
        QTest::newRow("all nibbles") << QByteArray("AAPP") << QByteArray::fromHex("00FF");
    }
    void letters()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(sms::SMS2A4D5(text), bytes);
        if (!bytes.isEmpty())
            QCOMPARE(sms::A4D52SMS(bytes), text);
    }

    void index_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("index");
        QTest::newRow("3") << QByteArray("+CMGL: 3,1,,25") << 3;
        QTest::newRow("12 without blank") << QByteArray("+CMGL:12,1,,25") << 12;
        QTest::newRow("blanks") << QByteArray("+CMGL:   7,0,,20") << 7;
        QTest::newRow("no number") << QByteArray("+CMGL: ,1") << -1;
        QTest::newRow("other line") << QByteArray("+CMTI: \"SM\",3") << -1;
    }
    void index()
    {
        QFETCH(QByteArray, line);
        QTEST(cmglIndex(line), "index");
    }

    // One command at a time; deletes after the listing's OK; lines joined across reads.
    void dialogue()
    {
        ModemDialogue d;
        QList<QByteArray> written;
        QList<ListedMessage> seen;
        d.write = [&](const QByteArray& l) { written.append(l); };
        d.listed = [&](const QList<ListedMessage>& m) {
            seen = m;
            return QList<int>{12, 3};
        };
        d.portOpened(100);
        QCOMPARE(written, (QList<QByteArray>{"ATZ\r\n"}));
        d.requestListing(100); // queued behind the set-up
        d.takeBytes("ATZ\r\r\nOK\r\n", 100); // echo, then the result
        d.takeBytes("\r\nStand-in\r\n", 100);
        QCOMPARE(written.size(), 2);
        d.takeBytes("\r\nO", 100);
        d.takeBytes("K\r\n", 100);
        d.takeBytes("\r\n+CMTI: \"SM\",4\r\n", 100); // unsolicited: no result
        QCOMPARE(written.last(), QByteArray("AT+CMGF=0\r\n"));
        d.takeBytes("OK\r\n", 100);
        QCOMPARE(written.last(), QByteArray("AT+CMGF=0\r\n"));
        d.takeBytes("OK\r\n", 100);
        QCOMPARE(written.last(), QByteArray("AT+CMGL=4\r\n"));
        d.requestListing(101); // already listing: not again
        d.takeBytes("+CMGL: 12,1,,25\r\r\n0791AB\r\n+CMGL:3,1", 101);
        d.takeBytes(",,25\r\n0791CD\r\n", 101);
        QCOMPARE(written.size(), 5);
        d.takeBytes("OK\r\n", 101);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).index, 12);
        QCOMPARE(seen.at(0).pdu, QByteArray("0791AB"));
        QCOMPARE(seen.at(1).index, 3);
        QCOMPARE(written.last(), QByteArray("AT+CMGD=12\r\n"));
        d.takeBytes("+CMS ERROR: 321\r\n", 102);
        QCOMPARE(written.last(), QByteArray("AT+CMGD=3\r\n"));
        d.takeBytes("OK\r\n", 102);
        QVERIFY(d.idle());
        QCOMPARE(written.size(), 7);
    }

    void dialogueFailures()
    {
        ModemDialogue d;
        QList<QByteArray> written;
        QStringList failures;
        bool timedOut = false;
        d.write = [&](const QByteArray& l) { written.append(l); };
        d.failed = [&](const QString& t, bool to) {
            failures.append(t);
            timedOut = timedOut || to;
        };
        d.requestListing(10);
        d.takeBytes("ERROR\r\n", 10); // PDU mode refused: no listing in text mode
        QVERIFY(d.idle());
        QCOMPARE(written.size(), 1);
        QCOMPARE(failures.size(), 1);
        d.requestListing(20);
        QVERIFY(!d.checkTimeout(29));
        QVERIFY(d.checkTimeout(30));
        QVERIFY(timedOut);
        QVERIFY(d.idle());
    }

    void handle()
    {
        SmsTable table;
        SmsDecoder decoder(table);
        DecodeEnv env;
        env.now = quint32(QDateTime::currentSecsSinceEpoch());
        DecodeOutput out;
        // No objects (no database): the message stays.
        QCOMPARE(decoder.handle(ListedMessage{1, smstest::deliver(smstest::blockPacket(42, 1))}, env, out), SmsDecoder::Kept);

        smstest::addBlock42(table);
        for (quint8 n : {4, 5, 6, 7, 8}) {
            out = DecodeOutput();
            QCOMPARE(decoder.handle(ListedMessage{n, smstest::deliver(smstest::blockPacket(42, n))}, env, out), SmsDecoder::Sent);
            QCOMPARE(out.records.size(), 1);
            CHECK_RECORD(out.records.at(0).message, RecordExpect{'r', 0, env.now, 946684800, 900});
            QCOMPARE(findSensor(out.records.at(0).message.record, 0)->value, float(n - 3));
            QCOMPARE(findSensor(out.records.at(0).message.record, 54)->value, 2.0f);
        }
        QCOMPARE(table.find(42)->realtime.size(), 5);
        // An acknowledgement of 7 to 5 removes nothing; 5 to 7 removes three.
        out = DecodeOutput();
        decoder.handle(ListedMessage{9, smstest::deliver(smstest::blockPacket(42, 20, 7, 5))}, env, out);
        QCOMPARE(table.find(42)->realtime.size(), 6);
        decoder.handle(ListedMessage{10, smstest::deliver(smstest::blockPacket(42, 21, 5, 7))}, env, out);
        QList<int> left;
        for (const RealtimePackage& p : table.find(42)->realtime)
            left.append(p.number);
        QCOMPARE(left, (QList<int>{4, 8, 20, 21}));
        // Old pending packets are forgotten.
        env.now += SmsDecoder::PendingAge + 1;
        decoder.handle(ListedMessage{11, smstest::deliver(smstest::blockPacket(42, 22))}, env, out);
        QCOMPARE(table.find(42)->realtime.size(), 1);

        QCOMPARE(decoder.handle(ListedMessage{2, smstest::deliver(smstest::blockPacket(99, 1))}, env, out), SmsDecoder::NotOurs);
    }

    // A message that does not decode makes no record and stays on the modem for one more listing
    // (a PDU read off the line may have been garbled); it goes when the next listing holds the
    // same text and that fails too. Another text at the same index starts over.
    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("pdu");
        QTest::newRow("block packet the MK1 decoder refuses") << smstest::deliver(smstest::rejectedPacket(42, 1));
        QTest::newRow("no PDU") << QByteArray("ZZ");
        QTest::newRow("no letter text") << sms::encodeDeliver("79161234567", "HELLO!");
        QTest::newRow("packet too short") << sms::encodeDeliver("79161234567", "KENFAAAA");
    }
    void unreadable()
    {
        QFETCH(QByteArray, pdu);
        SmsTable table;
        smstest::addBlock42(table);
        SmsDecoder decoder(table);
        DecodeEnv env;
        env.now = quint32(QDateTime::currentSecsSinceEpoch());
        DecodeOutput out;
        decoder.beginListing();
        QCOMPARE(decoder.handle(ListedMessage{3, pdu}, env, out), SmsDecoder::ReadAgain);
        QCOMPARE(decoder.handle(ListedMessage{4, pdu}, env, out), SmsDecoder::ReadAgain);
        decoder.beginListing();
        QCOMPARE(decoder.handle(ListedMessage{3, pdu}, env, out), SmsDecoder::Undecodable);
        QCOMPARE(decoder.handle(ListedMessage{4, pdu + "00"}, env, out), SmsDecoder::ReadAgain);
        decoder.beginListing();
        QCOMPARE(decoder.handle(ListedMessage{3, pdu}, env, out), SmsDecoder::ReadAgain);
        QVERIFY(out.records.isEmpty());
        QCOMPARE(table.find(42)->messageCount, 0);
        QCOMPARE(out.warnings.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestSmsCodec)
#include "tst_smscodec.moc"
