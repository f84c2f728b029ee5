// Bus frame bytes, written out by hand from the frame tables, and the stream reader's rules.

#include "bus/busframe.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Spaces only group the fields for the reader and are stripped before decoding.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

// Qt Test runs a slot ending in _data before its namesake and then calls the namesake once per
// row. QFETCH finds a column by name, so names and types must agree in both.
class TestBusFrame : public QObject
{
    Q_OBJECT
private slots:
    void encodeBytes_data();
    void encodeBytes();
    void decodeFields();
    void nullAndEmptyArrays();
    void shortBodies_data();
    void shortBodies();
    void controlTypes();
    void readerWholeAndSplit();
    void readerLengthRules_data();
    void readerLengthRules();
    void readerFullFrameAboveLimit();
    void garbageNeverCrashes();
};

void TestBusFrame::encodeBytes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    // The first four bytes give the big-endian length of what follows, without themselves. Here
    // that is 1 type byte, 4 bytes of array length and 2 characters, so 7.
    QTest::newRow("hello AB") << BusFrame::encodeHello("AB") << hex("00000007 C8 00000002 4142");
    QTest::newRow("data 5 xyz") << BusFrame::encodeData(5, "xyz") << hex("00000008 05 00000003 78797A");
    // 201 lies between the control types but is an ordinary data type, so its body is just one
    // array.
    QTest::newRow("data 201") << BusFrame::encodeData(201, "q") << hex("00000006 C9 00000001 71");
    // The array is built from "" to be empty but not null, which gives length 0 rather than
    // FFFFFFFF.
    QTest::newRow("data 255 empty") << BusFrame::encodeData(255, QByteArray("")) << hex("00000005 FF 00000000");
    // 1 type byte, 4 + 2 for the command, 4 + 1 for the data and 4 for the id make 16, or 10 in
    // hex.
    QTest::newRow("command Go") << BusFrame::encodeCommand("Go", "d", 7)
                                << hex("00000010 CB 00000002 476F 00000001 64 00000007");
    QTest::newRow("bus message") << BusFrame::encodeBusMessage("a", "b", -1)
                                 << hex("0000000F CC 00000001 61 00000001 62 FFFFFFFF");
    // Blue: colour spec 1, alpha FFFF, red 0, green 0, blue FFFF, pad 0.
    QTest::newRow("action blue") << BusFrame::encodeAction("c", "s", "d", QColor(Qt::blue), -1)
                                 << hex("0000001F CA 00000001 63 00000001 73 00000001 64"
                                        " 01 FFFF 0000 0000 FFFF 0000 FFFFFFFF");
    // Opaque red: colour spec 1, alpha FFFF, red FFFF, green 0, blue 0, pad 0.
    QTest::newRow("action red") << BusFrame::encodeActionRed("c", "", "", 3)
                                << hex("0000001D CA 00000001 63 00000000 00000000"
                                       " 01 FFFF FFFF 0000 0000 0000 00000003");
    // The constructor takes red, green, blue, alpha, while the frame puts alpha first. QColor
    // widens each 8-bit part to 16 bits by repeating the byte, so 12 becomes 1212.
    QTest::newRow("action 8-bit colour") << BusFrame::encodeAction("", "", "", QColor(0x12, 0x34, 0x56, 0x78), 0)
                                         << hex("0000001C CA 00000000 00000000 00000000"
                                                " 01 7878 1212 3434 5656 0000 00000000");
    // encode() chooses the layout from the type field. The id 258 is 256 + 2, so it shows the byte
    // order as 00000102.
    BusFrame f;
    f.type = BusFrame::Command;
    f.command = "X";
    f.id = 258;
    // Its data was never set: a null array.
    QTest::newRow("encode() by type") << f.encode() << hex("0000000E CB 00000001 58 FFFFFFFF 00000102");
}

