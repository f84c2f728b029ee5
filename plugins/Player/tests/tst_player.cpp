// The archive track player in the client host with the real map plug-in and the stand-in
// connection, whose database parameters name the test database and the clients' read-only
// account: settings and option page, the route load against hand-worked rows, playback
// positions, the loading guard, the request log's bytes and the host's PlayerInterface.
#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QCloseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/player.h"
#include "plugins/Player/tests/playerrig.h"
#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/clientaccount.h"
#include "testsupport/daygen.h"
#include "testsupport/testdb.h"

namespace {
// 14 Nov 2023 22:13:20 UTC; the test runs in UTC.
const uint T0 = 1700000000;

QObject* hostPlayer(MainWindow* host)
{
    for (VeltPlugin* p : *host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("PlayerPlugin"))
            return p->object;
    return nullptr;
}
} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void settingsPage_data();
    void settingsPage();
    void settingsSaved();
    void timeStep_data();
    void timeStep();
    void openDialog_data();
    void openDialog();
    void playWithoutTracks();
    void objectCells_data();
    void objectCells();
    void sink_data();
    void sink();
    void logBytes();
    void shellWidgets();
    void toolBar_data();
    void toolBar();
    void sliderInHostAt1600();

    void load_data();
    void load();
    void loadRefusals_data();
    void loadRefusals();
    void playback_data();
    void playback();
    void steps();
    void speedChange();
    void objectList();
    void showCoordinates();
    void guard();
    void cancel();
    void eventsWhileWaiting();
    void failedObject();
    void reloadWhilePlaying();
    void generatedDay();
    void hostInterface();

private:
    bool writeRows(const QString& rows);
    bool startLoad(const QList<int>& objects, uint from, uint to);
    QStringList routeText(int id) const;
    QStringList sentLog() const;
    DialogObjsFromTo* dialog() const { return fixture.host->GetDialogObjsFromTo(); }
    QObject* connectionPlugin() const;

    TestDatabase tdb;
    std::unique_ptr<ClientAccount> account;
    HostFixture fixture;
    std::unique_ptr<Player> player;
    QTemporaryDir appDir;
};

void TestPlayer::initTestCase()
{
    QVERIFY(fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                           {QStringLiteral(PLAYER_PLUGIN), QStringLiteral("libPlayer.so")},
                           {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}},
                          1));
    QVERIFY(hostPlayer(fixture.host.get()));
    playerrig::addObjects(fixture.host.get(), {7, 8});
    // The player under test, in the same host: its own settings folder.
    player = playerrig::hostedPlayer(fixture.host.get(), appDir.path());

    if (!TestDatabase::available())
        return;
    QVERIFY2(tdb.isOpen(), qPrintable(tdb.error()));
    account = std::make_unique<ClientAccount>(&tdb, QStringLiteral("player_probe"));
    QString error;
    QVERIFY2(account->open(&error), qPrintable(error));
}

void TestPlayer::cleanupTestCase()
{
    player.reset();
    fixture.stop();
    account.reset();
}

void TestPlayer::init()
{
    if (account)
        QVERIFY(playerrig::setArchiveAccount(connectionPlugin(), &tdb, account.get()));
    dialog()->radioPlayerWithReports->setChecked(true);
    dialog()->checkViewLogs->setChecked(false);
    dialog()->checkViewPackets->setChecked(false);
    dialog()->checkRememberSelection->setChecked(false);
    dialog()->hide();
}

QObject* TestPlayer::connectionPlugin() const
{
    for (VeltPlugin* p : *fixture.host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            return p->object;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Settings.

void TestPlayer::settingsPage_data()
{
    QTest::addColumn<QString>("stored"); // "key=value;..." of group Player, empty: no file
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("written");

    // OK on an unchanged page writes all three keys, the step rounded to 6 decimals.
    QTest::newRow("no file: defaults") << "" << false << 60 << 0.333333 << "false 60 0.333333";
    QTest::newRow("stored values") << "IncludeRepeatedNodes=true;MinLengthParking_Seconds=120;PlayerTimeStep=0.5"
                                   << true << 120 << 0.5 << "true 120 0.5";
    QTest::newRow("minimum above the page's 999") << "MinLengthParking_Seconds=1200" << false << 999 << 0.333333
                                                   << "false 999 0.333333";
    QTest::newRow("text values") << "IncludeRepeatedNodes=FALSE;MinLengthParking_Seconds=abc" << false << 0 << 0.333333
                                 << "false 0 0.333333";
}

void TestPlayer::settingsPage()
{
    QFETCH(QString, stored);
    QTemporaryDir dir;
    if (!stored.isEmpty()) {
        QSettings s(dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        for (const QString& kv : stored.split(QLatin1Char(';')))
            s.setValue(QStringLiteral("Player/") + kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    }
    Player p(dir.path());
    std::unique_ptr<QWidget> page(p.GetOptionWidget());
    QTEST(page->findChild<QCheckBox*>()->isChecked(), "repeated");
    QTEST(page->findChild<QSpinBox*>()->value(), "minimum");
    QTEST(page->findChild<QDoubleSpinBox*>()->value(), "step");
    QPushButton* ok = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("OK"))
            ok = b;
        else
            QVERIFY2(!b->isEnabled(), qPrintable(b->text())); // the page matches the file
    }
    QVERIFY(ok);
    ok->click();
    QSettings s(dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Player"));
    QTEST(QStringLiteral("%1 %2 %3")
              .arg(s.value(QStringLiteral("IncludeRepeatedNodes")).toString(),
                   s.value(QStringLiteral("MinLengthParking_Seconds")).toString(),
                   s.value(QStringLiteral("PlayerTimeStep")).toString()),
          "written");
}

void TestPlayer::settingsSaved()
{
    QTemporaryDir dir;
    Player p(dir.path());
    std::unique_ptr<QWidget> page(p.GetOptionWidget());
    auto* spin = page->findChild<QSpinBox*>();
    QPushButton *cancel = nullptr, *save = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Cancel"))
            cancel = b;
        if (b->text() == QLatin1String("Save"))
            save = b;
    }
    QVERIFY(cancel && save);
    // An edit enables both; Cancel restores the file's value and disables them again.
    spin->setValue(90);
    QVERIFY(cancel->isEnabled() && save->isEnabled());
    cancel->click();
    QCOMPARE(spin->value(), 60);
    QVERIFY(!cancel->isEnabled() && !save->isEnabled());
    // Save: the peak filter follows at once and every plug-in hears of it.
    QSignalSpy changed(fixture.host->GetKernelNotifyer(), &KernelNotifyer::OnSettingsChangedSignal);
    spin->setValue(75);
    save->click();
    QCOMPARE(PeakFilter::minLengthParking, 75u);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!save->isEnabled());
    QSettings s(dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("Player/MinLengthParking_Seconds")).toInt(), 75);
    // Read again by a new instance.
    Player again(dir.path());
    std::unique_ptr<QWidget> page2(again.GetOptionWidget());
    QCOMPARE(page2->findChild<QSpinBox*>()->value(), 75);
    PeakFilter::minLengthParking = 60;
}

