// Which peers a server waits for, over many schemes: the default scheme as
// scripts/lib/start-server-side.sh prepares it with servers left out (the route check, the
// monitoring server, the relays, the peer-site link, the Archive), every subset of the servers
// that take records from others as the scheme editor saves it (links to a server left out go),
// each default server left out in turn, and an instance of every program of the supervisor's
// catalogue added as the editor names it, linked to and from every server. In each, a server
// waits (its devices' answers, its confirmations, its start) only for peers whose program stores
// records, and a server that makes records (nobody links to it) whose records reach an Archive
// links to one itself, so that its answers wait for it.

#include <QtTest>

#include "admin/Morvane/testing/morvanerig.h"
#include "bus/recordkeepers.h"
#include "bus/tconnector.h"
#include "testsupport/testdb.h"

#include <functional>

namespace {

struct Server
{
    QString program;
    QStringList connections;
    QStringList takers;
};

using Scheme = QMap<QString, Server>;

QStringList words(const QSettings& ini, const QString& key)
{
    return RecordKeepers::busNames(ini.value(key));
}

// The peers of bus the server waits for, decided as the supervisor and the server decide it: the
// supervisor names the scheme's record-storing peers on the server's command line, the server's
// hub waits for those alone ("Takers" may name more that only take).
QStringList waitedFor(const Scheme& scheme, const QString& bus)
{
    const Server& s = scheme.value(bus);
    QStringList keepers = RecordKeepers::of(s.connections, [&](const QString& name) { return scheme.value(name).program; });
    for (const QString& taker : s.takers)
        keepers.removeAll(taker);
    TConnector hub;
    hub.setPeerKeepers(keepers);
    for (const QString& taker : s.takers)
        hub.setPeerTakesOnly(taker);
    QStringList waited;
    for (const QString& peer : s.connections) {
        if (!hub.peerTakesOnly(peer.toUtf8()))
            waited.append(peer);
    }
    return waited;
}

// The scheme the editor saves with only the servers of keep: links to the others go.
Scheme only(const Scheme& all, const QSet<QString>& keep)
{
    Scheme s;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (!keep.contains(it.key()))
            continue;
        Server server = *it;
        server.connections.erase(std::remove_if(server.connections.begin(), server.connections.end(),
                                                [&](const QString& peer) { return !keep.contains(peer); }),
                                 server.connections.end());
        s.insert(it.key(), server);
    }
    return s;
}

// Whether the records handed to bus reach a server whose program stores them.
bool reachesStore(const Scheme& scheme, const QString& bus, QSet<QString>& seen)
{
    if (seen.contains(bus) || !scheme.contains(bus))
        return false;
    seen.insert(bus);
    const Server& s = scheme.value(bus);
    if (RecordKeepers::programStores(s.program))
        return true;
    for (const QString& next : s.connections) {
        if (reachesStore(scheme, next, seen))
            return true;
    }
    return false;
}

// Empty when the scheme holds; else what is wrong.
QString checkScheme(const Scheme& scheme, const QString& name)
{
    QSet<QString> linkedTo;
    for (const Server& s : scheme)
        linkedTo += QSet<QString>(s.connections.begin(), s.connections.end());
    for (auto it = scheme.cbegin(); it != scheme.cend(); ++it) {
        const QStringList waited = waitedFor(scheme, it.key());
        for (const QString& peer : waited) {
            if (!RecordKeepers::programStores(scheme.value(peer).program))
                return QStringLiteral("%1: %2 waits for %3 (%4), which stores no record")
                    .arg(name, it.key(), peer, scheme.value(peer).program);
        }
        for (const QString& peer : it->connections) {
            if (RecordKeepers::programStores(scheme.value(peer).program) && !waited.contains(peer))
                return QStringLiteral("%1: %2 does not wait for %3, which stores its records").arg(name, it.key(), peer);
        }
        if (linkedTo.contains(it.key()) || RecordKeepers::programStores(it->program))
            continue;
        QSet<QString> seen;
        if (reachesStore(scheme, it.key(), seen) && waited.isEmpty())
            return QStringLiteral("%1: the records of %2 reach an Archive, but it links to none: its devices are answered "
                                  "before any is stored")
                .arg(name, it.key());
    }
    return QString();
}

} // namespace

class TestMorvaneTakers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void preparedSchemes_data();
    void preparedSchemes();
    void savedSubsets();
    void everyProgramAdded();
    void earlierFolderLinkedAgain();
    void saveKeepsTheSort();

