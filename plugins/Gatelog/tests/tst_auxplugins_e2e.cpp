// The auxiliary plug-ins end to end: the real supervisor with Watchserver, Objectkeep,
// Profilekeep, the log-book server, the medical book server and the chat server on the test
// database. Operator A's client runs in this process (Linkgate, Lumo and the auxiliary plug-ins,
// offscreen); operator B's in a MainWindow process of its own (auxplugins_e2e_peer), driven by
// commands on its standard input. A and B may see different objects.

#include "testsupport/testprocess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QAction>
#include <QtTest>

#include "testsupport/filebytes.h"
#include "testsupport/wavbytes.h"

#include <functional>
#include <memory>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/pagelabels.h"
#include "common/treeobjcheckable.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

namespace {

// Operator A's answers to the plug-ins' questions; the texts shown are kept.
class Prompts : public ClientPrompter
{
public:
    QStringList shown;
    bool answerYes = false;
    QString saveFile;
    QString folder;
    bool question(QWidget*, const QString&, const QString& text) override
    {
        shown << text;
        return answerYes;
    }
    void information(QWidget*, const QString&, const QString& text) override { shown << text; }
    void warning(QWidget*, const QString&, const QString& text) override { shown << text; }
    void critical(QWidget*, const QString&, const QString& text) override { shown << text; }
    int exec(QDialog*) override { return 0; }
    int questionYesNoCancel(QWidget*, const QString&, const QString&) override { return QMessageBox::No; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return folder; }
};

// The plug-ins a client folder gets when they are built (each with its translations).
const QStringList kAuxPlugins{QStringLiteral("Gatelog"), QStringLiteral("Pulselog"), QStringLiteral("Talkline"),
                              QStringLiteral("Clipvault"), QStringLiteral("Keyroster"), QStringLiteral("Ruler"),
                              QStringLiteral("Coordpeek"), QStringLiteral("About")};

} // namespace

class TestAuxPluginsE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothClientsLogIn();
    void hostServicesAsPluginsUseThem();

    // -- A1 --
    void gatelogArrivalAndMarkedDeparture();
    void gatelogOperatorBSeesOnlyHisObjects();
    void gatelogResponsibleAndSplitterAfterRelogin();
    void gatelogStatementPdf();
    void pulselogRowReachesOperatorB();

    // -- A2 --
    void talklineChatBetweenAAndB();
    void talklineFileToB();
    void talklineLeaveWhenBQuits();
    void aboutListsEveryPlugin();

    // -- A3 --
    void clipvaultLoadListOpen();
    void rulerAndCoordpeekFollowTheMouse();

private:
    QString clientFolder(const QString& name, const QString& login, const QString& password);
    bool startPeer();
    // Sends one command line to B and returns B's lines up to its "done <verb>".
    QStringList peer(const QString& line, int timeoutMs = 40000);
    QObject* plugin(const QString& name) const
    {
        for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
            if (p->plugin->Name() == name)
                return p->object;
        return nullptr;
    }
    bool loaded(const QString& name) const { return plugin(name) != nullptr; }
    template <typename T> T* find(const QString& objectName) const { return host->findChild<T*>(objectName); }
    // Logs A out and in again: a new host on the same folder.
    bool restartHostA();

    fake::Certificates certs;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    KeldrunRig rig;
    QString clientA, clientB;
    TestProcess peerB;
    QByteArray peerOut;
    std::unique_ptr<MainWindow> host;
    bool connectedA = false;
    bool profileA = false;
    Prompts prompts;
    int userA = 0, userB = 0;
    int truck1 = 0, truck2 = 0, bus3 = 0;
};

