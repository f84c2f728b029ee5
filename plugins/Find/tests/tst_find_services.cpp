// FindInterface on both back ends (the town of the map store's generator in the test database and
// as a map directory), the map-store connection, and the reverse-geocoding client against the
// loopback stand-in (HTTP and HTTPS).

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QTextCodec>
#include <QtTest>

#include "common/clientprompter.h"
#include "mapstore/mapsearch.h"
#include "mapstore/mvcore.h"
#include "mapstore/whereabouts.h"

#include "plugins/Find/geocoder.h"
#include "plugins/Find/tests/findrig.h"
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

    void whereAboutsJoined_data();
    void whereAboutsJoined();
    void whereAboutsService();
    void whereAboutsHouses();
    void addressPoint_data();
    void addressPoint();
    void addressListsFreedByNextPlugin();
    void computeScale_data();
    void computeScale();
    void polygons_data();
    void polygons();
    void emptyAnswers_data();
    void emptyAnswers();
    void sqliteStore_data();
    void sqliteStore();
    // Last: it adds a second town to the database.
    void addressForms_data();
    void addressForms();

private:
    // An answer that must come in time has a minute; the timeout case sets its own.
    QStringList ask(const QString& base, int x, int y, int limit, int timeoutMs = 60000);

    Find* make(int baseType, const QVariantMap& keys = {});

    // A town "Город 1 Заречный" beside "Город 1" (whose name its own begins), with a house "1" on a
    // street "улица Садовая 1" like the first house's; its Graph_Id, once written.
    qint64 secondTownHouse();

    GeocodeStandIn plain;
    fake::Certificates certs;
    FindRig rig;
    qint64 m_secondTownHouse = 0;
    std::unique_ptr<Find> find;
};

Find* TestFindServices::make(int baseType, const QVariantMap& keys)
{
    find.reset();
    if (!rig.prepare())
        return nullptr;
    find = rig.make(baseType, keys);
    return find.get();
}

void TestFindServices::initTestCase()
{
    QVERIFY(plain.start());
    QVERIFY2(certs.make(), qPrintable(certs.error));
    // The process's first request pays the network start-up, which on a loaded machine outlasts
    // the plug-in's longest timeout (999 ms): paid here, with a minute.
    plain.setReply(Reply::address(fiveParts()));
    QCOMPARE(ask(plain.base(), kX, kY, 1), texts(fiveParts(), 1));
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
    // 100 ms against an answer 8 s late: the timeout, not the answer.
    QCOMPARE(ask(plain.base(), kX, kY, 3, 100), QStringList{"Timeout"});

    // An answer in time has no "Timeout" entry.
    plain.setReply(Reply::address(fiveParts()));
    QCOMPARE(ask(plain.base(), kX, kY, 2), texts(fiveParts(), 2));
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

void TestFindServices::whereAboutsJoined_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("joined");
    for (int b : {0, 1}) {
        const char* name = b ? "database" : "files";
        // 0.5 degree west of the town: nothing within 100 m.
        QTest::addRow("%s: nothing near", name) << b << findfix::kSpotX - 8000000 << findfix::kSpotY << QString();
        // The facility's centre: the facility is the only linked object there (the text and the
        // road have no semantic object). Both back ends name it alone, without a separator.
        QTest::addRow("%s: the facility", name) << b << findfix::kSpotX << findfix::kSpotY
                                                << QStringLiteral("Насосная станция");
    }
}

void TestFindServices::whereAboutsJoined()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(int, baseType);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, joined);
    Find* f = make(baseType);
    QVERIFY2(f, qPrintable(rig.error));
    QCOMPARE(f->GetWhereAbouts(x, y, 100), joined);
    // The four-argument form without a limit gives the same names as a list.
    const QStringList names = f->GetWhereAbouts(x, y, 100, 0);
    QCOMPARE(names.join(" : "), joined);
}