private:
    static bool readScheme(const QString& serverDir, Scheme* scheme, QString* error);

    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;
    Scheme full;
    QStringList catalogue; // the supervisor's programs ("Plugin%1/PluginName")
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
    QVERIFY2(readScheme(rig->serverDir, &full, &error), qPrintable(error));
    QSettings keldrun(rig->serverDir + QStringLiteral("/Settings/keldrun.ini"), QSettings::IniFormat);
    const int count = keldrun.value(QStringLiteral("Base/CountPlugins")).toInt();
    for (int i = 0; i < count; ++i)
        catalogue.append(keldrun.value(QStringLiteral("Plugin%1/PluginName").arg(i)).toString());
    // The servers that hand records on or take them are all there.
    for (const char* bus : {"DOvariro1", "Watchserver1", "Routewatch1", "Mailherald1", "Blockinlet1", "Fixsieve1",
                            "Retranslator1", "WialonRelay1", "Wattserver1", "Wattreckon1"})
        QVERIFY2(full.contains(QString::fromLatin1(bus)), bus);
    QVERIFY(catalogue.contains(QStringLiteral("Archive")));
}

void TestMorvaneTakers::cleanupTestCase()
{
    delete rig;
    delete tdb;
}

bool TestMorvaneTakers::readScheme(const QString& serverDir, Scheme* scheme, QString* error)
{
    scheme->clear();
    const QString settings = serverDir + QStringLiteral("/Settings/");
    QFile file(settings + QStringLiteral("shema.conf"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no scheme file");
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString bus = QString::fromUtf8(fields.at(1));
        QSettings ini(settings + bus + QStringLiteral(".ini"), QSettings::IniFormat);
        scheme->insert(bus, {QString::fromUtf8(fields.at(0)), words(ini, QStringLiteral("Base/Connections")),
                             words(ini, QStringLiteral("Base/Takers"))});
    }
    if (scheme->isEmpty())
        *error = QStringLiteral("an empty scheme");
    return !scheme->isEmpty();
}

void TestMorvaneTakers::preparedSchemes_data()
{
    QTest::addColumn<QStringList>("without");
    QTest::newRow("the whole default scheme") << QStringList();
    QTest::newRow("without the route check") << QStringList{"Routewatch1"};
    QTest::newRow("without the monitoring server") << QStringList{"Watchserver1"};
    QTest::newRow("without the route check and the relays")
        << QStringList{"Routewatch1", "WialonRelay1", "EgtsRelay1", "TransNavigationRelay1", "SoapRelay1", "Pellam1"};
    QTest::newRow("without the peer-site link") << QStringList{"Retranslator1"};
    QTest::newRow("without the Archive") << QStringList{"DOvariro1"};
}

// As the server side's start prepares the folder, with those servers left out.
void TestMorvaneTakers::preparedSchemes()
{
    QFETCH(QStringList, without);
    QStringList buses = full.keys();
    for (const QString& bus : without)
        buses.removeAll(bus);
    MorvaneRig prepared;
    prepared.demoFleet = false;
    QVERIFY2(prepared.prepare(*tdb, buses), qPrintable(prepared.error));
    Scheme scheme;
    QString error;
    QVERIFY2(readScheme(prepared.serverDir, &scheme, &error), qPrintable(error));
    for (const QString& bus : without)
        QVERIFY(!scheme.contains(bus));
    const QString wrong = checkScheme(scheme, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Every subset of the servers others link to (the Archive, the monitoring server, the route
// check, the relays, the notifier, the filter...), the rest kept; then each server of the
// default scheme left out alone.
void TestMorvaneTakers::savedSubsets()
{
    QStringList hubs;
    for (const Server& s : qAsConst(full)) {
        for (const QString& peer : s.connections) {
            if (full.contains(peer) && !hubs.contains(peer))
                hubs.append(peer);
        }
    }
    QVERIFY2(hubs.size() >= 8 && hubs.size() <= 16, qPrintable(hubs.join(QLatin1Char(' '))));
    const QSet<QString> everyone(full.keyBegin(), full.keyEnd());
    int schemes = 0;
    for (quint32 mask = 0; mask < (1u << hubs.size()); ++mask) {
        QSet<QString> keep = everyone;
        QStringList out;
        for (int i = 0; i < hubs.size(); ++i) {
            if (!(mask & (1u << i))) {
                keep.remove(hubs.at(i));
                out.append(hubs.at(i));
            }
        }
        const QString wrong = checkScheme(only(full, keep), QStringLiteral("without %1").arg(out.join(QLatin1Char(' '))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        ++schemes;
    }
    for (const QString& bus : everyone) {
        QSet<QString> keep = everyone;
        keep.remove(bus);
        const QString wrong = checkScheme(only(full, keep), QStringLiteral("without %1").arg(bus));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        ++schemes;
    }
    qInfo("%d schemes of %d hubs and %d servers", schemes, int(hubs.size()), int(everyone.size()));
}

// A server of each program of the catalogue added, named as the editor names a new one, linked
// from every server of the scheme and to every one: only the Archive is waited for.
void TestMorvaneTakers::everyProgramAdded()
{
    QVERIFY(!catalogue.isEmpty());
    for (const QString& program : qAsConst(catalogue)) {
        Scheme scheme = full;
        QString name;
        for (int n = 1; name.isEmpty() || scheme.contains(name); ++n)
            name = program + QString::number(n);
        Server added{program, scheme.keys(), {}};
        for (auto it = scheme.begin(); it != scheme.end(); ++it)
            it->connections.append(name);
        scheme.insert(name, added);
        const QString wrong = checkScheme(scheme, QStringLiteral("with %1 (%2)").arg(name, program));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QStringList waited = waitedFor(scheme, name);
        for (const QString& peer : waited)
            QVERIFY2(RecordKeepers::programStores(scheme.value(peer).program), qPrintable(peer));
    }
}

// A folder an earlier default prepared: the servers linked to the monitoring server had no link
// of their own to the Archive (their records went through it and the route check). The next
// start links them to it again; a server whose links an administrator changed is left alone.
void TestMorvaneTakers::earlierFolderLinkedAgain()
{
    const QString settings = rig->serverDir + QStringLiteral("/Settings/");
    const QString archive = QStringLiteral("DOvariro1");
    QStringList unlinked;
    QString edited;
    for (auto it = full.cbegin(); it != full.cend(); ++it) {
        if (!it->connections.contains(archive) || !it->connections.contains(QStringLiteral("Watchserver1")))
            continue;
        QStringList links = it->connections;
        links.removeAll(archive);
        if (edited.isEmpty()) {
            edited = it.key();
            links.append(QStringLiteral("Elsewhere1"));
        } else {
            unlinked.append(it.key());
        }
        QSettings(settings + it.key() + QStringLiteral(".ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("Base/Connections"), links.join(QLatin1Char(' ')));
    }
    QVERIFY2(!unlinked.isEmpty(), "no server of the default scheme links to the Archive and the monitoring server");
    QVERIFY2(rig->prepare(*tdb, {}), qPrintable(rig->error));
    Scheme again;
    QString error;
    QVERIFY2(readScheme(rig->serverDir, &again, &error), qPrintable(error));
    for (const QString& bus : qAsConst(unlinked))
        QVERIFY2(again.value(bus).connections.contains(archive), qPrintable(bus));
    QVERIFY2(!again.value(edited).connections.contains(archive), qPrintable(edited));
    QSettings(settings + edited + QStringLiteral(".ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Base/Connections"), full.value(edited).connections.join(QLatin1Char(' ')));
    QVERIFY2(readScheme(rig->serverDir, &again, &error), qPrintable(error));
    const QString wrong = checkScheme(again, QStringLiteral("prepared again"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// The supervisor's save of the scheme rewrites the links of each server, the server side's next
// start its database keys; the sort of the peers stays as the programs make it. (The servers are
// not run: the scheme is saved all the same.)
void TestMorvaneTakers::saveKeepsTheSort()
{
    const QString settings = rig->serverDir + QStringLiteral("/Settings/");
    for (auto it = full.cbegin(); it != full.cend(); ++it)
        QSettings(settings + it.key() + QStringLiteral(".ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("False"));
    QVERIFY2(rig->start(), qPrintable(rig->error));
    QVERIFY2(rig->openPanel(), qPrintable(rig->error));
    const QString watch = settings + QStringLiteral("Watchserver1.ini");
    const QDateTime saved = QFileInfo(watch).lastModified();
    QTest::qWait(1100); // the file's time tells the save
    rig->panel->Save();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(watch).lastModified() > saved, TestTime::deadline(30000));
    Scheme after;
    QString error;
    QVERIFY2(readScheme(rig->serverDir, &after, &error), qPrintable(error));
    QCOMPARE(after.keys(), full.keys());
    for (auto it = full.cbegin(); it != full.cend(); ++it)
        QCOMPARE(after.value(it.key()).connections, it->connections);
    QString wrong = checkScheme(after, QStringLiteral("saved"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    rig->stop();
    QVERIFY2(rig->prepare(*tdb, {}), qPrintable(rig->error));
    QVERIFY2(readScheme(rig->serverDir, &after, &error), qPrintable(error));
    wrong = checkScheme(after, QStringLiteral("prepared again"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_MAIN(TestMorvaneTakers)
#include "tst_morvane_takers.moc"