void TestPlayer::timeStep_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("interval");
    // 1000 x 0.3333333333 truncated: 333 ms.
    QTest::newRow("default") << "" << 333;
    QTest::newRow("0.05 s") << "0.05" << 50;
    // A step of 0, negative or not a number would spin a zero-interval timer: the default.
    QTest::newRow("zero") << "0" << 333;
    QTest::newRow("negative") << "-1" << 333;
    QTest::newRow("not a number") << "nan" << 333;
    QTest::newRow("text") << "fast" << 333;
}

void TestPlayer::timeStep()
{
    QFETCH(QString, stored);
    QTemporaryDir dir;
    if (!stored.isEmpty()) {
        QSettings s(dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Player/PlayerTimeStep"), stored);
    }
    Player p(dir.path());
    p.playForward();
    QVERIFY(p.isPlaying());
    QTEST(p.timerInterval(), "interval");
    p.stop();
    QVERIFY(!p.isPlaying());
}

void TestPlayer::playWithoutTracks()
{
    QTemporaryDir dir;
    Player p(dir.path());
    // Play with no object runs the timer, but nothing moves; a step stops it and does nothing.
    p.playForward();
    QVERIFY(p.isPlaying());
    p.tickForTest();
    QCOMPARE(p.currentUnixTime(), 0);
    QCOMPARE(p.playPosition(), 0.0);
    p.stepForward();
    QVERIFY(!p.isPlaying());
    QCOMPARE(p.currentUnixTime(), 0);
}

void TestPlayer::openDialog_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QList<int>>("checked");
    QTest::newRow("choice cleared") << false << QList<int>();
    QTest::newRow("choice remembered") << true << QList<int>({8});
}

void TestPlayer::openDialog()
{
    QFETCH(bool, remember);
    // The interval action opens the dialog with the objects of the last choice, or none.
    player->setDataReport(T0, T0 + 100, {8}, T0);
    dialog()->checkRememberSelection->setChecked(remember);
    dialog()->statusBar.showMessage(QStringLiteral("old"));
    player->intervalAction()->trigger();
    QVERIFY(dialog()->isVisible());
    QCOMPARE(dialog()->statusBar.currentMessage(), QString());
    QList<int> checked;
    dialog()->treeObjs->getCheckedObjs(&checked, QModelIndex());
    QTEST(checked, "checked");
    dialog()->hide();
}

void TestPlayer::objectCells_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("server") << 0 << "Velt Server";
    QTest::newRow("unmapped modem") << -5 << "Unknown, modem 5";
    QTest::newRow("unknown object") << 7 << "Unknown 7";
    QTest::newRow("lowest int") << int(INT_MIN) << "Unknown, modem 2147483648";
}

void TestPlayer::objectCells()
{
    QFETCH(int, id);
    std::unique_ptr<QStandardItem> item(Player::createObjItem(id));
    QTEST(item->text(), "text");
    QCOMPARE(item->data(Qt::UserRole + 10).toInt(), id);
    QVERIFY(item->icon().isNull());
}

void TestPlayer::sink_data()
{
    QTest::addColumn<QString>("points"); // "second/speed" of object 5
    QTest::addColumn<QString>("parkings"); // "start:length" rows
    QTest::addColumn<int>("count");
    // 10:00:00 = 36000. Standing 36000..36050, moving at 36060: 60 s is not more than 60.
    QTest::newRow("60 s: no parking") << "36000/0 36010/0 36020/0 36030/0 36040/0 36050/0 36060/20" << "" << 7;
    // Moving at 36061: 36061 - 36000 = 61 s.
    QTest::newRow("61 s: a parking") << "36000/0 36010/0 36020/0 36030/0 36040/0 36050/0 36061/20" << "36000:61" << 7;
    // Still standing at the end: the closing call (the last record again) measures
    // 36100 - 36000 = 100 s and adds no point of its own.
    QTest::newRow("open stop closed by the end") << "36000/0 36050/0 36100/0" << "36000:100" << 3;
    QTest::newRow("two stops") << "100/0 200/0 210/5 300/0 400/0 500/9" << "300:200 100:110" << 6;
    QTest::newRow("moving only") << "100/5 110/5" << "" << 2;
}

