// The hub of programs without the GUI library: same frames, actions without a colour.

#include "bus/busframe.h"
#include "bus/tserverplugin.h"

#include <QtTest>

// Checks action frames byte for byte in a build without QColor: the writers must fill the colour
// field with opaque red, and the reader must step over whatever colour arrives.
class TestBusFrameNoGui : public QObject
{
    Q_OBJECT
private slots:
    void actionIsOpaqueRed();
    void colourSkippedOnRead();
    void actionWritersCompile();
};

void TestBusFrameNoGui::actionIsOpaqueRed()
{
    BusFrame f;
    f.type = BusFrame::Action;
    f.command = "c";
    f.id = 3;
    // Length 1D is 29, not counting its own 4 bytes: type 1, command 4 + 1, two null arrays 4 each
    // (FFFFFFFF; empty ones would give 00000000), colour 11, id 4.
    QCOMPARE(BusFrame::encodeActionRed("c", QByteArray(), QByteArray(), 3).toHex(' '),
             QByteArray::fromHex("0000001D CA 00000001 63 FFFFFFFF FFFFFFFF 01 FFFF FFFF 0000 0000 0000 00000003")
                 .toHex(' '));
    QCOMPARE(f.encode().toHex(' '), BusFrame::encodeActionRed("c", QByteArray(), QByteArray(), 3).toHex(' '));
}

void TestBusFrameNoGui::colourSkippedOnRead()
{
    // Blue on the wire; the id after the 11 colour bytes still reads right.
    const BusFrame f = BusFrame::decodeBody(
        QByteArray::fromHex("CA 00000001 63 00000001 73 00000001 64 01 FFFF 0000 0000 FFFF 0000 FFFFFFF9"));
    QCOMPARE(int(f.type), 202);
    QCOMPARE(f.command, QByteArray("c"));
    QCOMPARE(f.second, QByteArray("s"));
    QCOMPARE(f.data, QByteArray("d"));
    // FFFFFFF9 as a signed 32-bit number; a skip of the wrong size would shift it.
    QCOMPARE(f.id, -7);
}

void TestBusFrameNoGui::actionWritersCompile()
{
    TServerPlugin k;
    QByteArray c("c");
    k.SetAction(c, c, c, 1);
    k.answer("x", "y", 2);
    // Both calls must return without a supervisor link and leave the socket unconnected.
    QCOMPARE(k.connector->adminConnection->state(), QLocalSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestBusFrameNoGui)
#include "tst_busframe_nogui.moc"
