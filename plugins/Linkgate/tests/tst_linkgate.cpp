// Linkgate against a loopback fake gateway: TLS and login, the frame reader, loss and reconnection,
// command routing, the objects model and markers, time correction and the settings.

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QProcess>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "plugins/Linkgate/linkgate.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "renewal/renewal.h"
#include "shell/testing/standins.h"

using namespace fake;

namespace {

// Stands in for the dialogs the client would open, so a test never blocks on a person. It plays an
// operator who cancels: exec() answers with acceptLogin, which starts as Rejected, question() says
// no and getText() reports a cancelled input. What was asked or announced is kept in loginAsked
// and informed for the tests to compare.
class TestPrompter : public ClientPrompter
{
public:
    int loginAsked = 0;
    int acceptLogin = QDialog::Rejected;
    QStringList informed;
    // Runs while the login dialog is open (its event loop turning), before it is answered.
    std::function<void(fdPassword*)> whileAsked;
    // The counter goes up before the callback runs, so a dialog that is still open is already
    // counted. The cast yields null when the dialog is not an fdPassword, so a whileAsked callback
    // must check its argument before using it. The dialog itself is never shown.
    int exec(QDialog* dialog) override
    {
        ++loginAsked;
        if (whileAsked)
            whileAsked(qobject_cast<fdPassword*>(dialog));
        return acceptLogin;
    }
    // Title and text are joined with a bar, so one comparison covers both: title "Message from
    // admin" and text "hello" become "Message from admin|hello".
    void information(QWidget*, const QString& title, const QString& text) override { informed << title + "|" + text; }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    QString getText(QWidget*, const QString&, const QString&, const QString&, bool* ok) override
    {
        *ok = false;
        return QString();
    }
};

// Builds a record whose unspecified fields have fixed values, so two calls with the same arguments
// compare equal and a test can check a whole stored record with one QCOMPARE. The position goes to
// sens_1 and sens_2 and the speed to sens_3. Tests that depend on which record is newer must
// overwrite time_unix, because the default is the same for all records made here.
MobData record(int id, int x, int y, int speed = 0, QList<Sensor> sensors = {})
{
    MobData r;
    r.id = id;
    r.sens_1 = x;
    r.sens_2 = y;
    r.sens_3 = speed;
    r.sens_4 = 90;
    r.time_unix = 1700000000;
    r.sensors = sensors;
    return r;
}

// Serialises the record with its own stream operator, giving the payload that the live-data, alarm
// and time correction frames carry in these tests.
QByteArray recordBytes(const MobData& r)
{
    return v11([&](QDataStream& s) { s << r; });
}

struct Obj
{
    int id;
    QByteArray name;
};

// A "Get_objects_tree" answer.
QByteArray treeAnswer(const QList<Obj>& objs, const QList<QPair<int, QByteArray>>& groups,
                      const QList<QPair<int, int>>& links, const QList<QPair<int, int>>& members)
{
    // The answer has four sections in a fixed order: objects, groups, links, members. Each starts
    // with a qint32 count that is written even when the section is empty, so a tree with nothing
    // in it is four zero counts, 16 zero bytes. That is the payload treeAskedAgainUntilItArrives()
    // writes by hand.
    return v11([&](QDataStream& s) {
        s << qint32(objs.size());
        QImage pic(8, 8, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels. Filling it makes the bytes of the answer depend
        // on the arguments alone, which matters because the plug-in treats an identical tree
        // differently from a changed one.
        pic.fill(Qt::green);
        for (const Obj& o : objs)
            s << qint32(o.id) << o.name << pic << QColor(Qt::red) << QColor(Qt::blue);
        s << qint32(groups.size());
        for (const auto& g : groups)
            s << qint32(g.first) << g.second;
        s << qint32(links.size());
        for (const auto& l : links) // given as (child, parent); the server writes the parent first
            s << qint32(l.second) << qint32(l.first);
        // Members are pairs of group id first, object id second, and group ids and object ids are
        // separate numberings: {1, 1} puts object 1 into group 1.
        s << qint32(members.size());
        for (const auto& m : members)
            s << qint32(m.first) << qint32(m.second);
    });
}

// Texts of the model as "name[child,child]" lines, top level first.
QString dump(QStandardItemModel& m)
{
    // Held in a std::function because the lambda calls itself: it captures the variable by
    // reference, which a plain auto variable could not do in its own initialiser. Only column 0 is
    // followed, so the texts of the other columns do not show. A group G1 holding objects A1 and
    // B2 gives "G1[A1,B2]".
    std::function<QString(QStandardItem*)> one = [&](QStandardItem* it) {
        QString s = it->text();
        if (it->hasChildren()) {
            QStringList kids;
            for (int r = 0; r < it->rowCount(); ++r)
                kids << one(it->child(r, 0));
            s += "[" + kids.join(",") + "]";
        }
        return s;
    };
    QStringList top;
    for (int r = 0; r < m.rowCount(); ++r)
        top << one(m.item(r, 0));
    return top.join(",");
}

} // namespace

// A link plug-in without a gateway, bound to a stand-in map's model as the host binds it.
struct MappedLinkgate
{
    // The declaration order matters: members are destroyed in reverse, so the plug-in goes before
    // the parent widget and the map it is bound to. The kernel also gets a raw pointer to this map
    // in makeMapped(), so the structure has to outlive any use of the kernel that reaches the map.
    StandInMap map;
    QWidget parent;
    std::unique_ptr<Linkgate> g;
    // A row keeps the address of its marker as an integer under Qt::UserRole + 2, and zero there
    // gives a null pointer. The id must be in kernel->items, since a missing one gives a null item
    // that is dereferenced here. For an object with several rows this returns the marker of one of
    // them.
    MapQt::MapCar* car(Kernel* kernel, quint32 id) const
    {
        return reinterpret_cast<MapQt::MapCar*>(kernel->items.value(id)->data(Qt::UserRole + 2).toULongLong());
    }
    // Counts the markers that are visible, while the size of the layer's list counts the hidden
    // ones too. Comparing both tells a marker that waits for a position from one that was never
    // created.
    int shown() const
    {
        int n = 0;
        for (const MapQt::MapObject* o : qAsConst(g->GetLayerObj()->objects))
            n += o->visible ? 1 : 0;
        return n;
    }
};

// Holds the tests and the fixture they share. Qt Test runs the private slots in the order
// declared; a slot ending in _data supplies the rows for the slot of the same name. The
// certificates are made once, while the application directory, gateway and kernel are new for each
// test row. The recorder and the prompter live as long as the class, so init() has to clear
// whatever a test may have left in them.
class tst_Linkgate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, and init() and cleanup() around each
    // test function, or around each data row of a function that has them.
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutIni();
    void settingsRepairs_data();
    void settingsRepairs();
    void passwordsStoredProtected();
    void unattendedPasswordSealed();
    void pageShowsPortWithoutColon();
    void savingWhileLinkedKeepsReconnect();

    void autoLoginFrames();
    void treeAskedAgainUntilItArrives();
    void treeOfASlowServerBuiltOnce();
    void loginAnswersOnlyFromSupervisor_data();
    void loginAnswersOnlyFromSupervisor();
    void refusedLoginAsksInsteadOfRetrying();
    void busyLoginRetried();
    void unavailableServerNotWrongPassword();
    void unknownGatewayRefused();
    void readerCutsFrames_data();
    void readerCutsFrames();
    void manyFramesInOneRead();
    void malformedFrames_data();
    void malformedFrames();
    void oversizeFrameDropsLink();
    void nestedReaderKeepsOrder();
    void lossReportedOnceAndReconnects();
    void silentGatewayTriedAgain();
    void startedBeforeGatewayWaitsForIt();
    void slowLoginTypedBeforeTheLinkOpens();
    void routingToRequesters();
    void startupChain_data();
    void startupChain();
    void connectionList_data();
    void connectionList();

    void treeBuild_data();
    void treeBuild();
    void markersAndRebuild();
    void markerWaitsForPosition();
    void rebuildKeepsLastPositions();
    void updateDataFreesOnce();
    void updateSensorsMerges();
    void alarmAndInformation();
    void liveRecordsInPlace();
    void objectsDataKeepsNewerLiveRecords();
    void timeCorrection_data();
    void timeCorrection();

private:
    void writeIni(const QMap<QString, QVariant>& base);
    std::unique_ptr<Linkgate> makeLinked(bool login = true);
    std::unique_ptr<MappedLinkgate> makeMapped();

    Certificates certs;
    // Plays the client's application directory. The ini files, the key file and the client
    // certificate live below it, so a new directory for each row keeps one row's settings away
    // from the next.
    std::unique_ptr<QTemporaryDir> app;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<Kernel> kernel;
    // Registered with every new kernel in init() as the ordinary plug-in of the host. It collects
    // the answers, bus messages and action texts that the link plug-in passes on.
    Recorder recorder;
    TestPrompter prompter;
};

// Generating the certificates is done once for the whole run, and init() installs the client's
// part into each new directory. If it fails here, Qt Test skips the test functions instead of
// letting each one time out.
void tst_Linkgate::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    ClientPrompter::setActive(&prompter);
}

void tst_Linkgate::init()
{
    app = std::make_unique<QTemporaryDir>();
    QVERIFY(certs.installClient(app->path()));
    gateway = std::make_unique<Gateway>(certs);
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The tests read the
    // number back with serverPort() and write it into the ini.
    QVERIFY(gateway->listen(QHostAddress::LocalHost, 0));
    kernel = std::make_unique<Kernel>();
    kernel->add(&recorder, &recorder);
    recorder.actions.clear();
    recorder.answers.clear();
    recorder.messages.clear();
    recorder.listen.clear();
    // The hooks must be dropped between tests. nestedReaderKeepsOrder() and
    // slowLoginTypedBeforeTheLinkOpens() install lambdas that capture their locals by reference,
    // and a later call would reach variables that no longer exist.
    recorder.onAnswer = nullptr;
    prompter.loginAsked = 0;
    prompter.acceptLogin = QDialog::Rejected;
    prompter.informed.clear();
    prompter.whileAsked = nullptr;
}