// Every house of the town at its centre, with the neighbours within 100 m: both back ends name
// the house's number followed by its street, and give the same answer.
void TestFindServices::whereAboutsHouses()
{
    SKIP_WITHOUT_TEST_DB();
    QMap<int, QStringList> answers; // back end: the joined answer per house
    for (int b : {0, 1}) {
        Find* f = make(b);
        QVERIFY2(f, qPrintable(rig.error));
        for (const AddressRow& house : qAsConst(rig.fixture.addresses)) {
            if (house.templateNo != 10 || house.graphIds.isEmpty())
                continue;
            const QPair<int, int> at = rig.fixture.boxCentre(house.graphIds.first());
            const QString joined = f->GetWhereAbouts(at.first, at.second, 100);
            const QString named = house.name + QStringLiteral(" : ") + rig.fixture.streetOf(house);
            QVERIFY2((QStringLiteral(" : ") + joined + QStringLiteral(" : ")).contains(QStringLiteral(" : ") + named + QStringLiteral(" : ")),
                     qPrintable(QStringLiteral("%1: %2 not in %3").arg(b ? "database" : "files", named, joined)));
            answers[b] << joined;
        }
    }
    QCOMPARE(answers.value(0).size(), 80);
    QCOMPARE(answers.value(0), answers.value(1));
}

void TestFindServices::whereAboutsService()
{
    SKIP_WITHOUT_TEST_DB();
    // With "UseOsmInfo" the parts come from the service, whatever the distance; off, from the map.
    plain.setReply(Reply::address(fiveParts()));
    plain.clearRequests();
    Find* f = make(1, {{"UseOsmInfo", true}, {"OsmBaseUrl", plain.base()}, {"Timeout", 999}});
    QVERIFY2(f, qPrintable(rig.error));
    QCOMPARE(f->GetWhereAbouts(findfix::kSpotX, findfix::kSpotY, 1, 2), texts(fiveParts(), 2));
    QCOMPARE(plain.requests().size(), 1);
    // 378912345 / 1e7 = 37.8912345, 557512345 / 1e7 = 55.7512345.
    QCOMPARE(plain.requests()[0].query(), QByteArray("format=xml&lat=55.7512345&lon=37.8912345&addressdetails=1"));
    // The three-argument form never asks the service.
    QCOMPARE(f->GetWhereAbouts(findfix::kSpotX, findfix::kSpotY, 100), QStringLiteral("Насосная станция"));
    QCOMPARE(plain.requests().size(), 1);
    f = make(1, {{"UseOsmInfo", false}, {"OsmBaseUrl", plain.base()}});
    QCOMPARE(f->GetWhereAbouts(findfix::kSpotX, findfix::kSpotY, 100, 2), QStringList{"Насосная станция"});
    QCOMPARE(plain.requests().size(), 1);
}

void TestFindServices::addressPoint_data()
{
    QTest::addColumn<QString>("settlement");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("house");
    QTest::addColumn<int>("level");
    QTest::newRow("the first house") << "Город 1" << "улица Садовая 1" << "1" << 1;
    QTest::newRow("no such settlement") << "Нигде" << "улица Садовая 1" << "1" << 0;
}

void TestFindServices::addressPoint()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, settlement);
    QFETCH(QString, street);
    QFETCH(QString, house);
    QFETCH(int, level);
    Find* f = make(1);
    QVERIFY2(f, qPrintable(rig.error));
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    QByteArray s = cp->fromUnicode(settlement), st = cp->fromUnicode(street), h = cp->fromUnicode(house);
    int x = -1, y = -1;
    QCOMPARE(f->getAddressPoint(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &x, &y, false), level);
    if (level == 1) {
        // The house's box centre, from its points in the fixture, to 1e-7 degree (1 cm: the map
        // store halves each end of the box).
        const QPair<int, int> c = rig.fixture.boxCentre(rig.fixture.firstHouse().graphIds.first());
        QVERIFY2(qAbs(x - c.first) <= 1 && qAbs(y - c.second) <= 1,
                 qPrintable(QStringLiteral("%1 %2 against %3 %4").arg(x).arg(y).arg(c.first).arg(c.second)));
    } else {
        QCOMPARE(x, -1);
        QCOMPARE(y, -1);
    }
    // The form with a region and one joined statement answers the same code and point, and
    // leaves x and y alone when nothing matched.
    QByteArray region = cp->fromUnicode(QStringLiteral("Область"));
    int rx = -1, ry = -1;
    QCOMPARE(f->getAddressPoint(region.data(), s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &rx, &ry,
                                false, false),
             level);
    QCOMPARE(QPoint(rx, ry), QPoint(x, y));
    // No text at all: nothing is searched.
    QCOMPARE(f->getAddressPoint(nullptr, 0, st.data(), st.size(), h.data(), h.size(), &x, &y, false), 0);
}

