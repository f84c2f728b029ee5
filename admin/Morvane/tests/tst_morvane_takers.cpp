// The default scheme as scripts/lib/start-server-side.sh prepares it for the panel, every server
// of it: a server waits (for its answers, its confirmations, its start) only for the peers that
// keep records, the Archive or a server handing records on to one. Every other peer it links to
// is one of its "Takers", and a save from the scheme editor keeps them.

#include <QtTest>

#include "admin/Morvane/testing/morvanerig.h"
#include "testsupport/testdb.h"

namespace {

struct Server
{
    QString program;
    QStringList connections;
    QStringList takers;
};

QStringList words(const QSettings& ini, const QString& key)
{
    return ini.value(key, QString()).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestMorvaneTakers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLinkKeepsOrOnlyTakes();
    void saveKeepsTheTakers();

private:
    bool readScheme(QString* error);
    // Whether records handed to bus end up kept: it is the Archive, or hands them on to a peer
    // that keeps them.
    bool keeps(const QString& bus, QStringList seen = {}) const;

    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;
    QMap<QString, Server> servers;
};

void TestMorvaneTakers::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    tdb = new TestDatabase;
    QVERIFY2(tdb->isOpen(), qPrintable(tdb->error()));
    rig = new MorvaneRig;
    rig->demoFleet = false;
    QVERIFY2(rig->prepare(*tdb, {}), qPrintable(rig->error));
    QString error;
    QVERIFY2(readScheme(&error), qPrintable(error));
    // The servers that hand records on or take them are all there.
    for (const char* bus : {"DOvariro1", "Watchserver1", "Routewatch1", "Mailherald1", "Blockinlet1", "Fixsieve1",
                            "Retranslator1", "WialonRelay1", "Wattserver1", "Wattreckon1"})
        QVERIFY2(servers.contains(QString::fromLatin1(bus)), bus);
}

void TestMorvaneTakers::cleanupTestCase()
{
    delete rig;
    delete tdb;
}

bool TestMorvaneTakers::readScheme(QString* error)
{
    const QString settings = rig->serverDir + QStringLiteral("/Settings/");
    QFile scheme(settings + QStringLiteral("shema.conf"));
    if (!scheme.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no scheme file");
        return false;
    }
    for (const QByteArray& line : scheme.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString bus = QString::fromUtf8(fields.at(1));
        QSettings ini(settings + bus + QStringLiteral(".ini"), QSettings::IniFormat);
        servers.insert(bus, {QString::fromUtf8(fields.at(0)), words(ini, QStringLiteral("Base/Connections")),
                             words(ini, QStringLiteral("Base/Takers"))});
    }
    return !servers.isEmpty();
}

bool TestMorvaneTakers::keeps(const QString& bus, QStringList seen) const
{
    const auto it = servers.constFind(bus);
    if (it == servers.constEnd() || seen.contains(bus))
        return false;
    if (it->program == QLatin1String("Archive"))
        return true;
    seen.append(bus);
    for (const QString& next : it->connections) {
        if (!it->takers.contains(next) && keeps(next, seen))
            return true;
    }
    return false;
}

// A peer that keeps nothing and hands nothing to a keeper (a relay, a notifier, a stage whose
// output goes nowhere) stopped or hung would hold back every record of the server linked to it.
void TestMorvaneTakers::everyLinkKeepsOrOnlyTakes()
{
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        for (const QString& peer : it->connections) {
            QVERIFY2(it->takers.contains(peer) || keeps(peer),
                     qPrintable(QStringLiteral("%1 waits for %2, which keeps no record").arg(it.key(), peer)));
            QVERIFY2(!it->takers.contains(peer) || !keeps(peer),
                     qPrintable(QStringLiteral("%1 counts %2 as only taking, but it keeps records").arg(it.key(), peer)));
        }
        for (const QString& peer : it->takers)
            QVERIFY2(it->connections.contains(peer),
                     qPrintable(QStringLiteral("%1 names %2 a taker but does not link to it").arg(it.key(), peer)));
    }
}

// The supervisor's save of the scheme rewrites the links of each server, the server side's
// next start its database keys; the takers stay. (The servers are not run: the scheme is saved
// all the same.)
void TestMorvaneTakers::saveKeepsTheTakers()
{
    const QString settings = rig->serverDir + QStringLiteral("/Settings/");
    for (auto it = servers.cbegin(); it != servers.cend(); ++it)
        QSettings(settings + it.key() + QStringLiteral(".ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("False"));
    QVERIFY2(rig->start(), qPrintable(rig->error));
    QVERIFY2(rig->openPanel(), qPrintable(rig->error));
    const QString watch = rig->serverDir + QStringLiteral("/Settings/Watchserver1.ini");
    const QStringList before = words(QSettings(watch, QSettings::IniFormat), QStringLiteral("Base/Takers"));
    QVERIFY(before.contains(QStringLiteral("WialonRelay1")));
    const QDateTime saved = QFileInfo(watch).lastModified();
    QTest::qWait(1100); // the file's time tells the save
    rig->panel->Save();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(watch).lastModified() > saved, TestTime::deadline(30000));
    QSettings after(watch, QSettings::IniFormat);
    QCOMPARE(words(after, QStringLiteral("Base/Takers")), before);
    QVERIFY(words(after, QStringLiteral("Base/Connections")).contains(QStringLiteral("WialonRelay1")));

    rig->stop();
    QVERIFY2(rig->prepare(*tdb, {}), qPrintable(rig->error));
    QCOMPARE(words(QSettings(watch, QSettings::IniFormat), QStringLiteral("Base/Takers")), before);
}

QTEST_MAIN(TestMorvaneTakers)
#include "tst_morvane_takers.moc"
