#include "testsupport/freeport.h"
#include "testsupport/testtime.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Ports the tests' programs listen on lie outside the range the system takes outgoing ports from,
// so that a probe retried on one never meets itself; where no room is left, the probes tell such
// a connection from a listener.

using Range = QPair<int, int>;
Q_DECLARE_METATYPE(Range)

class TestFreePort : public QObject
{
    Q_OBJECT

private slots:
    void choiceAvoidsTheEphemeralRange_data();
    void choiceAvoidsTheEphemeralRange();
    void pickedPortIsFreeAndOutsideTheRange();
    void selfConnectionIsNoListener();
    void answersOnlyWhereSomethingListens();
    void portTakenByAnotherTestIsPassedOver();
};

void TestFreePort::choiceAvoidsTheEphemeralRange_data()
{
    QTest::addColumn<Range>("ephemeral");
    QTest::addColumn<Range>("choice");
    QTest::newRow("default range") << Range(32768, 60999) << Range(10000, 32767);
    QTest::newRow("range from 1024 to the top") << Range(1024, 65535) << Range(10000, 65535);
    QTest::newRow("range from 1024, room above") << Range(1024, 50000) << Range(50001, 65535);
    QTest::newRow("low start, room below it") << Range(5000, 60999) << Range(3999, 4999);
    QTest::newRow("start at 15000") << Range(15000, 61000) << Range(10000, 14999);
    QTest::newRow("too little room below, none above") << Range(2000, 65000) << Range(10000, 65535);
}

void TestFreePort::choiceAvoidsTheEphemeralRange()
{
    QFETCH(Range, ephemeral);
    QFETCH(Range, choice);
    QCOMPARE(TestPorts::choiceRange(ephemeral), choice);
}

void TestFreePort::pickedPortIsFreeAndOutsideTheRange()
{
    const Range ephemeral = TestPorts::ephemeralRange();
    const Range choice = TestPorts::choiceRange(ephemeral);
    for (int i = 0; i < 20; ++i) {
        const quint16 port = TestPorts::tcp();
        QVERIFY(port != 0);
        QVERIFY(port >= choice.first && port <= choice.second);
        if (choice != Range(10000, 65535))
            QVERIFY(port < ephemeral.first || port > ephemeral.second);
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress::AnyIPv4, port), qPrintable(server.errorString()));
    }
}

void TestFreePort::selfConnectionIsNoListener()
{
    // Bound to the port it connects to: the simultaneous open a retried connect can fall into.
    const quint16 port = TestPorts::tcp();
    QVERIFY(port != 0);
    QTcpSocket socket;
    QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), port));
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(TestPorts::selfConnected(socket));
    QVERIFY(TestPorts::dropSelfConnection(socket));
    // Dropped with a reset, it leaves the port to the program that is to listen there.
    QTcpServer late;
    QVERIFY2(late.listen(QHostAddress::AnyIPv4, port), qPrintable(late.errorString()));
    late.close();
    QVERIFY(!TestPorts::answers(port));

    QTcpServer server;
    QTcpSocket other;
    QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost)));
    other.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    QVERIFY(other.waitForConnected(5000));
    QVERIFY(!TestPorts::selfConnected(other));
}

void TestFreePort::answersOnlyWhereSomethingListens()
{
    const quint16 port = TestPorts::tcp();
    QVERIFY(port != 0);
    QVERIFY(!TestPorts::answers(port));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::AnyIPv4, port));
    QVERIFY(TestPorts::answers(port));
}

// A port another test process has taken (its program not listening yet, or restarting) is not
// handed out again; once that process ends it is free again.
void TestFreePort::portTakenByAnotherTestIsPassedOver()
{
    const quint16 port = TestPorts::tcp();
    QVERIFY(port != 0);
    // Taken by this process: another pick in it does not get it either.
    QVERIFY(!TestPorts::reserve(port));

    const quint16 other = port == 65535 ? port - 1 : port + 1;
    const QString lock = QString::fromLatin1(TestPorts::reservationDir()) + QLatin1Char('/') + QString::number(other);
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // flock(1) holds the lock itself (-o) until its command, which ends with its input, ends.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-o"), lock, QStringLiteral("sh"),
                                           QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
    QVERIFY(holder.waitForReadyRead(TestTime::deadline(10000)));
    QCOMPARE(holder.readAll().trimmed(), QByteArray("held"));
    QVERIFY(!TestPorts::reserve(other));
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(TestTime::deadline(10000)));
    QVERIFY(TestPorts::reserve(other));
}

QTEST_GUILESS_MAIN(TestFreePort)
#include "tst_freeport.moc"