// A new plug-in object starts with empty address lists, freeing those a search left.
void TestFindServices::addressListsFreedByNextPlugin()
{
    SKIP_WITHOUT_TEST_DB();
    Find* f = make(1);
    QVERIFY2(f, qPrintable(rig.error));
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    const AddressRow& first = rig.fixture.firstHouse();
    QByteArray s = cp->fromUnicode(rig.fixture.settlementOf(first)), st = cp->fromUnicode(rig.fixture.streetOf(first)),
               h = cp->fromUnicode(first.name);
    int x = -1, y = -1;
    QCOMPARE(f->getAddressPoint(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &x, &y, false), 1);
    QVERIFY(sos_settlements && sos_streets);
    const int kept = sos_settlements->count() + sos_streets->count();
    QVERIFY(kept > 0);
    const int live = iGC;
    QVERIFY(make(1));
    QVERIFY(!sos_settlements && !sos_streets);
    QCOMPARE(int(iGC), live - kept);
}

void TestFindServices::computeScale_data()
{
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<int>("scale");
    QTest::newRow("no points") << QList<QPoint>() << -1;
    QTest::newRow("one point") << QList<QPoint>{{376000000, 557000000}} << 1;
    QTest::newRow("equal points") << QList<QPoint>{{376000000, 557000000}, {376000000, 557000000}} << 1;
    // 0.01 degree on a meridian: 6378140 m * 0.01 * pi / 180 = 1113.19 m; a quarter, 278.
    QTest::newRow("0.01 degree on a meridian") << QList<QPoint>{{376000000, 557000000}, {376000000, 557100000}} << 278;
}

void TestFindServices::computeScale()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QList<QPoint>, points);
    QFETCH(int, scale);
    Find* f = make(0);
    QVERIFY2(f, qPrintable(rig.error));
    QCOMPARE(f->ComputeScale(points), scale);
}

void TestFindServices::polygons_data()
{
    QTest::addColumn<qint64>("graphId");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("coords");
    QTest::addColumn<QList<int>>("pointCounts");
    const int x = findfix::kSpotX, y = findfix::kSpotY;
    // The facility's square of half-side 450, closed: five points.
    QTest::newRow("facility") << findfix::kFacilityGraph << true << 1
                              << QList<int>{x - 450, y - 450, x + 450, y - 450, x + 450, y + 450, x - 450, y + 450, x - 450, y - 450}
                              << QList<int>{5};
    QTest::newRow("no such object: lists untouched") << qint64(123456789) << true << 0 << QList<int>{7} << QList<int>{7};
    QTest::newRow("no count list: nothing searched") << findfix::kFacilityGraph << false << 0 << QList<int>{7} << QList<int>{7};
}

void TestFindServices::polygons()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(qint64, graphId);
    QFETCH(bool, counts);
    QFETCH(int, result);
    QFETCH(QList<int>, coords);
    QFETCH(QList<int>, pointCounts);
    Find* f = make(1);
    QVERIFY2(f, qPrintable(rig.error));
    QList<int> c{7}, n{7};
    QCOMPARE(f->get_polygons_by_graph_id(graphId, &c, counts ? &n : nullptr), result);
    QCOMPARE(c, coords);
    QCOMPARE(n, pointCounts);
}

void TestFindServices::emptyAnswers_data()
{
    QTest::addColumn<int>("baseType");
    QTest::newRow("files") << 0;
    QTest::newRow("database") << 1;
}

