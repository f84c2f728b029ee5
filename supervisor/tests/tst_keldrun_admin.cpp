// The administrator's commands of the supervisor, in process against the test database: scheme,
// system settings, program entries, per-server settings and logs, database parameters, the update
// version answer and the server-update countdown.

#include "keldruntest.h"

#include "common/records.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

using namespace KeldrunTest;

// Drives a supervisor kernel inside the test process through a TLS panel client, then checks four
// things: the answer frames, the ini and scheme files on disk, the kernel's own objects and the
// log. The certificates, the database and the three accounts are made once for the run, while init
// starts a new kernel with two programs and two servers before every test or data row. Most tests
// log in with loginPanel and send their command through answersOf, which uses a marker frame to
// know when the answers are complete. Commands that hold back the frames behind them go through
// answersHeld instead. Settings put on disk by hand must be flushed before the command that reads
// them, hence the many short blocks around QSettings.
class tst_KeldrunAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadShemaBytes();
    void saveShema();
    // QtTest pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row, with init and cleanup around each run. A row therefore never sees files or counters
    // left by the row before it.
    void saveShemaRefused_data();
    void saveShemaRefused();
    void loadShemaShowsSavedScheme();
    void loadShemaReadsCommaLinks();
    void twoPanelsSaveScheme();
    void rereadAppliesScheme();
    void rereadNumbersUnique_data();
    void rereadNumbersUnique();
    void rereadEmptySchemeDropsAll();
    void rereadBadRecordStops();
    void systemSettings();
    void systemSettingsKeepDatabaseKeys_data();
    void systemSettingsKeepDatabaseKeys();
    void systemSettingsOnlyPlainValues();
    void serversName();
    void addNewPlugin();
    void pluginSettings();
    void pluginSettingsRefusedKeys_data();
    void pluginSettingsRefusedKeys();
    void programOnlyFromApplicationFolder_data();
    void programOnlyFromApplicationFolder();
    void pluginSettingsLists_data();
    void pluginSettingsLists();
    void pluginLogs();
    void getConnection();
    void getConnectionClientAccount();
    void examineUpdateVersion();
    void countdownRefused();
    void countdownArmedAndDisarmed();
    void countdownRunsUpdate();

private:
    QByteArray readFile(const QString& path) const;
    QByteArray logText() const;
    void loginPanel();
    bool makeArchive(const QString& revision);
    // Ends the collection with a frame of its own, so it suits commands after which the kernel
    // goes on reading. For the others use answersHeld, as the marker would stay unanswered.
    QList<EventFrame> answersOf(GatewayClient& c, const QByteArray& trigger);
    QList<EventFrame> answersHeld(GatewayClient& c, const QByteArray& frame);
    static QList<EventFrame> collected(const GatewayClient& c);

    // Made once in initTestCase. Each harness is built with it and each client checks the kernel
    // against its caList().
    TlsFiles tls;
    // Declared before the harness so that it is destroyed after it: the kernel is configured to
    // use this database. Keep the order of these members.
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    std::unique_ptr<GatewayClient> panel;
    // Database ids of the accounts. root and ann are added with the extra flag and log in as
    // administrators, bob is a plain user. Only bob's id is needed later, as part of a database
    // role name.
    int root = 0;
    int bob = 0;
    int ann = 0;
};

void tst_KeldrunAdmin::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    // Has to stand before the accounts are added, since they are rows of this database.
    REQUIRE_TEST_DB(*tdb);
    root = TestBuild::addUser(tdb->db(), "root", "r", true);
    bob = TestBuild::addUser(tdb->db(), "bob", "b");
    ann = TestBuild::addUser(tdb->db(), "ann", "a", true);
    // A failure in initTestCase makes QtTest leave out the tests that follow, so none of them runs
    // with an account that was not created.
    QVERIFY(root > 0 && bob > 0 && ann > 0);
}

void tst_KeldrunAdmin::cleanupTestCase()
{
    // The kernel goes first, while the database it was configured with still exists.
    h.reset();
    tdb.reset();
}

void tst_KeldrunAdmin::init()
{
    // The callback fills the supervisor's ini before the kernel reads it. CountPlugins must match
    // the PluginN groups, which are numbered from 0. Watch gets no MaxID on purpose:
    // loadShemaBytes expects its counter to be answered as 0.
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/CountPlugins", 2);
        ini.setValue("Plugin0/PluginName", "Archive");
        ini.setValue("Plugin0/PluginPath", "./Archive");
        ini.setValue("Plugin0/PluginColor", "#ff8000");
        ini.setValue("Plugin0/PluginType", "Rect");
        ini.setValue("Plugin0/MaxID", 7);
        ini.setValue("Plugin1/PluginName", "Watch");
        ini.setValue("Plugin1/PluginPath", "./Watch");
        ini.setValue("Plugin1/PluginColor", "#00ff00");
        ini.setValue("Plugin1/PluginType", "1");
    }));
    // A scheme line holds program, server name, x, y, width, height and the two coordinates of a
    // point, divided by blanks. The servers take their numbers from their lines, so DOvariro1 is 1
    // and Watchserver1 is 2.
    h->writeScheme("Archive DOvariro1 10 20 100 50 1 2\nWatch Watchserver1 30 40 80 60 3 4");
    {
        // QSettings writes its file when it is destroyed, so the block has to close before the
        // kernel starts. The servers are disabled because these tests need no child process;
        // programOnlyFromApplicationFolder turns DOvariro1 on again.
        QSettings a(h->iniPath("DOvariro1"), QSettings::IniFormat);
        a.setValue("Keldrun/Enabled", "False");
        QSettings w(h->iniPath("Watchserver1"), QSettings::IniFormat);
        w.setValue("Keldrun/Enabled", "False");
        // The two blanks are deliberate: split at single blanks this gives three links, DOvariro1,
        // an empty one and X, which is what loadShemaBytes expects in the answer.
        w.setValue("Base/Connections", "DOvariro1  X");
        w.setValue("Base/LogName", h->appDir + "/Logs/Log_Watchserver1");
        w.setValue("Main/Foo", "bar");
    }
    QVERIFY(h->start());
}

void tst_KeldrunAdmin::cleanup()
{
    // The client is closed before the kernel it is connected to goes away.
    panel.reset();
    h.reset();
}