void TestPlayer::sink()
{
    QFETCH(QString, points);
    QTemporaryDir dir;
    Player p(dir.path());
    PlayData last;
    for (const QString& f : points.split(QLatin1Char(' '))) {
        PlayData d;
        d.objectId = 5;
        d.time = f.section(QLatin1Char('/'), 0, 0).toUInt();
        d.speed = f.section(QLatin1Char('/'), 1, 1).toInt();
        d.x = 370000000;
        d.y = 550000000;
        p.insertPlayDataP(d, 0);
        last = d;
    }
    p.insertPlayDataP(last, 1);
    QStringList rows;
    QStandardItemModel* m = p.parkingModel();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << QStringLiteral("%1:%2").arg(m->item(r, 0)->data(Qt::UserRole + 1).toUInt())
                    .arg(m->item(r, 2)->data(Qt::UserRole + 3).toLongLong());
    QTEST(rows.join(QLatin1Char(' ')), "parkings");
    QVERIFY(p.tracks().value(5));
    QTEST(p.tracks().value(5)->count(0), "count");
}

void TestPlayer::logBytes()
{
    // MobData head: id, four values 0, time 1700000000 = 0x6553F100, no sensors (28 bytes); the
    // text as a QByteArray (length, bytes); level 0.
    QCOMPARE(Player::logRecord(QStringLiteral("abc"), T0).toHex(),
             QByteArray("00000000" "00000000" "00000000" "00000000" "00000000" "6553f100" "00000000"
                        "00000003" "616263" "00"));
    // UTF-8: "Ок" is d0 9e d0 ba.
    QCOMPARE(Player::logRecord(QString::fromUtf8("Ок"), 1).toHex(),
             QByteArray("00000000" "00000000" "00000000" "00000000" "00000000" "00000001" "00000000"
                        "00000004" "d09ed0ba" "00"));
}

void TestPlayer::shellWidgets()
{
    QTabWidget journal; // outlives the player, which deletes the views it handed over
    journal.addTab(new QWidget, QStringLiteral("Log"));
    journal.addTab(new QWidget, QStringLiteral("Other"));
    journal.setCurrentIndex(1);
    QTemporaryDir dir;
    Player p(dir.path());
    QCOMPARE(p.Name(), QStringLiteral("PlayerPlugin"));
    QCOMPARE(p.Hint(), QStringLiteral("Player"));
    QVERIFY(!p.CentralTab() && !p.PluginsTab());
    QVERIFY(qobject_cast<QSplitter*>(p.PluginsTab(nullptr)));
    QCOMPARE(p.ListActions()->size(), 1);
    // No period yet: no made-up dates.
    QCOMPARE(p.ListActions()->first()->text(), QStringLiteral("Choose a period..."));
    // Packets, then Parking are added; tab 0 is current again whatever it was.
    QWidget* logs = p.JournalTab(&journal);
    QVERIFY(logs);
    QCOMPARE(journal.count(), 4);
    QCOMPARE(journal.tabText(2), QStringLiteral("Packets"));
    QCOMPARE(journal.tabText(3), QStringLiteral("Parking"));
    QCOMPARE(journal.currentIndex(), 0);
    // The tool bar's pictures come from the plug-in's resources (registered by the library).
    QStringList drawn;
    for (QAction* a : p.CentralBar()->actions())
        if (!a->icon().pixmap(24, 24).isNull())
            drawn << a->text();
    QCOMPARE(drawn, QStringList({QStringLiteral("Open 'BlackBox' file. "), QStringLiteral("Step back"),
                                 QStringLiteral("Play back"), QStringLiteral("Stop"), QStringLiteral("Play"),
                                 QStringLiteral("Step"), QStringLiteral("Show park icons"), QStringLiteral("Route view"),
                                 QStringLiteral("Colour of all routes")}));
    // No connection before the first load.
    QVERIFY(!p.currentDBase().isValid());
}

void TestPlayer::toolBar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("slider"); // at least this wide
    // The slider takes what the other items leave: they all stay on the bar.
    QTest::newRow("1000 wide") << 1000 << 250;
    QTest::newRow("1600 wide") << 1600 << 850;
}

void TestPlayer::toolBar()
{
    QFETCH(int, width);
    QFETCH(int, slider);
    QTemporaryDir dir;
    Player p(dir.path());
    QToolBar* bar = p.CentralBar();
    bar->resize(width, 40);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar));
    auto* s = bar->findChild<QSlider*>();
    QTRY_VERIFY2(s->isVisible() && s->width() >= slider, qPrintable(QString::number(s->width())));
    // Every item after the slider is on the bar too, none in its overflow menu.
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && !a->isSeparator())
            QVERIFY2(w->isVisible() && bar->rect().contains(w->geometry()), qPrintable(a->text()));
    // The close handler only accepts.
    QCloseEvent close;
    close.ignore();
    p.closeEvent(&close);
    QVERIFY(close.isAccepted());
    bar->hide();
}

