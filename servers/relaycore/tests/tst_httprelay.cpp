// The HTTP sender in process against a loopback endpoint: which answers keep a document and how
// long posting pauses after them, keep-alive connections the endpoint closed, and the answer
// forms the connection reads (length, chunked, up to the close, an interim answer).

#include "servers/relaycore/httpconnection.h"
#include "servers/relaycore/httprelay.h"
#include "servers/relaycore/tests/httpstandin.h"

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

HttpRelayLimits quick()
{
    HttpRelayLimits l;
    l.retryMs = 100;
    l.maxBackoffMs = 1500;
    l.transferTimeoutMs = 3000;
    l.maxOutstanding = 1;
    return l;
}

// The sender with quick() limits posting to endpoint, its log lines kept.
struct Sender
{
    explicit Sender(const HttpStandIn& endpoint)
    {
        link.setLimits(quick());
        link.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/gate").arg(endpoint.port())));
        QObject::connect(&link, &HttpRelayLink::logLine, &link, [this](const QString& t) { logs << t; });
    }
    HttpRelayLink link;
    QStringList logs;
};

} // namespace

class TestHttpRelay : public QObject
{
    Q_OBJECT
private slots:
    void statuses_data();
    void statuses();
    void busyPausesGrow();
    void retryAfterIsHeeded();
    void closedKeepAliveIsNoFailure();
    void answerForms_data();
    void answerForms();
    void droppedOnlyWhatIsLost_data();
    void droppedOnlyWhatIsLost();
};

void TestHttpRelay::statuses_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("kept");
    const QByteArray plain; // the stand-in's usual answer
    // SOAP answers a refused document with 500 and a fault: the platform has read it.
    const QByteArray fault = "<Envelope><Body><Fault>bad object</Fault></Body></Envelope>";
    QTest::newRow("408 request time-out") << QByteArray("408 Request Timeout") << plain << true;
    QTest::newRow("429 too many requests") << QByteArray("429 Too Many Requests") << plain << true;
    QTest::newRow("500 internal error") << QByteArray("500 Internal Server Error") << plain << true;
    QTest::newRow("500 with a fault: final") << QByteArray("500 Internal Server Error") << fault << false;
    QTest::newRow("503 unavailable") << QByteArray("503 Service Unavailable") << plain << true;
    QTest::newRow("400 bad request") << QByteArray("400 Bad Request") << plain << false;
    QTest::newRow("404 not found") << QByteArray("404 Not Found") << plain << false;
}

// One error answer, then the endpoint takes documents: a kept document goes again and is
// taken; a dropped one is not posted again. The second document follows either way.
void TestHttpRelay::statuses()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    HttpStandIn endpoint;
    endpoint.mode = HttpStandIn::Error500;
    endpoint.errorStatus = status;
    endpoint.errorBody = body;
    endpoint.errorsLeft = 1;
    QVERIFY(endpoint.listen());
    Sender sender(endpoint);
    HttpRelayLink& link = sender.link;
    link.answerProblem = [](const QByteArray& answer) {
        const int at = answer.indexOf("<Fault>");
        return at < 0 ? QString() : QString::fromUtf8(answer.mid(at + 7, answer.indexOf("</Fault>") - at - 7));
    };
    const QStringList& logs = sender.logs;
    link.enqueue("first");
    link.enqueue("second");
    QTRY_COMPARE(link.queued(), 0);
    QTest::qWait(150);
    QCOMPARE(endpoint.bodies, kept ? (QList<QByteArray>{"first", "first", "second"}) : (QList<QByteArray>{"first", "second"}));
    QCOMPARE(logs.size(), 1);
    QVERIFY2(logs.first().contains(QStringLiteral("answered HTTP %1").arg(QString::fromLatin1(status.left(3)))),
             qPrintable(logs.first()));
    QCOMPARE(link.droppedTotal(), 0);
}

// 503 four times: the pauses before the next posts are 100, 200, 400 and 800 ms (retryMs
// doubling), then the document is taken.
void TestHttpRelay::busyPausesGrow()
{
    HttpStandIn endpoint;
    endpoint.mode = HttpStandIn::Error500;
    endpoint.errorStatus = "503 Service Unavailable";
    endpoint.errorsLeft = 4;
    QVERIFY(endpoint.listen());
    Sender sender(endpoint);
    HttpRelayLink& link = sender.link;
    link.enqueue("doc");
    QTRY_VERIFY_WITH_TIMEOUT(link.queued() == 0, 5000);
    QCOMPARE(endpoint.bodies.size(), 5);
    const QList<qint64> t = endpoint.answerTimes;
    for (int i = 1; i < t.size(); ++i) {
        const qint64 pause = 100LL << (i - 1);
        QVERIFY2(t[i] - t[i - 1] >= pause, qPrintable(QStringLiteral("pause %1: %2 ms").arg(i).arg(t[i] - t[i - 1])));
    }
}