void TestAuxPluginsE2E::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    userA = TestBuild::addUser(db, "opa", "pwa", false, "Operator A");
    userB = TestBuild::addUser(db, "opb", "pwb", false, "Operator B");
    truck1 = TestBuild::addObject(db, "Truck 1");
    truck2 = TestBuild::addObject(db, "Truck 2");
    bus3 = TestBuild::addObject(db, "Bus 3");
    QVERIFY(userA > 0 && userB > 0 && truck1 > 0 && truck2 > 0 && bus3 > 0);
    // A sees both trucks, B truck 1 and the bus.
    QVERIFY(TestBuild::addRight(db, userA, truck1, 201, 1));
    QVERIFY(TestBuild::addRight(db, userA, truck2, 201, 1));
    QVERIFY(TestBuild::addRight(db, userB, truck1, 201, 1));
    QVERIFY(TestBuild::addRight(db, userB, bus3, 201, 1));
    QSqlQuery q(db);
    QVERIFY(q.exec("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'Garage', true)"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, %1), (1, %2), (1, %3)")
                       .arg(truck1)
                       .arg(truck2)
                       .arg(bus3)));

    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")},
                         {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")},
                         {QStringLiteral("Profilekeep"), QStringLiteral("Profilekeep1")},
                         {QStringLiteral("Filekeep"), QStringLiteral("Gatelog_Server1")},
                         {QStringLiteral("Pulselog_Server"), QStringLiteral("Pulselog_Server1")},
                         {QStringLiteral("Talkhub"), QStringLiteral("ChatServer1")},
                         {QStringLiteral("filekeep_standin"), QStringLiteral("Filekeep1")}}));
    {
        // Clipvault's file server stand-in serves this folder.
        QSettings fk(rig.dir + "/Settings/Filekeep1.ini", QSettings::IniFormat);
        fk.setValue("Main/Folder", tmp.path() + "/filekeep");
    }
    QVERIFY(QFile::copy(certs.path("ca.pem"), rig.dir + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), rig.dir + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), rig.dir + "/Certificates/server-key.pem"));
    QVERIFY(rig.start());
    QVERIFY(rig.waitJoined({QStringLiteral("Profilekeep1"), QStringLiteral("Gatelog_Server1"),
                            QStringLiteral("Pulselog_Server1"), QStringLiteral("ChatServer1")}));

    clientA = clientFolder(QStringLiteral("clientA"), QStringLiteral("opa"), QStringLiteral("pwa"));
    clientB = clientFolder(QStringLiteral("clientB"), QStringLiteral("opb"), QStringLiteral("pwb"));
    QVERIFY(!clientA.isEmpty() && !clientB.isEmpty());
    ClientPrompter::setActive(&prompts);
    bool up = false;
    for (int attempt = 0; attempt < 4 && !up; ++attempt)
        up = restartHostA();
    QVERIFY(up);
    QVERIFY(startPeer());
}

void TestAuxPluginsE2E::cleanupTestCase()
{
    if (peerB.state() != QProcess::NotRunning) {
        peerB.write("quit\n");
        if (!peerB.waitForFinished(20000))
            peerB.kill();
    }
    host.reset();
    ClientPrompter::setActive(nullptr);
    rig.stop();
}

QString TestAuxPluginsE2E::clientFolder(const QString& name, const QString& login, const QString& password)
{
    const QString client = tmp.path() + "/" + name;
    if (!QDir().mkpath(client + "/plugins") || !certs.installClient(client))
        return QString();
    const QString built = QStringLiteral(TESSIL_BIN_DIR "/plugins/");
    QStringList files{QStringLiteral("libLinkgate.so"), QStringLiteral("libLumo.so")};
    for (const QString& p : kAuxPlugins)
        files << QStringLiteral("lib%1.so").arg(p) << QStringLiteral("%1_ru.qm").arg(p);
    for (const QString& f : files)
        if (QFile::exists(built + f) && !QFile::copy(built + f, client + "/plugins/" + f))
            return QString();
    QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
    s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(rig.port));
    s.setValue("Base/Login", login);
    s.setValue("Base/Password", password);
    s.setValue("Base/AuthorizationAtStartUp", true);
    s.setValue("Base/ReconnectionTime", 1);
    s.setValue("Base/CheckingUpdatesEnabled", false);
    return client;
}

bool TestAuxPluginsE2E::restartHostA()
{
    if (host)
        host->close();
    host.reset();
    connectedA = false;
    profileA = false;
    qputenv("TESSIL_CLIENT_DIR", clientA.toUtf8());
    host = std::make_unique<MainWindow>(clientA);
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal, this,
            [this](bool on, QString) { connectedA = connectedA || on; });
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal, this, [this] { profileA = true; });
    if (host->start() <= 0)
        return false;
    // The profile server may join the bus after the supervisor took the login: then no profile
    // answer comes and the log in is repeated.
    return QTest::qWaitFor([&] { return connectedA && profileA; }, 20000);
}

bool TestAuxPluginsE2E::startPeer()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSIL_CLIENT_DIR"), clientB);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    peerB.setProcessEnvironment(env);
    peerB.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peerB.start(QStringLiteral(PEER_PROGRAM), QStringList());
    if (!peerB.waitForStarted())
        return false;
    return QTest::qWaitFor(
        [&] {
            peerOut += peerB.readAllStandardOutput();
            return peerOut.contains("connected 1\n");
        },
        40000);
}