// The plug-in under test is a local of the test function, so it is already destroyed when this
// runs. It holds a pointer to the kernel, and that order would break if a Linkgate became a member
// of the fixture.
void tst_Linkgate::cleanup()
{
    gateway.reset();
    kernel.reset();
    app.reset();
}

// Writes the given keys into the "Base" group and leaves the others in the file alone.
// connectionList() relies on this: it stores ExtConnection first, and the second call inside
// makeLinked() adds the address and login without erasing it. The values reach the disk at the
// latest when the QSettings object goes out of scope, so the plug-in must be created after this
// returns.
void tst_Linkgate::writeIni(const QMap<QString, QVariant>& base)
{
    QSettings s(app->filePath("Settings/Linkgate.ini"), QSettings::IniFormat);
    s.beginGroup("Base");
    for (auto it = base.cbegin(); it != base.cend(); ++it)
        s.setValue(it.key(), it.value());
}

// Gives a plug-in whose objects get markers, without a link to the fixture's gateway. The steps
// are ordered: the kernel learns the map before the plug-in learns the kernel, and the map model
// is bound before a caller builds a tree, so that the tree finds a layer for its markers.
std::unique_ptr<MappedLinkgate> tst_Linkgate::makeMapped()
{
    auto m = std::make_unique<MappedLinkgate>();
    m->map.Initialise(&m->parent, -1);
    kernel->map = &m->map;
    writeIni({{"Connection", "nohost"}});
    m->g = std::make_unique<Linkgate>(app->path());
    m->g->SetKernelInterface(kernel.get());
    m->g->SetMapModel(m->map.GetMapModel(0), 0);
    return m;
}

// Starts a plug-in that logs in by itself and returns it once the gateway has seen the login
// command. With login set it also sends the positive answer and waits until the link counts as up;
// without it the caller plays the supervisor's answer. A timeout gives null, because QVERIFY
// expands to a plain return and cannot be used in a function with a result. Callers therefore
// check the pointer first.
std::unique_ptr<Linkgate> tst_Linkgate::makeLinked(bool login)
{
    // A stored login and password together with the startup flag keep the login dialog out of the
    // way. The reconnection period of one second keeps the tests of a lost link short.
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(gateway->serverPort())},
              {"Login", "disp"},
              {"Password", "secret"},
              {"AuthorizationAtStartUp", true},
              {"ReconnectionTime", 1}});
    auto g = std::make_unique<Linkgate>(app->path());
    g->SetKernelInterface(kernel.get());
    if (!waitFor([&] { return !gateway->commands("Autorization").isEmpty(); }))
        return nullptr;
    if (login) {
        gateway->send(eventFrame("Passwd_true", "Passwd_true", "ok"));
        if (!waitFor([&] { return g->isLinkUp(); }))
            return nullptr;
    }
    return g;
}

// ---------------------------------------------------------------------------------------------
// Settings

void tst_Linkgate::defaultsWithoutIni()
{
    Linkgate g(app->path());
    QCOMPARE(g.gatewayAddress(), QStringLiteral("127.0.0.1:8810"));
    QCOMPARE(g.reconnectPeriod(), 60000);
    QVERIFY(g.checkingUpdates());
    QVERIFY(!g.silentUpdates());
    QVERIFY(g.sslCompression());
    QVERIFY(!g.isAutoLogin());
    QVERIFY(!g.isReconnectAllowed());
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(g.GetLogin(), QString());
    QCOMPARE(g.Get_Current_Korvan_Info(), -1);
    QVERIFY(g.Get_Login_Info().isNull());
    // Asked twice on purpose: the second call must give the same four actions, not append another
    // four to the list.
    QList<QAction*>* a = g.ListActions();
    a = g.ListActions();
    QCOMPARE(a->size(), 4);
    // Reading defaults must leave no trace: a client that was merely started has no ini file until
    // something is saved.
    QVERIFY(!QFile::exists(app->filePath("Settings/Linkgate.ini")));
}

// The ini holds the period in seconds and the plug-in reports milliseconds, so 5 becomes 5000.
// Zero, a negative number and text that is no number fall back to 60 s, since such a period could
// not drive a timer sensibly. The last row asks for automatic login but has no password, and the
// missing password wins.
void tst_Linkgate::settingsRepairs_data()
{
    QTest::addColumn<QVariant>("reconnect");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("autoLogin");
    QTest::newRow("zero seconds means 60") << QVariant(0) << "pw" << 60000 << true;
    QTest::newRow("negative means 60") << QVariant(-5) << "pw" << 60000 << true;
    QTest::newRow("not a number means 60") << QVariant("abc") << "pw" << 60000 << true;
    QTest::newRow("five seconds") << QVariant(5) << "pw" << 5000 << true;
    QTest::newRow("empty password: no auto login") << QVariant(5) << "" << 5000 << false;
}

void tst_Linkgate::settingsRepairs()
{
    QFETCH(QVariant, reconnect);
    QFETCH(QString, password);
    QFETCH(int, period);
    QFETCH(bool, autoLogin);
    writeIni({{"Connection", "nohost:1"}, {"Login", "u"}, {"Password", password}, {"ReconnectionTime", reconnect},
              {"AuthorizationAtStartUp", true}});
    // No kernel is handed over, so what is checked here comes from the constructor's reading of
    // the ini alone.
    Linkgate g(app->path());
    QCOMPARE(g.reconnectPeriod(), period);
    QCOMPARE(g.isAutoLogin(), autoLogin);
    QCOMPARE(g.isReconnectAllowed(), autoLogin);
    QCOMPARE(g.loginForm()->lineEditPassword->text(), password); // clear text still read
}

void tst_Linkgate::passwordsStoredProtected()
{
    writeIni({{"Connection", "nohost"}, {"Login", "u"}});
    Linkgate g(app->path());
    std::unique_ptr<QWidget> page(g.GetOptionWidget());
    auto edits = page->findChildren<QLineEdit*>();
    QLineEdit* pw = nullptr;
    // The option page gives the field no name this test uses, so it is found by its echo mode. The
    // first field that hides its text is taken.
    for (QLineEdit* e : edits)
        if (e->echoMode() == QLineEdit::Password) {
            pw = e;
            break;
        }
    QVERIFY(pw);
    pw->setText("Tajna-1");
    // The slot is called by name through the meta-object. If it is renamed, this still compiles
    // and the call does nothing at run time; the check that a password was stored is what would
    // then fail.
    QMetaObject::invokeMethod(&g, "SaveSettings");
    QSettings s(app->filePath("Settings/Linkgate.ini"), QSettings::IniFormat);
    const QString stored = s.value("Base/Password").toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("Tajna"));
    // Three things must hold after saving: the stored text does not show the password, the plug-in
    // can turn it back into the original, and the login form already has the new password without
    // a restart.
    QCOMPARE(g.revealPassword(stored), QStringLiteral("Tajna-1"));
    QCOMPARE(g.loginForm()->lineEditPassword->text(), QStringLiteral("Tajna-1"));
    // The mask keeps the group and other read bits, and comparing with an empty set demands that
    // both are off. Write and execute bits are not looked at.
    QCOMPARE(QFile(app->filePath("Settings/Linkgate.key")).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    // The ini was given a bare host name. Saving writes the address in full, with the default
    // port: "nohost" becomes "nohost:8810".
    QCOMPARE(s.value("Base/Connection").toString(), QStringLiteral("nohost:8810"));
}