// The host's own bar carries the period text once a period is loaded: beside it the Player's bar
// had no room left for the slider at 1,600 pixels.
void TestPlayer::sliderInHostAt1600()
{
    PluginInterface* hosted = nullptr;
    for (VeltPlugin* p : *fixture.host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("PlayerPlugin"))
            hosted = p->plugin;
    QVERIFY(hosted);
    QToolBar* bar = hosted->CentralBar();
    QCOMPARE(bar->parentWidget(), static_cast<QWidget*>(fixture.host.get()));
    hosted->ListActions()->first()->setText(QStringLiteral("from 00:00:00 11.12.2023 to 14:00:00 11.12.2023"));
    fixture.host->resize(1600, 1000);
    fixture.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.host.get()));
    auto* slider = bar->findChild<QSlider*>();
    QVERIFY(slider);
    // Shown on the bar itself (not in its overflow menu) and wide enough to pick a moment.
    QTRY_VERIFY(slider->isVisible() && slider->width() >= 400);
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && !a->isSeparator())
            QVERIFY2(w->isVisible() && bar->rect().contains(w->geometry()), qPrintable(a->text()));
    fixture.host->hide();
    hosted->ListActions()->first()->setText(QStringLiteral("Choose a period..."));
}

// ---------------------------------------------------------------------------------------------
// Loading from the archive.

// "second/speed[/o8][/x0]" rows of object 7 (or 8), all at T0 + second, in insertion order.
bool TestPlayer::writeRows(const QString& rows)
{
    if (!tdb.exec(QStringLiteral("DELETE FROM archive.master_table")))
        return false;
    for (const QString& r : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char('/'));
        const qint64 t = T0 + f.value(0).toLongLong();
        const int object = f.contains(QStringLiteral("o8")) ? 8 : 7;
        const int x = f.contains(QStringLiteral("x0")) ? 0 : 370000000 + f.value(0).toInt();
        if (!tdb.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, "
                                     "sens_3, sens_4) VALUES (?, 'r', ?, ?, 550000000, ?, 90)"),
                      {t, object, x, f.value(1).toInt()}))
            return false;
    }
    return true;
}

bool TestPlayer::startLoad(const QList<int>& objects, uint from, uint to)
{
    QList<int> chosen = objects;
    dialog()->treeObjs->setModelAndCheckedO(fixture.host->GetObjectsModel(), &chosen);
    dialog()->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(from));
    dialog()->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(to));
    player->onEnterParams();
    return !player->isLoading();
}

// "part:second/number" of each point of the track.
QStringList TestPlayer::routeText(int id) const
{
    QStringList out;
    PlayRoute* r = player->tracks().value(id);
    if (!r)
        return out;
    for (int p = 0; p < r->count(); ++p)
        for (int i = 0; i < r->count(p); ++i) {
            const PlayData d = r->getByIndex(p, i);
            out << QStringLiteral("%1:%2/%3").arg(p).arg(qint64(d.time) - T0).arg(d.number);
        }
    return out;
}

// The text of the last "Write_Log" the connection was given.
QStringList TestPlayer::sentLog() const
{
    QByteArray data;
    QMetaObject::invokeMethod(connectionPlugin(), "sentData", Q_RETURN_ARG(QByteArray, data),
                              Q_ARG(QByteArray, QByteArray("Write_Log")));
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_4_5);
    MobData head;
    QByteArray text;
    qint8 level = -1;
    s >> head >> text >> level;
    return {QString::fromUtf8(text), QString::number(level), QString::number(head.id)};
}

static void setPlayerSettings(Player* p, bool repeated, int minimum, double step = 0.3333333333)
{
    std::unique_ptr<QWidget> page(p->GetOptionWidget());
    page->findChild<QCheckBox*>()->setChecked(repeated);
    page->findChild<QSpinBox*>()->setValue(minimum);
    page->findChild<QDoubleSpinBox*>()->setValue(step);
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Save"))
            b->click();
}

// Object 7: moving 0, 10; standing 20, 30, 100 (80 s); moving 110 twice (a repeated second),
// 115 without a position, 120, 130; 1000 lies at the period's end (excluded). Object 8: 50, 60.
static const char* const kRows = "0/10 10/10 20/0 30/0 100/0 110/10 110/10 115/10/x0 120/10 130/10 50/5/o8 60/5/o8 1000/10";

void TestPlayer::load_data()
{
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("route7");
    QTest::addColumn<QString>("parkings");

    // The stop 20..100 (80 s >= 60) comes as one row at 20: 30 and 100 are the parking's own
    // points, the next point starts part 1. Row numbers count every row: 110 twice is 4 and 5.
    QTest::newRow("stop, repeats dropped") << false << 60 << "0:0/1 0:10/2 0:20/3 1:110/4 1:120/6 1:130/7" << "20:80";
    QTest::newRow("stop, repeats kept") << true << 60 << "0:0/1 0:10/2 0:20/3 1:110/4 1:110/5 1:120/6 1:130/7"
                                        << "20:80";
    // 80 s is below 90: no stop, one part, every standing row stays.
    QTest::newRow("below the minimum") << false << 90 << "0:0/1 0:10/2 0:20/3 0:30/4 0:100/5 0:110/6 0:120/8 0:130/9"
                                       << "";
    QTest::newRow("minimum = stop length") << false << 80 << "0:0/1 0:10/2 0:20/3 1:110/4 1:120/6 1:130/7" << "20:80";
}