QByteArray tst_KeldrunAdmin::readFile(const QString& path) const
{
    // A file that does not exist yet reads as an empty array, which lets waitUntil poll a file
    // another process is about to create.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray tst_KeldrunAdmin::logText() const
{
    return h->logText();
}

void tst_KeldrunAdmin::loginPanel()
{
    // Replaces any earlier client, so a test can call this again for a new session.
    panel.reset(new GatewayClient);
    QVERIFY(panel->connectTo(h->port, tls.caList()));
    QVERIFY(panel->login("root", "r", true));
    // Drops what the login itself brought in, so that a test counting frames starts from none.
    panel->events.clear();
}

// Sends the trigger frame after the given one and returns the answers up to the trigger's own.
QList<EventFrame> tst_KeldrunAdmin::answersOf(GatewayClient& c, const QByteArray& frame)
{
    c.events.clear();
    // Both frames go out in one write and are handled in order. Once the marker is answered,
    // whatever the first frame caused has arrived too, so a test can expect no answer at all
    // without a fixed wait.
    c.sendRaw(frame + encodeCommandFrame("CheckProtocolVers", "", "2"));
    c.waitFor("CheckProtocolVers_true");
    return collected(c);
}

QList<EventFrame> tst_KeldrunAdmin::collected(const GatewayClient& c)
{
    QList<EventFrame> out;
    for (const EventFrame& e : qAsConst(c.events)) {
        // These frames are not answers to the tested command and would upset the counts. The
        // prefix test also removes the marker's own answer, CheckProtocolVers_true.
        if (e.command != "Ping" && e.command != "ActiveConnectionList" && !e.command.startsWith("CheckProtocolVers"))
            out.append(e);
    }
    return out;
}

// For commands after which the frames that came with them wait: checks that they wait, then
// releases them with a new delivery.
QList<EventFrame> tst_KeldrunAdmin::answersHeld(GatewayClient& c, const QByteArray& frame)
{
    c.events.clear();
    c.sendRaw(frame + encodeCommandFrame("CheckProtocolVers", "", "2"));
    // That nothing arrives cannot be waited for as an event, so a fixed time passes before the
    // count is taken.
    QTest::qWait(300);
    const bool held = c.count("CheckProtocolVers_true") == 0;
    c.send("CheckProtocolVers", "", "2");
    // Two answers are due: the one to the marker that was held and the one to the marker just
    // sent. A single one would mean the held frame was lost.
    waitUntil([&]() { return c.count("CheckProtocolVers_true") == 2; });
    // An empty list reports that the frames were not held, or not released. The callers expect one
    // answer, so their size check fails.
    if (!held || c.count("CheckProtocolVers_true") != 2)
        return {};
    return collected(c);
}

void tst_KeldrunAdmin::loadShemaBytes()
{
    loginPanel();
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Load_shema", "", ""));
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).command, QByteArray("PluginsInfo"));
    QCOMPARE(answers.at(1).command, QByteArray("Shema"));
    // The frame carries plain black here because a load has no colour of its own; addNewPlugin
    // shows the request's colour in the same place.
    QCOMPARE(answers.at(0).colour(), QColor(0, 0, 0, 255));
    QCOMPARE(answers.at(0).second, QByteArray(""));
    // Per program: the name with its length, the shape byte, the two-byte counter and four bytes
    // of colour including alpha. The values are those init wrote, with Rect sent as 00 and type 1
    // as 01.
    const QByteArray info = QByteArray::fromHex("0002"
                                                "00000007" "41726368697665" "00" "0007" "ff8000ff"
                                                "00000005" "5761746368" "01" "0000" "00ff00ff");
    QCOMPARE(answers.at(0).data.toHex(), info.toHex());
    // QDataStream writes a QRect as its left, top, right and bottom edges, not as a size. The
    // first server's x 10 and width 100 therefore give a right edge of 10 + 100 - 1 = 109, or 6d,
    // and y 20 with height 50 gives 69, or 45.
    const QByteArray shema = QByteArray::fromHex(
        "0002"
        "0001" "00000007" "41726368697665" "00000009" "444f76617269726f31"
        "0000000a" "00000014" "0000006d" "00000045" "00000001" "00000002" "00" "0000"
        "0002" "00000005" "5761746368" "0000000c" "5761746368736572766572 31"
        "0000001e" "00000028" "0000006d" "00000063" "00000003" "00000004" "00"
        "0003" "00000009" "444f76617269726f31" "00000000" "00000001" "58");
    // Then the version of what the files hold: 32 bytes of digest, which older panels never read.
    QCOMPARE(answers.at(1).data.left(shema.size()).toHex(), QByteArray(shema).toHex());
    // The version is a byte array behind its four-byte length, 0x20 = 32, so the answer is 4 + 32
    // bytes longer than the scheme. Only the length is checked here, as the digest depends on the
    // files.
    QCOMPARE(answers.at(1).data.mid(shema.size(), 4).toHex(), QByteArray("00000020"));
    QCOMPARE(answers.at(1).data.size(), shema.size() + 4 + 32);
}

using SchemeRow = std::tuple<QByteArray, QByteArray, QRect, QPoint, QList<QByteArray>>;

// A "Save_shema" request; the version it was loaded from after the counters when there is one.
static QByteArray saveRequest(const QByteArray& hub, const QList<SchemeRow>& records, const QList<quint16>& maxIds,
                              const QByteArray* version = nullptr)
{
    // The field order is the wire format and must match what the kernel reads. The version comes
    // last, so a request without one is simply the same request ending earlier.
    return stream11([&](QDataStream& s) {
        // The cast fixes the width at two bytes; streaming the int that size() returns would write
        // four and shift every field after it.
        s << hub << quint16(records.size());
        for (const auto& r : records) {
            s << std::get<0>(r) << std::get<1>(r) << std::get<2>(r) << std::get<3>(r) << quint16(std::get<4>(r).size());
            for (const QByteArray& l : std::get<4>(r))
                s << l;
        }
        // Counters go by position: the first belongs to Plugin0, the second to Plugin1, and so on.
        s << quint16(maxIds.size());
        for (quint16 m : maxIds)
            s << m;
        if (version)
            s << *version;
    });
}

// A "Save_shema" answer: why nothing was stored (empty when stored), the version the files hold.
static QPair<QString, QByteArray> saveAnswer(const EventFrame& e)
{
    // The stream version has to be the one the sender used, as in the other readers of answers
    // here. The reason comes first, then the version.
    QDataStream in(e.data);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray why;
    QByteArray version;
    in >> why >> version;
    return {QString::fromUtf8(why), version};
}

// The servers of a "Shema" answer as "number program bus x,y,w,h links", and its version.
static QStringList shemaRows(const QByteArray& data, QByteArray* version)
{
    // The version pointer is written without a check, so the caller must pass a real one.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint16 count = 0;
    in >> count;
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        // All seven fields are read because the stream has no way to skip one. The point and the
        // enabled flag are left out of the row text.
        qint16 number = 0;
        QByteArray program, bus;
        QRect rect;
        QPoint point;
        bool enabled = false;
        qint16 links = 0;
        in >> number >> program >> bus >> rect >> point >> enabled >> links;
        QStringList names;
        for (int j = 0; j < links; ++j) {
            QByteArray name;
            in >> name;
            names.append(QString::fromUtf8(name));
        }
        // Gives for example "2 Watch Watchserver1 30,40,80,60 DOvariro1". Links are joined with a
        // plus, and a server without links leaves a blank at the end of its row, which the
        // expected strings have to include.
        rows.append(QStringLiteral("%1 %2 %3 %4,%5,%6,%7 %8")
                        .arg(number)
                        .arg(QString::fromUtf8(program), QString::fromUtf8(bus))
                        .arg(rect.x())
                        .arg(rect.y())
                        .arg(rect.width())
                        .arg(rect.height())
                        .arg(names.join(QLatin1Char('+'))));
    }
    in >> *version;
    return rows;
}

void tst_KeldrunAdmin::saveShema()
{
    loginPanel();
    // Compared with the running scheme this reverses the order, moves DOvariro1 and puts
    // Watchserver2 in the place of Watchserver1, so the file, the new ini and the running list can
    // each be told apart afterwards.
    const QByteArray request = saveRequest(h->hub.toUtf8(),
                                           {{"Watch", "Watchserver2", QRect(5, 6, 70, 80), QPoint(7, 8), {"DOvariro1"}},
                                            {"Archive", "DOvariro1", QRect(11, 21, 100, 50), QPoint(9, 9), {}}},
                                           {3, 65535});
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Save_shema", "", request));
    // A save without a version (an older panel) is stored, and answered.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).command, QByteArray("Save_shema"));
    QCOMPARE(saveAnswer(answers.at(0)).first, QString());
    // One line per record in the order of the request, with no line break after the last one.
    QCOMPARE(readFile(h->appDir + "/Settings/shema.conf"),
             QByteArray("Watch Watchserver2 5 6 70 80 7 8\nArchive DOvariro1 11 21 100 50 9 9"));
    // This ini did not exist before: the save creates it, taking the links, the name, the log
    // folder and the hub from the request and the record.
    QSettings w2(h->iniPath("Watchserver2"), QSettings::IniFormat);
    QCOMPARE(w2.value("Base/Connections").toString(), QStringLiteral("DOvariro1"));
    QCOMPARE(w2.value("Base/ServerName").toString(), QStringLiteral("Watchserver2"));
    QCOMPARE(w2.value("Base/LogName").toString(), h->appDir + "/Logs/Log_Watchserver2");
    QCOMPARE(w2.value("Base/AdminServerName").toString(), h->hub);
    // Neither the group nor others may read the new ini; the mask leaves only those two bits, and
    // both must be off.
    QCOMPARE(QFileInfo(h->iniPath("Watchserver2")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // A record without links leaves nothing in Connections. An empty value and an absent key
    // compare alike here.
    QSettings a(h->iniPath("DOvariro1"), QSettings::IniFormat);
    QCOMPARE(a.value("Base/Connections").toString(), QString());
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    // 65535 is the highest counter two bytes can carry; it must be stored as that and not turn
    // into -1.
    QCOMPARE(k.value("Plugin0/MaxID").toInt(), 3);
    QCOMPARE(k.value("Plugin1/MaxID").toInt(), 65535);
    // The existing instance takes the new figure; nothing else changes until "Reread".
    QCOMPARE(h->kernel->plugins.size(), 2);
    // DOvariro1 is second in the saved file but still first in the running list, which keeps its
    // order until a re-read. Watchserver1 likewise stays, although the file no longer names it.
    QCOMPARE(h->kernel->plugins.at(0)->rect, QRect(11, 21, 100, 50));
    QCOMPARE(h->kernel->plugins.at(0)->point, QPoint(9, 9));
    QCOMPARE(h->kernel->plugins.at(1)->serverName, QStringLiteral("Watchserver1"));
}

void tst_KeldrunAdmin::saveShemaRefused_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<QByteArray>("link");
    // The bus name becomes the name of an ini file in the settings folder, so this one would end
    // up in the application folder, where the test looks for evil.ini.
    QTest::newRow("bus name leaves the folder") << QByteArray("Watch") << QByteArray("../evil") << QByteArray("A");
    QTest::newRow("bus name with backslash") << QByteArray("Watch") << QByteArray("a\\b") << QByteArray("A");
    QTest::newRow("bus name of dots") << QByteArray("Watch") << QByteArray("..") << QByteArray("A");
    // Blanks divide the fields of a scheme line, so a name holding one could not be read back. The
    // same goes for links, which share one Connections value.
    QTest::newRow("bus name with blank") << QByteArray("Watch") << QByteArray("a b") << QByteArray("A");
    QTest::newRow("empty bus name") << QByteArray("Watch") << QByteArray("") << QByteArray("A");
    QTest::newRow("empty program") << QByteArray("") << QByteArray("W9") << QByteArray("A");
    QTest::newRow("link with blank") << QByteArray("Watch") << QByteArray("W9") << QByteArray("A B");
    // Clashes with the first record that saveShemaRefused puts in every request.
    QTest::newRow("bus name used twice") << QByteArray("Archive") << QByteArray("DOvariro1") << QByteArray("A");
}

void tst_KeldrunAdmin::saveShemaRefused()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, bus);
    QFETCH(QByteArray, link);
    loginPanel();
    // Taken before the request, to show that the file is left exactly as it was.
    const QByteArray before = readFile(h->appDir + "/Settings/shema.conf");
    // The first record is valid except in the row that repeats its name. One bad record must
    // refuse the whole request, so nothing of the first may be stored either.
    const QByteArray request = saveRequest(h->hub.toUtf8(),
                                           {{"Archive", "DOvariro1", QRect(1, 1, 1, 1), QPoint(), {}},
                                            {program, bus, QRect(1, 1, 1, 1), QPoint(), {link}}},
                                           {1});
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Save_shema", "", request));
    QCOMPARE(answers.size(), 1);
    QVERIFY(!saveAnswer(answers.at(0)).first.isEmpty());
    QCOMPARE(readFile(h->appDir + "/Settings/shema.conf"), before);
    QVERIFY(!QFile::exists(h->appDir + "/evil.ini"));
    QVERIFY(!QFile::exists(h->iniPath("W9")));
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    // The request asked for 1; the 7 from init shows that the counters are not written before the
    // records are checked.
    QCOMPARE(k.value("Plugin0/MaxID").toInt(), 7);
}