// The password an unattended run gives the client is sealed by the tool before it reaches the ini,
// and the plug-in logs in with it.
void tst_Linkgate::unattendedPasswordSealed()
{
    // The tool gets the application directory as its argument and the password on standard input,
    // so the password does not appear in the process list. Closing the write channel marks the end
    // of the input.
    QProcess tool;
    tool.start(QStringLiteral(TESSIL_BIN_DIR "/linkgate_storepassword"), {app->path()});
    QVERIFY(tool.waitForStarted());
    tool.write("Tajna-2 with spaces\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
    // trimmed() takes off the line end the tool prints. The spaces inside the password are a
    // separate matter: they were part of the input and must come back unchanged when the plug-in
    // reads the sealed text.
    const QString sealed = QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    QVERIFY(sealed.startsWith(QLatin1String("enc1:")));
    QVERIFY(!sealed.contains(QLatin1String("Tajna")));
    QCOMPARE(QFile(app->filePath("Settings/Linkgate.key")).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());

    writeIni({{"Connection", "nohost"}, {"Login", "u"}, {"Password", sealed}, {"AuthorizationAtStartUp", true}});
    // The plug-in is started on the same directory where the tool left its key file, and nobody
    // converts the text in between. This is what ties the two programs to one format and one key
    // location.
    Linkgate g(app->path());
    QCOMPARE(g.loginForm()->lineEditPassword->text(), QStringLiteral("Tajna-2 with spaces"));

    // Nothing on standard input: refused, nothing printed.
    QProcess empty;
    empty.start(QStringLiteral(TESSIL_BIN_DIR "/linkgate_storepassword"), {app->path()});
    QVERIFY(empty.waitForStarted());
    empty.closeWriteChannel();
    QVERIFY(empty.waitForFinished());
    QCOMPARE(empty.exitCode(), 2);
    QVERIFY(empty.readAllStandardOutput().isEmpty());
}

// Checks what the option page makes of an incomplete ini: an address without a port shows 8810,
// and a period of 0 shows 60. The spin boxes are addressed by position, the port first and the
// period third, so a box added to the page shifts the indexes; the check for three boxes catches
// that before the values are compared.
void tst_Linkgate::pageShowsPortWithoutColon()
{
    writeIni({{"Connection", "gatehost"}, {"ReconnectionTime", 0}});
    Linkgate g(app->path());
    std::unique_ptr<QWidget> page(g.GetOptionWidget());
    auto spins = page->findChildren<QSpinBox*>();
    QCOMPARE(spins.size(), 3);
    QCOMPARE(spins.at(0)->value(), 8810);
    QCOMPARE(spins.at(0)->maximum(), 65536);
    QCOMPARE(spins.at(2)->minimum(), 1);
    QCOMPARE(spins.at(2)->value(), 60);
    auto* save = page->findChild<QPushButton*>("saveButton");
    QVERIFY(!save->isEnabled());
    // Any edit must enable the save button, and reading the settings again must discard the edit
    // and disable it. The first line edit is the address, so "x" has to turn back into "gatehost".
    page->findChildren<QLineEdit*>().first()->setText("x");
    QVERIFY(save->isEnabled());
    QMetaObject::invokeMethod(&g, "ReadSettings");
    QVERIFY(!save->isEnabled());
    QCOMPARE(page->findChildren<QLineEdit*>().first()->text(), QStringLiteral("gatehost"));
}

void tst_Linkgate::savingWhileLinkedKeepsReconnect()
{
    auto g = makeLinked();
    QVERIFY(g);
    std::unique_ptr<QWidget> page(g->GetOptionWidget());
    // The check box is found by its caption. If the caption changes, nothing is unticked here and
    // the check on isAutoLogin() fails, although the saving itself may be in order.
    for (QCheckBox* c : page->findChildren<QCheckBox*>())
        if (c->text() == "Autorization at startup")
            c->setChecked(false);
    QMetaObject::invokeMethod(g.get(), "SaveSettings");
    QVERIFY(!g->isAutoLogin());
    // Turning off automatic login at startup concerns the next start. The session that is already
    // logged in must still come back after a lost link, so the two flags part here, while
    // settingsRepairs() sees them equal in a plug-in that has not linked yet.
    QVERIFY(g->isReconnectAllowed());
}

// ---------------------------------------------------------------------------------------------
// Link and frames

void tst_Linkgate::autoLoginFrames()
{
    // The spy is attached before the plug-in exists, so the single state change counted further
    // down covers the whole time from the start, not just the time after the login.
    QSignalSpy state(&kernel->notifyer, &KernelNotifyer::OnConnectionStateChangedSignal);
    auto g = makeLinked(false);
    QVERIFY(g);
    QCOMPARE(prompter.loginAsked, 0);
    // The raw frame starts with a 4-byte length, then the 4-byte count and the 12 letters of
    // "Autorization". The receiver's count therefore sits at offset 20. QDataStream writes a null
    // QByteArray as 0xFFFFFFFF and an empty one as 0, so the bytes show which of the two was sent.
    const Command c = gateway->commands("Autorization").first();
    // Null receiver: count 0xFFFFFFFF.
    QCOMPARE(c.raw.mid(4 + 4 + 12, 4), QByteArray("\xff\xff\xff\xff", 4));
    QVERIFY(c.receiver.isNull());
    QString login, password, revision;
    // Starts as true so that the false expected below can only have come out of the stream.
    bool flag = true;
    QDataStream in(c.data);
    // The login fields are in the Qt 4.5 stream format. The reader must set the same version and
    // take the fields in the order they were written.
    in.setVersion(QDataStream::Qt_4_5);
    in >> login >> password >> revision >> flag;
    QCOMPARE(login, QStringLiteral("disp"));
    QCOMPARE(password, QStringLiteral("secret"));
    QCOMPARE(revision, QStringLiteral("Unknown"));
    QVERIFY(!flag);

    gateway->send(eventFrame("Passwd_true", "Passwd_true", "token"));
    QVERIFY(waitFor([&] { return gateway->commands("Load_profile").size() == 1; }));
    QVERIFY(g->isLinkUp());
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.first().at(0).toBool(), true);
    QVERIFY(state.first().at(1).toString().endsWith(QStringLiteral(":%1").arg(gateway->serverPort())));
    // The payload of Passwd_true is a token, and the plug-in has to hand it on unchanged as the
    // data of the tree request. Other tests send different tokens and rely on the same path.
    const Command tree = gateway->commands("Get_objects_tree").first();
    QCOMPARE(tree.receiver, QByteArray("Watchserver1"));
    QCOMPARE(tree.data, QByteArray("token"));
    QCOMPARE(gateway->commands("Load_profile").first().receiver, QByteArray("Profilekeep1"));
    QVERIFY(g->updateClient()->timerUpdate->isActive());
}

void tst_Linkgate::treeAskedAgainUntilItArrives()
{
    auto g = makeLinked(false);
    QVERIFY(g);
    g->setTreeRetryInterval(100);
    gateway->send(eventFrame("Passwd_true", "Passwd_true", "t"));
    // With no answer the request has to be repeated, and the last one must still carry the token
    // of this login. Three requests show that the repetition does not stop after one retry.
    QVERIFY(waitFor([&] { return gateway->commands("Get_objects_tree").size() >= 3; }));
    QCOMPARE(gateway->commands("Get_objects_tree").last().data, QByteArray("t"));
    // Sixteen zero bytes are a valid answer with four empty sections. An empty tree also counts as
    // arrived: the sensors are asked for, and the tree request is not repeated afterwards.
    gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", QByteArray(16, '\0')));
    QVERIFY(waitFor([&] { return gateway->commands("Get_sensors").size() == 1; }));
    const int asked = gateway->commands("Get_objects_tree").size();
    QTest::qWait(350);
    QCOMPARE(gateway->commands("Get_objects_tree").size(), asked);
}

// A slow start: the objects server is there but answers its first asks only after ten retry
// intervals, then every ask it took. The asks space out (1, 2, 4, ... intervals apart), and the
// tree is built once: the same tree again within the login is not built anew.
void tst_Linkgate::treeOfASlowServerBuiltOnce()
{
    auto g = makeLinked(false);
    QVERIFY(g);
    g->setTreeRetryInterval(100);
    gateway->send(eventFrame("Passwd_true", "Passwd_true", "t"));
    // One second is ten retry intervals. At a fixed interval there would be about ten requests by
    // now; with the doubling pause the upper limit of five holds even with some delay.
    QTest::qWait(1000);
    const int asked = gateway->commands("Get_objects_tree").size();
    // At 0, 100, 300 and 700 ms (the next at 1500).
    QVERIFY2(asked >= 2 && asked <= 5, qPrintable(QString::number(asked)));
    const QByteArray tree = treeAnswer({{5, "Car5"}}, {}, {}, {});
    for (int i = 0; i < asked; ++i)
        gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", tree));
    QVERIFY(waitFor([&] { return gateway->commands("Get_sensors").size() >= 1; }));
    // An ask the machine's load let out before the first answer came is answered too.
    const int askedInAll = gateway->commands("Get_objects_tree").size();
    QVERIFY(askedInAll <= asked + 1);
    for (int i = asked; i < askedInAll; ++i)
        gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", tree));
    // The surplus answers need time to be handled before the count means something. The sensors
    // are requested once per built tree, so the number of Get_sensors commands stands for the
    // number of builds.
    QTest::qWait(300);
    QCOMPARE(gateway->commands("Get_sensors").size(), 1);
    // Built: asked no more.
    QCOMPARE(gateway->commands("Get_objects_tree").size(), askedInAll);
    // Another tree within the login (an object added) is built.
    gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", treeAnswer({{5, "Car5"}, {6, "Car6"}}, {}, {}, {})));
    // The repeated tree is recognised by what it contains, not by having had one already: a second
    // object makes the answer different, and the build and the sensors request happen again.
    QVERIFY(waitFor([&] { return gateway->commands("Get_sensors").size() == 2; }));
}

// The head is the 16-bit number sent in front of the command. Zero means the supervisor, other
// values mean one of the servers behind the gateway. Each command comes in two rows, so a row that
// must do nothing is paired with one showing that the same frame does act with head 0.
void tst_Linkgate::loginAnswersOnlyFromSupervisor_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("head");
    QTest::addColumn<bool>("acts");
    QTest::newRow("Passwd_true from a server") << QByteArray("Passwd_true") << 3 << false;
    QTest::newRow("Passwd_true from the supervisor") << QByteArray("Passwd_true") << 0 << true;
    QTest::newRow("Ping from a server") << QByteArray("Ping") << 7 << false;
    QTest::newRow("Ping from the supervisor") << QByteArray("Ping") << 0 << true;
    QTest::newRow("admin message from a server") << QByteArray("MessageToUserFromAdmin") << 2 << false;
    QTest::newRow("admin message from the supervisor") << QByteArray("MessageToUserFromAdmin") << 0 << true;
    QTest::newRow("close all from a server") << QByteArray("CommandCloseAllClients") << 1 << false;
    QTest::newRow("close all from the supervisor") << QByteArray("CommandCloseAllClients") << 0 << true;
}

void tst_Linkgate::loginAnswersOnlyFromSupervisor()
{
    QFETCH(QByteArray, command);
    QFETCH(int, head);
    QFETCH(bool, acts);
    auto g = makeLinked(false);
    QVERIFY(g);
    gateway->send(eventFrame(command, "hello", QByteArray(), qint16(head)));
    // A marker frame after it: once it is routed, the first one has been handled.
    gateway->send(eventFrame("Marker", "Marker", "x"));
    QVERIFY(waitFor([&] { return !recorder.answers.isEmpty(); }));
    bool acted = false;
    if (command == "Passwd_true")
        acted = g->isLinkUp();
    else if (command == "Ping")
        acted = waitFor([&] { return !gateway->commands("Pong").isEmpty(); }, head ? 200 : 3000);
    else if (command == "MessageToUserFromAdmin")
        acted = !prompter.informed.isEmpty();
    else
        acted = kernel->quitCalls > 0;
    QCOMPARE(acted, acts);
    if (command == "Ping" && acts) {
        const Command pong = gateway->commands("Pong").first();
        // Empty, not null: receiver and data counts 0.
        QCOMPARE(pong.raw, QByteArray::fromHex("00000010" "00000004" "506f6e67" "00000000" "00000000"));
    }
    if (command == "MessageToUserFromAdmin" && acts)
        QCOMPARE(prompter.informed.first(), QStringLiteral("Message from admin|hello"));
}