// "Retry-After: 1" asks for a second, more than the first pause of 100 ms.
void TestHttpRelay::retryAfterIsHeeded()
{
    HttpStandIn endpoint;
    endpoint.mode = HttpStandIn::Error500;
    endpoint.errorStatus = "429 Too Many Requests";
    endpoint.errorsLeft = 1;
    endpoint.retryAfter = "1";
    QVERIFY(endpoint.listen());
    Sender sender(endpoint);
    HttpRelayLink& link = sender.link;
    link.enqueue("doc");
    QTRY_VERIFY_WITH_TIMEOUT(link.queued() == 0, 5000);
    QCOMPARE(endpoint.answerTimes.size(), 2);
    QVERIFY2(endpoint.answerTimes[1] - endpoint.answerTimes[0] >= 1000,
             qPrintable(QString::number(endpoint.answerTimes[1] - endpoint.answerTimes[0])));
}

// An endpoint that ends every connection after its answer: each next document is written to a
// connection already closed, goes once more on a fresh one, and nothing counts as unanswered.
void TestHttpRelay::closedKeepAliveIsNoFailure()
{
    HttpStandIn endpoint;
    endpoint.closeAfterAnswer = true;
    QVERIFY(endpoint.listen());
    Sender sender(endpoint);
    HttpRelayLink& link = sender.link;
    const QStringList& logs = sender.logs;
    link.enqueue("one");
    QTRY_COMPARE(link.queued(), 0);
    QTest::qWait(50); // the close reaches the relay's side
    link.enqueue("two");
    link.enqueue("three");
    QTRY_COMPARE(link.queued(), 0);
    QCOMPARE(endpoint.bodies, (QList<QByteArray>{"one", "two", "three"}));
    QCOMPARE(link.errorTotal(), 0);
    QVERIFY2(logs.isEmpty(), qPrintable(logs.join(QLatin1Char('\n'))));
}

void TestHttpRelay::answerForms_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << 200
                            << QByteArray("hello");
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n")
                             << false << 200 << QByteArray("hello");
    QTest::newRow("up to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << true << 200 << QByteArray("hello");
    QTest::newRow("interim answer first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
                                          << false << 201 << QByteArray("ok");
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << QByteArray();
}

// Answers written in pieces of three bytes.
void TestHttpRelay::answerForms()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [&, s] {
            request += s->readAll();
            if (!request.endsWith("doc"))
                return;
            for (int i = 0; i < answer.size(); i += 3) {
                s->write(answer.mid(i, 3));
                s->flush();
                QTest::qWait(1);
            }
            if (closeAfter)
                s->disconnectFromHost();
        });
    });
    HttpConnection c;
    int gotStatus = 0;
    QByteArray gotBody;
    QString failure;
    connect(&c, &HttpConnection::answered, this, [&](int code, const QByteArray& b) {
        gotStatus = code;
        gotBody = b;
    });
    connect(&c, &HttpConnection::failed, this, [&](const QString& e) { failure = e; });
    const QUrl url(QStringLiteral("http://u:p@127.0.0.1:%1/gate?a=1").arg(server.serverPort()));
    c.post(url, HttpConnection::buildRequest(url, {{"User-Agent", "t"}}, "doc"), 3000);
    QTRY_VERIFY(gotStatus != 0 || !failure.isEmpty());
    QCOMPARE(failure, QString());
    QCOMPARE(gotStatus, status);
    QCOMPARE(gotBody, body);
    QCOMPARE(request, QByteArray("POST /gate?a=1 HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(server.serverPort())
                          + "\r\nUser-Agent: t\r\nConnection: Keep-Alive\r\nAuthorization: Basic dTpw\r\n"
                            "Content-Length: 3\r\n\r\ndoc");
    QVERIFY(!c.busy());
}

QTEST_MAIN(TestHttpRelay)
// Bursts far beyond the queue while the endpoint answers, slowly or at once: every document
// either reaches the endpoint or is counted dropped, never both.
void TestHttpRelay::droppedOnlyWhatIsLost_data()
{
    QTest::addColumn<int>("outstanding");
    QTest::addColumn<int>("queue");
    QTest::addColumn<int>("slowMs");
    QTest::newRow("one at a time, queue 2, 20 ms answers") << 1 << 2 << 20;
    QTest::newRow("six at a time, queue 5, 20 ms answers") << 6 << 5 << 20;
    QTest::newRow("six at a time, queue 5, answers at once") << 6 << 5 << 0;
}

void TestHttpRelay::droppedOnlyWhatIsLost()
{
    QFETCH(int, outstanding);
    QFETCH(int, queue);
    QFETCH(int, slowMs);
    HttpStandIn endpoint;
    if (slowMs > 0) {
        endpoint.mode = HttpStandIn::Slow;
        endpoint.slowMs = slowMs;
    }
    QVERIFY(endpoint.listen());
    Sender sender(endpoint);
    HttpRelayLimits l = quick();
    l.maxOutstanding = outstanding;
    l.queueSize = queue;
    sender.link.setLimits(l);
    int next = 0;
    for (int burst = 0; burst < 15; ++burst) {
        for (int k = 0; k < 4 * queue + burst; ++k)
            sender.link.enqueue("doc " + QByteArray::number(++next));
        QTest::qWait(slowMs + 5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sender.link.queued(), 0, 10000);
    QTest::qWait(50);
    const QSet<QByteArray> delivered(endpoint.bodies.begin(), endpoint.bodies.end());
    QCOMPARE(delivered.size(), endpoint.bodies.size());
    QCOMPARE(sender.link.droppedTotal() + delivered.size(), qint64(next));
}

#include "tst_httprelay.moc"