void TestFindServices::emptyAnswers()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(int, baseType);
    Find* f = make(baseType);
    QVERIFY2(f, qPrintable(rig.error));
    const int x = findfix::kSpotX, y = findfix::kSpotY;
    int area[] = {x - 1000, y - 1000, x + 1000, y - 1000, x + 1000, y + 1000, x - 1000, y + 1000};
    QStringList lines{"kept"};
    // Arguments that would send the map store past its data give the empty answer.
    QVERIFY(!f->get_Objs_Info_From_Polygon(nullptr, 4, findfix::kFacilityTemplate, &lines));
    QVERIFY(!f->get_Objs_Info_From_Polygon(area, 0, findfix::kFacilityTemplate, &lines));
    QVERIFY(!f->get_Objs_Info_From_Polygon(area, 4, findfix::kFacilityTemplate, nullptr));
    QVERIFY(!f->get_Objs_Info_From_Polygon2(nullptr, 4, 10, &lines));
    QCOMPARE(lines, QStringList{"kept"});
    QVERIFY(!f->get_all_objects_hit_by_point(x, y, nullptr, 1));
    QList<int> none;
    QVERIFY(!f->get_all_objects_hit_by_point(x, y, &none, 1));
    if (baseType == 0) {
        // The second form is the database's: the list is left alone.
        QVERIFY(!f->get_Objs_Info_From_Polygon2(area, 4, 10, &lines));
        QCOMPARE(lines, QStringList{"kept"});
        // A template the file base does not have: no search.
        QVERIFY(!f->get_Objs_Info_From_Polygon(area, 4, 31999, &lines));
    } else {
        // A list that holds lines answers true, even when nothing lies in the area (far west).
        int empty[] = {x - 9000000, y, x - 8990000, y, x - 8990000, y + 10000};
        QVERIFY(f->get_Objs_Info_From_Polygon(empty, 3, findfix::kFacilityTemplate, &lines));
        QCOMPARE(lines, QStringList{"kept"});
    }
    // Objects around the facility's centre (linked only), and their points (all).
    std::unique_ptr<QList<qint64>> ids(f->get_objects_by_coords(x, y, 20, nullptr));
    QVERIFY(ids);
    QVERIFY(ids->contains(findfix::kFacilityGraph));
    QVERIFY(!ids->contains(findfix::kTextGraph));
    const QMap<long long, QList<int>> all = f->get_objs_coords_by_coords(x, y, 20, nullptr);
    QVERIFY(all.contains(findfix::kTextGraph));
    QCOMPARE(all.value(findfix::kTextGraph), (QList<int>{x - 300, y, x + 300, y}));
}

void TestFindServices::sqliteStore_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("three files") << QStringList{"main.db", "information_schema.db", "public.db"} << QString()
                                 << QStringList{"Data_7", "Template"};
    // The engine would make the missing file empty and report the store open.
    QTest::newRow("public.db missing") << QStringList{"main.db", "information_schema.db"} << "public.db"
                                       << QStringList();
}

void TestFindServices::sqliteStore()
{
    QFETCH(QStringList, files);
    QFETCH(QString, prompt);
    QFETCH(QStringList, tables);
    // A map directory whose name would end the statement if it were spliced into ATTACH.
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("maps' AS x; --");
    QDir().mkpath(dir);
    auto make = [&](const QString& file, const QStringList& sql) {
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "maker");
            d.setDatabaseName(dir + "/" + file);
            QVERIFY(d.open());
            for (const QString& s : sql)
                QVERIFY2(QSqlQuery(d).exec(s), qPrintable(s));
            d.close();
        }
        QSqlDatabase::removeDatabase("maker");
    };
    if (files.contains("main.db"))
        make("main.db", {"create table t(a)"});
    if (files.contains("information_schema.db"))
        make("information_schema.db", {"create table tables(table_schema text, table_name text)",
                                        "insert into tables values('public','Data_7'),('other','x'),('public','Template')"});
    if (files.contains("public.db"))
        make("public.db", {"create table \"Template\"(\"Template_Id\" integer)"});
    QSqlDatabase::removeDatabase("maker");
    for (const QString& f : QStringList{"main.db", "information_schema.db", "public.db"})
        QCOMPARE(QFile::exists(dir + "/" + f), files.contains(f));

    struct Prompts : ClientPrompter
    {
        QStringList texts;
        void information(QWidget*, const QString&, const QString& t) override { texts << t; }
    } prompts;
    ClientPrompter::setActive(&prompts);
    QTemporaryDir client;
    QDir().mkpath(client.filePath("Settings"));
    {
        QSettings lumo(client.filePath("Settings/Lumo.ini"), QSettings::IniFormat);
        lumo.setValue("Base/LoadFromSql", true);
        lumo.setValue("Base/SqlDriver", "sqlite3");
        lumo.setValue("Base/PathToMap", dir);
        lumo.setValue("Base/SqlPassword", "enc:secret");
    }
    find.reset();
    qputenv("TESSIL_CLIENT_DIR", client.path().toUtf8());
    auto f = std::make_unique<Find>();
    ClientPrompter::setActive(nullptr);
    QCOMPARE(prompts.texts.size(), prompt.isEmpty() ? 0 : 1);
    if (!prompt.isEmpty())
        QVERIFY2(prompts.texts[0].contains(prompt), qPrintable(prompts.texts[0]));
    // Nothing created beside the files that were there.
    for (const QString& file : QStringList{"main.db", "information_schema.db", "public.db"})
        QCOMPARE(QFile::exists(dir + "/" + file), files.contains(file));
    QStringList got = *p_strl_global_exist_tbls;
    got.sort();
    QCOMPARE(got, tables);
    f.reset();
    QSqlDatabase::removeDatabase("Find");
    set_activeDb(QString());
}