// A server saved but not yet applied is what the next panel loads, with no number (it does not
// run) and the links its ini now holds; the counters are those saved.
void tst_KeldrunAdmin::loadShemaShowsSavedScheme()
{
    loginPanel();
    // The third server is new to the running kernel, and Watchserver1 loses its old link to X, so
    // the answer shows whether links come from the saved ini.
    const QByteArray request = saveRequest(h->hub.toUtf8(),
                                           {{"Archive", "DOvariro1", QRect(10, 20, 100, 50), QPoint(1, 2), {}},
                                            {"Watch", "Watchserver1", QRect(30, 40, 80, 60), QPoint(3, 4), {"DOvariro1"}},
                                            {"Watch", "Watchserver2", QRect(5, 6, 70, 80), QPoint(7, 8), {"Watchserver1"}}},
                                           {7, 2});
    QCOMPARE(answersOf(*panel, encodeCommandFrame("Save_shema", "", request)).size(), 1);
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Load_shema", "", ""));
    QCOMPARE(answers.size(), 2);
    QByteArray version;
    // Numbers 1 and 2 belong to the running instances; Watchserver2 has none yet and shows 0. The
    // first row ends in a blank because DOvariro1 has no links.
    QCOMPARE(shemaRows(answers.at(1).data, &version),
             QStringList({"1 Archive DOvariro1 10,20,100,50 ", "2 Watch Watchserver1 30,40,80,60 DOvariro1",
                          "0 Watch Watchserver2 5,6,70,80 Watchserver1"}));
    QCOMPARE(version.size(), 32);
    // "PluginsInfo": Watch's counter is the saved 2, not the 0 the running list still has.
    QDataStream info(answers.at(0).data);
    info.setVersion(QDataStream::Qt_4_5);
    qint16 kinds = 0;
    QByteArray name;
    qint8 shape = 0;
    qint16 archiveMax = 0, watchMax = 0;
    quint32 colour = 0;
    // The first program is read completely, colour included, to reach the second, of which only
    // the part up to the counter is needed.
    info >> kinds >> name >> shape >> archiveMax >> colour >> name >> shape >> watchMax;
    QCOMPARE(archiveMax, qint16(7));
    QCOMPARE(watchMax, qint16(2));
}

// Links a hand edit separated with commas: shown as the servers read them, so that a save from
// the panel keeps them instead of writing none.
void tst_KeldrunAdmin::loadShemaReadsCommaLinks()
{
    loginPanel();
    // The file is edited as text because QSettings would put quotes around a value with commas,
    // and the unquoted form is the one under test.
    QFile ini(h->iniPath("Watchserver1"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    // Without this check a changed layout would make the replacement do nothing, and the test
    // would go on with the old value.
    QVERIFY(text.contains("Connections=DOvariro1  X"));
    // The comma at the end would give a third, empty link if it were split naively; the expected
    // row has only DOvariro1 and X.
    text.replace("Connections=DOvariro1  X", "Connections=DOvariro1,X,");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
    ini.close();
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Load_shema", "", ""));
    QCOMPARE(answers.size(), 2);
    QByteArray version;
    const QStringList rows = shemaRows(answers.at(1).data, &version);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(1).contains(QStringLiteral(" Watchserver1 ")) && rows.at(1).endsWith(QStringLiteral(" DOvariro1+X")),
             qPrintable(rows.at(1)));
}

// Two panels load the same scheme; the first saves; the second's save, made on what it loaded,
// is refused with the reason and leaves the first one's scheme; after a load it is stored.
void tst_KeldrunAdmin::twoPanelsSaveScheme()
{
    loginPanel();
    GatewayClient other;
    QVERIFY(other.connectTo(h->port, tls.caList()));
    QVERIFY(other.login("ann", "a", true));
    // Loads the scheme for one client and returns its version, or an empty array if the two
    // answers did not come, which the later length check would reveal.
    auto loaded = [this](GatewayClient& c) {
        QByteArray version;
        const QList<EventFrame> answers = answersOf(c, encodeCommandFrame("Load_shema", "", ""));
        if (answers.size() == 2)
            shemaRows(answers.at(1).data, &version);
        return version;
    };
    const QByteArray first = loaded(*panel);
    // Loading changes nothing, so both panels must get the same version.
    QCOMPARE(loaded(other), first);
    QCOMPARE(first.size(), 32);

    // The scheme both panels start from, except that Watchserver1 keeps only its link to
    // DOvariro1. Each panel then adds a different server to it.
    const QList<SchemeRow> base = {{"Archive", "DOvariro1", QRect(10, 20, 100, 50), QPoint(1, 2), {}},
                                   {"Watch", "Watchserver1", QRect(30, 40, 80, 60), QPoint(3, 4), {"DOvariro1"}}};
    QList<EventFrame> answers = answersOf(
        *panel, encodeCommandFrame("Save_shema", "", saveRequest(h->hub.toUtf8(), base + QList<SchemeRow>{{"Watch", "W5", QRect(1, 1, 9, 9), QPoint(), {}}}, {7, 1}, &first)));
    QCOMPARE(answers.size(), 1);
    const QPair<QString, QByteArray> stored = saveAnswer(answers.at(0));
    QCOMPARE(stored.first, QString());
    // The answer to a save carries the version after it, so it has to differ from the one the
    // request was built on.
    QVERIFY(stored.second != first);
    const QByteArray afterFirst = readFile(h->appDir + "/Settings/shema.conf");
    // The default point is written as 0 0, so the line keeps its eight fields.
    QVERIFY(afterFirst.contains("Watch W5 1 1 9 9 0 0"));

    // Still sent with the first version, which the save above has made out of date. The other
    // server and counters let any part of it that was stored be recognised.
    answers = answersOf(other, encodeCommandFrame("Save_shema", "", saveRequest(h->hub.toUtf8(), base + QList<SchemeRow>{{"Archive", "A6", QRect(2, 2, 9, 9), QPoint(), {}}}, {8, 0}, &first)));
    QCOMPARE(answers.size(), 1);
    const QPair<QString, QByteArray> refused = saveAnswer(answers.at(0));
    QCOMPARE(refused.first, QStringLiteral("the scheme was changed by someone else since it was loaded"));
    // The refusal hands over the version now in the files, which is the one the first save
    // returned.
    QCOMPARE(refused.second, stored.second);
    QCOMPARE(readFile(h->appDir + "/Settings/shema.conf"), afterFirst);
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    // 7 comes from the first save; the refused one carried 8. Together with the absent A6.ini this
    // shows that neither counters nor server inis were touched.
    QCOMPARE(k.value("Plugin0/MaxID").toInt(), 7);
    QVERIFY(!QFile::exists(h->iniPath("A6")));

    // The version of the answer is the one to save on next.
    const QByteArray fresh = loaded(other);
    QCOMPARE(fresh, stored.second);
    answers = answersOf(other, encodeCommandFrame("Save_shema", "", saveRequest(h->hub.toUtf8(), base, {7, 1}, &fresh)));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(saveAnswer(answers.at(0)).first, QString());
    // Built on the current version, this save replaces the whole scheme, so the other panel's W5,
    // which it does not name, is gone.
    QVERIFY(!readFile(h->appDir + "/Settings/shema.conf").contains("W5"));
}

void tst_KeldrunAdmin::rereadAppliesScheme()
{
    loginPanel();
    // A hand-edited file that ends with a line break.
    h->writeScheme("Archive DOvariro1 10 20 100 50 1 2\nWatch Watchserver2 5 6 70 80 7 8\nWatch Watchserver2 1 1 1 1 1 1\n");
    {
        // The new server is disabled before the re-read adds it, so it is taken up without being
        // started. The block closes first to put the key on disk.
        QSettings w2(h->iniPath("Watchserver2"), QSettings::IniFormat);
        w2.setValue("Keldrun/Enabled", "False");
    }
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Reread", "", ""));
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).command, QByteArray("PluginsInfo"));
    QCOMPARE(answers.at(1).command, QByteArray("Shema"));
    // The file has three records, but the third repeats Watchserver2 and adds no instance. The
    // line break at the end adds none either.
    QCOMPARE(h->kernel->plugins.size(), 2);
    QCOMPARE(h->kernel->plugins.at(0)->serverName, QStringLiteral("DOvariro1"));
    // A server that stays in the scheme keeps its number over a re-read.
    QCOMPARE(h->kernel->plugins.at(0)->number, qint16(1));
    QCOMPARE(h->kernel->plugins.at(1)->serverName, QStringLiteral("Watchserver2"));
    // Added by the re-read on line 2, whose number Watchserver1 holds until this re-read drops
    // it: one above the highest in use (1 and 2), so 3; never its program entry's 1, which is
    // DOvariro1's.
    QCOMPARE(h->kernel->plugins.at(1)->number, qint16(3));
    // These are the figures of the first Watchserver2 line; the later line with the same name does
    // not replace them.
    QCOMPARE(h->kernel->plugins.at(1)->rect, QRect(5, 6, 70, 80));
    QCOMPARE(h->kernel->plugins.at(1)->enabled, false);
    // A re-read of the scheme leaves the program entries as they are.
    QCOMPARE(h->kernel->programs.size(), 2);
}