void tst_Linkgate::refusedLoginAsksInsteadOfRetrying()
{
    auto g = makeLinked(false);
    QVERIFY(g);
    gateway->send(eventFrame("Passwd_false", "Passwd_false", QByteArray()));
    // The link is reopened and the operator is asked; the prompter rejects.
    QVERIFY(waitFor([&] { return prompter.loginAsked == 1; }));
    QVERIFY(!g->isAutoLogin());
    QVERIFY(!g->isReconnectAllowed());
    QTest::qWait(300);
    QCOMPARE(gateway->commands("Autorization").size(), 1);
}

// The supervisor had too many logins at once: the client logs in again by itself a moment later,
// asking nobody.
void tst_Linkgate::busyLoginRetried()
{
    // Long before the reconnect tick of ten minutes.
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(gateway->serverPort())},
              {"Login", "disp"},
              {"Password", "secret"},
              {"AuthorizationAtStartUp", true},
              {"ReconnectionTime", 600}});
    auto g = std::make_unique<Linkgate>(app->path());
    g->SetKernelInterface(kernel.get());
    QVERIFY(waitFor([&] { return !gateway->commands("Autorization").isEmpty(); }));
    gateway->send(eventFrame("Login_busy", "Login_busy", QByteArray()));
    QTest::qWait(200);
    gateway->dropAll();
    // The waiting limit of 15 s is far below the period of 600 s, so a second login seen here must
    // come from the separate retry after a busy answer and not from the ordinary reconnection.
    QVERIFY(waitFor([&] { return gateway->commands("Autorization").size() == 2; }, 15000));
    QCOMPARE(prompter.loginAsked, 0);
    QVERIFY(g->isAutoLogin());
}

// The supervisor could not check the password: the operator is told the server is unavailable,
// not that his password is wrong, and is not asked for it again.
void tst_Linkgate::unavailableServerNotWrongPassword()
{
    auto g = makeLinked(false);
    QVERIFY(g);
    gateway->send(eventFrame("Login_unavailable", "Login_unavailable", QByteArray()));
    QVERIFY(waitFor([&] { return recorder.countText("The server is unavailable") == 1; }));
    gateway->dropAll();
    QTest::qWait(300);
    QCOMPARE(prompter.loginAsked, 0);
    // Both flags stay on, unlike after Passwd_false: the stored password was not judged, so the
    // client may go on using it by itself.
    QVERIFY(g->isAutoLogin());
    QVERIFY(g->isReconnectAllowed());
}

void tst_Linkgate::unknownGatewayRefused()
{
    // The other certificate must be in place before the plug-in connects. makeLinked() is no help
    // here, as it waits for a login that must not come. Without a period in the ini the next
    // attempt is a minute away, so the single report belongs to one attempt.
    gateway->serverCert = "impostor";
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(gateway->serverPort())},
              {"Login", "disp"},
              {"Password", "secret"},
              {"AuthorizationAtStartUp", true}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    QVERIFY(waitFor([&] { return recorder.countText("{113}") == 1; }));
    // The important result is that nothing was received: the client has to give up before it sends
    // the login and password to a gateway it does not recognise.
    QVERIFY(gateway->received.isEmpty());
    QVERIFY(!g.isLinkUp());
}

void tst_Linkgate::readerCutsFrames_data()
{
    QTest::addColumn<int>("chunk");
    // Zero is a mark for sending the whole stream in one write, not a size. In the other rows even
    // the 4-byte length of a frame is split over several writes, so the reader has to keep partial
    // data between reads.
    QTest::newRow("all at once") << 0;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7-byte pieces") << 7;
}

void tst_Linkgate::readerCutsFrames()
{
    QFETCH(int, chunk);
    auto g = makeLinked();
    QVERIFY(g);
    // The recorder has to listen to the channel, or the bus message would not be handed to it. The
    // stream mixes three kinds of frames with different destinations: ordinary answers, a message
    // on a channel, and a ping that the plug-in answers itself.
    recorder.listen << "Chan";
    QByteArray stream = eventFrame("A1", "A1", "one") + QByteArray(4, '\0') // a zero length
        + eventFrame("BusMessage", "Chan", "payload") + eventFrame("Ping", "", "") + eventFrame("A2", "A2", "two");
    if (chunk == 0) {
        gateway->send(stream);
    } else {
        for (int i = 0; i < stream.size(); i += chunk) {
            gateway->send(stream.mid(i, chunk));
            // Turns the event loop after each piece, so that the data can leave and be read in
            // parts instead of being gathered into one large read.
            QTest::qWait(1);
        }
    }
    // The zero length ends a pass: the rest goes on at the next read.
    gateway->send(eventFrame("A3", "A3", "three"));
    QVERIFY(waitFor([&] { return recorder.answers.size() == 3; }));
    QCOMPARE(recorder.answers.at(0).second, QByteArray("one"));
    QCOMPARE(recorder.answers.at(1).second, QByteArray("two"));
    QCOMPARE(recorder.answers.at(2).second, QByteArray("three"));
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().second, QByteArray("payload"));
    QVERIFY(waitFor([&] { return gateway->commands("Pong").size() == 1; }));
}

void tst_Linkgate::manyFramesInOneRead()
{
    auto g = makeLinked();
    QVERIFY(g);
    // Thousands of frames in one write, an empty frame among them and nothing sent after the
    // last: every frame is taken, in order, without waiting for more data.
    constexpr int Count = 3000;
    QByteArray stream;
    for (int i = 0; i < Count; ++i) {
        stream += eventFrame("Bulk", "Bulk", QByteArray::number(i));
        // One empty frame stands in the middle, after frame 1500, and another before "After".
        // Nothing follows the last frame, so a reader that stopped at an empty frame until the
        // next data came would never deliver the rest.
        if (i == Count / 2)
            stream += QByteArray(4, '\0');
    }
    stream += QByteArray(4, '\0') + eventFrame("After", "After", "end");
    gateway->send(stream);
    QVERIFY(waitFor([&] { return recorder.answers.size() == Count + 1; }, 30000));
    for (int i = 0; i < Count; ++i)
        QCOMPARE(recorder.answers.at(i).second, QByteArray::number(i));
    QCOMPARE(recorder.answers.last().second, QByteArray("end"));

    // A frame cut across three reads: taken once whole.
    const QByteArray big(5000, 'x');
    // The first cut falls inside the 4-byte length and the second inside the payload: 3 bytes,
    // then 2000, then the rest from offset 2003. Until the last part comes the count must not
    // change, and then the frame must appear once with all 5000 bytes.
    const QByteArray cut = eventFrame("Cut", "Cut", big);
    gateway->send(cut.left(3));
    QTest::qWait(20);
    gateway->send(cut.mid(3, 2000));
    QTest::qWait(20);
    QCOMPARE(recorder.answers.size(), Count + 1);
    gateway->send(cut.mid(2003));
    QVERIFY(waitFor([&] { return recorder.answers.size() == Count + 2; }));
    QCOMPARE(recorder.answers.last().second, big);
    QVERIFY(g->isLinkUp());
}

void tst_Linkgate::malformedFrames_data()
{
    QTest::addColumn<QByteArray>("bad");
    // A frame declaring 10 bytes whose data field claims 1000.
    const QByteArray overrun = QByteArray::fromHex("0000000b" "0000" "00000001" "41" "000003e8");
    QTest::newRow("fields overrun the frame") << overrun;
    QByteArray trailing = eventFrame("T1", "T1", "t");
    // Takes the old length off, appends four bytes and writes a new length that includes them. The
    // fields then end four bytes before the frame does, and the reader must go on at the declared
    // end of the frame, or "junk" would be read as the next length.
    QByteArray body = trailing.mid(4) + "junk";
    trailing = v11([&](QDataStream& s) { s << quint32(body.size()); }) + body;
    QTest::newRow("trailing bytes") << trailing;
}

void tst_Linkgate::malformedFrames()
{
    QFETCH(QByteArray, bad);
    auto g = makeLinked();
    QVERIFY(g);
    gateway->send(bad + eventFrame("After", "After", "ok"));
    // Searches by name instead of counting, because the test leaves open whether the bad frame
    // itself is delivered. What must hold is that the frame after it arrives and the link stays
    // up.
    QVERIFY(waitFor([&] {
        for (const auto& a : recorder.answers)
            if (a.first == "After")
                return true;
        return false;
    }));
    QVERIFY(g->isLinkUp());
}

void tst_Linkgate::oversizeFrameDropsLink()
{
    auto g = makeLinked();
    QVERIFY(g);
    // Declares 2147483647 bytes and sends three. Waiting for the rest would collect data without
    // limit, so the plug-in has to drop the link on the length alone. A later reconnection cannot
    // hide the drop, since the link counts as up only after a new Passwd_true.
    gateway->send(QByteArray::fromHex("7fffffff") + "abc");
    QVERIFY(waitFor([&] { return !g->isLinkUp(); }));
    QVERIFY(recorder.answers.isEmpty());
}

