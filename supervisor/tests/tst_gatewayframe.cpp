// Gateway frames against bytes written out by hand, and the frame cutter with split and joined frames.

#include "supervisor/gatewayframe.h"

#include <QtEndian>
#include <QtTest>

// Pins the byte layout of gateway frames and the way a stream is cut back into them. The encode
// tests compare whole frames with hex literals, so a change of field order, width or byte order
// fails even if encoder and decoder change together. The cutter tests append pieces and ask for
// bodies, with the pending length kept in a variable of the caller's that goes into each call.
// Decoders take the body alone, so the decode tests strip the four length bytes first.
class tst_GatewayFrame : public QObject
{
    Q_OBJECT

private slots:
    void eventFrameBytes();
    void eventFrameNullArrays();
    void busMessageHasNoColour();
    void commandFrameBytes();
    void cutter_data();
    void cutter();
    void cutterLengthBound();
    void commandLengthBound_data();
    void commandLengthBound();
    void cutterZeroLength();
    void decodeNullReceiver();
    void decodeTruncatedBody();
    void decodeEventRoundTrip();
};

// The length counts what follows it, not itself: 2 for the source, 6 for "Ab", 4 for the empty
// array, 5 for the single byte and 4 for the colour make 21, or 0x15.
void tst_GatewayFrame::eventFrameBytes()
{
    const QByteArray frame = encodeEventFrame(3, "Ab", QByteArray(""), QByteArray("\x01", 1), QColor(255, 0, 128, 255));
    const QByteArray expected = QByteArray::fromHex("00000015"   // 21 bytes follow
                                                    "0003"       // source
                                                    "00000002" "4162" // "Ab"
                                                    "00000000"   // empty second
                                                    "00000001" "01"
                                                    "ff0080ff"); // 255 as the signed byte -1
    QCOMPARE(frame.toHex(), expected.toHex());
}

// A null array is written as length ffffffff with no bytes after it, while the empty one in the
// test above is 00000000. The receiver can tell the two apart, so they must not be merged.
void tst_GatewayFrame::eventFrameNullArrays()
{
    const QByteArray frame = encodeEventFrame(0, "P", QByteArray(), QByteArray(), QColor(0, 0, 0, 255));
    const QByteArray expected = QByteArray::fromHex("00000013" "0000" "00000001" "50" "ffffffff" "ffffffff" "000000ff");
    QCOMPARE(frame.toHex(), expected.toHex());
}

void tst_GatewayFrame::busMessageHasNoColour()
{
    const QByteArray frame = encodeBusMessageFrame("x", "yz");
    // 4 + 2 + three byte arrays, nothing after them.
    const QByteArray expected = QByteArray::fromHex("0000001b" "0000"
                                                    "0000000a" "4275734d657373616765"
                                                    "00000001" "78"
                                                    "00000002" "797a");
    QCOMPARE(frame.toHex(), expected.toHex());
    QCOMPARE(frame.size(), 4 + 2 + 14 + 5 + 6);
}

// A command frame has no source field: its body starts with the length of the command name. Here 8
// + 4 + 6 gives 18, or 0x12.
void tst_GatewayFrame::commandFrameBytes()
{
    const QByteArray frame = encodeCommandFrame("Pong", QByteArray(), "ab");
    const QByteArray expected = QByteArray::fromHex("00000012" "00000004" "506f6e67" "ffffffff" "00000002" "6162");
    QCOMPARE(frame.toHex(), expected.toHex());
}

void tst_GatewayFrame::cutter_data()
{
    QTest::addColumn<QList<int>>("chunks"); // sizes of the pieces the two frames arrive in (0 = the rest)
    // Must be built from the same arguments as the first frame in cutter(), or the rows below
    // split at the wrong place. It is 29 bytes: 4 of length, then 8, 8 and 9.
    const int first = encodeCommandFrame("Echo", "Srv1", "hello").size();
    QTest::newRow("joined in one read") << QList<int>{0};
    QTest::newRow("length split 2+2") << QList<int>{2, 2, 0};
    QTest::newRow("byte by byte") << QList<int>{-1};
    // The second read ends inside a length field, with 3 of its 4 bytes there.
    QTest::newRow("first exact, second in two") << QList<int>{first, 3, 0};
    // The 5 extra bytes are the second frame's whole length and one byte of its body, so the
    // length is known long before the body is complete.
    QTest::newRow("first and part of the second") << QList<int>{first + 5, 0};
}