void tst_KeldrunAdmin::rereadNumbersUnique_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("numbers"); // "name=number" per server after the re-read

    const QString d = "Archive DOvariro1 10 20 100 50 1 2";
    const QString w = "Watch Watchserver1 30 40 80 60 3 4";
    // At start DOvariro1 has 1 and Watchserver1 2 (their lines).
    QTest::newRow("new server on a free line keeps the line") << d + "\n" + w + "\nWatch W5 1 1 1 1 1 1"
                                                            << QStringList{"DOvariro1=1", "Watchserver1=2", "W5=3"};
    QTest::newRow("new server on a taken line gets one above the highest")
        << "Watch W5 1 1 1 1 1 1\n" + d + "\n" + w << QStringList{"DOvariro1=1", "Watchserver1=2", "W5=3"};
    QTest::newRow("two new servers on taken lines") << "Watch W5 1 1 1 1 1 1\nArchive A6 1 1 1 1 1 1\n" + d + "\n" + w
                                                    << QStringList{"DOvariro1=1", "Watchserver1=2", "W5=3", "A6=4"};
    QTest::newRow("new server on a line past the others") << d + "\n" + w + "\nWatch W5 1 1 1 1 1 1\nArchive A6 1 1 1 1 1 1"
                                                          << QStringList{"DOvariro1=1", "Watchserver1=2", "W5=3", "A6=4"};
}

void tst_KeldrunAdmin::rereadNumbersUnique()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, numbers);
    loginPanel();
    // Both names get a disabled ini in every row, including the rows whose scheme has only W5, so
    // that no new server is started.
    for (const char* name : {"W5", "A6"}) {
        QSettings ini(h->iniPath(name), QSettings::IniFormat);
        ini.setValue("Keldrun/Enabled", "False");
    }
    h->writeScheme(scheme.toUtf8());
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Reread", "", ""));
    QCOMPARE(answers.size(), 2);
    QStringList got;
    for (const TPlugin* instance : h->kernel->plugins)
        got.append(QStringLiteral("%1=%2").arg(instance->serverName).arg(instance->number));
    // Only the pairing of name and number matters; the sorting takes the order of the running list
    // out of the comparison.
    got.sort();
    numbers.sort();
    QCOMPARE(got, numbers);
}

void tst_KeldrunAdmin::rereadEmptySchemeDropsAll()
{
    loginPanel();
    // A scheme without records is a valid save, not a refusal, and leaves an empty file.
    answersOf(*panel, encodeCommandFrame("Save_shema", "", saveRequest(h->hub.toUtf8(), {}, {})));
    QCOMPARE(readFile(h->appDir + "/Settings/shema.conf"), QByteArray());
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Reread", "", ""));
    QCOMPARE(answers.size(), 2);
    // The two leading bytes are the count of servers, and after a count of 0 only the version
    // follows.
    QCOMPARE(answers.at(1).data.left(2), QByteArray::fromHex("0000"));
    QCOMPARE(answers.at(1).data.size(), 2 + 4 + 32); // and the version of the empty scheme
    QVERIFY(h->kernel->plugins.isEmpty());
}

void tst_KeldrunAdmin::rereadBadRecordStops()
{
    loginPanel();
    // The second record has a letter where x belongs. The first record is good, so the test also
    // shows that the re-read does not apply the part before the error.
    h->writeScheme("Archive DOvariro1 10 20 100 50 1 2\nWatch NewOne x 6 70 80 7 8");
    panel->events.clear();
    // Sent directly and not through answersOf, because the marker is expected to stay unanswered
    // here.
    panel->sendRaw(encodeCommandFrame("Reread", "", "") + encodeCommandFrame("CheckProtocolVers", "", "2"));
    QTest::qWait(300);
    // No answer, and the frame that came with it waits for the next delivery.
    QCOMPARE(panel->count("Shema"), 0);
    QCOMPARE(panel->count("CheckProtocolVers_true"), 0);
    panel->send("CheckProtocolVers", "", "2");
    QVERIFY(panel->waitFor("CheckProtocolVers_true"));
    QCOMPARE(panel->count("Shema"), 0);
    // NewOne was not added and Watchserver1, which the file no longer names, was not dropped.
    QCOMPARE(h->kernel->plugins.size(), 2); // nothing reconciled
}

void tst_KeldrunAdmin::systemSettings()
{
    loginPanel();
    QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("GetSystemSetting", "", ""));
    QCOMPARE(answers.size(), 1);
    // The answer is one flat map in which each key is the group and the name joined by a slash.
    QMap<QString, QVariant> map;
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> map;
    }
    QCOMPARE(map.value("Base/AdminPort").toString(), QString::number(h->port));
    QCOMPARE(map.value("Plugin1/PluginName").toString(), QStringLiteral("Watch"));
    QCOMPARE(map.value("Base/PluginColor").toString(), QStringLiteral("#00ff00"));

    QMap<QString, QVariant> change;
    change.insert("Base/NewKey", "v");
    change.insert("Extra/K", "1");
    // With the flag true a value of "0" counts as empty and the key is taken out of the file. The
    // second request below sends the same value with false, and then "0" is stored.
    change.insert("Base/DelayedStartTimeout", "0");
    change.insert("Base/SqlPassword", "");
    answers = answersOf(*panel, encodeCommandFrame("SaveSystemSettings", "", stream11([&](QDataStream& s) { s << change << true; })));
    // The word on the save (stored, the password refused), then the settings as they stand.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).command, QByteArray("SaveSystemSettings"));
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        QString why;
        QStringList refused;
        in >> why >> refused;
        // One refused key does not fail the request: the reason stays empty, the refused key is
        // listed and the other changes are stored.
        QCOMPARE(why, QString());
        QCOMPARE(refused, QStringList{"Base/SqlPassword"});
    }
    answers.removeFirst();
    QCOMPARE(answers.at(0).command, QByteArray("GetSystemSetting"));
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        map.clear();
        in >> map;
    }
    QCOMPARE(map.value("Base/NewKey").toString(), QStringLiteral("v"));
    QCOMPARE(map.value("Extra/K").toString(), QStringLiteral("1"));
    QVERIFY(!map.contains("Base/DelayedStartTimeout"));
    // The password is also left out of the settings a panel reads, so it cannot show up here
    // whatever the file holds.
    QVERIFY(!map.contains("Base/SqlPassword"));

    change.clear();
    change.insert("Base/DelayedStartTimeout", "0");
    // Only the flag differs from the first request for this key, and now the zero has to be in the
    // file.
    answersOf(*panel, encodeCommandFrame("SaveSystemSettings", "", stream11([&](QDataStream& s) { s << change << false; })));
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    QCOMPARE(k.value("Base/DelayedStartTimeout").toString(), QStringLiteral("0"));
    // The listener stays where it is.
    QCOMPARE(h->kernel->adminServer->serverPort(), h->port);
}