void tst_Linkgate::nestedReaderKeepsOrder()
{
    auto g = makeLinked();
    QVERIFY(g);
    QList<QByteArray> order;
    bool nested = false;
    // This runs inside the plug-in's handling of "First", while "Second" is already received but
    // not yet handed out. The nested event loop lets "Third" arrive during that time. If the inner
    // read delivered the new data before the waiting data, the order would become First, Third,
    // Second.
    recorder.onAnswer = [&](QByteArray& cmd) {
        order << cmd;
        if (cmd == "First" && !nested) {
            nested = true;
            // A modal dialog: the event loop runs inside the handler while more data arrives.
            gateway->send(eventFrame("Third", "Third", ""));
            QTest::qWait(200);
        }
    };
    gateway->send(eventFrame("First", "First", "") + eventFrame("Second", "Second", ""));
    QVERIFY(waitFor([&] { return order.size() == 3; }));
    QCOMPARE(order, (QList<QByteArray>{"First", "Second", "Third"}));
}

void tst_Linkgate::lossReportedOnceAndReconnects()
{
    auto g = makeLinked();
    QVERIFY(g);
    QSignalSpy state(&kernel->notifyer, &KernelNotifyer::OnConnectionStateChangedSignal);
    // Kept because the ini names this port, and a closed server no longer reports it. The gateway
    // has to come back under the same number for the client to find it.
    const quint16 port = gateway->serverPort();
    // Both calls are needed: dropAll() cuts the open connection, and close() stops listening, so
    // that the attempts which follow are refused.
    gateway->dropAll();
    gateway->close();
    QVERIFY(waitFor([&] { return recorder.countText("{113}") == 1; }));
    QVERIFY(!g->isLinkUp());
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.first().at(0).toBool(), false);
    // Refused attempts while the gateway is away: still one report.
    QTest::qWait(2300);
    QCOMPARE(recorder.countText("{113}"), 1);
    QCOMPARE(recorder.actions.first().kind, int(Kalmo::Information));
    QVERIFY(recorder.actions.first().text.startsWith("System message^"));
    QCOMPARE(recorder.actions.first().record.id, 0);

    QVERIFY(gateway->listen(QHostAddress::LocalHost, port));
    // The login is repeated with what the plug-in already knows, so the dialog counter stays at
    // zero. The report of the restored link is tied to the accepted login, and the loss report is
    // still counted once.
    QVERIFY(waitFor([&] { return gateway->commands("Autorization").size() == 2; }, 4000));
    QCOMPARE(prompter.loginAsked, 0);
    gateway->send(eventFrame("Passwd_true", "Passwd_true", ""));
    QVERIFY(waitFor([&] { return g->isLinkUp(); }));
    QCOMPARE(recorder.countText("{113}"), 1);
    // The return goes to the operators' log too.
    QCOMPARE(recorder.countText("Link to the server restored"), 1);
    QCOMPARE(recorder.actions.last().kind, int(Kalmo::Information));
}

// A gateway that takes the connection and never answers the client's hello (its host went away
// after the accept, a hung process) does not hold the link for good: the client connects again.
void tst_Linkgate::silentGatewayTriedAgain()
{
    // A plain TCP server with no TLS behind it: the connection is accepted and then no byte ever
    // comes. From the client's side that is a connection that opened but whose handshake does not
    // end.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    int taken = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        // Empties the queue of waiting connections and counts them. The sockets remain children of
        // the server and are not closed here, so a second connection can only be the client's own
        // decision to give up on the first.
        while (silent.nextPendingConnection())
            ++taken;
    });
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(silent.serverPort())},
              {"Login", "disp"},
              {"Password", "secret"},
              {"AuthorizationAtStartUp", true},
              {"ReconnectionTime", 1}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    QVERIFY(waitFor([&] { return taken == 1; }));
    // Needs a generous limit, because the client has to run into its own handshake timeout before
    // it connects again, and that is longer than the one-second period set above.
    QVERIFY2(waitFor([&] { return taken >= 2; }, 40000), qPrintable(QStringLiteral("%1 connection(s)").arg(taken)));
    QVERIFY(!g.isLinkUp());
}

// A client started before the gateway listens, without automatic login, asks for the login at
// once and keeps trying with it; the gateway gets it as soon as it answers, without a second
// question. Until then the status bar can tell when the next try comes.
void tst_Linkgate::startedBeforeGatewayWaitsForIt()
{
    // Must be read before close(), because a server that is not listening reports port 0.
    const quint16 port = gateway->serverPort();
    gateway->close();
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(port)}, {"Login", "disp"}});
    prompter.acceptLogin = QDialog::Accepted;
    Linkgate g(app->path());
    // Set before the kernel is handed over, as that call starts the contact attempts. At 300 ms
    // the second of waiting below has room for about three attempts, and the operator must still
    // have been asked once.
    g.setFirstContactInterval(300);
    g.SetKernelInterface(kernel.get());
    QVERIFY(!g.isAutoLogin());
    QVERIFY(!g.isReconnectAllowed());
    QTest::qWait(1000);
    QCOMPARE(prompter.loginAsked, 1);
    // Accepting the dialog turns automatic login on for the running client, which is why the later
    // attempts can use the typed login without a new question. The ini had asked for none.
    QVERIFY(g.isAutoLogin());
    // Read between two tries: while one is under way (long on a loaded machine) the next is the
    // reconnection's, a minute away.
    int next = -2;
    QVERIFY2(waitFor([&] {
                 next = g.NextTrySeconds();
                 return next >= 0 && next <= 1;
             }, 10000),
             qPrintable(QString::number(next)));

    QVERIFY(gateway->listen(QHostAddress::LocalHost, port));
    QVERIFY(waitFor([&] { return gateway->commands("Autorization").size() == 1; }, 4000));
    QCOMPARE(prompter.loginAsked, 1);
    gateway->send(eventFrame("Passwd_true", "Passwd_true", ""));
    QVERIFY(waitFor([&] { return g.isLinkUp(); }));
    QCOMPARE(g.NextTrySeconds(), -1);
}