void tst_GatewayFrame::cutter()
{
    QFETCH(QList<int>, chunks);
    const QByteArray a = encodeCommandFrame("Echo", "Srv1", "hello");
    const QByteArray b = encodeCommandFrame("Autorization", QByteArray(""), QByteArray(300, 'z'));
    const QByteArray stream = a + b;

    QList<QByteArray> pieces;
    // A list of just -1 is a marker for single bytes, not a size.
    if (chunks == QList<int>{-1}) {
        for (char c : stream)
            pieces.append(QByteArray(1, c));
    } else {
        int pos = 0;
        for (int n : chunks) {
            const int len = n == 0 ? stream.size() - pos : n;
            pieces.append(stream.mid(pos, len));
            pos += len;
        }
    }

    FrameCutter cutter;
    // Lives outside the loop because a length read from one piece must still be known when the
    // next one arrives.
    qint32 frameSize = 0;
    QList<CommandFrame> got;
    for (const QByteArray& piece : qAsConst(pieces)) {
        cutter.append(piece);
        QByteArray body;
        // One piece can complete more than one frame, so bodies are taken until the cutter asks
        // for more. Stopping after the first would leave the second frame in the buffer when both
        // come in one read.
        for (;;) {
            const FrameCutter::Result r = cutter.nextBody(frameSize, Gateway::MaxFrameBeforeLogin, body);
            QVERIFY(r != FrameCutter::TooLarge);
            if (r == FrameCutter::NeedMore)
                break;
            CommandFrame f;
            QVERIFY(decodeCommandBody(body, f));
            got.append(f);
        }
    }
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).command, QByteArray("Echo"));
    QCOMPARE(got.at(0).receiver, QByteArray("Srv1"));
    QCOMPARE(got.at(0).data, QByteArray("hello"));
    QCOMPARE(got.at(1).command, QByteArray("Autorization"));
    QCOMPARE(got.at(1).data, QByteArray(300, 'z'));
    // Back to 0 once the last body is out, so the next four bytes are read as a new length.
    QCOMPARE(frameSize, 0);
    QCOMPARE(cutter.buffered(), 0);
}

void tst_GatewayFrame::cutterLengthBound()
{
    FrameCutter cutter;
    qint32 frameSize = 0;
    QByteArray body;
    cutter.append(QByteArray::fromHex("00004000")); // 16384: allowed, awaited
    QCOMPARE(cutter.nextBody(frameSize, Gateway::MaxFrameBeforeLogin, body), FrameCutter::NeedMore);
    QCOMPARE(frameSize, 16384);

    FrameCutter big;
    frameSize = 0;
    big.append(QByteArray::fromHex("00004001"));
    // The refusal does not lose the length: the same cutter, asked again with the higher bound,
    // waits for the body.
    QCOMPARE(big.nextBody(frameSize, Gateway::MaxFrameBeforeLogin, body), FrameCutter::TooLarge);
    // The same length after login is fine.
    QCOMPARE(big.nextBody(frameSize, Gateway::MaxFrame, body), FrameCutter::NeedMore);

    FrameCutter huge;
    frameSize = 0;
    // Read as a signed number this length is -1, which would pass a plain upper bound check. It
    // has to be refused, and it does not mean null as it does for an array inside a frame.
    huge.append(QByteArray::fromHex("ffffffff"));
    QCOMPARE(huge.nextBody(frameSize, Gateway::MaxFrame, body), FrameCutter::TooLarge);
}

// After login a frame above the bus's ceiling is taken only when it is an archive addition, and
// only up to the archive ceiling; which it is shows in its first bytes.
void tst_GatewayFrame::commandLengthBound_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<bool>("taken");
    const QByteArray add("Addition_OneArchives_from_Server_AdminVELTUpdater");
    QTest::newRow("any command at the bus ceiling") << QByteArray("Save_object_card_v2") << quint32(50000000) << true;
    QTest::newRow("any command above it") << QByteArray("Save_object_card_v2") << quint32(50000001) << false;
    QTest::newRow("an addition at the bus ceiling") << add << quint32(50000000) << true;
    QTest::newRow("an addition of a release") << add << quint32(70000000) << true;
    QTest::newRow("an addition at the archive ceiling") << add << quint32(100000000) << true;
    QTest::newRow("an addition above it") << add << quint32(100000001) << false;
    // The name has to match in full. A match on the beginning alone would give this command the
    // archive ceiling too.
    QTest::newRow("a longer name that starts like it") << add + "X" << quint32(70000000) << false;
    QTest::newRow("a shorter one") << add.left(20) << quint32(70000000) << false;
}

