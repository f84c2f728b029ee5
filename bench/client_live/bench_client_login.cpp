// Login to a filled tree: the real supervisor and Watchserver on a test database with 10,000
// objects in 500 groups (10 sensors each, a last position each), the client host offscreen with
// Linkgate and Monitoring. Prints the time from the host's start to the last object's record in
// its row ("Passwd_true" to "Objects_data" applied), beside the bare protocol: a raw client that
// logs in and asks the same answers back to back (Linkgate waits for each answer before the next
// request, and for the connection answer before it asks for the last records). Aim: at most 3 s.
//
// Needs the test database of scripts/test; bench/run-with-db.sh bench_client_login starts a
// throwaway one.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTcpServer>

#include <cstdio>

#include "common/clientprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

namespace {

// The three constants tie the phases together: seed() writes this many objects and this one time,
// the raw client accepts a tree answer only with exactly this count, and the host's tree counts as
// filled only when its rows carry this time.
constexpr int Objects = 10000;
constexpr int Groups = 500;
constexpr int Seen = 1700000000;

// Answers every prompt at once with a refusal (0 from a dialog, false to a question), so no modal
// dialog can hold up a run that nobody watches.
class Silent : public ClientPrompter
{
public:
    int exec(QDialog*) override { return 0; }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void information(QWidget*, const QString&, const QString&) override {}
};

// Fills the empty test database in dependent order: the user first, since its id is needed to let
// it watch the fleet, then the fleet, then one last position per object. The positions are
// inserted for ids 1 to Objects, so the fleet's ids have to run over the same range. False on the
// first step that fails.
bool seed(const QSqlDatabase& db)
{
    const int user = TestBuild::addUser(db, QStringLiteral("bench"), QStringLiteral("pw"));
    if (user <= 0)
        return false;
    TestBuild::Fleet fleet;
    fleet.objects = Objects;
    fleet.groups = Groups;
    fleet.sensors = 10;
    if (!TestBuild::addFleet(db, fleet) || !TestBuild::watchFleet(db, user, Objects))
        return false;
    QSqlQuery q(db);
    // arg() fills the lowest marker first, so Objects goes to %1 and Seen to %2 although %2 stands
    // earlier in the text. arg() has no escape for a percent sign, hence the doubled ones are
    // reduced by hand at the end. Object 150, for example, gets sens_1 370000150, sens_3 50 and
    // sens_4 150.
    const QString last = QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix, sens_1, sens_2, sens_3, sens_4) "
                                        "SELECT i, %2, 370000000 + i, 550000000 + i, i %% 100, i %% 360 "
                                        "FROM generate_series(1, %1) i")
                             .arg(Objects)
                             .arg(Seen)
                             .replace("%%", "%");
    if (!q.exec(last)) {
        fprintf(stderr, "bench_client_login: %s: %s\n", qPrintable(last), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt reads the platform name while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    if (!TestDatabase::available()) {
        fprintf(stderr, "bench_client_login: no test database; run bench/run-with-db.sh bench_client_login\n");
        return 1;
    }
    Silent silent;
    ClientPrompter::setActive(&silent);
    fake::Certificates certs;
    if (!certs.make()) {
        fprintf(stderr, "bench_client_login: %s\n", qPrintable(certs.error));
        return 1;
    }
    TestDatabase tdb(QStringLiteral("client_login"));
    if (!tdb.isOpen() || !seed(tdb.db()))
        return 1;

    QTemporaryDir tmp;
    const QString server = tmp.path() + "/server";
    QDir().mkpath(server + "/Settings");
    QDir().mkpath(server + "/Certificates");
    QDir().mkpath(tmp.path() + "/state");
    for (const char* program : {"Keldrun", "Watchserver"})
        QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, server + "/" + program);
    QFile::copy(certs.path("ca.pem"), server + "/Certificates/ca.pem");
    QFile::copy(certs.path("gateway.pem"), server + "/Certificates/server.pem");
    QFile::copy(certs.path("gateway-key.pem"), server + "/Certificates/server-key.pem");
    // The process id keeps the name apart from that of another run on the same machine.
    const QString hub = "BenchLogin" + QString::number(QCoreApplication::applicationPid());
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe lives only in this
        // block, so the port is released again before the supervisor is started on it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    {
        // QSettings writes its file at the latest when destroyed; the block's end therefore puts
        // both files on disk before the supervisor starts and reads them.
        QSettings k(server + "/Settings/keldrun.ini", QSettings::IniFormat);
        tdb.writeBaseKeys(k);
        k.setValue("Base/AdminServerName", hub);
        k.setValue("Base/AdminPort", port);
        k.setValue("Base/RequestCertificates", 1);
        k.setValue("Base/DelayedStartTimeout", 30);
        k.setValue("Base/CountPlugins", 1);
        k.setValue("Plugin0/PluginName", "Watchserver");
        k.setValue("Plugin0/PluginPath", "./Watchserver");
        QSettings s(server + "/Settings/Watchserver1.ini", QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.setValue("Base/ServerName", "Watchserver1");
        s.setValue("Base/AdminServerName", hub);
        s.setValue("Base/Connections", "");
        s.setValue("Keldrun/Enabled", "True");
    }
    QFile scheme(server + "/Settings/shema.conf");
    scheme.open(QIODevice::WriteOnly);
    scheme.write("Watchserver Watchserver1 0 0 100 50 0 0");
    scheme.close();
    QProcess keldrun;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(server);
    keldrun.start(server + "/Keldrun", {"-e"});
    // Asks the supervisor to end and kills it only after 20 seconds without an exit. Every return
    // below the start has to call this first.
    auto stop = [&] {
        keldrun.terminate();
        if (!keldrun.waitForFinished(20000))
            keldrun.kill();
    };

    // The bare protocol: a first round waits until Watchserver holds every object (and warms the
    // server up), the second is the figure.
    qint64 rawMs = -1;
    int rounds = 0;
    // Up to 60 attempts for two full rounds. Each attempt resets rawMs to -1 and uses a new
    // client, so no answer of an earlier round can satisfy has(), and the login is part of the
    // measured time.
    for (int attempt = 0; attempt < 60 && rounds < 2; ++attempt) {
        rawMs = -1;
        fake::RawClient raw;
        QElapsedTimer t;
        t.start();
        if (!raw.login(port, certs, "bench", "pw")) {
            QTest::qWait(500);
            continue;
        }
        raw.send("Get_objects_tree", "Watchserver1", QByteArray());
        if (!fake::waitFor([&] { return raw.has("Get_objects_tree"); }, 20000))
            continue;
        raw.send("Get_sensors", "Watchserver1", QByteArray());
        raw.send("Get_data_obj", "Watchserver1", QByteArray());
        if (fake::waitFor([&] { return raw.has("Objects_data") && raw.has("Get_sensors"); }, 20000)) {
            // The tree answer begins with its object count. While the server is still loading, the
            // count is below 10,000; the round is then not counted and is tried again after half a
            // second.
            QDataStream in(raw.last("Get_objects_tree"));
            in.setVersion(QDataStream::Qt_4_5);
            qint32 n = 0;
            in >> n;
            if (n == Objects) {
                rawMs = t.elapsed();
                ++rounds;
            }
        }
        if (rawMs < 0)
            QTest::qWait(500);
    }
    if (rawMs < 0) {
        fprintf(stderr, "bench_client_login: the supervisor never served the whole tree\n");
        stop();
        return 1;
    }

    const QString client = tmp.path() + "/client";
    QDir().mkpath(client + "/plugins");
    QFile::copy(QStringLiteral(LINKGATE_PLUGIN), client + "/plugins/libLinkgate.so");
    QFile::copy(QStringLiteral(MONITORING_PLUGIN), client + "/plugins/libMonitoring.so");
    certs.installClient(client);
    {
        QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(port));
        s.setValue("Base/Login", "bench");
        s.setValue("Base/Password", "pw");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/CheckingUpdatesEnabled", false);
    }
    // Set before the host is constructed, so that the host and its plug-ins find it from the
    // start.
    qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
    MainWindow host(client);
    host.setFlushInterval(50);
    // The clock starts after the host's construction, so only start() and what follows it are
    // measured.
    QElapsedTimer t;
    t.start();
    host.start();
    // True once every row has its last record. The size test comes first, as a tree without rows
    // would otherwise pass the loop. The role after UserRole holds the address of the row's
    // MobData as a number, 0 while there is none; the record is only read here, never freed.
    auto filled = [&] {
        QMultiHash<uint, QStandardItem*>* items = host.GetObjectItems();
        if (items->size() < Objects)
            return false;
        for (auto it = items->constBegin(); it != items->constEnd(); ++it) {
            const auto* r = reinterpret_cast<const MobData*>(quintptr(it.value()->data(Qt::UserRole + 1).toULongLong()));
            if (!r || r->time_unix != Seen)
                return false;
        }
        return true;
    };
    const bool ok = fake::waitFor(filled, 60000);
    // Taken before stop(), whose wait for the supervisor's exit can last seconds and is no part of
    // the login.
    const qint64 hostMs = t.elapsed();
    stop();
    if (!ok) {
        printf("client_login to filled tree: failed (the tree did not fill within 60 s)\n");
        return 1;
    }
    printf("client_login protocol baseline: %lld ms\n", static_cast<long long>(rawMs));
    printf("client_login to filled tree: %lld ms\n", static_cast<long long>(hostMs));
    // A baseline of 0 ms is divided as 1. With 500 ms for the protocol and 1500 ms for the host
    // the ratio is 3.000. The exit code tells only that the tree filled, not how fast.
    printf("client_login to filled tree ratio: %.3f\n", double(hostMs) / double(qMax<qint64>(1, rawMs)));
    return 0;
}