// The gateway side closes a link that stays without a login: no link is open while the person
// types, however long, and what was typed at the end is what is sent, once, also with the
// reconnection timer ticking meanwhile.
void tst_Linkgate::slowLoginTypedBeforeTheLinkOpens()
{
    writeIni({{"Connection", QStringLiteral("localhost:%1").arg(gateway->serverPort())},
              {"Login", "disp"},
              {"ReconnectionTime", 1}});
    prompter.acceptLogin = QDialog::Accepted;
    std::unique_ptr<Linkgate> g;
    // Starts as connected, the state that would fail the comparison below. If the callback never
    // ran, the test could not pass by accident.
    QAbstractSocket::SocketState whileTyping = QAbstractSocket::ConnectedState;
    // The lambda reaches the plug-in through the variable g, which is declared first and filled
    // before SetKernelInterface() is called. The dialog opens after that, so g is not null when
    // the callback uses it.
    prompter.whileAsked = [&](fdPassword* form) {
        // Longer than two reconnection periods of one second, so the timer has the chance to open
        // a link or a second dialog while the first dialog is still up.
        QTest::qWait(2500);
        whileTyping = g->socket()->state();
        QVERIFY(form);
        form->lineEditPassword->setText(QStringLiteral("typed late"));
    };
    g = std::make_unique<Linkgate>(app->path());
    g->SetKernelInterface(kernel.get());
    QVERIFY(waitFor([&] { return gateway->commands("Autorization").size() == 1; }, 10000));
    QCOMPARE(whileTyping, QAbstractSocket::UnconnectedState);
    QString login, password;
    QDataStream in(gateway->commands("Autorization").first().data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> login >> password;
    QCOMPARE(login, QStringLiteral("disp"));
    QCOMPARE(password, QStringLiteral("typed late"));
    // Again longer than one period: the accepted login must not be sent a second time while the
    // gateway has not answered it.
    QTest::qWait(1500);
    QCOMPARE(gateway->commands("Autorization").size(), 1);
    QCOMPARE(prompter.loginAsked, 1);
}

void tst_Linkgate::routingToRequesters()
{
    auto g = makeLinked();
    QVERIFY(g);
    Recorder a, b;
    // The command is 13 bytes: 8 letters, a zero byte and 4 more. The length is passed explicitly
    // because the literal would otherwise end at the zero. The plug-in cuts the name there, so the
    // table of requesters has the key "Get_card" and the answers can be matched.
    QByteArray rcv = "Objectkeep1", cmd = QByteArray("Get_card\0tail", 13), data = "d";
    g->SetCommand(rcv, cmd, data, &a);
    g->SetCommand(rcv, cmd, data, &b);
    QVERIFY(waitFor([&] { return gateway->commands("Get_card").size() == 2; }));
    QCOMPARE(g->requesterTable().keys(), QStringList{"Get_card"});
    QCOMPARE(g->requesterTable().value("Get_card").size(), 2);
    // Two answers of one command: each to its own requester, in the order asked, none to the
    // other plug-ins; a third nobody waits for goes to every plug-in.
    gateway->send(eventFrame("Get_card", "other", "1"));
    gateway->send(eventFrame("Get_card", "other", "2"));
    QVERIFY(waitFor([&] { return b.answers.size() == 1; }));
    QCOMPARE(a.answers.size(), 1);
    QCOMPARE(a.answers.first(), qMakePair(QByteArray("Get_card"), QByteArray("1")));
    QCOMPARE(b.answers.first(), qMakePair(QByteArray("Get_card"), QByteArray("2")));
    QVERIFY(recorder.answers.isEmpty());
    QVERIFY(g->requesterTable().isEmpty());
    gateway->send(eventFrame("Get_card", "other", "3"));
    QVERIFY(waitFor([&] { return recorder.answers.size() == 1; }));
    QCOMPARE(recorder.answers.first().first, QByteArray("other"));
    QCOMPARE(a.answers.size() + b.answers.size(), 2);
    // "InData" reaches nobody.
    QByteArray in = "InData";
    g->SetCommand(rcv, in, data, &a);
    // "InData" is discarded even though a requester is registered for it. The "Done" frame behind
    // it shows that it has been handled by the time the counts are compared.
    gateway->send(eventFrame("InData", "InData", "x") + eventFrame("Done", "Done", ""));
    QVERIFY(waitFor([&] { return recorder.answers.size() == 2; }));
    QCOMPARE(a.answers.size(), 1);
    // A command never answered under its own name keeps a bounded queue of requesters.
    for (int i = 0; i < 70; ++i) {
        QByteArray never = "Never_answered";
        g->SetCommand(rcv, never, data, &a);
    }
    // Seventy requests leave 64 entries, so the table cannot grow without end when the server
    // answers under a different name.
    QCOMPARE(g->requesterTable().value("Never_answered").size(), 64);

    // The data poll: null data.
    QMetaObject::invokeMethod(g.get(), "slotTimerEvent");
    QVERIFY(waitFor([&] { return gateway->commands("Get_data_obj").size() == 1; }));
    // The length 0x24 is 36: 4 + 12 for the command, 4 + 12 for the receiver and 4 for the data
    // count. The data is null and not empty, so its count is 0xFFFFFFFF and no bytes follow.
    QCOMPARE(gateway->commands("Get_data_obj").first().raw,
             QByteArray::fromHex("00000024" "0000000c") + "Get_data_obj" + QByteArray::fromHex("0000000c")
                 + "Watchserver1" + QByteArray::fromHex("ffffffff"));
}

void tst_Linkgate::startupChain_data()
{
    QTest::addColumn<bool>("connectionAnswer");
    QTest::newRow("the connection answer lets the data poll go") << true;
    QTest::newRow("no connection answer: the poll goes on the timer") << false;
}

void tst_Linkgate::startupChain()
{
    QFETCH(bool, connectionAnswer);
    auto g = makeLinked();
    QVERIFY(g);
    // The delay decides which way the data poll can start. With 60 s the timer cannot fire during
    // the test, so a poll must come from the connection answer; with 50 ms and no such answer it
    // must come from the timer.
    g->setDataPollDelay(connectionAnswer ? 60000 : 50);
    QSignalSpy received(&kernel->notifyer, &KernelNotifyer::OnObjectsReceivedSignal);
    QSignalSpy profileSpy(&kernel->notifyer, &KernelNotifyer::OnProfileRecievedSignal);
    gateway->send(eventFrame("Get_objects_tree", "Get_objects_tree", treeAnswer({{5, "Car5"}}, {}, {}, {})));
    QVERIFY(waitFor([&] { return gateway->commands("Get_sensors").size() == 1; }));
    QVERIFY(gateway->commands("Get_sensors").first().data.isNull());
    SensorInfo si;
    si.Name = "fuel";
    si.Type = 7;
    // The sensors answer is a count, then the object id and the sensor's description for each
    // entry. The kernel files it by object id and then by the sensor's type, here 5 and 7.
    gateway->send(eventFrame("Get_sensors", "Get_sensors", v11([&](QDataStream& s) { s << qint32(1) << qint32(5) << si; })));
    QVERIFY(waitFor([&] { return gateway->commands("Get_connection").size() == 1; }));
    QCOMPARE(kernel->sensors.value(5).value(7).Name, QStringLiteral("fuel"));
    if (connectionAnswer) {
        QTest::qWait(50);
        // The poll has to hold back until the connection answer is in, and this looks before that
        // answer is sent.
        QCOMPARE(gateway->commands("Get_data_obj").size(), 0);
        const QByteArray list = v11([](QDataStream& s) { s << QStringList{"h", "5432", "u", "p", "db"}; });
        gateway->send(eventFrame("Connection", "Connection", list));
        QVERIFY(waitFor([&] { return gateway->commands("Get_data_obj").size() == 1; }));
        // A later connection answer is no new login: no second poll.
        gateway->send(eventFrame("Connection", "Connection", list) + eventFrame("Ping", "Ping", ""));
        QVERIFY(waitFor([&] { return gateway->commands("Pong").size() == 1; }));
    } else {
        QVERIFY(waitFor([&] { return gateway->commands("Get_data_obj").size() == 1; }));
    }
    QCOMPARE(gateway->commands("Get_data_obj").size(), 1);
    // Requests in the order the servers expect them.
    QStringList order;
    for (const Command& c : gateway->received)
        order << QString::fromLatin1(c.command);
    // The update check and the pong have no fixed place in the chain, so they are removed before
    // the order is compared.
    order.removeAll("ExamineUpdateVersion");
    order.removeAll("Pong");
    QCOMPARE(order, (QStringList{"Autorization", "Get_objects_tree", "Load_profile", "Get_sensors", "Get_connection",
                                 "Get_data_obj"}));
    QMap<qint32, MobData> states;
    states.insert(5, record(5, 300000000, 500000000, 40));
    // The stored states come as a count followed by pairs of object id and record. The object has
    // no group, so its row is the first of the model. The address in the row and the one in the
    // objects' table must be the same record, because later updates are made through either.
    gateway->send(eventFrame("Objects_data", "Objects_data", v11([&](QDataStream& s) {
                                 s << quint32(1) << qint32(5) << states.value(5);
                             })));
    QVERIFY(waitFor([&] { return received.size() == 1; }));
    auto* live = reinterpret_cast<MobData*>(kernel->model.item(0)->data(Qt::UserRole + 1).toULongLong());
    QCOMPARE(live->sens_1, 300000000);
    QCOMPARE(g->GetObjectsInfo()->value(5)->live, live);
    QMap<QString, QByteArray> prof{{"k", "v"}};
    gateway->send(eventFrame("Load_profile", "Load_profile", v11([&](QDataStream& s) { s << prof; })));
    QVERIFY(waitFor([&] { return profileSpy.size() == 1; }));
    QCOMPARE(kernel->profile, prof);
}

void tst_Linkgate::connectionList_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("ext");
    QTest::addColumn<QStringList>("expected");
    // With external addressing the sixth and seventh entries replace the second and fifth:
    // a,b,c,d,e,f,g gives a,f,c,d,g. With six entries one replacement is missing, so the plain
    // list is used as a whole and not half of the external one. A short list is filled up with
    // empty strings, so users can index five places without checking.
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    QTest::newRow("seven, plain") << seven << false << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("seven, external") << seven << true << QStringList{"a", "f", "c", "d", "g"};
    QTest::newRow("six, external") << QStringList(seven.mid(0, 6)) << true << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("two: five places still") << QStringList(seven.mid(0, 2)) << false << QStringList{"a", "b", "", "", ""};
}

void tst_Linkgate::connectionList()
{
    QFETCH(QStringList, list);
    QFETCH(bool, ext);
    QFETCH(QStringList, expected);
    // Written before makeLinked(), whose own writeIni() call leaves this key in the file.
    writeIni({{"ExtConnection", ext}});
    auto g = makeLinked();
    QVERIFY(g);
    QSignalSpy spy(&kernel->notifyer, &KernelNotifyer::OnConnectToServerSignal);
    gateway->send(eventFrame("Connection", "Connection", v11([&](QDataStream& s) { s << list; })));
    QVERIFY(waitFor([&] { return spy.size() == 1; }));
    QCOMPARE(g->GetConnectionString(), expected);
}

// ---------------------------------------------------------------------------------------------
// Objects model

void tst_Linkgate::treeBuild_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("objectRows");

    QTest::newRow("empty answer") << false << treeAnswer({}, {}, {}, {}) << "" << 0;
    // Groups 11 and 12 lie in 10, and 14 lies in 13. Object 1 is in 11 and object 2 in 10; object
    // 99 does not exist and is passed over. Group 12 is empty, and 13 holds nothing but the empty
    // 14, so all three vanish. Object 3 belongs to no group and follows the groups at the top
    // level.
    QTest::newRow("groups nested, empty ones pruned")
        << false
        << treeAnswer({{1, "Bus1"}, {2, "Bus2"}, {3, "Loose"}},
                      {{10, "City"}, {11, "North"}, {12, "Empty"}, {13, "Shell"}, {14, "Inner"}},
                      {{11, 10}, {12, 10}, {14, 13}}, {{11, 1}, {10, 2}, {11, 99}})
        << "City[North[Bus1],Bus2],Loose" << 3;
    // The links are taken in order. G2 goes into G1; G1 into G2 would close a circle and is
    // skipped; G3 goes into G2; then G3 already has a parent, so G1 is refused; a group inside
    // itself is refused too. What remains is one chain with the object at its end.
    QTest::newRow("cycle and second parent skipped")
        << false
        << treeAnswer({{1, "A1"}}, {{1, "G1"}, {2, "G2"}, {3, "G3"}}, {{2, 1}, {1, 2}, {3, 2}, {3, 1}, {2, 2}},
                      {{3, 1}})
        << "G1[G2[G3[A1]]]" << 1;
    // Link {5, 77} names a parent that the group list does not describe, and its only child G5 has
    // no objects, so both go. Object 1 is a member of the unknown group 42, which must not make it
    // disappear: it is shown at the top level.
    QTest::newRow("nameless parent of an empty child is dropped")
        << false << treeAnswer({{1, "A1"}}, {{5, "G5"}}, {{5, 77}}, {{42, 1}}) << "A1" << 1;
    QTest::newRow("object in two groups")
        << false << treeAnswer({{1, "A1"}}, {{1, "G1"}, {2, "G2"}}, {}, {{1, 1}, {2, 1}}) << "G1[A1],G2[A1]" << 2;
    // In table mode there are no group rows. An object appears once for each group it is in, so A1
    // comes twice, and B2, which is in none, still gets its one row.
    QTest::newRow("table mode") << true
                                << treeAnswer({{1, "A1"}, {2, "B2"}}, {{1, "G1"}, {2, "G2"}}, {{2, 1}},
                                              {{1, 1}, {2, 1}})
                                << "A1,A1,B2" << 3;
}