void TestPlayer::load()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(bool, repeated);
    QFETCH(int, minimum);
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), repeated, minimum);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));

    QTEST(routeText(7).join(QLatin1Char(' ')), "route7");
    QCOMPARE(routeText(8).join(QLatin1Char(' ')), QStringLiteral("0:50/1 0:60/2"));
    QStringList parkings;
    QStandardItemModel* m = player->parkingModel();
    for (int r = 0; r < m->rowCount(); ++r)
        parkings << QStringLiteral("%1:%2").arg(qint64(m->item(r, 0)->data(Qt::UserRole + 1).toUInt()) - T0)
                        .arg(m->item(r, 2)->data(Qt::UserRole + 3).toLongLong());
    QTEST(parkings.join(QLatin1Char(' ')), "parkings");

    // Shown from the first loaded point: the current object is the smallest id.
    QCOMPARE(player->current(), player->tracks().value(7));
    QCOMPARE(uint(player->currentUnixTime()), T0);
    QCOMPARE(player->objectsModel()->rowCount(), 2);
    QCOMPARE(player->objectsModel()->item(0)->text(), QStringLiteral("Unknown 7"));
    QCOMPARE(player->objectsModel()->item(1)->text(), QStringLiteral("Unknown 8"));
    // The span of the loaded points: T0 = 22:13:20, T0 + 130 = 22:15:30.
    QCOMPARE(player->intervalAction()->text(), QStringLiteral("from 22:13:20 14.11.2023 to 22:15:30 14.11.2023"));
    // One request log line; the objects unknown to the connection are left out of the names.
    QCOMPARE(sentLog(), QStringList({QStringLiteral("Player request: Interval: 22:13:20 14.11.2023..22:30:00 14.11.2023. "
                                                    "Objects: . Login: 'tester'. Result: Query route.Successfully"),
                                     QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(probe::calls().contains(QStringLiteral("Connection:SetCommand:DOvariro1/Write_Log")));
}

void TestPlayer::loadRefusals_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<int>("mode"); // 0 player with reports, 1 only reports, 2 no connection, 3 empty period
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logged"); // "" when nothing is logged
    QTest::addColumn<int>("tracks");     // after the refusal; 2 = the earlier load kept

    QTest::newRow("no objects") << QList<int>() << 0 << "No objects selected"
                                << "Objects: every. Login: 'tester'. Result: No objects selected" << 2;
    QTest::newRow("only reports") << QList<int>({7}) << 1 << "" << "" << 2;
    QTest::newRow("database unreachable") << QList<int>({7}) << 2 << "Can not open Data base"
                                          << "Objects: . Login: 'tester'. Result: Can not open Data base" << 0;
    QTest::newRow("no data in the period") << QList<int>({7, 8}) << 3
                                           << "There are not data for this interval these objects"
                                           << "Objects: . Login: 'tester'. Result: There are not data for this interval "
                                              "these objects"
                                           << 0;
}

void TestPlayer::loadRefusals()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QList<int>, objects);
    QFETCH(int, mode);
    QFETCH(QString, logged);
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    QCOMPARE(player->tracks().size(), 2);
    QMetaObject::invokeMethod(connectionPlugin(), "sentData", Q_ARG(QByteArray, QByteArray("Write_Log")));
    const QStringList before = sentLog();

    dialog()->showWithStatus(QString());
    if (mode == 1)
        dialog()->radioOnlyReports->setChecked(true);
    if (mode == 2)
        QVERIFY(playerrig::setArchiveAccount(connectionPlugin(), nullptr, nullptr));
    const uint from = mode == 3 ? T0 + 5000 : T0;
    QVERIFY(startLoad(objects, from, from + 1000));
    QTEST(dialog()->statusBar.currentMessage(), "status");
    QTEST(player->tracks().size(), "tracks");
    if (logged.isEmpty())
        QCOMPARE(sentLog(), before);
    else
        QVERIFY2(sentLog().value(0).endsWith(logged), qPrintable(sentLog().value(0)));
    if (player->tracks().isEmpty())
        QVERIFY(!player->current());
}

void TestPlayer::playback_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("from"); // position set before play (seconds after T0)
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("positions"); // after each tick, seconds after T0
    QTest::addColumn<bool>("playing");

    // Track 7 has points 0, 10, 20 | 110, 120, 130. Play starts from the current point's time.
    // 1/3 s a tick: 0.333 -> 0, 0.667 -> 1, 1.0 -> 1, 1.333 -> 1, 1.667 -> 2, 2.0 -> 2 (nearest).
    QTest::newRow("speed 1, a third of a second") << 1 << 0.3333333333 << false << 0 << 6 << "0 1 1 1 2 2" << true;
    // Position 15 puts the cursor on 10: 10 + 30 = 40, 70, 100.
    QTest::newRow("speed 60, half a second, from the cursor") << 60 << 0.5 << false << 15 << 3 << "40 70 100" << true;
    // 3600 x 1/3 = 1200 s: past the period's end (130), held there and stopped.
    QTest::newRow("fast forward stops at the end") << 3600 << 0.3333333333 << false << 0 << 1 << "130" << false;
    QTest::newRow("fast back stops at the start") << 3600 << 0.3333333333 << true << 130 << 1 << "0" << false;
    // From 128 (cursor on 120): 121 .. 130, the last point: stopped on that tick.
    QTest::newRow("speed 1 reaches the last point") << 1 << 1.0 << false << 128 << 10 << "121 122 123 124 125 126 127 128 129 130"
                                                    << false;
    // From 112 (cursor on 110) backwards, one second a tick.
    QTest::newRow("backwards in a gap") << 1 << 1.0 << true << 112 << 2 << "109 108" << true;
}

