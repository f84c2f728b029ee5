// The "PutCoord" body of a record, byte for byte, and the reading of SOAP faults.

#include "servers/SoapRelay/soaprelay.h"

#include <QtTest>

class TestSoapBody : public QObject
{
    Q_OBJECT
private slots:
    void body();
    void fields_data();
    void fields();
    void faults();
};

void TestSoapBody::body()
{
    MobData r;
    r.time_unix = 0;
    r.sens_1 = 556677889;
    r.sens_2 = -1;
    r.sens_3 = -1;
    r.sens_4 = 270;
    r.sensors = {Sensor(255, 13, 7.9f), Sensor(255, 13, 0)};
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<soapenv:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope\">\n"
                                "    <soapenv:Body>\n"
                                "                <ws:PutCoord>\n"
                                "            <ObjectID>000007</ObjectID>\n"
                                "            <Coord time=\"1970-01-01T00:00:00Z\" lon=\"55.6677889000\" lat=\"-0.0000001000\" "
                                "speed=\"4294967295\" dir=\"270\" valid=\"7\"/>\n"
                                "        </ws:PutCoord>\n"
                                "    </soapenv:Body>\n"
                                "</soapenv:Envelope>";
    QCOMPARE(SoapRelay::putCoord("000007", r), expected);
}

void TestSoapBody::fields_data()
{
    QTest::addColumn<QByteArray>("soapId");
    QTest::addColumn<int>("time");
    QTest::addColumn<float>("valid");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("identifier escaped") << QByteArray("a<b>&\"c") << 1 << 0.0f
                                        << QByteArray("<ObjectID>a&lt;b&gt;&amp;&quot;c</ObjectID>");
    QTest::newRow("identifier above 127 as Latin-1") << QByteArray("\xe9t\xe9") << 1 << 0.0f
                                                     << QByteArray("<ObjectID>\xc3\xa9t\xc3\xa9</ObjectID>");
    QTest::newRow("time past 2038 as unsigned") << QByteArray("1") << int(0x80000000u) << 0.0f
                                                << QByteArray("time=\"2038-01-19T03:14:08Z\"");
    QTest::newRow("valid -1.5") << QByteArray("1") << 1 << -1.5f << QByteArray("valid=\"-1\"");
}

void TestSoapBody::fields()
{
    QFETCH(QByteArray, soapId);
    QFETCH(int, time);
    QFETCH(float, valid);
    QFETCH(QByteArray, contains);
    MobData r;
    r.time_unix = time;
    r.sensors = {Sensor(255, 13, valid)};
    const QByteArray b = SoapRelay::putCoord(soapId, r);
    QVERIFY2(b.contains(contains), b.constData());
}

void TestSoapBody::faults()
{
    QCOMPARE(SoapRelay::faultText("<a><ok/></a>"), QString());
    QCOMPARE(SoapRelay::faultText("<E><B><Fault><faultcode>x</faultcode><faultstring>no such object</faultstring></Fault></B></E>"),
             QStringLiteral("no such object"));
    QCOMPARE(SoapRelay::faultText("<E><Fault/></E>"), QStringLiteral("SOAP fault"));
}

QTEST_MAIN(TestSoapBody)
#include "tst_soapbody.moc"