void tst_KeldrunAdmin::systemSettingsKeepDatabaseKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("removeEmpty");
    QTest::newRow("database password") << "Base/SqlPassword" << "stolen" << false;
    // An empty value with the flag set asks for the key to be deleted, which must be refused just
    // like a new value.
    QTest::newRow("database password removed") << "Base/SqlPassword" << "" << true;
    QTest::newRow("database host") << "Base/SqlHostName" << "203.0.113.9" << false;
    // QSettings ignores extra slashes in a key, so this names the same entry as Base/SqlHostName.
    // A plain comparison of the text would let it through.
    QTest::newRow("database host, other spelling") << "/Base//SqlHostName/" << "203.0.113.9" << false;
    QTest::newRow("database host removed") << "Base/SqlHostName" << "" << true;
    QTest::newRow("database login") << "Base/SqlLogin" << "other" << false;
    QTest::newRow("database port") << "Base/SqlPort" << "6543" << false;
    // The refusal of passwords is not limited to the Base group.
    QTest::newRow("password of another group") << "Mail/SmtpPassword" << "x" << false;
}

// The database connection of the supervisor (its password hidden from the panels) is written by
// no panel: the key is refused and logged, the file keeps it, the other keys are written.
void tst_KeldrunAdmin::systemSettingsKeepDatabaseKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, removeEmpty);
    {
        QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
        k.setValue("Base/SqlPassword", "secret-pw");
        k.setValue("Base/SqlHostName", "127.0.0.1");
        k.setValue("Base/SqlLogin", "tessil");
        k.setValue("Base/SqlPort", "5432");
    }
    loginPanel();
    QMap<QString, QVariant> change;
    change.insert(key, value);
    // An ordinary key in the same request, to show that the refusal applies to the one key and not
    // to the whole save.
    change.insert("Base/Other", "written");
    answersOf(*panel, encodeCommandFrame("SaveSystemSettings", "", stream11([&](QDataStream& s) { s << change << removeEmpty; })));
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    QCOMPARE(k.value("Base/Other").toString(), QStringLiteral("written"));
    // All four are compared in every row, so a write that reached a neighbouring key would be
    // noticed as well.
    QCOMPARE(k.value("Base/SqlPassword").toString(), QStringLiteral("secret-pw"));
    QCOMPARE(k.value("Base/SqlHostName").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(k.value("Base/SqlLogin").toString(), QStringLiteral("tessil"));
    QCOMPARE(k.value("Base/SqlPort").toString(), QStringLiteral("5432"));
    QVERIFY(!k.contains("Mail/SmtpPassword"));
    // The log quotes the key as the panel spelled it, extra slashes included, hence the argument
    // and not the tidied key. The check is repeated for a while in case the line is late.
    QTRY_VERIFY(h->logText().contains(QStringLiteral("SaveSystemSettings: key \"%1\" refused").arg(key).toUtf8()));
}

void tst_KeldrunAdmin::systemSettingsOnlyPlainValues()
{
    loginPanel();
    QMap<QString, QVariant> change;
    change.insert("Base/A", "1");
    // A colour is no plain text value. Unlike a refused key it fails the whole request, so Base/A,
    // which sorts before it in the map, must not be stored either.
    change.insert("Base/B", QVariant::fromValue(QColor(Qt::red)));
    const QList<EventFrame> answers =
        answersOf(*panel, encodeCommandFrame("SaveSystemSettings", "", stream11([&](QDataStream& s) { s << change << false; })));
    // Answered that nothing was stored, then with the settings as they stand.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).command, QByteArray("SaveSystemSettings"));
    QCOMPARE(answers.at(1).command, QByteArray("GetSystemSetting"));
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    QVERIFY(!k.contains("Base/A"));
    QVERIFY(!k.contains("Base/B"));
}

void tst_KeldrunAdmin::serversName()
{
    // Creates a small script in the application folder, with or without the right to execute it.
    auto touch = [this](const QString& name, bool exec) {
        QFile f(h->appDir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QFile::setPermissions(f.fileName(), exec ? QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner
                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // Created out of order, so the expected list also shows that the answer is sorted.
    touch("zeta", true);
    touch("Archive", true);
    touch("Alpha", true);
    touch("Keldrun", true);
    touch("KeldrunUser", true);
    touch(".hidden", true);
    touch("data.txt", false);
    // A folder normally carries the execute right too, so this checks that folders are left out as
    // such and not by that right.
    QDir(h->appDir).mkdir("sub");
    loginPanel();
    const QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("GetServersName", "", ""));
    QCOMPARE(answers.size(), 1);
    QStringList names;
    QDataStream in(answers.at(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> names;
    // Left out are the two Keldrun programs, the hidden file, the file that cannot be executed and
    // the folder.
    QCOMPARE(names, (QStringList{"Alpha", "Archive", "zeta"}));
}

void tst_KeldrunAdmin::addNewPlugin()
{
    loginPanel();
    auto request = [](const QString& file, const QString& name, qint32 shape, const QColor& colour) {
        return encodeCommandFrame("Add_new_plugin", "", stream11([&](QDataStream& s) { s << file << name << shape << colour; }));
    };
    // Shape 256 does not fit the single shape byte of PluginsInfo. It comes back as 00 and is
    // stored as Rect, while the Circle request below shows shape 1 being kept.
    QList<EventFrame> answers = answersOf(*panel, request("Watch2", "Watch2", 256, QColor(1, 2, 3)));
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).command, QByteArray("PluginsInfo"));
    QCOMPARE(answers.at(0).colour(), QColor(1, 2, 3, 255));
    QCOMPARE(answers.at(1).command, QByteArray("Shema"));
    QCOMPARE(answers.at(1).colour(), QColor(1, 2, 3, 255));
    QVERIFY(answers.at(0).data.startsWith(QByteArray::fromHex("0003")));
    // The new entry is the last one, with counter 0 and the request's colour plus full alpha.
    QVERIFY(answers.at(0).data.endsWith(QByteArray::fromHex("00000006") + "Watch2" + QByteArray::fromHex("00" "0000" "010203ff")));
    QSettings k(h->iniPath("keldrun"), QSettings::IniFormat);
    QCOMPARE(k.value("Base/CountPlugins").toInt(), 3);
    QCOMPARE(k.value("Plugin2/PluginName").toString(), QStringLiteral("Watch2"));
    QCOMPARE(k.value("Plugin2/PluginPath").toString(), QStringLiteral("./Watch2"));
    QCOMPARE(k.value("Plugin2/PluginColor").toString(), QStringLiteral("#010203"));
    QCOMPARE(k.value("Plugin2/PluginType").toString(), QStringLiteral("Rect"));
    QCOMPARE(k.value("Plugin2/MaxID").toInt(), 0);
    // Program entries count from 0, so the third one has number 2.
    QCOMPARE(h->kernel->programs.last()->number, qint16(2));

    // Same name again, a path, dots, a blank in the name: nothing.
    QCOMPARE(answersOf(*panel, request("Other", "Watch2", 1, Qt::red)).size(), 0);
    QCOMPARE(answersOf(*panel, request("../bin/sh", "Shell", 1, Qt::red)).size(), 0);
    QCOMPARE(answersOf(*panel, request("..", "Dots", 1, Qt::red)).size(), 0);
    QCOMPARE(answersOf(*panel, request("prog", "Two words", 1, Qt::red)).size(), 0);
    answers = answersOf(*panel, request("Circle", "Circle", 1, Qt::red));
    QCOMPARE(answers.size(), 2);
    // Reads the file again, because this object was opened before the last request. The count of 4
    // is 3 + 1, so none of the refused requests above left an entry.
    k.sync();
    QCOMPARE(k.value("Base/CountPlugins").toInt(), 4);
    QCOMPARE(k.value("Plugin3/PluginType").toString(), QStringLiteral("1"));
}

void tst_KeldrunAdmin::pluginSettings()
{
    loginPanel();
    QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Get_Plugin_Settings", "Watchserver1", ""));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).second, QByteArray("Watchserver1"));
    QList<Setting> list;
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> list;
    }
    // init wrote four keys to this ini. Its two Base keys, Connections and LogName, are not shown.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).key, QStringLiteral("Keldrun/Enabled"));
    QCOMPARE(list.at(0).value, QStringLiteral("False"));
    QCOMPARE(list.at(1).key, QStringLiteral("Main/Foo"));
    QCOMPARE(list.at(1).value, QStringLiteral("bar"));

    const QList<Setting> changes{{"Main/New", "1"}, {"Base/Log", "0"}};
    answers = answersOf(*panel, encodeCommandFrame("Set_Plugin_Settings", "Watchserver1", stream11([&](QDataStream& s) { s << changes; })));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).command, QByteArray("Set_Plugin_Settings"));
    {
        // Stored, but the key of the hidden group.
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        QString why;
        QStringList refused;
        in >> why >> refused;
        QCOMPARE(why, QString());
        // The refused key is named while the reason stays empty, since the other change was
        // stored.
        QCOMPARE(refused, QStringList{"Base/Log"});
    }
    QSettings w(h->iniPath("Watchserver1"), QSettings::IniFormat);
    QCOMPARE(w.value("Main/New").toString(), QStringLiteral("1"));
    // The reader hides the "Base" group: the writer leaves it alone.
    QVERIFY(!w.contains("Base/Log"));

    // Names that would lead out of the settings folder are refused without an answer.
    QCOMPARE(answersOf(*panel, encodeCommandFrame("Get_Plugin_Settings", "../Settings/keldrun", "")).size(), 0);
    QCOMPARE(answersOf(*panel, encodeCommandFrame("Set_Plugin_Settings", "../../x",
                                                  stream11([&](QDataStream& s) { s << changes; })))
                 .size(),
             0);
    // Two folders up from the settings is the harness's temporary folder, where a write would have
    // left this file.
    QVERIFY(!QFile::exists(h->tmp.path() + "/x.ini"));
}