void TestBusFrame::encodeBytes()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex so that a failure prints readable bytes.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestBusFrame::decodeFields()
{
    // decodeBody() takes the body alone, starting at the type byte; the four length bytes are the
    // reader's business.
    BusFrame a = BusFrame::decodeBody(hex("CA 00000001 63 00000001 73 00000001 64 01 FFFF 0000 0000 FFFF 0000 FFFFFFFF"));
    QCOMPARE(int(a.type), 202);
    QCOMPARE(a.command, QByteArray("c"));
    QCOMPARE(a.second, QByteArray("s"));
    QCOMPARE(a.data, QByteArray("d"));
    QCOMPARE(a.colour, QColor(Qt::blue));
    QCOMPARE(a.id, -1);
    QVERIFY(!a.isData());

    BusFrame r = BusFrame::decodeBody(hex("CA 00000000 00000000 00000000 01 FFFF FFFF 0000 0000 0000 00000003"));
    QCOMPARE(r.colour, QColor(Qt::red));
    QCOMPARE(r.id, 3);

    BusFrame c = BusFrame::decodeBody(hex("CB 00000002 476F 00000001 64 00000007"));
    QCOMPARE(int(c.type), 203);
    QCOMPARE(c.command, QByteArray("Go"));
    QCOMPARE(c.data, QByteArray("d"));
    QCOMPARE(c.id, 7);

    BusFrame m = BusFrame::decodeBody(hex("CC 00000001 61 00000001 62 FFFFFFFF"));
    QCOMPARE(int(m.type), 204);
    QCOMPARE(m.command, QByteArray("a"));
    QCOMPARE(m.second, QByteArray("b"));
    QCOMPARE(m.id, -1);

    BusFrame h = BusFrame::decodeBody(hex("C8 00000002 4142"));
    QCOMPARE(int(h.type), 200);
    QCOMPARE(h.command, QByteArray("AB"));

    // Hex 11 is type 17. The type of a data frame is free for the programs to use, so it must come
    // back unchanged.
    BusFrame d = BusFrame::decodeBody(hex("11 00000003 78797A"));
    QCOMPARE(int(d.type), 17);
    QVERIFY(d.isData());
    QCOMPARE(d.data, QByteArray("xyz"));
}

void TestBusFrame::nullAndEmptyArrays()
{
    // A null array travels as length FFFFFFFF, an empty one as 0.
    QCOMPARE(BusFrame::encodeData(1, QByteArray()).toHex(' '), hex("00000005 01 FFFFFFFF").toHex(' '));
    QCOMPARE(BusFrame::encodeHello(QByteArray()).toHex(' '), hex("00000005 C8 FFFFFFFF").toHex(' '));
    // Only emptiness is checked here: the test does not demand that a null array stays null after
    // decoding.
    const BusFrame d = BusFrame::decodeBody(hex("01 FFFFFFFF"));
    QVERIFY(d.data.isEmpty());
}

void TestBusFrame::shortBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("colourValid");

    // A body that ends early still yields a frame: fields read before the cut keep their values
    // and the others keep their defaults, such as id 0 and an invalid colour.
    QTest::newRow("empty body is data type 0") << QByteArray() << 0 << QByteArray() << QByteArray() << 0 << false;
    QTest::newRow("type only") << hex("CB") << 203 << QByteArray() << QByteArray() << 0 << false;
    QTest::newRow("command without id") << hex("CB 00000002 476F 00000001 64") << 203 << QByteArray("Go")
                                        << QByteArray("d") << 0 << false;
    QTest::newRow("action cut before colour") << hex("CA 00000001 63 00000000 00000001 64") << 202
                                          << QByteArray("c") << QByteArray("d") << 0 << false;
    // The array claims 7FFFFFFF bytes where two follow. The result must be empty, not the two
    // bytes that are there.
    QTest::newRow("array longer than body") << hex("05 7FFFFFFF 4142") << 5 << QByteArray() << QByteArray() << 0
                                            << false;
}

void TestBusFrame::shortBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, type);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, data);
    QFETCH(int, id);
    QFETCH(bool, colourValid);
    const BusFrame f = BusFrame::decodeBody(body);
    QCOMPARE(int(f.type), type);
    QCOMPARE(f.command, command);
    QCOMPARE(f.data, data);
    QCOMPARE(f.id, id);
    QCOMPARE(f.colour.isValid(), colourValid);
}

void TestBusFrame::controlTypes()
{
    // Goes through all 256 values of the type byte, so a new control type has to be added here
    // too. 201 must stay out of the set.
    for (int t = 0; t < 256; ++t) {
        const bool control = t == 200 || t == 202 || t == 203 || t == 204;
        QCOMPARE(BusFrame::isControlType(uchar(t)), control);
    }
}