QStringList TestAuxPluginsE2E::peer(const QString& line, int timeoutMs)
{
    peerOut.clear();
    peerB.write(line.toUtf8() + '\n');
    const QByteArray end = "done " + line.section(QLatin1Char(' '), 0, 0).toUtf8() + '\n';
    (void)QTest::qWaitFor(
        [&] {
            peerOut += peerB.readAllStandardOutput();
            return peerOut.contains(end);
        },
        timeoutMs);
    QStringList lines = QString::fromUtf8(peerOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.last() + QLatin1Char('\n') == QString::fromUtf8(end))
        lines.removeLast();
    return lines;
}

void TestAuxPluginsE2E::bothClientsLogIn()
{
    QVERIFY(connectedA);
    QTRY_VERIFY_WITH_TIMEOUT(host->GetObjectItems()->contains(uint(truck2)), 30000);
    const QStringList b = peer(QStringLiteral("plugins"));
    QVERIFY2(!b.isEmpty() && b.first().startsWith(QLatin1String("plugins ")), qPrintable(b.join('\n')));
    QVERIFY(b.first().contains(QLatin1String("LinkgatePlugin")) || b.first().contains(QLatin1String("Linkgate")));
}

// What the auxiliary plug-ins read of the real host once Linkgate has logged in: groups carry 0
// under UserRole + 1, leaves the address of their live record whose first field is the object's
// id (Linkgate sets nothing under UserRole + 10), the id hash holds one entry per leaf row, the
// version map reads in key order, the profile map is one object for the host's life.
void TestAuxPluginsE2E::hostServicesAsPluginsUseThem()
{
    QTRY_VERIFY_WITH_TIMEOUT(host->GetObjectItems()->contains(uint(truck2)), 30000);
    QStandardItemModel* model = host->GetModelVehicle();
    QVERIFY(model);
    int leaves = 0;
    QStringList names;
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* item) {
        const qulonglong address = item->data(Qt::UserRole + 1).toULongLong();
        if (item->hasChildren()) {
            QCOMPARE(address, 0ull);
            for (int r = 0; r < item->rowCount(); ++r)
                walk(item->child(r, 0));
            return;
        }
        QVERIFY(address != 0);
        const auto* record = reinterpret_cast<const MobData*>(quintptr(address));
        QVERIFY(host->GetObjectsMap()->values(uint(record->id)).contains(item));
        QVERIFY(!item->data(Qt::UserRole + 10).isValid());
        names << item->text() + "=" + QString::number(record->id);
        ++leaves;
    };
    for (int r = 0; r < model->rowCount(); ++r)
        walk(model->item(r, 0));
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("Truck 1=%1").arg(truck1), QStringLiteral("Truck 2=%1").arg(truck2)}));
    QCOMPARE(host->GetObjectsMap()->size(), leaves);
    QMap<QString, QString>* versions = host->GetPluginsVersions();
    QVERIFY(versions && !versions->isEmpty());
    QStringList keys = versions->keys();
    QStringList sorted = keys;
    sorted.sort();
    QCOMPARE(keys, sorted);
    for (const QString& v : versions->values())
        QVERIFY2(v.startsWith(QLatin1String("5.4.")), qPrintable(v));
    QCOMPARE(host->GetProfile(), host->GetProfile());
    // One degree of latitude: 2 * pi * 6371 km / 360 = 111.19 km on a sphere of the mean radius.
    QVERIFY(qAbs(host->GetDistance(375000000, 550000000, 375000000, 560000000) - 111.19) < 0.5);
}

// -- A1 --

namespace {

// Chooses an object in Gatelog's "Object" field as the completer's pop-up would.
bool chooseObject(MainWindow* host, QObject* gatelog, const QString& name)
{
    auto* field = host->findChild<QLineEdit*>(QStringLiteral("gatelogObject"));
    QCompleter* c = field ? field->completer() : nullptr;
    if (!c)
        return false;
    field->setText(name);
    c->setCompletionPrefix(name);
    if (!c->setCurrentRow(0))
        return false;
    return QMetaObject::invokeMethod(gatelog, "ObjectSelectSlot", Q_ARG(QModelIndex, c->currentIndex()));
}

} // namespace