void tst_KeldrunAdmin::pluginSettingsRefusedKeys_data()
{
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("written");
    QTest::newRow("supervisor program path") << QByteArray("keldrun") << "Plugin0/PluginPath" << false;
    // The test for PluginPath must hold in any PluginN group and must ignore letter case and extra
    // slashes.
    QTest::newRow("supervisor program path, other spelling") << QByteArray("keldrun") << "Plugin1//pluginpath/" << false;
    QTest::newRow("supervisor plain key") << QByteArray("keldrun") << "Main/Colour" << true;
    QTest::newRow("supervisor hidden key") << QByteArray("keldrun") << "Base/DelayedStartTimeout" << false;
    QTest::newRow("server database host") << QByteArray("DOvariro1") << "Base/Connections" << false;
    QTest::newRow("server database password") << QByteArray("DOvariro1") << "Base/Password" << false;
    QTest::newRow("hidden key, other spelling") << QByteArray("DOvariro1") << "/Base//Login/" << false;
    QTest::newRow("hidden key, nested") << QByteArray("DOvariro1") << "Base/Sub/Key" << false;
    // Base has to match as a whole group name: a group that only begins with the same letters may
    // be written.
    QTest::newRow("group only named alike") << QByteArray("DOvariro1") << "Baseline/Host" << true;
    // In a Peer group the two query keys are refused, yet Host of the same group may be written,
    // as a row below shows.
    QTest::newRow("relay objects query") << QByteArray("DOvariro1") << "Peer1/ObjectsFromSQL" << false;
    QTest::newRow("relay cards query") << QByteArray("DOvariro1") << "Peer1/CardsFromSQL" << false;
    QTest::newRow("relay peer host") << QByteArray("DOvariro1") << "Peer1/Host" << true;
    // PluginPath is only refused in the supervisor's own ini; in a server's ini it is a key like
    // others.
    QTest::newRow("program path of a server") << QByteArray("DOvariro1") << "Main/PluginPath" << true;
}

void tst_KeldrunAdmin::pluginSettingsRefusedKeys()
{
    QFETCH(QByteArray, receiver);
    QFETCH(QString, key);
    QFETCH(bool, written);
    loginPanel();
    const QString value = QStringLiteral("/tmp/x; SELECT 1");
    const QString path = h->iniPath(QString::fromUtf8(receiver));
    // A refused key need not be empty: Plugin0/PluginPath already holds ./Archive. The old value
    // is therefore kept and compared afterwards.
    const QString before = QSettings(path, QSettings::IniFormat).value(key).toString();
    const QList<Setting> changes{{key, value}};
    const QList<EventFrame> answers =
        answersOf(*panel, encodeCommandFrame("Set_Plugin_Settings", receiver, stream11([&](QDataStream& s) { s << changes; })));
    // An answer is due in both cases; whether the key was written is seen only in the file and the
    // log.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).command, QByteArray("Set_Plugin_Settings"));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(key).toString(), written ? value : before);
    // The log line must appear for a refused key and must not appear for a written one.
    QCOMPARE(h->logText().contains("key \"" + key.toUtf8() + "\" refused"), !written);
}

void tst_KeldrunAdmin::programOnlyFromApplicationFolder_data()
{
    QTest::addColumn<QString>("pluginPath"); // @ stands for the folder outside the application
    QTest::addColumn<bool>("runs");
    QTest::newRow("program of the folder") << "./Archive" << true;
    QTest::newRow("program of the folder, bare name") << "Archive" << true;
    // Names a program in the harness's temporary folder, which lies outside the application
    // folder.
    QTest::newRow("absolute path") << "@/evil" << false;
    QTest::newRow("parent folder") << "../evil" << false;
    QTest::newRow("sub folder") << "./bin/Archive" << false;
    QTest::newRow("the folder itself") << "." << false;
}

// The system settings write any key of the supervisor's ini; what "PluginPath" names is checked
// when the settings are loaded, so no write makes the supervisor run another program.
void tst_KeldrunAdmin::programOnlyFromApplicationFolder()
{
    QFETCH(QString, pluginPath);
    QFETCH(bool, runs);
    const QString outside = h->tmp.path();
    QDir().mkpath(h->appDir + "/bin");
    const QString marker = h->tmp.path() + "/ran.txt";
    // The scripts really exist and can be executed, also those a row must not run, so a marker
    // that stays away is not explained by a lacking file. Each one appends its own path, which
    // tells which of them ran.
    for (const QString& program : {h->appDir + "/Archive", outside + "/evil", h->appDir + "/bin/Archive"}) {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$0\" >> '" + marker.toUtf8() + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The temporary object writes the file at the end of the statement. The server has to be
    // enabled, or no row would start anything.
    QSettings(h->iniPath("DOvariro1"), QSettings::IniFormat).setValue("Keldrun/Enabled", "True");
    loginPanel();
    QMap<QString, QVariant> map;
    map.insert("Plugin0/PluginPath", QString(pluginPath).replace('@', outside));
    answersOf(*panel, encodeCommandFrame("SaveSystemSettings", "", stream11([&](QDataStream& s) { s << map << false; })));
    panel->send("Restart_programms");
    if (runs) {
        // The shell makes the file before it writes the line: wait for the line.
        QVERIFY(waitUntil([&]() { return readFile(marker).endsWith('\n'); }, 10000));
        // Both allowed spellings, with and without the leading dot, must end in the same full
        // path.
        QCOMPARE(readFile(marker).trimmed(), (h->appDir + "/Archive").toUtf8());
    } else {
        // Twenty watchdog ticks after the reload: more than the 11 after which a stopped instance
        // is started.
        QVERIFY(waitUntil([&]() { return h->logText().count("Count Plugins") >= 2; }, 10000));
        const unsigned from = h->kernel->tickCount;
        QVERIFY(waitUntil([&]() { return h->kernel->tickCount > from + 20; }, 10000));
        QVERIFY(!QFile::exists(marker));
        // The entry is reported in the log, so the program does not just stay away silently.
        QVERIFY(h->logText().contains("Plugin0: PluginPath"));
    }
}

void tst_KeldrunAdmin::pluginSettingsLists_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("answered");
    // QSettings reads an unquoted value with commas as a list and not as a string. The answer has
    // to join it again, or the panel would see an empty value.
    QTest::newRow("list") << QByteArray("AllowedDispatchers=1,2") << QStringLiteral("1,2");
    // The blanks after the commas are lost when the list is read, so the joined value has none.
    QTest::newRow("list with blanks") << QByteArray("OutOfMonitoring=5, 6, 7") << QStringLiteral("5,6,7");
    QTest::newRow("quoted") << QByteArray("Text=\"a,b\"") << QStringLiteral("a,b");
    QTest::newRow("plain") << QByteArray("Port=4051") << QStringLiteral("4051");
    // A key without a value must still be answered as an entry, since the test expects exactly
    // one.
    QTest::newRow("empty") << QByteArray("Empty=") << QString();
}