void TestBusFrame::readerWholeAndSplit()
{
    const QByteArray a = BusFrame::encodeData(7, "first");
    const QByteArray b = BusFrame::encodeCommand("Echo", "x", 12);

    // Two frames in one piece: both come out.
    BusFrameReader r;
    r.append(a + b);
    BusFrame f;
    QCOMPARE(r.next(f), BusFrameReader::Ready);
    QCOMPARE(int(f.type), 7);
    QCOMPARE(f.data, QByteArray("first"));
    QCOMPARE(r.next(f), BusFrameReader::Ready);
    QCOMPARE(f.command, QByteArray("Echo"));
    QCOMPARE(f.id, 12);
    QCOMPARE(r.next(f), BusFrameReader::NeedMore);

    // Byte by byte: nothing until the last byte of each frame.
    BusFrameReader s;
    const QByteArray both = a + b;
    int ready = 0;
    // The first frame takes 14 bytes and the second 22, so frames are due at index 13 and at index
    // 35 and nowhere else.
    for (int i = 0; i < both.size(); ++i) {
        s.append(both.constData() + i, 1);
        const BusFrameReader::Result res = s.next(f);
        if (i == a.size() - 1 || i == both.size() - 1) {
            QCOMPARE(res, BusFrameReader::Ready);
            ++ready;
        } else {
            QCOMPARE(res, BusFrameReader::NeedMore);
        }
    }
    QCOMPARE(ready, 2);
    // Nothing may be left over, or the next frame of the link would be read from the wrong place.
    QCOMPARE(s.buffered(), qint64(0));
}

void TestBusFrame::readerLengthRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint64>("left");

    // The length is consumed and an empty frame comes out, while the byte after it stays for the
    // next frame.
    QTest::newRow("zero length consumes 4 bytes") << hex("00000000 05") << int(BusFrameReader::Ready) << qint64(1);
    QTest::newRow("negative length consumes 4 bytes") << hex("FFFFFFFE 05 06") << int(BusFrameReader::Ready)
                                                      << qint64(2);
    // 02FAF080 is 50000000. The reader has already taken the four length bytes, so 3 of the 7
    // remain buffered while it waits for the body.
    QTest::newRow("limit itself waits") << hex("02FAF080 05 0000") << int(BusFrameReader::NeedMore) << qint64(3);
    // One more than the limit is refused as soon as the length is known, without waiting for the
    // body.
    QTest::newRow("limit + 1 not arrived aborts") << hex("02FAF081 05 0000") << int(BusFrameReader::TooLarge)
                                                  << qint64(3);
    // An incomplete length is left in the buffer, so all three bytes still count.
    QTest::newRow("three length bytes") << hex("000000") << int(BusFrameReader::NeedMore) << qint64(3);
}

void TestBusFrame::readerLengthRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(qint64, left);
    BusFrameReader r;
    r.append(bytes);
    BusFrame f;
    // A value no row expects, so the check for type 0 below proves that next() reset the frame.
    f.type = 99;
    QCOMPARE(int(r.next(f)), result);
    QCOMPARE(r.buffered(), left);
    if (result == BusFrameReader::Ready) {
        QCOMPARE(int(f.type), 0);
        QVERIFY(f.data.isEmpty());
    }
}

void TestBusFrame::readerFullFrameAboveLimit()
{
    // A frame whose bytes are all there is read whatever its declared length.
    const QByteArray payload(BusFrame::MaxPendingSize, 'z');
    BusFrameReader r;
    // The type byte and array length add 5 to the payload, so the declared length is 5 above the
    // limit.
    r.append(BusFrame::encodeData(9, payload));
    BusFrame f;
    QCOMPARE(r.next(f), BusFrameReader::Ready);
    QCOMPARE(int(f.type), 9);
    QCOMPARE(f.data.size(), payload.size());
}

void TestBusFrame::garbageNeverCrashes()
{
    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    QRandomGenerator rng(20240601);
    for (int i = 0; i < 3000; ++i) {
        QByteArray junk(int(rng.bounded(64)), Qt::Uninitialized);
        for (char& c : junk)
            c = char(rng.bounded(256));
        // About half of the arrays start with a type from 200 to 204, as random bytes would seldom
        // reach the control frame decoders.
        if (!junk.isEmpty() && rng.bounded(2))
            junk[0] = char(200 + rng.bounded(5));
        // The result is dropped on purpose: the test passes if decoding merely returns.
        BusFrame::decodeBody(junk);
        BusFrameReader r(1000);
        r.append(junk);
        BusFrame f;
        // A Ready result consumes at least the 4 length bytes, so 63 bytes give at most 15 frames.
        // The bound of 100 only ends the loop if the reader stops advancing.
        for (int k = 0; k < 100 && r.next(f) == BusFrameReader::Ready; ++k) {
        }
    }
}

// No GUI application is needed, since QColor is a plain value type. The moc output is included
// below because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestBusFrame)
#include "tst_busframe.moc"
