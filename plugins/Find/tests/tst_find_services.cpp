// FindInterface on both back ends (the town of the map store's generator in the test database and
// as a map directory), the map-store connection, and the reverse-geocoding client against the
// loopback stand-in (HTTP and HTTPS).

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QtTest>

#include "plugins/Find/geocoder.h"
#include "plugins/Find/osmquerythread.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "testsupport/geocodestandin.h"

using Parts = QList<QPair<QString, QString>>;
using Reply = GeocodeStandIn::Reply;
Q_DECLARE_METATYPE(GeocodeStandIn::Reply)

namespace {

// A house number, a road, a suburb, a city and a state, in that order (a country and a postcode
// follow, which are never parts).
Parts fiveParts()
{
    return {{"house_number", "12"},
            {"road", QStringLiteral("Тверская улица")},
            {"suburb", QStringLiteral("Тверской район")},
            {"city", QStringLiteral("Москва")},
            {"state", QStringLiteral("Москва")}};
}

QStringList texts(const Parts& parts, int n)
{
    QStringList out;
    for (int i = 0; i < parts.size() && (n <= 0 || i < n); ++i)
        out << parts[i].second;
    return out;
}

// Moscow, Red Square: 55.7558 N, 37.6176 E in 1e-7 degree.
const int kX = 376176000;
const int kY = 557558000;

} // namespace

class TestFindServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void geocodeRequest_data();
    void geocodeRequest();
    void geocodeAnswer_data();
    void geocodeAnswer();
    void geocodeTimeout();
    void geocodeRedirect_data();
    void geocodeRedirect();
    void geocodeHttps_data();
    void geocodeHttps();
    void geocodeBase_data();
    void geocodeBase();

private:
    QStringList ask(const QString& base, int x, int y, int limit, int timeoutMs = 999);

    GeocodeStandIn plain;
    fake::Certificates certs;
};

void TestFindServices::initTestCase()
{
    QVERIFY(plain.start());
    QVERIFY2(certs.make(), qPrintable(certs.error));
}

QStringList TestFindServices::ask(const QString& base, int x, int y, int limit, int timeoutMs)
{
    Geocoder g;
    g.setBase(QUrl(base));
    g.setTimeout(timeoutMs);
    const QStringList parts = g.query(x, y, limit);
    // Worker, manager and reply are gone once the call returns, whatever the answer was.
    [&] { QCOMPARE(OsmQueryThread::liveObjects(), 0); }();
    return parts;
}

void TestFindServices::geocodeRequest_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("query");
    // 376176000 / 1e7 = 37.6176 and 557558000 / 1e7 = 55.7558, each with seven decimals.
    QTest::newRow("Moscow") << kX << kY << "format=xml&lat=55.7558000&lon=37.6176000&addressdetails=1";
    // A western longitude keeps its sign: -739857000 / 1e7 = -73.9857.
    QTest::newRow("New York, west") << -739857000 << 407484000
                                    << "format=xml&lat=40.7484000&lon=-73.9857000&addressdetails=1";
    // Six significant digits would write 104.313 (0.0004 degree, 40 m at 52 N, east of the point).
    QTest::newRow("east of 100 degrees") << 1043126000 << 520123456
                                         << "format=xml&lat=52.0123456&lon=104.3126000&addressdetails=1";
}

void TestFindServices::geocodeRequest()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, query);
    plain.setReply(Reply::address(fiveParts()));
    plain.clearRequests();
    ask(plain.base(), x, y, 3);
    const QList<GeocodeStandIn::Request> seen = plain.requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].line, "GET /reverse?" + query.toLatin1() + " HTTP/1.1");
    QCOMPARE(seen[0].header("User-Agent"), QByteArray("VELT-BOLVAR/5.4 (AO QEL; Russia)"));
    QCOMPARE(seen[0].header("Accept-Language"), QByteArray("ru-RU,ru"));
}