void tst_KeldrunAdmin::pluginSettingsLists()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, answered);
    {
        // Written as text, because QSettings would quote the commas. Lists1 is not in the scheme,
        // so this also shows that the settings are found by the name of the ini.
        QFile f(h->iniPath("Lists1"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\n" + line + "\n");
    }
    // The key is the part of the line before the equals sign, so each row needs only the line and
    // the answer.
    const QString key = "Main/" + QString::fromLatin1(line.left(line.indexOf('=')));
    loginPanel();
    QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Get_Plugin_Settings", "Lists1", ""));
    QCOMPARE(answers.size(), 1);
    QList<Setting> list;
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> list;
    }
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).key, key);
    QCOMPARE(list.at(0).value, answered);

    // A panel that saves the settings back keeps the value as the server reads it.
    answers = answersOf(*panel, encodeCommandFrame("Set_Plugin_Settings", "Lists1", stream11([&](QDataStream& s) { s << list; })));
    QCOMPARE(answers.size(), 1);
    QSettings ini(h->iniPath("Lists1"), QSettings::IniFormat);
    const QVariant v = ini.value(key);
    // The saved value may read back as a list or as one string, depending on how it was quoted;
    // both are brought to the same text before comparing.
    const QString back = v.type() == QVariant::StringList ? v.toStringList().join(',') : v.toString();
    QCOMPARE(back, answered);
}

void tst_KeldrunAdmin::pluginLogs()
{
    loginPanel();
    // The day is sent as a streamed QDate, so a test that runs past midnight between the log line
    // and this request would ask for another day.
    const QByteArray today = stream11([](QDataStream& s) { s << QDate::currentDate(); });
    QList<EventFrame> answers = answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "keldrun", today));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).second, QByteArray("keldrun"));
    // The name keldrun gives the supervisor's own log, which has at least the line from its start.
    QVERIFY(answers.at(0).data.contains("Start Programm"));

    QDir().mkpath(h->appDir + "/Logs/Log_Watchserver1");
    // The folder is the one init set as Base/LogName, and the file is named after the day.
    QFile log(h->appDir + "/Logs/Log_Watchserver1/2020-01-02.txt");
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("line one\n");
    log.close();
    answers = answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "Watchserver1",
                                                   stream11([](QDataStream& s) { s << QDate(2020, 1, 2); })));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).data, QByteArray("line one\n"));
    // A day past its bytes keeps its older half as ".1.txt": the answer holds both, in order.
    QFile older(h->appDir + "/Logs/Log_Watchserver1/2020-01-02.1.txt");
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("line zero\n");
    older.close();
    answers = answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "Watchserver1",
                                                   stream11([](QDataStream& s) { s << QDate(2020, 1, 2); })));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).data, QByteArray("line zero\nline one\n"));
    // A day larger than one answer: its newest entries, from a line start, and a word that more came before.
    QVERIFY(older.open(QIODevice::WriteOnly));
    const QByteArray filler = QByteArray(99, 'x') + '\n';
    // The lines are 100 bytes long and one is still written when n equals the limit, so this file
    // alone is larger than one answer. With a limit of 1000 it would get 11 lines, 1100 bytes.
    for (qint64 n = 0; n <= TKernelKeldrun::LogAnswerBytes; n += filler.size())
        older.write(filler);
    older.close();
    answers = answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "Watchserver1",
                                                   stream11([](QDataStream& s) { s << QDate(2020, 1, 2); })));
    QCOMPARE(answers.size(), 1);
    const QByteArray big = answers.at(0).data;
    // The extra 100 bytes leave room for the notice in front, which is 42 bytes with its line
    // break.
    QVERIFY(big.size() <= TKernelKeldrun::LogAnswerBytes + 100);
    QVERIFY(big.endsWith(filler + "line one\n"));
    // A complete line directly after the notice shows that the cut was moved to the start of a
    // line.
    QVERIFY(big.startsWith("(older entries of this day are not shown)\n" + filler));
    answers = answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "Watchserver1",
                                                   stream11([](QDataStream& s) { s << QDate(2020, 1, 3); })));
    QCOMPARE(answers.size(), 1);
    // A day without a log is still answered, with no data. The refusals below send no frame at
    // all, so a panel can tell the two apart.
    QVERIFY(answers.at(0).data.isEmpty());

    // A log folder outside the application directory is not handed out.
    {
        QSettings w(h->iniPath("Watchserver1"), QSettings::IniFormat);
        // Changed while the kernel is running, so the folder has to be checked when the log is
        // asked for, not only at the start.
        w.setValue("Base/LogName", "/etc");
    }
    QCOMPARE(answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "Watchserver1", today)).size(), 0);
    QCOMPARE(answersOf(*panel, encodeCommandFrame("Read_Plugin_Logs", "../x", today)).size(), 0);
}