void TestAuxPluginsE2E::gatelogArrivalAndMarkedDeparture()
{
    QObject* gatelog = plugin(QStringLiteral("GatelogPlugin"));
    if (!gatelog)
        QSKIP("Gatelog is not built");
    auto* table = find<QTableView>(QStringLiteral("gatelogJournal"));
    QVERIFY(table);
    QTRY_VERIFY_WITH_TIMEOUT(gatelog->property("listAnswers").toInt() > 0, 30000); // the shift came
    auto add = [&](const QString& object, int direction, int fuel) {
        QVERIFY(chooseObject(host.get(), gatelog, object));
        find<QComboBox>(QStringLiteral("gatelogDirection"))->setCurrentIndex(direction);
        find<QSpinBox>(QStringLiteral("gatelogFuel"))->setValue(fuel);
        find<QComboBox>(QStringLiteral("gatelogResponsible"))->setEditText(QStringLiteral("Ivanov"));
        find<QPushButton>(QStringLiteral("gatelogAdd"))->click();
    };
    add(QStringLiteral("Truck 1"), 0, 60);
    QTRY_COMPARE_WITH_TIMEOUT(tdb->scalar("SELECT count(*) FROM archive.gatelog").toInt(), 1, 20000);
    add(QStringLiteral("Truck 1"), 1, 45);
    // The departure's fuel fell by 15 since the arrival (60 - 45 > 9): its cell is marked.
    auto* journal = qobject_cast<QStandardItemModel*>(table->model());
    QCOMPARE(journal->rowCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(journal->item(1, 3)->background().color(), QColor(239, 100, 100), 20000);
    QVERIFY(journal->item(1, 3)->toolTip().contains(QLatin1String("Fuel: 60")));
    QVERIFY(!journal->item(0, 3)->background().color().isValid() || journal->item(0, 3)->background().style() == Qt::NoBrush);
    add(QStringLiteral("Truck 2"), 0, 30);
    QTRY_COMPARE_WITH_TIMEOUT(tdb->scalar("SELECT count(*) FROM archive.gatelog").toInt(), 3, 20000);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog WHERE id_connection = %1").arg(userA)).toInt(), 3);
}

void TestAuxPluginsE2E::gatelogOperatorBSeesOnlyHisObjects()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
    // B may see truck 1 and the bus: A's two rows of truck 1, not the row of truck 2.
    const QStringList rows = peer(QStringLiteral("gatelog_enter")).filter(QRegularExpression("^gatelog_row "));
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0].contains(QLatin1String("|Truck 1|In|60|")), qPrintable(rows[0]));
    QVERIFY2(rows[1].contains(QLatin1String("|Truck 1|Out|45|")), qPrintable(rows[1]));
}

void TestAuxPluginsE2E::gatelogResponsibleAndSplitterAfterRelogin()
{
    QObject* gatelog = plugin(QStringLiteral("GatelogPlugin"));
    QObject* pulselog = plugin(QStringLiteral("PulselogPlugin"));
    if (!gatelog || !pulselog)
        QSKIP("Gatelog or Pulselog is not built");
    QVERIFY(profileA);
    find<QComboBox>(QStringLiteral("gatelogResponsible"))->setEditText(QStringLiteral("Petrov"));
    QVERIFY(QMetaObject::invokeMethod(gatelog, "saveResponsible", Q_ARG(int, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(
        tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE id = %1 AND var_name = 'Gatelog_users'").arg(userA)).toInt(),
        1, 20000);
    QSplitter* split = nullptr;
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("PulselogPlugin"))
            split = p->plugin->CentralTab() ? p->plugin->CentralTab()->findChild<QSplitter*>() : nullptr;
    QVERIFY(split);
    split->resize(900, 400);
    split->setSizes({200, 700});
    const QByteArray state = split->saveState();
    host->close(); // Pulselog saves the splitter on the way out
    QTRY_COMPARE_WITH_TIMEOUT(
        tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE id = %1 AND var_name = 'Pulselog_splitterSize'").arg(userA)).toInt(),
        1, 20000);
    QVERIFY(restartHostA());
    QStandardItemModel* responsible = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((responsible = qobject_cast<QStandardItemModel*>(find<QComboBox>(QStringLiteral("gatelogResponsible"))->model()))
                                 && responsible->rowCount() == 1,
                             30000);
    QCOMPARE(responsible->item(0)->text(), QStringLiteral("Petrov"));
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("PulselogPlugin"))
            split = p->plugin->CentralTab()->findChild<QSplitter*>();
    // The layout came back from the profile server and was put on the new splitter.
    QCOMPARE(host->GetProfile()->value(QStringLiteral("Pulselog_splitterSize")), state);
    QCOMPARE(split->saveState(), state);
}

void TestAuxPluginsE2E::gatelogStatementPdf()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
    prompts.saveFile = tmp.path() + "/statement.pdf";
    find<QPushButton>(QStringLiteral("save"))->click();
    QFile pdf(prompts.saveFile);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QCOMPARE(pdf.read(4), QByteArray("%PDF"));
}