qint64 TestFindServices::secondTownHouse()
{
    if (m_secondTownHouse || !rig.prepare())
        return m_secondTownHouse;
    // A house of the generated town that the fixture's address chain leaves out.
    QSet<qint64> used;
    for (const AddressRow& r : rig.fixture.addresses)
        for (qint64 id : r.graphIds)
            used.insert(id);
    qint64 graph = 0;
    for (MGraphObject* o : *rig.fixture.town->list)
        if (o->layer == 10 && !used.contains(o->Graph_Id)) {
            graph = o->Graph_Id;
            break;
        }
    const AddressRow& first = rig.fixture.firstHouse();
    qint64 region = 0;
    for (const AddressRow& r : rig.fixture.addresses)
        if (r.templateNo == 2)
            region = r.semId;
    AddressRow town, street, house;
    town.semId = 1100000001, town.templateNo = 6, town.upper = region;
    town.name = rig.fixture.settlementOf(first) + QStringLiteral(" Заречный");
    street.semId = 1100000002, street.templateNo = 9, street.upper = town.semId, street.name = rig.fixture.streetOf(first);
    house.semId = 1100000003, house.templateNo = 10, house.upper = street.semId, house.name = first.name;
    house.graphIds = {graph};
    QString error;
    if (graph && writeAddresses(*rig.tdb, {town, street, house}, &error))
        m_secondTownHouse = graph;
    else
        qWarning("second town not written: %s", qPrintable(error));
    return m_secondTownHouse;
}

// Both address forms on the same texts: the eleven-argument one with one joined statement
// ("Область" the region) answers what the nine-argument link walk answers.
void TestFindServices::addressForms_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("settlement");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("house");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("firstTown"); // the point: the first house of "Город 1"; else untouched
    const QString region = QStringLiteral("Область"), street = QStringLiteral("улица Садовая 1");
    QTest::newRow("whole town name") << region << "Город 1" << street << "1" << 1 << true;
    // "Город" begins both names: the first town is searched and its house is not exact.
    QTest::newRow("text begins two towns") << region << "Город" << street << "1" << 2 << true;
    QTest::newRow("text inside names, beginning none") << region << "ород 1" << street << "1" << 0 << false;
    QTest::newRow("unknown town") << region << "Нигде" << street << "1" << 0 << false;
    QTest::newRow("empty town") << region << "" << street << "1" << 0 << false;
    QTest::newRow("empty street") << region << "Город 1" << "" << "1" << 0 << false;
    // The street itself has no graphic object: no point.
    QTest::newRow("empty house number") << region << "Город 1" << street << "" << 0 << false;
    QTest::newRow("all fields empty but the region") << region << "" << "" << "" << 0 << false;
    QTest::newRow("all fields empty") << "" << "" << "" << "" << 0 << false;
}

void TestFindServices::addressForms()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, region);
    QFETCH(QString, settlement);
    QFETCH(QString, street);
    QFETCH(QString, house);
    QFETCH(int, code);
    QFETCH(bool, firstTown);
    QVERIFY(secondTownHouse());
    Find* f = make(1);
    QVERIFY2(f, qPrintable(rig.error));
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    QByteArray r = cp->fromUnicode(region), s = cp->fromUnicode(settlement), st = cp->fromUnicode(street),
               h = cp->fromUnicode(house);
    const QPair<int, int> c = rig.fixture.boxCentre(rig.fixture.firstHouse().graphIds.first());
    const auto check = [&](int answer, int x, int y) {
        QCOMPARE(answer, code);
        if (firstTown)
            QVERIFY2(qAbs(x - c.first) <= 1 && qAbs(y - c.second) <= 1,
                     qPrintable(QStringLiteral("%1 %2 against %3 %4").arg(x).arg(y).arg(c.first).arg(c.second)));
        else
            QCOMPARE(QPoint(x, y), QPoint(-1, -1));
    };
    int x = -1, y = -1;
    const int walked = f->getAddressPoint(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &x, &y, false);
    check(walked, x, y);
    if (QTest::currentTestFailed())
        return;
    int jx = -1, jy = -1;
    const int joined = f->getAddressPoint(r.data(), s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &jx,
                                          &jy, false, false);
    check(joined, jx, jy);
}

QTEST_MAIN(TestFindServices)
#include "tst_find_services.moc"