void TestPlayer::playback()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(int, speed);
    QFETCH(double, step);
    QFETCH(bool, backward);
    QFETCH(int, from);
    QFETCH(int, ticks);
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60, step);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    player->CentralBar()->findChild<QSpinBox*>()->setValue(speed);
    player->setPos(T0 + from, nullptr);
    if (backward)
        player->playBack();
    else
        player->playForward();
    QStringList positions;
    for (int i = 0; i < ticks; ++i) {
        player->tickForTest();
        positions << QString::number(qint64(uint(player->currentUnixTime())) - T0);
    }
    QTEST(positions.join(QLatin1Char(' ')), "positions");
    QTEST(player->isPlaying(), "playing");
    player->stop();
    player->CentralBar()->findChild<QSpinBox*>()->setValue(1);
}

void TestPlayer::steps()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    // A step stops playback first; the stepped track moves point by point, the other follows.
    player->playForward();
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        player->stepForward();
        QVERIFY(!player->isPlaying());
        seen << QStringLiteral("%1/%2").arg(qint64(uint(player->currentUnixTime())) - T0)
                    .arg(qint64(player->tracks().value(8)->current().time) - T0);
    }
    player->stepBack();
    seen << QString::number(qint64(uint(player->currentUnixTime())) - T0);
    // 8 has points 50 and 60 only: before 50 it stands on its first point.
    QCOMPARE(seen.join(QLatin1Char(' ')), QStringLiteral("10/50 20/50 110/60 20"));
    // At the first point a step back changes nothing.
    player->setPos(T0, nullptr);
    player->stepBack();
    QCOMPARE(uint(player->currentUnixTime()), T0);
    QCOMPARE(player->current()->current().time, T0);
}

void TestPlayer::speedChange()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60, 0.5);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    QSpinBox* speed = player->CentralBar()->findChild<QSpinBox*>();
    speed->setValue(60);
    player->setPos(T0 + 15, nullptr);
    player->playForward();
    player->tickForTest(); // 10 + 60 x 0.5 = 40
    QCOMPARE(uint(player->currentUnixTime()), T0 + 40);
    // A new speed while playing starts again from the current point (20 at 40): 20 + 2 x 0.5.
    speed->setValue(2);
    QVERIFY(player->isPlaying());
    player->tickForTest();
    QCOMPARE(uint(player->currentUnixTime()), T0 + 21);
    // A slider drag suspends playback; its release moves there and plays on from that point.
    player->sliderMoved(int(T0 + 115));
    QVERIFY(!player->isPlaying());
    player->CentralBar()->findChild<QSlider*>()->setValue(int(T0 + 115));
    player->sliderReleased();
    QVERIFY(player->isPlaying());
    player->tickForTest(); // the cursor stands on 110: 110 + 1
    QCOMPARE(uint(player->currentUnixTime()), T0 + 111);
    player->stop();
    speed->setValue(1);
}

void TestPlayer::objectList()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    QStandardItemModel* m = player->objectsModel();
    PlayRoute* a = player->tracks().value(7);
    PlayRoute* b = player->tracks().value(8);
    // After a load every row is unchecked and no track follows a sub-window.
    QCOMPARE(m->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(a->followMap, -1);
    // Checking 7, then 8 in the same sub-window: only 8 keeps it.
    m->item(0)->setCheckState(Qt::Checked);
    QVERIFY(a->followMap >= 0);
    const int sub = a->followMap;
    m->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(b->followMap, sub);
    QCOMPARE(a->followMap, -1);
    QCOMPARE(m->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(m->item(1)->checkState(), Qt::Checked);
    m->item(1)->setCheckState(Qt::Unchecked);
    QCOMPARE(b->followMap, -1);

    // A click makes the object current and moves everything to its current time: at 55 track
    // 8 stands on 50, track 7 on 20; the click on 8 moves to 50, where 7 still stands on 20.
    player->setPos(T0 + 55, nullptr);
    player->tableObjsClicked(m->index(1, 0));
    QCOMPARE(player->current(), b);
    QCOMPARE(uint(player->currentUnixTime()), T0 + 50);
    QCOMPARE(a->current().time, T0 + 20);

    // The report hand-off presets the dialog's objects: replaced, or added to with "Remember
    // selection".
    QList<int> checked;
    player->setDataReport(T0, T0 + 100, {8}, T0 + 5);
    dialog()->treeObjs->getCheckedObjs(&checked, QModelIndex());
    QCOMPARE(checked, QList<int>({8}));
    dialog()->checkRememberSelection->setChecked(true);
    player->setDataReport(T0, T0 + 100, {7}, T0 + 5);
    dialog()->treeObjs->getCheckedObjs(&checked, QModelIndex());
    std::sort(checked.begin(), checked.end());
    QCOMPARE(checked, QList<int>({7, 8}));
    QCOMPARE(uint(player->currentUnixTime()), T0 + 5);
}

void TestPlayer::showCoordinates()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    // The splitter holds the object list, then the parameter table.
    auto* table = qobject_cast<QTableView*>(qobject_cast<QSplitter*>(player->PluginsTab(nullptr))->widget(1));
    QVERIFY(table);
    QAbstractItemModel* params = table->model();
    QCOMPARE(params->index(0, 0).data().toString(), QStringLiteral("Course, grad"));
    // The monitoring setting is read again whenever a plug-in announces saved settings.
    QSettings m(appDir.filePath(QStringLiteral("Settings/Monitoring.ini")), QSettings::IniFormat);
    m.setValue(QStringLiteral("Main/ShowCoordinates"), true);
    m.sync();
    fixture.host->GetKernelNotifyer()->OnSettingsChanged();
    player->setPos(T0 + 10, nullptr);
    // The point at 10: x = 370000000 + 10, y = 550000000, in 1e-7 degree.
    QCOMPARE(params->index(0, 0).data().toString(), QStringLiteral("Latitude, grad"));
    QCOMPARE(params->index(0, 1).data().toString(), QStringLiteral("55.0000000"));
    QCOMPARE(params->index(1, 0).data().toString(), QStringLiteral("Longitude, grad"));
    QCOMPARE(params->index(1, 1).data().toString(), QStringLiteral("37.0000010"));
    m.setValue(QStringLiteral("Main/ShowCoordinates"), false);
    m.sync();
    fixture.host->GetKernelNotifyer()->OnSettingsChanged();
}