void TestAuxPluginsE2E::pulselogRowReachesOperatorB()
{
    if (!loaded(QStringLiteral("PulselogPlugin")))
        QSKIP("Pulselog is not built");
    find<QLineEdit>(QStringLiteral("pulselogDriver"))->setText(QStringLiteral("Lee"));
    auto* vehicle = find<QComboBox>(QStringLiteral("pulselogVehicle"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->findText(QStringLiteral("Truck 1")) >= 0, 20000);
    vehicle->setCurrentIndex(vehicle->findText(QStringLiteral("Truck 1")));
    find<QSpinBox>(QStringLiteral("pulselogPulse"))->setValue(72);
    find<QSpinBox>(QStringLiteral("pulselogUpper"))->setValue(120);
    find<QSpinBox>(QStringLiteral("pulselogLower"))->setValue(80);
    find<QPushButton>(QStringLiteral("pulselogAdd"))->click();
    // The server tells every book user "NewRow"; B's table asks again and shows A's check.
    const QStringList rows = peer(QStringLiteral("pulselog_rows 1")).filter(QRegularExpression("^pulselog_row "));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(QLatin1String("|Lee|Truck 1|15|72|120/80|")) && rows[0].endsWith(QLatin1String("|Operator A")),
             qPrintable(rows[0]));
    auto* own = find<QTableView>(QStringLiteral("pulselogJournal"));
    QTRY_COMPARE_WITH_TIMEOUT(own->model()->rowCount(), 1, 20000);
}

// -- A2 --

namespace {

QStringList listEntries(QWidget* chat)
{
    QStringList names;
    auto* list = chat ? chat->findChild<QListWidget*>(QStringLiteral("listWidget")) : nullptr;
    for (int i = 0; list && i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QString chatText(QWidget* chat)
{
    auto* view = chat ? chat->findChild<QTextEdit*>(QStringLiteral("textEdit")) : nullptr;
    return view ? view->toPlainText() : QString();
}

// Selects `name` in A's participant list.
bool selectParticipant(QWidget* chat, const QString& name)
{
    auto* list = chat->findChild<QListWidget*>(QStringLiteral("listWidget"));
    const QList<QListWidgetItem*> found = list ? list->findItems(name, Qt::MatchExactly) : QList<QListWidgetItem*>();
    if (found.isEmpty())
        return false;
    list->setCurrentItem(found.first());
    return true;
}

} // namespace

// Both operators joined the chat on login (their names are their "Description"); A's message
// comes back to A from the hub and reaches B; a private message opens a window at B only.
void TestAuxPluginsE2E::talklineChatBetweenAAndB()
{
    QObject* talkline = plugin(QStringLiteral("Talkline"));
    if (!talkline)
        QSKIP("Talkline is not built");
    QWidget* chat = qobject_cast<PluginInterface*>(talkline)->CentralTab();
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(listEntries(chat)), (QStringList{QStringLiteral("Operator A"), QStringLiteral("Operator B")}),
                              30000);
    QVERIFY(chatText(chat).contains(QLatin1String("* Operator B has joined")));
    auto* line = chat->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    line->setText(QStringLiteral("hello B"));
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(chatText(chat).contains(QLatin1String("Operator A> \nhello B")), 20000);
    const QStringList b = peer(QStringLiteral("chat_view hello B"));
    QVERIFY2(b.contains(QStringLiteral("chat_line hello B")), qPrintable(b.join('\n')));
    QVERIFY2(b.filter(QRegularExpression("^chat_line <\\d\\d:\\d\\d:\\d\\d Operator A> $")).size() == 1, qPrintable(b.join('\n')));

    QVERIFY(selectParticipant(chat, QStringLiteral("Operator B")));
    QVERIFY(QMetaObject::invokeMethod(chat, "privateMsgClick"));
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("PrivateMessageForm") && w->isVisible())
            form = w;
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("->Operator B"));
    form->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("only for you"));
    form->findChild<QPushButton*>(QStringLiteral("SendButton"))->click();
    const QStringList p = peer(QStringLiteral("chat_private"));
    QVERIFY2(p.contains(QStringLiteral("chat_private_title <- Operator A")), qPrintable(p.join('\n')));
    QVERIFY2(p.contains(QStringLiteral("chat_private_text only for you")), qPrintable(p.join('\n')));
    QVERIFY(!chatText(chat).contains(QLatin1String("only for you")));
}