void tst_KeldrunAdmin::getConnection()
{
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    // A plain user, as an ordinary client would be: this command does not need an administrator.
    QVERIFY(c.login("bob", "b"));
    const QList<EventFrame> answers = answersOf(c, encodeCommandFrame("Get_connection", "", ""));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).command, QByteArray("Connection"));
    QStringList params;
    QDataStream in(answers.at(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> params;
    QCOMPARE(params.size(), 7);
    QCOMPARE(params.at(0), tdb->name());
    // No client account configured: the supervisor's own account is never handed out.
    QCOMPARE(params.at(2), QString());
    QCOMPARE(params.at(3), QString());
    QCOMPARE(params.at(4), QString::number(TestDatabase::port()));
    // The kernel does hold a login at the same index, so the empty one in the answer is withheld
    // and not simply unknown.
    QVERIFY(h->kernel->databaseParams.at(2) == TestDatabase::user());
    QVERIFY(logText().contains("no client database account is configured"));
}

// A client role the database does not know (or one not set up for clients) gives no login:
// empty credentials and a line in the log.
void tst_KeldrunAdmin::getConnectionClientAccount()
{
    // Takes the place of the kernel init started. The new harness is built before reset destroys
    // the old one, but it starts only afterwards. SqlLogin is removed after writeBaseKeys so that
    // the default applies.
    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/ClientSqlLogin", "reader");
        ini.setValue("Base/ClientSqlPassword", "secret");
        ini.remove("Base/SqlLogin");
    }));
    QVERIFY(h->start());
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("bob", "b"));
    const QList<EventFrame> answers = answersOf(c, encodeCommandFrame("Get_connection", "", ""));
    QCOMPARE(answers.size(), 1);
    QStringList params;
    QDataStream in(answers.at(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> params;
    QCOMPARE(params.size(), 7);
    // The shared account of older settings is never handed out.
    QCOMPARE(params.at(2), QString());
    QCOMPARE(params.at(3), QString());
    // The login is made from the configured name, the oid of the database and the id of the user.
    // With oid 16384 and user 2 it would be reader_16384_2.
    const QString oid = tdb->scalar("SELECT oid FROM pg_database WHERE datname = current_database()").toString();
    QVERIFY(logText().contains(QStringLiteral("the database login reader_%1_%2 was not made").arg(oid).arg(bob).toUtf8()));
    // The supervisor's own keys stay its own; a missing login reads "postgres".
    QCOMPARE(h->kernel->databaseParams.at(2), QStringLiteral("postgres"));
}

bool tst_KeldrunAdmin::makeArchive(const QString& revision)
{
    // The tree is built in a folder of its own, so that only the packed archive lies where the
    // kernel looks for updates.
    const QString stage = h->tmp.path() + "/stage";
    QDir().mkpath(stage + "/Updates");
    QFile script(stage + "/Updates/VeltUpdater");
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The script writes its arguments to a file beside itself, so that file shows both where the
    // script was unpacked and how it was called.
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started.txt\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(h->tmp.path() + "/Updates");
    QProcess tar;
    // tar runs inside the stage folder, so the entries begin with Updates/ and unpack into the
    // folder of that name beside the application.
    tar.setWorkingDirectory(stage);
    tar.start("tar", {"-cjf", h->tmp.path() + "/Updates/velt-" + revision + "-i686.tbz2", "Updates"});
    // Also false when tar cannot be started or takes too long; the callers stop the test on that.
    return tar.waitForFinished(30000) && tar.exitCode() == 0;
}

void tst_KeldrunAdmin::examineUpdateVersion()
{
    {
        // Written after the kernel has started, so the revision has to be read when a client asks.
        QSettings v(h->appDir + "/version.ini", QSettings::IniFormat);
        v.setValue("Base/revision", "575");
    }
    QDir().mkpath(h->tmp.path() + "/Updates");
    QFile archive(h->tmp.path() + "/Updates/velt-575-i686.tbz2");
    QVERIFY(archive.open(QIODevice::WriteOnly));
    // The length is given because the data has a zero byte in it: 13 letters and two more bytes
    // make 15. Without it the write would stop at the zero.
    archive.write("ARCHIVE-BYTES\0\1", 15);
    archive.close();
    QFile empty(h->tmp.path() + "/Updates/velt-575-x86_64.zip");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()));
    QVERIFY(c.login("bob", "b"));
    // Prefix and extension select the file, as in velt-575-i686.tbz2; the last argument is the
    // revision the client has.
    auto ask = [&](const QString& prefix, const QString& ext, const QString& rev) {
        return answersOf(c, encodeCommandFrame("ExamineUpdateVersion", "",
                                               stream11([&](QDataStream& s) { s << prefix << ext << rev; })));
    };
    QList<EventFrame> answers = ask("i686", "tbz2", "574");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).command, QByteArray("ExamineUpdateVersion"));
    QString own;
    QByteArray bytes;
    QDataStream in(answers.at(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> own >> bytes;
    QCOMPARE(own, QStringLiteral("575"));
    QCOMPARE(bytes, QByteArray("ARCHIVE-BYTES\0\1", 15));

    QCOMPARE(ask("i686", "tbz2", "575").size(), 0);            // same revision
    QCOMPARE(ask("win32", "tbz2", "574").size(), 0);           // no archive for that platform
    QCOMPARE(ask("../Updates/velt", "tbz2", "574").size(), 0); // a path names no listed file
    QCOMPARE(ask("x86_64", "zip", "574").size(), 0);           // an empty archive is never offered
}

void tst_KeldrunAdmin::countdownRefused()
{
    // With the archive in place, the refusals below cannot be put down to one that is absent.
    QVERIFY(makeArchive("575"));
    loginPanel();
    GatewayClient other;
    QVERIFY(other.connectTo(h->port, tls.caList()));
    // The second client has to be known to the kernel before the countdown starts, or its count of
    // 0 at the end would prove nothing.
    QVERIFY(h->settled());
    auto start = [](const QString& rev, qint32 seconds) {
        return encodeCommandFrame("CloseServerCommand_StartTimer", "",
                                  stream11([&](QDataStream& s) { s << rev << seconds << QByteArray("Bye"); }));
    };
    // A running countdown stays when a request is refused by the run-time test.
    answersOf(*panel, start("575", 300));
    QVERIFY(h->kernel->updateTimer->isActive());
    other.events.clear();

    // The revision names a Qt release that the running one does not match, and the reason sent
    // back gives the running version. The frames behind a refusal wait, so answersHeld is needed.
    QList<EventFrame> answers = answersHeld(*panel, start("575.qt48", 300));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).second, QByteArray("CloseServerCommand_StartTimer"));
    qint32 code = 0;
    QByteArray text;
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> code >> text;
    }
    // The field that otherwise holds the seconds is -1 for a refusal, with the reason as the text.
    QCOMPARE(code, -1);
    QVERIFY(QString::fromUtf8(text).contains(QString::fromLatin1(qVersion())));
    QVERIFY(h->kernel->updateTimer->isActive());
    // 300 seconds in milliseconds: the countdown already running kept its interval.
    QCOMPARE(h->kernel->updateTimer->interval(), 300000);

    // seconds * 1000 would overflow the timer: refused the same way.
    answers = answersHeld(*panel, start("575", 2147484));
    QCOMPARE(answers.size(), 1);
    {
        QDataStream in(answers.at(0).data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> code;
    }
    QCOMPARE(code, -1);
    QCOMPARE(h->kernel->updateTimer->interval(), 300000);
    QTest::qWait(100);
    // A refusal goes only to the panel that asked. The short wait gives a wrongly sent frame time
    // to arrive.
    QCOMPARE(other.count("CloseServerCommand_StartTimer"), 0);
}

void tst_KeldrunAdmin::countdownArmedAndDisarmed()
{
    QVERIFY(makeArchive("575"));
    loginPanel();
    GatewayClient waiting; // never logs in
    QVERIFY(waiting.connectTo(h->port, tls.caList()));
    QVERIFY(h->settled());
    // The text is Cyrillic in UTF-8, to show that it reaches the clients byte for byte.
    auto start = [](const QString& rev, qint32 seconds) {
        return encodeCommandFrame("CloseServerCommand_StartTimer", "",
                                  stream11([&](QDataStream& s) { s << rev << seconds << QString::fromUtf8("Обновление").toUtf8(); }));
    };
    answersOf(*panel, start("575", 300));
    // The countdown also goes to connections that have not logged in, since the update will close
    // them too.
    QVERIFY(waiting.waitFor("CloseServerCommand_StartTimer"));
    const EventFrame e = waiting.last("CloseServerCommand_StartTimer");
    qint32 code = 0;
    QByteArray text;
    QDataStream in(e.data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> code >> text;
    QCOMPARE(code, 300);
    QCOMPARE(QString::fromUtf8(text), QString::fromUtf8("Обновление"));
    QCOMPARE(e.source, qint16(0));
    // The panel that started it gets the notice once as well, like any other client.
    QCOMPARE(panel->count("CloseServerCommand_StartTimer"), 1);
    QVERIFY(h->kernel->updateTimer->isActive());
    QCOMPARE(h->kernel->updateArchive, QStringLiteral("575"));

    waiting.events.clear();
    // A time of 0 seconds switches a running countdown off and forgets the archive.
    answersOf(*panel, start("575", 0));
    QVERIFY(!h->kernel->updateTimer->isActive());
    QVERIFY(h->kernel->updateArchive.isEmpty());
    // Armed again first, so that the next check sees a running countdown being stopped and not one
    // that was already idle.
    answersOf(*panel, start("575", 60));
    QVERIFY(h->kernel->updateTimer->isActive());
    // In contrast to the run-time refusal, which leaves a running countdown alone, a revision
    // without an archive ends it.
    answersOf(*panel, start("576", 60)); // no archive of that revision
    QVERIFY(!h->kernel->updateTimer->isActive());
    answersOf(*panel, start("575", 60));
    answersOf(*panel, encodeCommandFrame("CloseServerCommand_StopTimer", "", ""));
    QVERIFY(!h->kernel->updateTimer->isActive());
    QVERIFY(h->kernel->updateArchive.isEmpty());
}

void tst_KeldrunAdmin::countdownRunsUpdate()
{
    QVERIFY(makeArchive("575"));
    // Removes the unpacked original, so the updater that runs can only have come out of the
    // archive.
    QFile::remove(h->tmp.path() + "/stage/Updates/VeltUpdater");
    loginPanel();
    GatewayClient gui;
    QVERIFY(gui.connectTo(h->port, tls.caList()));
    QVERIFY(gui.login("bob", "b"));
    GatewayClient waiting;
    QVERIFY(waiting.connectTo(h->port, tls.caList()));
    QVERIFY(h->settled());
    // One second is the shortest countdown that is not the 0 which disarms it.
    answersOf(*panel, encodeCommandFrame("CloseServerCommand_StartTimer", "",
                                         stream11([](QDataStream& s) { s << QString("575") << qint32(1) << QByteArray("now"); })));
    // The first wait covers the countdown itself, so it is the longest. The clients stand for the
    // three kinds of connection: a user, one that has not logged in, and the panel.
    QVERIFY(gui.waitFor("CommandCloseAllClients", 10000));
    QVERIFY(waiting.waitFor("CommandCloseAllClients", 5000));
    QVERIFY(panel->waitFor("CommandCloseAllClients", 5000));
    const QString marker = h->tmp.path() + "/Updates/started.txt";
    // The shell creates the file before echo fills it, so its existence alone is not enough.
    QVERIFY(waitUntil([&]() { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }, 10000));
    QCOMPARE(readFile(marker).trimmed(), QByteArray("-575 -server"));
    // The timer must not fire again after the update has been started.
    QVERIFY(!h->kernel->updateTimer->isActive());
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end
// here. QtTest finds the test slots through that meta-object.
QTEST_MAIN(tst_KeldrunAdmin)
#include "tst_keldrun_admin.moc"