// Only the declared length is large; the body sent is a short one. A length that is taken
// therefore ends in NeedMore, with the declared size remembered, and a refused one stops the loop
// at TooLarge.
void tst_GatewayFrame::commandLengthBound()
{
    QFETCH(QByteArray, command);
    QFETCH(quint32, declared);
    QFETCH(bool, taken);
    QByteArray head(4, '\0');
    qToBigEndian(declared, head.data());
    // The frame's first bytes come one by one: no verdict before its command is in.
    const QByteArray bytes = head + encodeCommandFrame(command, "VeltUpdater_Server1", QByteArray(64, 'x')).mid(4);
    FrameCutter cutter;
    qint32 frameSize = 0;
    QByteArray body;
    FrameCutter::Result r = FrameCutter::NeedMore;
    for (int i = 0; i < bytes.size() && r == FrameCutter::NeedMore; ++i) {
        cutter.append(bytes.mid(i, 1));
        r = cutter.nextCommandBody(frameSize, body);
    }
    QCOMPARE(r, taken ? FrameCutter::NeedMore : FrameCutter::TooLarge);
    if (taken)
        QCOMPARE(frameSize, qint32(declared));
}

void tst_GatewayFrame::cutterZeroLength()
{
    FrameCutter cutter;
    qint32 frameSize = 0;
    // Filled beforehand, so the check for an empty body shows that the cutter overwrote it.
    QByteArray body("x");
    cutter.append(QByteArray::fromHex("00000000") + encodeCommandFrame("Pong", "", ""));
    // A zero length is a complete frame, not a wait for more. Its four bytes are used up, and the
    // next call finds the command behind it.
    QCOMPARE(cutter.nextBody(frameSize, Gateway::MaxFrame, body), FrameCutter::Ready);
    QVERIFY(body.isEmpty());
    QCOMPARE(cutter.nextBody(frameSize, Gateway::MaxFrame, body), FrameCutter::Ready);
    CommandFrame f;
    QVERIFY(decodeCommandBody(body, f));
    QCOMPARE(f.command, QByteArray("Pong"));
}

void tst_GatewayFrame::decodeNullReceiver()
{
    const QByteArray frame = encodeCommandFrame("About", QByteArray(), "d");
    CommandFrame f;
    QVERIFY(decodeCommandBody(frame.mid(4), f));
    QVERIFY(f.receiver.isNull());
    QVERIFY(!f.data.isNull());
}

void tst_GatewayFrame::decodeTruncatedBody()
{
    const QByteArray frame = encodeCommandFrame("Echo", "Srv1", "hello");
    CommandFrame f;
    // Cuts the last 2 of the 25 body bytes, so the data field declares 5 bytes and has 3. Decoding
    // fails, yet the command read before that stays in the result: callers must go by the return
    // value, not by filled fields.
    QVERIFY(!decodeCommandBody(frame.mid(4, frame.size() - 6), f));
    QCOMPARE(f.command, QByteArray("Echo"));
}

void tst_GatewayFrame::decodeEventRoundTrip()
{
    EventFrame e;
    // A negative source shows that the sign survives, and four different colour values show up any
    // swapped channels.
    QVERIFY(decodeEventBody(encodeEventFrame(-5, "NavData", "s", "d", QColor(1, 2, 3, 4)).mid(4), e));
    QCOMPARE(e.source, qint16(-5));
    QVERIFY(e.hasColour);
    QCOMPARE(e.colour(), QColor(1, 2, 3, 4));
    EventFrame m;
    QVERIFY(decodeEventBody(encodeBusMessageFrame("a", "b").mid(4), m));
    QVERIFY(!m.hasColour);
    QCOMPARE(m.second, QByteArray("a"));
    QCOMPARE(m.data, QByteArray("b"));
}

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(tst_GatewayFrame)
#include "tst_gatewayframe.moc"