// A offers B a 5,000,000-byte file through the hub (77 pieces of 64 KiB: 76 * 65536 = 4,980,736,
// and 19,264 bytes in the last); B accepts into a folder of its own and gets the same bytes.
void TestAuxPluginsE2E::talklineFileToB()
{
    QObject* talkline = plugin(QStringLiteral("Talkline"));
    if (!talkline)
        QSKIP("Talkline is not built");
    QWidget* chat = qobject_cast<PluginInterface*>(talkline)->CentralTab();
    QByteArray content(5000000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 131 + i / 65536) & 0xFF);
    const QString source = tmp.path() + "/tobesent.bin";
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    const QString inbox = tmp.path() + "/inboxB";
    QVERIFY(QDir().mkpath(inbox));
    peer(QStringLiteral("chat_accept ") + inbox);
    QVERIFY(selectParticipant(chat, QStringLiteral("Operator B")));
    QVERIFY(QMetaObject::invokeMethod(chat, "fileClick"));
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FileTransferWindow") && w->isVisible())
            window = w;
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Send file to Operator B"));
    window->findChild<QLineEdit*>(QStringLiteral("fileNameBox"))->setText(source);
    auto* send = window->findChild<QPushButton*>(QStringLiteral("sendButton"));
    send->setEnabled(true);
    send->click();
    auto* status = window->findChild<QLabel*>(QStringLiteral("StatusLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("File has been successfully sent"), 120000);
    QFile got(inbox + "/tobesent.bin");
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == content);
    QCOMPARE(QDir(inbox).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tobesent.bin")});
    window->close();
}

// B's client goes: the supervisor tells the hub, the hub tells A. B comes back for what follows.
void TestAuxPluginsE2E::talklineLeaveWhenBQuits()
{
    QObject* talkline = plugin(QStringLiteral("Talkline"));
    if (!talkline)
        QSKIP("Talkline is not built");
    QWidget* chat = qobject_cast<PluginInterface*>(talkline)->CentralTab();
    QTRY_VERIFY_WITH_TIMEOUT(listEntries(chat).contains(QStringLiteral("Operator B")), 20000);
    peer(QStringLiteral("quit"));
    QVERIFY(peerB.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(chatText(chat).contains(QLatin1String("* Operator B has left")), 30000);
    QVERIFY(!listEntries(chat).contains(QStringLiteral("Operator B")));
    peerOut.clear();
    QVERIFY(startPeer());
    QTRY_VERIFY_WITH_TIMEOUT(listEntries(chat).contains(QStringLiteral("Operator B")), 30000);
}

// "About version" lists every plug-in the host loaded under the label its page shows, with its
// version, in key order.
void TestAuxPluginsE2E::aboutListsEveryPlugin()
{
    QObject* about = plugin(QStringLiteral("About"));
    if (!about)
        QSKIP("About is not built");
    qobject_cast<PluginInterface*>(about)->ListActions()->at(1)->trigger();
    QWidget* window = nullptr;
    QVERIFY(QMetaObject::invokeMethod(about, "VersionWindow", Q_RETURN_ARG(QWidget*, window)));
    QVERIFY(window && window->isVisible());
    const QString text = window->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int heading = lines.indexOf(QStringLiteral("Plugins versions"));
    QVERIFY(heading > 0);
    QStringList listed;
    for (int i = heading + 2; i + 1 < lines.size(); i += 2)
        listed << lines.at(i) + QLatin1Char('=') + lines.at(i + 1).trimmed();
    QStringList expected;
    for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
        expected << pagelabels::pageLabel(p->plugin->Hint()) + QLatin1Char('=') + p->plugin->GetPluginVersion();
    expected.sort();
    QCOMPARE(listed, expected);
    QVERIFY(listed.size() >= 4); // Linkgate, Lumo, Talkline and About at least
}

// -- A3 --

namespace {
// The map view of `host`'s first map window (an earlier host's widgets are not looked at).
QWidget* a3MapControl(QWidget* host)
{
    for (QWidget* w : host->findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()).endsWith("TMapControl"))
            return w;
    return nullptr;
}
} // namespace

// Clipvault on A: a medium folder (id file naming truck 1, WAVs of 60.5 s and 3 s) is loaded:
// durations 60500 / 1000 + 1 = 61 and 3000 / 1000 + 1 = 4 in the index, both files uploaded to
// "Filekeep1"; "Show" for truck 1 over 2024-03-01 lists the two local files and the server's two;
// a server file opened is fetched into A's own folder and handed to the viewer script.
void TestAuxPluginsE2E::clipvaultLoadListOpen()
{
    if (!QFile::exists(QStringLiteral(TESSIL_BIN_DIR "/plugins/libClipvault.so")))
        QSKIP("Clipvault not built");
    const QString base = tmp.path() + "/clipvault";
    const QString medium = base + "/medium", record = base + "/viewer.args", script = base + "/viewer.sh";
    QVERIFY(QDir().mkpath(medium));
    QVERIFY(FileBytes::write(medium + "/veltavto.id", QByteArray::number(truck1) + "\n"));
    QVERIFY(FileBytes::write(medium + "/cam1_20240301_101500.wav", silentWav(60500)));
    QVERIFY(FileBytes::write(medium + "/cam2_20240301_120000.wav", silentWav(3000)));
    QVERIFY(FileBytes::write(script, QString("#!/bin/sh\necho \"$1\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(record).toUtf8()));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings s(clientA + "/Settings/FileStore.ini", QSettings::IniFormat);
        s.setValue("Main/RepositPath", base + "/store");
        s.setValue("ViewerBySuffix/wav", script);
    }
    QVERIFY(restartHostA());
    QObject* clipvault = plugin(QStringLiteral("ClipvaultPlugin"));
    QVERIFY(clipvault);
    prompts.folder = medium;
    QVERIFY(QMetaObject::invokeMethod(clipvault, "load"));
    QCOMPARE(QString::fromUtf8(FileBytes::read(base + "/store/repositinfo.txt")),
             QStringLiteral("20240301101500 61 %1/cam1_20240301_101500.wav\n20240301120000 4 %1/cam2_20240301_120000.wav\n")
                 .arg(truck1));
    // The stand-in stores each upload under the object and logs user, object, name, bytes, start, duration.
    const QString served = tmp.path() + "/filekeep";
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(FileBytes::read(served + "/uploads.log")),
                              QStringLiteral("%1 %2 cam1_20240301_101500.wav 484044 20240301101500 61\n"
                                             "%1 %2 cam2_20240301_120000.wav 24044 20240301120000 4\n")
                                  .arg(userA)
                                  .arg(truck1),
                              20000);

    DialogObjsFromTo* dialog = nullptr;
    QVERIFY(QMetaObject::invokeMethod(clipvault, "getParam"));
    QVERIFY(QMetaObject::invokeMethod(clipvault, "selectionDialog", Q_RETURN_ARG(DialogObjsFromTo*, dialog)));
    QVERIFY(dialog);
    QList<int> chosen{truck1};
    dialog->treeObjs->setModelAndCheckedO(host->GetObjectsModel(), &chosen);
    dialog->dateTimeEditFrom->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    dialog->dateTimeEditTo->setDateTime(QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    dialog->accept();
    QStandardItemModel* rows = nullptr;
    QVERIFY(QMetaObject::invokeMethod(clipvault, "resultModel", Q_RETURN_ARG(QStandardItemModel*, rows)));
    // Garage > Truck 1 > two local rows, then two server rows.
    auto truckRow = [&]() -> QStandardItem* {
        QStandardItem* g = rows->item(0);
        return g && g->rowCount() == 1 ? g->child(0) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(truckRow() && truckRow()->rowCount() == 4, 20000);
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(truckRow()->text(), QStringLiteral("Truck 1"));
    QCOMPARE(truckRow()->child(0, 1)->text(), QStringLiteral("cam1_20240301_101500.wav"));
    QCOMPARE(truckRow()->child(1, 1)->text(), QStringLiteral("cam2_20240301_120000.wav"));
    QCOMPARE(truckRow()->child(2, 1)->text(), QStringLiteral("remote://cam1_20240301_101500.wav"));
    QCOMPARE(truckRow()->child(3, 1)->text(), QStringLiteral("remote://cam2_20240301_120000.wav"));

    QVERIFY(QMetaObject::invokeMethod(clipvault, "view", Q_ARG(QModelIndex, truckRow()->child(3, 1)->index())));
    QString fetchFolder;
    QVERIFY(QMetaObject::invokeMethod(clipvault, "fetchFolder", Q_RETURN_ARG(QString, fetchFolder)));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QCOMPARE(QString::fromUtf8(FileBytes::read(record)).trimmed(), fetchFolder + "/cam2_20240301_120000.wav");
    QCOMPARE(FileBytes::read(fetchFolder + "/cam2_20240301_120000.wav"), silentWav(3000));
}

// Real mouse events on Lumo's map: Coordpeek shows the position Lumo reports, Ruler draws its line
// through the right-clicked positions into the map's model (region 250).
void TestAuxPluginsE2E::rulerAndCoordpeekFollowTheMouse()
{
    QObject* ruler = plugin(QStringLiteral("RulerPlugin"));
    QObject* peek = plugin(QStringLiteral("CoordpeekPlugin"));
    if (!ruler || !peek)
        QSKIP("Ruler or Coordpeek not built");
    MapInterface* map = host->GetMapInterface();
    QVERIFY(map);
    QWidget* control = a3MapControl(host.get());
    QVERIFY(control);
    control->resize(800, 600);
    QList<QPoint> moves, downs;
    QMetaObject::Connection c1 = connect(map->GetMapNotifyer(0), &Notifyer::OnMapMouseMoveSignal, this,
                                         [&](int x, int y, QMouseEvent*) { moves << QPoint(x, y); });
    QMetaObject::Connection c2 = connect(map->GetMapNotifyer(0), &Notifyer::OnMapMouseDownSignal, this,
                                         [&](int x, int y, QMouseEvent*) { downs << QPoint(x, y); });
    QAction* rulerOn = qobject_cast<PluginInterface*>(ruler)->ListActions()->value(0);
    QAction* peekOn = qobject_cast<PluginInterface*>(peek)->ListActions()->value(0);
    // Whatever happens below, both tools go off and the counters go, for the scenarios after this one.
    const std::unique_ptr<void, std::function<void(void*)>> restore(this, [&](void*) {
        rulerOn->setChecked(false);
        peekOn->setChecked(false);
        disconnect(c1);
        disconnect(c2);
    });
    // Off first: a tool left on by an earlier scenario starts afresh.
    rulerOn->setChecked(false);
    peekOn->setChecked(false);
    rulerOn->setChecked(true);
    peekOn->setChecked(true);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent e(type, at, control->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(control, &e);
    };
    // The view drops a move to where the mouse already was: start from a point of our own.
    send(QEvent::MouseMove, QPoint(3, 7), Qt::NoButton);
    moves.clear();
    send(QEvent::MouseMove, QPoint(100, 100), Qt::NoButton);
    QCOMPARE(moves.size(), 1);
    QWidget* window = nullptr;
    QVERIFY(QMetaObject::invokeMethod(peek, "Window", Q_RETURN_ARG(QWidget*, window)));
    QVERIFY(window->isVisible());
    // The degrees field: whole degrees, right-aligned in three places, then the degree sign.
    const auto degrees = [](int v) { return QStringLiteral("%1").arg(v / 10000000, 3) + QChar(0x00B0); };
    QVERIFY(window->findChild<QLabel*>("longitudeValue")->text().startsWith(degrees(moves[0].x())));
    QVERIFY(window->findChild<QLabel*>("latitudeValue")->text().startsWith(degrees(moves[0].y())));

    send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::RightButton);
    send(QEvent::MouseButtonPress, QPoint(400, 300), Qt::RightButton);
    send(QEvent::MouseButtonRelease, QPoint(400, 300), Qt::RightButton);
    QCOMPARE(downs.size(), 2);
    MapQt::MapRegion* region = map->GetMapModel(0)->region(MapQt::RegionRuler);
    QVERIFY(region);
    auto* trace = static_cast<MapQt::MapTrace*>(region->layers[0]->objects[0]->primitives[0]);
    QCOMPARE(trace->count, 3);
    QCOMPARE(trace->points[0], downs[0]);
    QCOMPARE(trace->points[1], downs[1]);
    send(QEvent::MouseMove, QPoint(500, 350), Qt::NoButton);
    QCOMPARE(trace->points[2], moves.last());
    QWidget* box = nullptr;
    QVERIFY(QMetaObject::invokeMethod(ruler, "MessageBox", Q_RETURN_ARG(QWidget*, box)));
    QVERIFY(box->isVisible());
    QVERIFY(!box->findChild<QLabel*>("totalValue")->text().trimmed().isEmpty());
    rulerOn->setChecked(false);
    peekOn->setChecked(false);
    QVERIFY(!map->GetMapModel(0)->contains(MapQt::RegionRuler));
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestAuxPluginsE2E)
#include "tst_auxplugins_e2e.moc"