void TestPlayer::guard()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    bool sawLoading = false;
    QString status;
    // Runs inside the load (its events after the first object): a second load is refused with
    // a status, a position asked from outside waits for the end.
    QTimer::singleShot(0, this, [&] {
        sawLoading = player->isLoading();
        dialog()->showWithStatus(QString());
        player->onEnterParams();
        status = dialog()->statusBar.currentMessage();
        static_cast<PlayerInterface*>(player.get())->setPos(T0 + 60, nullptr);
        // A report's hand-off meanwhile changes the next load's objects, not this one's.
        player->setDataReport(T0, T0 + 1000, {8}, T0 + 10);
    });
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    QVERIFY(sawLoading);
    QCOMPARE(status, QStringLiteral("A load is running: wait for it or cancel it"));
    QCOMPARE(player->tracks().size(), 2);
    QCOMPARE(routeText(8).join(QLatin1Char(' ')), QStringLiteral("0:50/1 0:60/2"));
    QCOMPARE(uint(player->currentUnixTime()), T0 + 60);
    QCOMPARE(player->tracks().value(8)->current().time, T0 + 60);
}

void TestPlayer::cancel()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    // Cancel once object 7 is read whole (its 6 points), before object 8: the load hands the
    // event loop a turn after each object (and within one only after ~20 ms of rows).
    std::function<void()> cancelAfter7 = [&] {
        PlayRoute* r = player->tracks().value(7);
        int points = 0;
        for (int p = 0; r && p < r->count(); ++p)
            points += r->count(p);
        if (points == 6 && !player->tracks().contains(8))
            player->progress()->cancel();
        else if (player->isLoading())
            QTimer::singleShot(0, this, cancelAfter7);
    };
    QTimer::singleShot(0, this, cancelAfter7);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    // What was read stays and is shown; the log says it was cancelled.
    QCOMPARE(player->tracks().keys(), QList<int>({7}));
    QCOMPARE(player->intervalAction()->text(), QStringLiteral("from 22:13:20 14.11.2023 to 22:15:30 14.11.2023"));
    QVERIFY2(sentLog().value(0).endsWith(QLatin1String("Result: Query route.Cancelled")), qPrintable(sentLog().value(0)));
}

// The archive's statements wait on the server without holding the event loop: a lock on the
// records in a second connection makes player_open wait; a 10 ms timer keeps ticking meanwhile,
// and once the lock goes the load ends with the rows of the "stop, repeats dropped" load case.
void TestPlayer::eventsWhileWaiting()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(tdb.exec(QStringLiteral("BEGIN")));
    QVERIFY(tdb.exec(QStringLiteral("LOCK TABLE archive.master_table IN ACCESS EXCLUSIVE MODE")));
    int ticksWaiting = 0;
    bool released = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (released || !player->isLoading())
            return;
        const QString waiting = QStringLiteral(
            "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'archive.master_table'::regclass");
        if (tdb.scalar(waiting).toInt() > 0)
            ++ticksWaiting;
        if (ticksWaiting >= 3)
            released = tdb.exec(QStringLiteral("COMMIT"));
    });
    ticker.start(10);
    const bool loaded = startLoad({7, 8}, T0, T0 + 1000);
    ticker.stop();
    if (!released)
        tdb.exec(QStringLiteral("COMMIT"));
    QVERIFY(loaded);
    QVERIFY(released);
    QCOMPARE(ticksWaiting, 3);
    QCOMPARE(routeText(7).join(QLatin1Char(' ')), QStringLiteral("0:0/1 0:10/2 0:20/3 1:110/4 1:120/6 1:130/7"));
    QCOMPARE(routeText(8).join(QLatin1Char(' ')), QStringLiteral("0:50/1 0:60/2"));
    QVERIFY2(sentLog().value(0).endsWith(QLatin1String("Result: Query route.Successfully")), qPrintable(sentLog().value(0)));
}

void TestPlayer::failedObject()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    // The archive refuses object 8 (a stand-in of the function in this test's own database).
    QVERIFY(tdb.exec(QStringLiteral("ALTER FUNCTION archive.player_open(text, bigint, bigint, integer[]) "
                                    "RENAME TO player_open_kept")));
    QVERIFY(tdb.exec(QStringLiteral(
        "CREATE FUNCTION archive.player_open(p_handle text, p_from bigint, p_to bigint, p_objects integer[]) "
        "RETURNS integer LANGUAGE plpgsql AS $$ BEGIN IF 8 = ANY (p_objects) THEN RAISE EXCEPTION 'refused'; END IF; "
        "RETURN archive.player_open_kept(p_handle, p_from, p_to, p_objects); END $$")));
    // A routine made later is no client's until it is given to them.
    QVERIFY(tdb.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION archive.player_open(text, bigint, bigint, integer[]) "
                                    "TO tessil_client_logins")));
    const bool loaded = startLoad({7, 8}, T0, T0 + 1000);
    QVERIFY(tdb.exec(QStringLiteral("DROP FUNCTION archive.player_open(text, bigint, bigint, integer[])")));
    QVERIFY(tdb.exec(QStringLiteral("ALTER FUNCTION archive.player_open_kept(text, bigint, bigint, integer[]) "
                                    "RENAME TO player_open")));
    QVERIFY(loaded);
    // The other object loads as usual; the object refused gets no track and no row.
    QCOMPARE(player->tracks().keys(), QList<int>({7}));
    QCOMPARE(player->objectsModel()->rowCount(), 1);
    QVERIFY2(sentLog().value(0).endsWith(QLatin1String("Result: Query route.Failed for 1 of 2 objects")),
             qPrintable(sentLog().value(0)));
}

