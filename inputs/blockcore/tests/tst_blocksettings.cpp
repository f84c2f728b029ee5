// The per-block settings document: its XML form, loading, refusal of malformed documents.

#include "inputs/blockcore/blocksettings.h"

#include <QtTest>

#include <memory>

// Checks that a settings object and its XML text agree in both directions, and that bad input
// falls back to a usable object. Qt Test runs each private slot as a test; a slot whose name ends
// in _data fills a table, and its namesake runs once per row. The tests share no state, as each
// builds its own Settings. Most go through LoadSettings, then compare single values or the whole
// saved text with a fresh object's.
class TestBlockSettings : public QObject
{
    Q_OBJECT
private slots:
    void newObjectSavesEveryPropertyInOrder()
    {
        Settings s;
        const QString text = s.SaveSettings();
        QVERIFY(text.startsWith(QLatin1String("<!DOCTYPE Settings>")));
        const QStringList names = {"BbTimeMode", "BbTime", "BbAngleMode", "BbAngle", "BbDistMode", "BbDist", "BbWriteMode",
                                   "MainServer", "AdditionalServer", "MainServerStatus", "AddServerStatus", "MainAngleMode",
                                   "AddAngleMode", "MainTime", "MainDist", "MainIpFlag", "AddIpFlag", "ActiveLS",
                                   "OnGuardLS", "OffGuardLS"};
        // Starting at -1 makes a missing element fail as well as a misplaced one: indexOf gives -1
        // for it, which is not greater than last.
        int last = -1;
        for (const QString& n : names) {
            // The angle brackets keep one name from matching inside a longer one: a bare BbTime
            // would be found in BbTimeMode.
            const int at = text.indexOf(QStringLiteral("<%1>").arg(n));
            QVERIFY2(at > last, qPrintable(n));
            last = at;
        }
        // objectName is QObject's own property, so a save that walks the meta-object has to leave
        // it out.
        QVERIFY(!text.contains(QLatin1String("objectName")));
        QVERIFY(text.contains(QLatin1String("<MainServer>127.0.0.1:9101</MainServer>")));
        QVERIFY(text.contains(QLatin1String(" <BbTimeMode>false</BbTimeMode>")));
        // A new object's ports do not follow its server texts: MainServer says 9101 here while
        // mainPort is 7000.
        QCOMPARE(s.mainPort, quint16(7000));
        QCOMPARE(s.addPort, quint16(7001));
    }

    void roundTripTakesPortsFromTexts()
    {
        Settings s;
        s.set("MainTime", 240);
        s.set("MainAngleMode", true);
        s.setAddServer(QStringLiteral("10.1.2.3:7005"));
        std::unique_ptr<Settings> back(Settings::LoadSettings(s.SaveSettings()));
        QCOMPARE(back->intValue("MainTime"), 240);
        QVERIFY(back->boolValue("MainAngleMode"));
        // Loading applies the saved text, so the port becomes 9101 instead of the initial 7000.
        QCOMPARE(back->mainPort, quint16(9101));
        QCOMPARE(back->addPort, quint16(7005));
        QCOMPARE(back->addAddress, QHostAddress(QStringLiteral("10.1.2.3")));
        QCOMPARE(back->additionalServer(), QStringLiteral("10.1.2.3:7005"));
    }

    void refusedDocuments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("logged");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not xml") << QStringLiteral("MainTime=5") << true;
        // The root element must be ObjectConfig, although the saved DOCTYPE says Settings.
        QTest::newRow("wrong root") << QStringLiteral("<Settings><MainTime>5</MainTime></Settings>") << true;
        // MainTime is complete before the error, yet the test expects 0: a refused document must
        // not be applied in part.
        QTest::newRow("unclosed") << QStringLiteral("<ObjectConfig><MainTime>5</MainTime>") << true;
        QTest::newRow("mismatched") << QStringLiteral("<ObjectConfig><MainTime>5</MainDist></ObjectConfig>") << true;
        QTest::newRow("entity bomb") << QStringLiteral("<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                                                       "<ObjectConfig><MainTime>&b;</MainTime></ObjectConfig>")
                                     << false; // well-formed: expanded (bounded by the reader), not a number
    }
    void refusedDocuments()
    {
        QFETCH(QString, text);
        QFETCH(bool, logged);
        QString problem;
        // Even a refused text yields an object, which the caller owns; the problem string alone
        // tells of the refusal.
        std::unique_ptr<Settings> s(Settings::LoadSettings(text, &problem));
        QCOMPARE(!problem.isEmpty(), logged);
        QCOMPARE(s->intValue("MainTime"), 0);
        QCOMPARE(s->SaveSettings(), Settings().SaveSettings());
    }

    void valuesThatDoNotConvert_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("int text") << "<MainTime>abc</MainTime>" << "MainTime" << QVariant(0);
        QTest::newRow("int ok") << "<MainTime>300</MainTime>" << "MainTime" << QVariant(300);
        // QVariant's own string conversion would turn "maybe" into true, so this row pins a
        // stricter reading.
        QTest::newRow("bool text") << "<AddIpFlag>maybe</AddIpFlag>" << "AddIpFlag" << QVariant(false);
        QTest::newRow("bool ok") << "<AddIpFlag>true</AddIpFlag>" << "AddIpFlag" << QVariant(true);
        // An unknown element must not stop the ones after it from loading.
        QTest::newRow("unknown dropped") << "<Colour>red</Colour><BbTime>7</BbTime>" << "BbTime" << QVariant(7);
    }
    void valuesThatDoNotConvert()
    {
        QFETCH(QString, element);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        std::unique_ptr<Settings> s(Settings::LoadSettings(QStringLiteral("<ObjectConfig>%1</ObjectConfig>").arg(element)));
        // Reading by property name lets one body check both int and bool rows.
        QCOMPARE(s->property(property.toLatin1().constData()), expected);
        QVERIFY(!s->SaveSettings().contains(QLatin1String("Colour")));
    }

    void serverTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << "10.1.2.3:7005" << "10.1.2.3" << 7005;
        // A fresh object has port 7000, so 0 shows that a text without a port clears the old one.
        QTest::newRow("no port") << "10.1.2.3" << "10.1.2.3" << 0;
        QTest::newRow("trailing colon") << "10.1.2.3:" << "10.1.2.3" << 0;
        // Address and port are read independently: the host name gives a null address, but 80 is
        // still taken.
        QTest::newRow("not an address") << "host:80" << QString() << 80;
    }
    void serverTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        Settings s;
        s.setMainServer(text);
        // The text is kept as given, even when its address or port cannot be read.
        QCOMPARE(s.mainServer(), text);
        QCOMPARE(s.mainAddress, address.isEmpty() ? QHostAddress() : QHostAddress(address));
        QCOMPARE(int(s.mainPort), port);
    }
};

QTEST_GUILESS_MAIN(TestBlockSettings)
#include "tst_blocksettings.moc"