void tst_Linkgate::treeBuild()
{
    QFETCH(bool, table);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    QFETCH(int, objectRows);
    {
        // This switch is read from another file than the plug-in's own. The inner block ends the
        // life of the QSettings object, so the value is on disk before the plug-in is created.
        QSettings s(app->filePath("Settings/Monitoring.ini"), QSettings::IniFormat);
        s.setValue("Base/MainModelIsTable", table);
    }
    writeIni({{"Connection", "nohost"}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    QSignalSpy inserted(&kernel->model, &QAbstractItemModel::rowsInserted);
    // Without a map the rows carry no marker and the build completes.
    QVERIFY(g.buildObjectsTree(answer));
    QCOMPARE(dump(kernel->model), expected);
    QCOMPARE(kernel->items.size(), objectRows);
    QCOMPARE(kernel->model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QCOMPARE(kernel->model.columnCount(), 5);
    for (QStandardItem* it : qAsConst(kernel->items))
        QCOMPARE(it->data(Qt::UserRole + 2).toULongLong(), 0ull);
    // One insertion per top-level row, not per object.
    QCOMPARE(inserted.size(), kernel->model.rowCount());
    // Column 4 holds the name of the group the row stands in, which is how the two rows of one
    // object can be told apart.
    if (expected.startsWith("G1[A1],G2"))
        QCOMPARE(kernel->model.item(1)->child(0, 4)->text(), QStringLiteral("G2"));
}

void tst_Linkgate::markersAndRebuild()
{
    StandInMap map;
    QWidget parent;
    map.Initialise(&parent, -1);
    kernel->map = &map;
    {
        QSettings s(app->filePath("Settings/Monitoring.ini"), QSettings::IniFormat);
        s.setValue("Base/ZoomSpeedArrow", 1.5);
        s.setValue("Base/CarIconSize", 64);
    }
    writeIni({{"Connection", "nohost"}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    g.SetMapModel(map.GetMapModel(0), 0);
    MapQt::DinamicMapModel* model = map.GetMapModel(0);
    QVERIFY(model->region(MapQt::RegionVehicles));
    QCOMPARE(g.GetLayerObj(), model->region(MapQt::RegionVehicles)->layers.first());
    const QByteArray answer =
        treeAnswer({{1, "A1"}, {2, "B2"}}, {{1, "G1"}, {2, "G2"}}, {}, {{1, 1}, {2, 1}, {2, 2}});
    // The tree has three object rows: A1 in two groups and B2 in one. Building it three times must
    // leave three markers, not nine, so a rebuild has to remove the old ones. The update between
    // the rounds makes sure that a replaced record does not upset the next build.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(g.buildObjectsTree(answer));
        QCOMPARE(g.GetLayerObj()->objects.size(), 3);
        delete g.UpdateData(new MobData(record(1, 10, 20, 10)), nullptr, nullptr);
    }
    auto* car = reinterpret_cast<MapQt::MapCar*>(kernel->items.value(1)->data(Qt::UserRole + 2).toULongLong());
    QVERIFY(car);
    QCOMPARE(car->x, 10);
    // The length of the direction arrow is the speed times the configured factor: 10 * 1.5 = 15.
    // The icon is scaled from the 8 x 8 picture in the answer to the configured 64, and the two
    // colours of the object become the pen and the brush.
    QCOMPARE(car->vectorLength, 15);
    QCOMPARE(car->pixmap.size(), QSize(64, 64));
    QCOMPARE(car->pen->color(), QColor(Qt::red));
    QCOMPARE(car->brush->color(), QColor(Qt::blue));
    // A second binding repoints only; the region stays the first one.
    g.SetMapModel(model, 0);
    QCOMPARE(model->region(MapQt::RegionVehicles)->layers.size(), 1);
}

// Objects without a live record get no marker on the map (none at 0 N 0 E) until a record with a
// position comes; a later record without one leaves the marker where it was.
void tst_Linkgate::markerWaitsForPosition()
{
    auto m = makeMapped();
    Linkgate& g = *m->g;
    QVERIFY(g.buildObjectsTree(treeAnswer({{1, "A1"}, {2, "B2"}}, {}, {}, {})));
    // The markers are created together with the tree but stay hidden, so the list has two entries
    // while none is shown.
    QCOMPARE(g.GetLayerObj()->objects.size(), 2);
    QCOMPARE(m->shown(), 0);
    MapQt::MapCar* car = m->car(kernel.get(), 1);
    QVERIFY(car);
    delete g.UpdateData(new MobData(record(1, 0, 0)), nullptr, nullptr); // no fix yet
    QCOMPARE(m->shown(), 0);
    delete g.UpdateData(new MobData(record(1, 10, 20)), nullptr, nullptr);
    QCOMPARE(m->shown(), 1);
    QCOMPARE(car->x, 10);
    QCOMPARE(car->y, 20);
    // Zero coordinates mean that the record has no position. Taking them over would move a marker
    // that already stands somewhere.
    delete g.UpdateData(new MobData(record(1, 0, 0)), nullptr, nullptr);
    QCOMPARE(m->shown(), 1);
    QCOMPARE(car->x, 10);
}

// A new tree (a re-login's) keeps the last record of every object that stays: its marker stands
// where it was until the first records of the new login come, and stays there if the link drops
// before they do. An object gone from the tree goes, a new one waits for its position.
void tst_Linkgate::rebuildKeepsLastPositions()
{
    auto m = makeMapped();
    Linkgate& g = *m->g;
    QVERIFY(g.buildObjectsTree(treeAnswer({{1, "A1"}, {2, "B2"}}, {}, {}, {})));
    delete g.UpdateData(new MobData(record(1, 10, 20, 30)), nullptr, nullptr);
    delete g.UpdateData(new MobData(record(2, 40, 50)), nullptr, nullptr);
    // The second tree keeps object 1, drops object 2 and adds object 3. The layer again has two
    // markers, but only the one of object 1 is visible, because object 3 has no position yet.
    QVERIFY(g.buildObjectsTree(treeAnswer({{1, "A1"}, {3, "C3"}}, {}, {}, {})));
    QCOMPARE(g.GetLayerObj()->objects.size(), 2);
    QCOMPARE(m->shown(), 1);
    MapQt::MapCar* car = m->car(kernel.get(), 1);
    QVERIFY(car);
    QCOMPARE(car->x, 10);
    QCOMPARE(car->y, 20);
    const MobData* kept = g.GetObjectsInfo()->value(1)->live;
    QCOMPARE(kept->sens_1, 10);
    QCOMPARE(kept->sens_3, 30);
    // A time of zero marks the blank record a new object starts with, as opposed to the
    // carried-over record of object 1.
    QCOMPARE(g.GetObjectsInfo()->value(3)->live->time_unix, 0);
    QVERIFY(!g.GetObjectsInfo()->contains(2));
}

void tst_Linkgate::updateDataFreesOnce()
{
    writeIni({{"Connection", "nohost"}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    QVERIFY(g.buildObjectsTree(treeAnswer({{1, "A1"}}, {{1, "G1"}, {2, "G2"}}, {}, {{1, 1}, {2, 1}})));
    QSignalSpy nav(&kernel->notifyer, &KernelNotifyer::OnSetNavigationDataSignal);
    MobData* first = g.GetObjectsInfo()->value(1)->live;
    auto* r = new MobData(record(1, 5, 6));
    // UpdateData() takes ownership of the new record and returns the one it replaced, which the
    // caller has to delete. The object has two rows that share one record, so both must point to
    // the new one and the old one must come back a single time. Deleting it per row would free it
    // twice.
    MobData* back = g.UpdateData(r, nullptr, nullptr);
    QCOMPARE(back, first);
    delete back;
    QCOMPARE(nav.size(), 2);
    for (QStandardItem* it : kernel->items.values(1))
        QCOMPARE(it->data(Qt::UserRole + 1).toULongLong(), quint64(quintptr(r)));
    QCOMPARE(g.GetObjectsInfo()->value(1)->live, r);
    // An unknown object: the record comes back.
    auto* stray = new MobData(record(9, 1, 1));
    // For an object that is not in the tree, the record was not taken over. The result is the
    // argument itself, so the caller can delete what it gets back in either case.
    QCOMPARE(g.UpdateData(stray, nullptr, nullptr), stray);
    delete stray;
}

void tst_Linkgate::updateSensorsMerges()
{
    writeIni({{"Connection", "nohost"}});
    Linkgate g(app->path());
    g.SetKernelInterface(kernel.get());
    QVERIFY(g.buildObjectsTree(treeAnswer({{1, "A1"}}, {{1, "G1"}}, {}, {{1, 1}})));
    delete g.UpdateData(new MobData(record(1, 5, 6, 30, {Sensor(255, 7, 1.0f), Sensor(255, 8, 2.0f)})), nullptr,
                        nullptr);
    // The record lives on the stack, so UpdateSensors() must copy values out of it and not keep
    // its address. It is built to differ in everything: no x, a different speed, one known sensor,
    // 8, and one unknown, 50.
    MobData in = record(1, 0, 99, 70, {Sensor(255, 8, 9.0f, 15), Sensor(255, 50, 3.0f)});
    in.time_unix = 1800000000;
    g.UpdateSensors(&in, nullptr);
    MobData* stored = g.GetObjectsInfo()->value(1)->live;
    QCOMPARE(stored->time_unix, 1800000000);
    QCOMPARE(stored->sens_1, 5); // X = 0: no position taken
    QCOMPARE(stored->sens_3, 30);
    // Merging updates the sensors the object already has and adds none: 8 takes the new value and
    // status, 7 keeps its place in front, and 50 is left out. The time is taken over, while the
    // position and the speed stay as they were.
    QCOMPARE(stored->sensors.size(), 2);
    QCOMPARE(stored->sensors.at(1).value, 9.0f);
    QCOMPARE(stored->sensors.at(1).status, qint8(15));
}

void tst_Linkgate::alarmAndInformation()
{
    auto g = makeLinked();
    QVERIFY(g);
    QVERIFY(g->buildObjectsTree(treeAnswer({{1, "Bus"}}, {}, {}, {})));
    // Remembered only to compare the address later. The record it points to may have been replaced
    // by then, so it must not be read.
    MobData* before = g->GetObjectsInfo()->value(1)->live;
    gateway->send(eventFrame("Alarm", "Panic {25}", recordBytes(record(1, 7, 8))));         // no sensors
    gateway->send(eventFrame("Alarm", "Lost", recordBytes(record(3, 7, 8))));               // unknown: dropped
    gateway->send(eventFrame("Information", "Hello {2}", recordBytes(record(0, 0, 0))));    // system
    gateway->send(eventFrame("Information", "Other", recordBytes(record(4, 0, 0))));        // unknown: dropped
    gateway->send(eventFrame("Alarm", "Power {25}", recordBytes(record(1, 7, 8, 0, {Sensor(255, 15, 1.0f)}))));
    QVERIFY(waitFor([&] { return recorder.actions.size() == 3; }));
    QTest::qWait(50);
    // Five frames give three actions: the two about unknown objects are dropped. Id 0 belongs to
    // no object and stands for a system message, so it passes. The text starts with the object's
    // name, or "System message", followed by "^".
    QCOMPARE(recorder.actions.size(), 3);
    QCOMPARE(recorder.actions.at(0).kind, 1);
    QCOMPARE(recorder.actions.at(0).text, QByteArray("Bus^Panic {25}"));
    QCOMPARE(recorder.actions.at(1).text, QByteArray("System message^Hello {2}"));
    QCOMPARE(recorder.actions.at(2).text, QByteArray("Bus^Power {25}"));
    QVERIFY(g->GetObjectsInfo()->value(1)->live != before); // the alarm with sensors updated the row
    QCOMPARE(g->GetObjectsInfo()->value(1)->live->sensors.size(), 1);
}

void tst_Linkgate::liveRecordsInPlace()
{
    auto g = makeLinked();
    QVERIFY(g);
    // Object 1 in two groups (two rows), object 2 in one.
    QVERIFY(g->buildObjectsTree(treeAnswer({{1, "A1"}, {2, "A2"}}, {{1, "G1"}, {2, "G2"}}, {}, {{1, 1}, {2, 1}, {1, 2}})));
    // The addresses are taken before any data comes, because the point of the test is that live
    // records are written into the existing ones. UpdateData(), in contrast, swaps the record.
    MobData* own = g->GetObjectsInfo()->value(1)->live;
    MobData* other = g->GetObjectsInfo()->value(2)->live;
    QSignalSpy nav(&kernel->notifyer, &KernelNotifyer::OnSetNavigationDataSignal);
    gateway->send(eventFrame("NavData", "NavData",
                             recordBytes(record(1, 10, 20, 30, {Sensor(255, 7, 1.0f), Sensor(255, 8, 2.0f), Sensor(255, 9, 3.0f)}))));
    gateway->send(eventFrame("NavData", "NavData", recordBytes(record(9, 1, 1))));             // unknown: dropped
    gateway->send(eventFrame("NavData", "NavData", recordBytes(record(2, 5, 6)).left(10)));    // short: dropped
    gateway->send(eventFrame("NavData", "NavData", recordBytes(record(1, 11, 21, 31, {Sensor(255, 8, 5.0f, 15)}))));
    gateway->send(eventFrame("NavData", "NavData", recordBytes(record(2, 40, 50, 60))));
    // The expected number is made up of two records for object 1, each on two rows, and one for
    // object 2 on its single row: 2 * 2 + 1 = 5. The unknown object and the truncated record must
    // add nothing.
    QVERIFY(waitFor([&] { return nav.size() >= 5; }));
    QTest::qWait(50);
    QCOMPARE(nav.size(), 5); // each record once on each of its object's rows
    // The rows keep the object's own record, which holds the newest values.
    QCOMPARE(g->GetObjectsInfo()->value(1)->live, own);
    QCOMPARE(g->GetObjectsInfo()->value(2)->live, other);
    const QList<QStandardItem*> rows = kernel->items.values(1);
    QCOMPARE(rows.size(), 2);
    for (QStandardItem* it : rows)
        QCOMPARE(it->data(Qt::UserRole + 1).toULongLong(), quint64(quintptr(own)));
    // Compares the whole record. The first one brought three sensors and the second brought one,
    // and one is left: live data replaces the list of sensors, where UpdateSensors() would merge
    // into it.
    QCOMPARE(*own, record(1, 11, 21, 31, {Sensor(255, 8, 5.0f, 15)}));
    QCOMPARE(*other, record(2, 40, 50, 60));
}

// The server answers "Objects_data" with what it held when it made the answer: a live record
// that came in the meantime is newer and stays.
void tst_Linkgate::objectsDataKeepsNewerLiveRecords()
{
    auto g = makeLinked();
    QVERIFY(g);
    QVERIFY(g->buildObjectsTree(treeAnswer({{1, "A1"}, {2, "A2"}}, {{1, "G1"}}, {}, {{1, 1}, {1, 2}})));
    QSignalSpy nav(&kernel->notifyer, &KernelNotifyer::OnSetNavigationDataSignal);
    auto at = [](MobData r, int time) {
        r.time_unix = time;
        return r;
    };
    gateway->send(eventFrame("NavData", "NavData", recordBytes(at(record(1, 11, 21, 31), 1700000100))));
    QVERIFY(waitFor([&] { return nav.size() == 1; }));
    // Object 1's stored state is older than its live record, object 2's is all there is.
    gateway->send(eventFrame("Objects_data", "Objects_data", v11([&](QDataStream& s) {
                                 s << quint32(2) << qint32(1) << at(record(1, 5, 5), 1700000050) << qint32(2)
                                   << at(record(2, 7, 7), 1700000060);
                             })));
    // Both states are in one answer, so the new time on object 2 shows that the entry for object 1
    // has been looked at as well. Waiting for object 1 would be pointless, since it is not
    // supposed to change.
    QVERIFY(waitFor([&] { return g->GetObjectsInfo()->value(2)->live->time_unix == 1700000060; }));
    QCOMPARE(*g->GetObjectsInfo()->value(1)->live, at(record(1, 11, 21, 31), 1700000100));
    QCOMPARE(*g->GetObjectsInfo()->value(2)->live, at(record(2, 7, 7), 1700000060));
    // A newer stored state is taken.
    gateway->send(eventFrame("Objects_data", "Objects_data", v11([&](QDataStream& s) {
                                 s << quint32(1) << qint32(1) << at(record(1, 8, 8), 1700000200);
                             })));
    QVERIFY(waitFor([&] { return g->GetObjectsInfo()->value(1)->live->time_unix == 1700000200; }));
    QCOMPARE(*g->GetObjectsInfo()->value(1)->live, at(record(1, 8, 8), 1700000200));
}

void tst_Linkgate::timeCorrection_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    // Ten seconds are still tolerated and eleven are corrected, so these two rows mark both sides
    // of the limit and also cover both directions of the difference.
    QTest::newRow("10 s ahead: nothing") << 10 << 0 << "";
    QTest::newRow("11 s behind, sudo works") << -11 << 0 << "Clock corrected by -11 s. {114}";
    QTest::newRow("an hour ahead, sudo refuses") << 3600 << 1 << "could not be corrected by 3600";
}

void tst_Linkgate::timeCorrection()
{
    QFETCH(int, offset);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    auto g = makeLinked();
    QVERIFY(g);
    // A fake "sudo" that records its arguments and exits as told.
    const QString sudo = app->filePath("sudo");
    {
        QFile f(sudo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes each argument on a line of its own, so an argument with a space in it
        // can be told from two arguments. It prints to the error output as well and ends with the
        // exit code of the data row.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1\"\necho nope >&2\nexit %2\n")
                    .arg(app->filePath("args"))
                    .arg(exitCode)
                    .toUtf8());
        // The file has to be executable, or starting it would fail and the test would see a start
        // error instead of the exit code.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    g->setSudoProgram(sudo);
    MobData r = record(0, 0, 0);
    r.time_unix = int(QDateTime::currentSecsSinceEpoch()) + offset;
    // The second frame shows when the first has been handled. In the row without a correction it
    // is the only sign that the plug-in has made its decision; the short wait after it gives a
    // wrongly started program time to leave its file.
    gateway->send(eventFrame("Time correction", "", recordBytes(r)) + eventFrame("Mark", "Mark", ""));
    QVERIFY(waitFor([&] { return !recorder.answers.isEmpty(); }));
    if (expected.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(recorder.actions.isEmpty());
        QVERIFY(!QFile::exists(app->filePath("args")));
        return;
    }
    QVERIFY(waitFor([&] { return recorder.actions.size() == 1; }));
    const QString text = QString::fromUtf8(recorder.actions.first().text);
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY(text.startsWith("System message^"));
    if (exitCode != 0)
        QVERIFY(!text.contains("{114}"));
    QFile args(app->filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    // The "-n" option makes sudo fail instead of asking for a password that nobody could type. The
    // date and time follow as one argument, in local time and taken from the server's record, not
    // from the difference.
    QCOMPARE(QStringList(lines.mid(0, 3)), (QStringList{"-n", "date", "-s"}));
    QCOMPARE(lines.value(3), QDateTime::fromSecsSinceEpoch(r.time_unix).toString("yyMMdd hh:mm:ss"));
}

// Creates the application object that the widgets need and runs the tests. The class is declared
// in a source file with Q_OBJECT, so its moc output has to be included here, after the
// declaration, or the program would not link.
QTEST_MAIN(tst_Linkgate)
#include "tst_linkgate.moc"