void TestPlayer::reloadWhilePlaying()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(writeRows(QLatin1String(kRows)));
    setPlayerSettings(player.get(), false, 60);
    QVERIFY(startLoad({7, 8}, T0, T0 + 1000));
    QPointer<PlayRoute> old = player->current();
    player->playForward();
    QVERIFY(player->isPlaying());
    // The reload stops playback before it frees the tracks.
    QVERIFY(startLoad({8}, T0, T0 + 1000));
    QVERIFY(!player->isPlaying());
    QVERIFY(old.isNull());
    QCOMPARE(player->current(), player->tracks().value(8));
    player->tickForTest();
    QCOMPARE(uint(player->currentUnixTime()), T0 + 50);
}

void TestPlayer::generatedDay()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.master_table")));
    DayGen day;
    day.objects = {1};
    day.logLines = false;
    QString error;
    QVERIFY2(day.write(tdb.db(), &error), qPrintable(error));
    playerrig::addObjects(fixture.host.get(), {1});
    setPlayerSettings(player.get(), false, 60);
    const uint t0 = DayGen::kT0;
    QVERIFY(startLoad({1}, t0, t0 + DayGen::kDay));
    PlayRoute* r = player->tracks().value(1);
    QVERIFY(r);
    // Each stop row starts a new part after it: [stop 00:00] [north 7200 + stop 10:00]
    // [south 5400 + stop 12:31] [slow 3600 + stop 14:00]; the repeated seconds 08:20:00 and
    // 13:20:00 dropped: 16206 route rows - 2 = 16204 points.
    QStringList parts;
    for (int p = 0; p < r->count(); ++p)
        parts << QString::number(r->count(p));
    QCOMPARE(parts.join(QLatin1Char(' ')), QStringLiteral("1 7201 5401 3601"));
    QStringList stops;
    QStandardItemModel* m = player->parkingModel();
    for (int row = 0; row < m->rowCount(); ++row)
        stops << QStringLiteral("%1:%2").arg(m->item(row, 0)->data(Qt::UserRole + 1).toUInt() - t0)
                     .arg(m->item(row, 2)->data(Qt::UserRole + 3).toLongLong());
    std::sort(stops.begin(), stops.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char(':'), 0, 0).toInt() < b.section(QLatin1Char(':'), 0, 0).toInt();
    });
    QCOMPARE(stops.join(QLatin1Char(' ')), QStringLiteral("0:28799 36000:1799 45060:1739 50400:35999"));
    // The loaded span ends at the last route row, the stop of 14:00:00 (50400).
    QCOMPARE(player->intervalAction()->text(), QStringLiteral("from 00:00:00 11.12.2023 to 14:00:00 11.12.2023"));
    // A step from the first stop goes to the first driving second, 08:00:00 (28800), 900 north.
    player->stepForward();
    QCOMPARE(uint(player->currentUnixTime()), t0 + 28800);
    QCOMPARE(r->current().y, DayGen::kY0 + 900);
    QCOMPARE(r->current().speed, DayGen::kFastSpeed);
}

void TestPlayer::hostInterface()
{
    // The host hands the Player plug-in's interface to other plug-ins (the report's map picture
    // stamp reads currentUnixTime).
    QObject* plugin = hostPlayer(fixture.host.get());
    PlayerInterface* shared = fixture.host->GetPlayerInterface();
    QCOMPARE(shared, qobject_cast<PlayerInterface*>(plugin));
    QVERIFY(shared->GetPlayerNotifyer());
    // Nothing played yet: 0, so the report stamps the present moment as without a player.
    QCOMPARE(shared->currentUnixTime(), 0);
    // A report hands over a period and a moment; a moment past the period shows its end.
    QVERIFY(QMetaObject::invokeMethod(plugin, "setDataReport", Q_ARG(uint, T0), Q_ARG(uint, T0 + 100),
                                      Q_ARG(QList<int>, QList<int>({7})), Q_ARG(uint, T0 + 50)));
    QCOMPARE(uint(shared->currentUnixTime()), T0 + 50);
    QVERIFY(QMetaObject::invokeMethod(plugin, "setDataReport", Q_ARG(uint, T0), Q_ARG(uint, T0 + 100),
                                      Q_ARG(QList<int>, QList<int>({7})), Q_ARG(uint, T0 + 500)));
    QCOMPARE(uint(shared->currentUnixTime()), T0 + 100);
    shared->setPos(T0 + 70, nullptr);
    QCOMPARE(uint(shared->currentUnixTime()), T0 + 70);
    // A time picked in a report reaches it through the host's notifier.
    fixture.host->GetKernelNotifyer()->OnTimeSelectedByReport(T0 + 30);
    QCOMPARE(uint(shared->currentUnixTime()), T0 + 30);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