void TestFindServices::geocodeAnswer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    const QString serverError = QStringLiteral("Server error");

    for (int limit : {2, 3, 0, -1})
        QTest::addRow("five parts, limit %d", limit) << Reply::address(fiveParts()) << limit << texts(fiveParts(), limit);
    QTest::newRow("empty road counts towards the limit")
        << Reply::address({{"house_number", "7"}, {"road", ""}, {"city", "Тула"}}) << 2 << QStringList{"7", ""};
    QTest::newRow("highway and road both, document order")
        << Reply::address({{"highway", "M-10"}, {"road", "Ленинградское шоссе"}}) << 0
        << QStringList{"M-10", QStringLiteral("Ленинградское шоссе")};
    QTest::newRow("no address element") << Reply::address({}) << 3 << QStringList();
    QTest::newRow("empty body") << Reply::raw("") << 3 << QStringList();
    QTest::newRow("not XML") << Reply::raw("Service temporarily unavailable") << 3 << QStringList();
    QTest::newRow("XML error after two parts")
        << Reply::raw("<a><road>Arbat</road><city>Moscow</city><state>Mos</cit></a>") << 0
        << QStringList{"Arbat", "Moscow"};
    // One part is the element's whole text: a comment, a CDATA section or a child element inside
    // it does not cut it short (the child's own text is left out).
    QTest::newRow("comment in a part")
        << Reply::raw("<a><road>Main <!-- renamed 1990 -->Street</road></a>") << 0 << QStringList{"Main Street"};
    QTest::newRow("CDATA in a part")
        << Reply::raw("<a><road><![CDATA[Bread & Salt]]> lane</road></a>") << 0 << QStringList{"Bread & Salt lane"};
    QTest::newRow("child in a part")
        << Reply::raw("<a><road>Lenin <b>bold</b>avenue</road><city>Omsk</city></a>") << 0
        << QStringList{"Lenin avenue", "Omsk"};
    QTest::newRow("control characters become blanks, ends trimmed")
        << Reply::raw("<a><road>\t Old&#x9;Mill&#xA;Road \r\n</road></a>") << 0 << QStringList{"Old Mill Road"};
    QTest::newRow("part cut to 256 characters")
        << Reply::raw("<a><road>" + QByteArray(300, 'x') + "</road></a>") << 0 << QStringList{QString(256, 'x')};
    {
        QByteArray many = "<a>";
        for (int i = 0; i < 40; ++i)
            many += "<road>" + QByteArray::number(i) + "</road>";
        QStringList first32;
        for (int i = 0; i < 32; ++i)
            first32 << QString::number(i);
        QTest::newRow("no limit: at most 32 parts") << Reply::raw(many + "</a>") << 0 << first32;
        QTest::newRow("limit above 32: at most 32 parts") << Reply::raw(many + "</a>") << 100 << first32;
    }
    QTest::newRow("500") << Reply::failure(500, "Internal Server Error") << 3 << QStringList{serverError};
    // Statuses that the transport does not call errors are failures too: only a 200 has an address.
    QTest::newRow("204") << Reply::failure(204, "No Content") << 3 << QStringList{serverError};
    {
        Reply r = Reply::address(fiveParts());
        r.cutAfter = 40;
        QTest::newRow("cut answer") << r << 3 << QStringList{serverError};
    }
    {
        // 2 MiB of address text: refused once it passes 1 MiB.
        QByteArray huge = "<a><road>" + QByteArray(2 << 20, 'y') + "</road></a>";
        QTest::newRow("huge answer") << Reply::raw(huge) << 3 << QStringList{serverError};
    }
}

void TestFindServices::geocodeAnswer()
{
    QFETCH(Reply, reply);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    plain.setReply(reply);
    QCOMPARE(ask(plain.base(), kX, kY, limit), expected);
}

void TestFindServices::geocodeTimeout()
{
    Reply slow = Reply::address(fiveParts());
    slow.delayMs = 8000;
    plain.setReply(slow);
    QElapsedTimer t;
    t.start();
    QCOMPARE(ask(plain.base(), kX, kY, 3, 100), QStringList{"Timeout"});
    // 100 ms of waiting and the end of the worker thread; far below the 8 s the answer takes.
    QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));

    // An answer in time has no "Timeout" entry.
    plain.setReply(Reply::address(fiveParts()));
    QCOMPARE(ask(plain.base(), kX, kY, 2, 999), texts(fiveParts(), 2));
}

void TestFindServices::geocodeRedirect_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("same host: followed") << QByteArray("/moved/reverse") << texts(fiveParts(), 3);
    // Another host (localhost is not 127.0.0.1 by name) is never followed: the 301 stands.
    QTest::newRow("other host: a failure") << QByteArray("http://localhost:%1/moved/reverse")
                                           << QStringList{"Server error"};
}

void TestFindServices::geocodeRedirect()
{
    QFETCH(QByteArray, location);
    QFETCH(QStringList, expected);
    plain.setReply(Reply::address(fiveParts()));
    const QString target = QString::fromLatin1(location);
    plain.setReply("/reverse", Reply::redirect(target.contains("%1") ? target.arg(plain.port()).toLatin1() : location));
    plain.clearRequests();
    QCOMPARE(ask(plain.base(), kX, kY, 3), expected);
    // Followed: the second request went to the same stand-in; refused: there was only the first.
    QCOMPARE(plain.requests().size(), expected.size() == 1 ? 1 : 2);
}

void TestFindServices::geocodeHttps_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("certificate of a trusted CA") << "gateway" << true << texts(fiveParts(), 2);
    QTest::newRow("certificate of an unknown CA") << "impostor" << true << QStringList{"Server error"};
    QTest::newRow("CA not trusted") << "gateway" << false << QStringList{"Server error"};
}

void TestFindServices::geocodeHttps()
{
    QFETCH(QString, cert);
    QFETCH(bool, trusted);
    QFETCH(QStringList, expected);
    GeocodeStandIn tls;
    QVERIFY(tls.start(certs.path(cert + ".pem"), certs.path(cert + "-key.pem")));
    tls.setReply(Reply::address(fiveParts()));
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration c = saved;
        c.setCaCertificates(c.caCertificates() + QSslCertificate::fromPath(certs.path("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(c);
    }
    const QStringList got = ask(tls.base(), kX, kY, 2);
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(got, expected);
}

void TestFindServices::geocodeBase_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("base");
    QTest::newRow("absent: the public service over https") << "" << "https://nominatim.openstreetmap.org";
    QTest::newRow("http when set") << "http://10.0.0.5:8080" << "http://10.0.0.5:8080";
    QTest::newRow("path in front of /reverse") << "https://geo.example/nominatim/"
                                               << "https://geo.example/nominatim/";
}

void TestFindServices::geocodeBase()
{
    QFETCH(QString, setting);
    QFETCH(QString, base);
    QCOMPARE(Geocoder::baseFrom(setting).toString(), base);
    QCOMPARE(OsmQueryThread::requestUrl(Geocoder::baseFrom(setting), 37.6176, 55.7558).toString(),
             QUrl(base).toString(QUrl::StripTrailingSlash) + "/reverse?format=xml&lat=55.7558000&lon=37.6176000&addressdetails=1");
}

QTEST_MAIN(TestFindServices)
#include "tst_find_services.moc"
