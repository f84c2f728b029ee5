// Rushtrack in the client host with the real map plug-in, offscreen (QtQuick software renderer),
// through the stand-in connection fed route answers made by the answer writer from tables built
// here: the request bytes and refusals, a late answer after Cancel dropped, track files saved and
// read back (a failed save keeps the old file), playback positions worked out by hand, the flag
// edits set without echo, the "Save_profile" bytes, the settings re-read on the signal and the
// switches restored after a host restart. The module holds its own copy of the plug-in's classes:
// the test reaches it through its interface, its invokable seams and the widgets they hand out.

#include "common/treeobjcheckable.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "shell/testing/hostfixture.h"
#include "shell/testing/probe.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <sys/resource.h>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// 2023-11-14 22:13:20 UTC; every time below is T0 + the seconds named.
constexpr uint T0 = 1700000000;
constexpr int kCar = 7, kVan = 8, kBus = 9;

New_Sens sens(float v)
{
    New_Sens s;
    s.value = v;
    s.status = 0;
    return s;
}

// Car 7: records at 0, 10, 20, 30, 40 with speeds 0 0 20 20 0 (a stop at 0 to 10, one parking
// row, motion 20 to 40); van 8: records at 5 and 25. Link time-out 2 minutes: no gaps.
RushtrackRouteData handTables()
{
    RushtrackRouteData d;
    d.sensorTypes.insert(kCar, {});
    d.sensorTypes.insert(kVan, {});
    const int speeds[] = {0, 0, 20, 20, 0};
    for (int k = 0; k < 5; ++k) {
        QMap<int, New_Sens> rec;
        rec.insert(1, sens(300000000.0f + 1000 * k));
        rec.insert(2, sens(550000000.0f));
        rec.insert(3, sens(speeds[k]));
        rec.insert(4, sens(90));
        d.samples[kCar].insert(T0 + 10 * k, rec);
    }
    for (uint t : {5u, 25u}) {
        QMap<int, New_Sens> rec;
        rec.insert(1, sens(301000000.0f));
        rec.insert(2, sens(551000000.0f));
        rec.insert(3, sens(0));
        rec.insert(4, sens(0));
        d.samples[kVan].insert(T0 + t, rec);
    }
    d.linkTimeout = 2;
    d.startFlags.insert(kCar, -1);
    d.currentFlags.insert(kCar, -1);
    return d;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

// A QString of version 11 by hand: byte length, then UTF-16 big-endian code units (ASCII here).
QByteArray qstringBytes(const char* ascii)
{
    QByteArray b = be32(quint32(2 * qstrlen(ascii)));
    for (const char* c = ascii; *c; ++c)
        b.append('\0').append(*c);
    return b;
}

QByteArray bytesValue(const char* v)
{
    return be32(quint32(qstrlen(v))) + QByteArray(v);
}

QString relTimes(const QList<quint64>& times)
{
    QStringList out;
    for (quint64 t : times)
        out << QString::number(qint64(t) - qint64(T0));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestRushtrackShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void shellAnswers();
    void profileValues_data();
    void profileValues();
    void toTimeFormat_data();
    void toTimeFormat();
    void icons_data();
    void icons();
    void panelSearch_data();
    void panelSearch();
    void panelCalendar_data();
    void panelCalendar();
    void requestBytes_data();
    void requestBytes();
    void reconnectKeepsChecks();
    void refusedRequests_data();
    void refusedRequests();
    void answerBuildsTracks();
    void cancelDropsLateAnswer();
    void loadRefusesReentry();
    void switchWhileBusy();
    void drawingInTheMap();
    void inReportHandsEditedDates();
    void inReportAfterLinkStates_data();
    void inReportAfterLinkStates();
    void fileRoundTrip();
    void failedSaveKeepsOldFile();
    void timeStep_data();
    void timeStep();
    void playbackPositions_data();
    void playbackPositions();
    void timerDrivesPlayback();
    void peakFilterOnce();
    void routeColor_data();
    void routeColor();
    void stepping();
    void speedWhileStopped();
    void flagsWithoutEcho_data();
    void flagsWithoutEcho();
    void timeFromReport_data();
    void timeFromReport();
    void autumnHour_data();
    void autumnHour();
    void saveProfileGolden_data();
    void saveProfileGolden();
    void settingsRereadOnSignal();
    void journalGoesFirst();
    void restartKeepsSwitches();
    void textsFollowLanguage_data();
    void textsFollowLanguage();
    void toolBarFits_data();
    void toolBarFits();

private:
    bool startHost(const QString& language = QString());
    QObject* plugin() const;
    PluginInterface* iface() const;
    QObject* connection() const;
    template <typename T>
    T* w(const char* name) const;
    QVariantMap state() const;
    QVariant st(const char* key) const { return state().value(QLatin1String(key)); }
    QByteArray sent(const QByteArray& command) const;
    void deliver(const QByteArray& command, const QByteArray& data);
    void check(const QList<int>& ids);
    void setPeriod(uint from, uint to);
    void load();
    void writeSettings(const QVariant& minParking, const QVariant& timeStep);
    void scaleSet(const char* method, uint t);
    quint64 scaleTime() const { return st("scaleTime").toULongLong(); }

    std::unique_ptr<HostFixture> fixture;
};

bool TestRushtrackShell::startHost(const QString& language)
{
    fixture = std::make_unique<HostFixture>();
    if (!QDir(fixture->dir.path()).mkpath(QStringLiteral("Settings")) || !QDir(fixture->dir.path()).mkpath(QStringLiteral("plugins")))
        return false;
    if (!language.isEmpty()) {
        QSettings(fixture->dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Main/Language"), language);
        if (!QFile::copy(QStringLiteral(RUSHTRACK_QM_DIR "/Rushtrack_ru.qm"), fixture->dir.filePath(QStringLiteral("plugins/Rushtrack_ru.qm"))))
            return false;
    }
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    writeSettings(45, 0.25);
    if (!fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                         {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")},
                         {QStringLiteral(RUSHTRACK_PLUGIN), QStringLiteral("libRushtrack.so")}}))
        return false;
    if (!plugin() || !connection())
        return false;
    // The shell's objects: car 7, van 8, bus 9 in one group.
    QStandardItemModel* objects = fixture->host->GetObjectsModel();
    objects->clear();
    auto* group = new QStandardItem(QStringLiteral("Fleet"));
    for (const auto& o : {qMakePair(kCar, QStringLiteral("car 7")), qMakePair(kVan, QStringLiteral("van 8")),
                          qMakePair(kBus, QStringLiteral("bus 9"))}) {
        auto* item = new QStandardItem(o.second);
        item->setData(o.first, kTreeIdRole);
        group->appendRow(item);
    }
    objects->appendRow(group);
    // The connection's own table of the user's objects names the tracks.
    QMap<int, KalmoObject*>* info = qobject_cast<ConnectionInterface*>(connection())->GetObjectsInfo();
    qDeleteAll(*info);
    info->clear();
    for (int r = 0; r < group->rowCount(); ++r) {
        auto* o = new KalmoObject;
        o->id = group->child(r, 0)->data(kTreeIdRole).toInt();
        o->name = group->child(r, 0)->text();
        info->insert(o->id, o);
    }
    QByteArray link("127.0.0.1:1");
    fixture->host->GetKernelNotifyer()->OnConnectToServer(link);
    return true;
}

void TestRushtrackShell::initTestCase()
{
    QVERIFY(startHost());
}

void TestRushtrackShell::cleanupTestCase()
{
    fixture.reset();
}

void TestRushtrackShell::init()
{
    QMetaObject::invokeMethod(plugin(), "stop");
    writeSettings(45, 0.25);
    fixture->host->GetKernelNotifyer()->OnSettingsChanged();
}

QObject* TestRushtrackShell::plugin() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("RushtrackPlugin"))
            return p->object;
    return nullptr;
}

PluginInterface* TestRushtrackShell::iface() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("RushtrackPlugin"))
            return p->plugin;
    return nullptr;
}

QObject* TestRushtrackShell::connection() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            return p->object;
    return nullptr;
}

template <typename T>
T* TestRushtrackShell::w(const char* name) const
{
    QObject* o = nullptr;
    QMetaObject::invokeMethod(plugin(), "testWidget", Q_RETURN_ARG(QObject*, o), Q_ARG(QString, QLatin1String(name)));
    return qobject_cast<T*>(o);
}

QVariantMap TestRushtrackShell::state() const
{
    QVariantMap m;
    QMetaObject::invokeMethod(plugin(), "testState", Q_RETURN_ARG(QVariantMap, m));
    return m;
}

QByteArray TestRushtrackShell::sent(const QByteArray& command) const
{
    QByteArray data;
    QMetaObject::invokeMethod(connection(), "sentData", Q_RETURN_ARG(QByteArray, data), Q_ARG(QByteArray, command));
    return data;
}

void TestRushtrackShell::deliver(const QByteArray& command, const QByteArray& data)
{
    QMetaObject::invokeMethod(connection(), "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data));
}

// While tracks are shown the tree's boxes mark the objects followed on the map: a refused
// request (from after to) clears the tracks first. Callers set the period afterwards.
void TestRushtrackShell::check(const QList<int>& ids)
{
    if (!st("tracks").toMap().isEmpty()) {
        setPeriod(T0 + 1, T0);
        w<QPushButton>("btnUpdate")->click();
    }
    auto* view = w<QTreeView>("tree");
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    auto* items = qobject_cast<QStandardItemModel*>(proxy->sourceModel());
    QStandardItem* group = items->item(0, 0);
    // All off first, then the chosen on, so that the group's own state never flips a member.
    for (int r = 0; r < group->rowCount(); ++r)
        group->child(r, 0)->setCheckState(Qt::Unchecked);
    for (int r = 0; r < group->rowCount(); ++r)
        if (ids.contains(group->child(r, 0)->data(kTreeIdRole).toInt()))
            group->child(r, 0)->setCheckState(Qt::Checked);
}

void TestRushtrackShell::setPeriod(uint from, uint to)
{
    w<QDateTimeEdit>("editFrom")->setDateTime(QDateTime::fromSecsSinceEpoch(from));
    w<QDateTimeEdit>("editTo")->setDateTime(QDateTime::fromSecsSinceEpoch(to));
}

// Cars 7 and 8 over [0, 40], answered with the hand tables.
void TestRushtrackShell::load()
{
    check({kCar, kVan});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    deliver("Get_routes", handTables().answer());
    QTRY_VERIFY_WITH_TIMEOUT(!st("loading").toBool() && st("selected").toInt() == kCar, 20000);
}

void TestRushtrackShell::writeSettings(const QVariant& minParking, const QVariant& timeStep)
{
    QSettings ini(fixture->dir.filePath(QStringLiteral("Settings/Player.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Player/MinLengthParking_Seconds"), minParking);
    ini.setValue(QStringLiteral("Player/PlayerTimeStep"), timeStep);
    ini.sync();
}

void TestRushtrackShell::scaleSet(const char* method, uint t)
{
    QMetaObject::invokeMethod(w<QObject>("timeScale"), method, Q_ARG(quint64, quint64(t)));
}

// ---- Helpers of the shell ----

void TestRushtrackShell::shellAnswers()
{
    PluginInterface* p = iface();
    QCOMPARE(p->Name(), QStringLiteral("RushtrackPlugin"));
    QCOMPARE(p->Hint(), QStringLiteral("Rushtrack"));
    QVERIFY(!p->CentralTab());
    QVERIFY(p->PluginsTab());
    QVERIFY(p->JournalTab(nullptr));
    QList<QAction*>* first = p->ListActions();
    QCOMPARE(p->ListActions(), first);
    QCOMPARE(first->size(), 2);
    QCOMPARE(first->at(0)->whatsThis(), QStringLiteral("ShowParkIcon"));
    QVERIFY(first->at(0)->isChecked());
    QCOMPARE(first->at(1)->whatsThis(), QStringLiteral("PeakFilter"));
    QVERIFY(p->GetPluginVersion().startsWith(QLatin1String("5.4.")));
}

void TestRushtrackShell::profileValues_data()
{
    QTest::addColumn<QByteArray>("value"); // of ".../KettleTime"; null: the key absent
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("0 turns it off") << QByteArray("0") << true << false;
    QTest::newRow("not a number turns it off") << QByteArray("on") << true << false;
    QTest::newRow("2 turns it on") << QByteArray("2") << false << true;
    QTest::newRow("1 turns it on") << QByteArray("1") << false << true;
    QTest::newRow("absent leaves it on") << QByteArray() << true << true;
    QTest::newRow("absent leaves it off") << QByteArray() << false << false;
}

void TestRushtrackShell::profileValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, before);
    QFETCH(bool, after);
    w<QAction>("actKettleTime")->setChecked(before);
    QMap<QString, QByteArray>* profile = fixture->host->GetProfile();
    profile->clear();
    if (!value.isNull())
        profile->insert(QStringLiteral("RushtrackPlugin/KettleTime"), value);
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QTRY_VERIFY(!st("loading").toBool());
    QCOMPARE(w<QAction>("actKettleTime")->isChecked(), after);
    if (!value.isNull())
        QCOMPARE(st("kettleShown").toBool(), after);
    // The other switches keep their states.
    QVERIFY(w<QAction>("actMotoTime")->isChecked());
    QVERIFY(w<QAction>("actMessages")->isChecked());
    w<QAction>("actKettleTime")->setChecked(false);
    profile->clear();
}

void TestRushtrackShell::toTimeFormat_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << -5 << "00:00:00";
    QTest::newRow("59 s") << 59 << "00:00:59";
    QTest::newRow("one hour") << 3600 << "01:00:00";
    QTest::newRow("a day less a second") << 86399 << "23:59:59";
    QTest::newRow("100 hours, not wrapped") << 360000 << "100:00:00";
    QTest::newRow("1 h 2 min 5 s") << 3725 << "01:02:05";
}

void TestRushtrackShell::toTimeFormat()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QString out;
    QVERIFY(QMetaObject::invokeMethod(plugin(), "testTimeFormat", Q_RETURN_ARG(QString, out), Q_ARG(int, seconds)));
    QCOMPARE(out, text);
}

// The pictures behind the resource paths the window names (the flags' with the "://" form).
void TestRushtrackShell::icons_data()
{
    QTest::addColumn<QString>("path");
    for (const char* p : {":/Pic/resources/stepback-stick.png", ":/Pic/resources/stepback-one.png", ":/Pic/resources/pause.png",
                          ":/Pic/resources/stepforward-one.png", ":/Pic/resources/stepforward-stick.png",
                          "://img/flag_red_1.png", "://img/flag_blue_1.png", ":/Pic/resources/zoom_in.png",
                          ":/Pic/resources/zoom_out.png", ":/Pic/resources/zoom_left.png", ":/Pic/resources/zoom_rigth.png",
                          ":/Pic/resources/zoom_reset.png", ":/Pic/resources/dop_menu.png", ":/Pic/resources/parking.png",
                          ":/Pic/resources/calendar1.png", ":/Pic/resources/ok.png", ":/pic/pic/left2.png",
                          ":/pic/pic/right2.png", ":/pic/pic/clear2.png"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestRushtrackShell::icons()
{
    QFETCH(QString, path);
    QCOMPARE(QImage(path).size(), QSize(24, 24));
}

// ---- Selection panel ----

void TestRushtrackShell::panelSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    // Case-blind prefixes of "Fleet", "car 7", "van 8", "bus 9".
    QTest::newRow("empty") << "" << "Find";
    QTest::newRow("one hit") << "CA" << "Match: 1";
    QTest::newRow("no hit") << "truck" << "Match not found";
    QTest::newRow("a group") << "fl" << "Match: 1";
}

void TestRushtrackShell::panelSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    auto* find = w<QLineEdit>("editFind");
    find->setText(QStringLiteral("x"));
    find->setText(text);
    QCOMPARE(w<QLabel>("labelFind")->text(), label);
    w<QToolButton>("btnClear")->click();
    QCOMPARE(find->text(), QString());
    QCOMPARE(w<QLabel>("labelFind")->text(), QStringLiteral("Find"));
}

void TestRushtrackShell::panelCalendar_data()
{
    QTest::addColumn<QStringList>("buttons"); // calendar buttons pressed, in order
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate picked(2024, 2, 29);
    QTest::newRow("From accepted") << QStringList{"btnDateFrom"} << true << picked << QDate(2023, 11, 15);
    QTest::newRow("To accepted") << QStringList{"btnDateTo"} << true << QDate(2023, 11, 14) << picked;
    QTest::newRow("re-targeted to To") << QStringList{"btnDateFrom", "btnDateTo"} << true << QDate(2023, 11, 14) << picked;
    QTest::newRow("cancelled") << QStringList{"btnDateFrom"} << false << QDate(2023, 11, 14) << QDate(2023, 11, 15);
}

// The period starts 2023-11-14 23:13:20 and ends 2023-11-15 05:00:00 (Berlin); a picked date
// keeps each edit's time of day.
void TestRushtrackShell::panelCalendar()
{
    QFETCH(QStringList, buttons);
    QFETCH(bool, accept);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    auto* editFrom = w<QDateTimeEdit>("editFrom");
    auto* editTo = w<QDateTimeEdit>("editTo");
    editFrom->setDateTime(QDateTime(QDate(2023, 11, 14), QTime(23, 13, 20)));
    editTo->setDateTime(QDateTime(QDate(2023, 11, 15), QTime(5, 0)));
    for (const QString& b : buttons)
        w<QToolButton>(b.toLatin1().constData())->click();
    auto* calendar = w<QDialog>("calendar");
    QVERIFY(calendar->isVisible());
    calendar->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 2, 29));
    if (accept)
        calendar->accept();
    else
        calendar->reject();
    QCOMPARE(editFrom->date(), from);
    QCOMPARE(editTo->date(), to);
    QCOMPARE(editFrom->time(), QTime(23, 13, 20));
    QCOMPARE(editTo->time(), QTime(5, 0));
}

// ---- Request ----

void TestRushtrackShell::requestBytes_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<QByteArray>("bytes");
    // count, ids, from, to, minimal parking length 45 (0x2d), all big-endian qint32.
    // T0 = 0x6553F100, T0 + 40 = 0x6553F128.
    QTest::newRow("three objects: 4 + 12 + 12 = 28 bytes")
        << QList<int>{kCar, kVan, kBus} << T0 << T0 + 40
        << QByteArray::fromHex("00000003" "00000007" "00000008" "00000009" "6553F100" "6553F128" "0000002D");
    QTest::newRow("one object, equal times")
        << QList<int>{kVan} << T0 << T0 << QByteArray::fromHex("00000001" "00000008" "6553F100" "6553F100" "0000002D");
}

void TestRushtrackShell::requestBytes()
{
    QFETCH(QList<int>, objects);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(QByteArray, bytes);
    check(objects);
    setPeriod(from, to);
    probe::reset();
    w<QPushButton>("btnUpdate")->click();
    QVERIFY(probe::calls().filter(QStringLiteral("SetCommand:Rushtrack_Server1/Get_routes")).size() == 1);
    QCOMPARE(sent("Get_routes").toHex(), bytes.toHex());
    QCOMPARE(bytes.size(), 4 + 4 * objects.size() + 12);
    // Busy until the answer or Cancel.
    QVERIFY(w<QPushButton>("btnUpdate")->isHidden());
    QVERIFY(!w<QPushButton>("btnReadFromFile")->isEnabled());
    QCOMPARE(st("scaleStatus").toInt(), 2);
    w<QPushButton>("btnCancel")->click();
    QCOMPARE(sent("KillReport"), QByteArray());
    QVERIFY(!w<QPushButton>("btnUpdate")->isHidden());
    QVERIFY(w<QPushButton>("btnUpdate")->isEnabled());
    QCOMPARE(st("scaleStatus").toInt(), 1);
    QVERIFY(!w<QAction>("actPeakFilter")->isEnabled());
}

// After a reconnection the tree is made anew from the shell's objects with the objects of the
// last request checked, and the panel's period is the scale's bound.
void TestRushtrackShell::reconnectKeepsChecks()
{
    check({kCar, kVan});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    w<QPushButton>("btnCancel")->click();
    QCOMPARE(st("checked").toList(), (QVariantList{kCar, kVan}));
    setPeriod(T0 + 100, T0 + 200);
    QByteArray link("127.0.0.1:1");
    fixture->host->GetKernelNotifyer()->OnConnectToServer(link);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(w<QTreeView>("tree")->model());
    QStandardItem* group = qobject_cast<QStandardItemModel*>(proxy->sourceModel())->item(0, 0);
    QStringList states;
    for (int r = 0; r < group->rowCount(); ++r)
        states << group->child(r, 0)->text() + QLatin1Char('=') + QString::number(group->child(r, 0)->checkState());
    QCOMPARE(states.join(QLatin1Char(' ')), QStringLiteral("car 7=2 van 8=2 bus 9=0"));
    QCOMPARE(w<QDateTimeEdit>("editFrom")->dateTime().toSecsSinceEpoch(), qint64(st("scaleFrom").toULongLong()));
    QCOMPARE(w<QDateTimeEdit>("editTo")->dateTime().toSecsSinceEpoch(), qint64(st("scaleTo").toULongLong()));
    QVERIFY(w<QPushButton>("btnUpdate")->isEnabled());
}

void TestRushtrackShell::refusedRequests_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<int>("toAfterFrom");
    QTest::addColumn<QString>("status");
    QTest::newRow("no object") << QList<int>{} << 40 << "No objects selected";
    QTest::newRow("from one second after to") << QList<int>{kCar} << -1 << "Time entered incorrectly";
}

void TestRushtrackShell::refusedRequests()
{
    QFETCH(QList<int>, objects);
    QFETCH(int, toAfterFrom);
    QFETCH(QString, status);
    load();
    check(objects);
    setPeriod(T0, uint(int(T0) + toAfterFrom));
    probe::reset();
    w<QPushButton>("btnUpdate")->click();
    QVERIFY(probe::calls().filter(QStringLiteral("SetCommand:Rushtrack_Server1/Get_routes")).isEmpty());
    QCOMPARE(st("status").toString(), status);
    // The old result is gone all the same, and the panel stays idle.
    QVERIFY(st("tracks").toMap().isEmpty());
    QCOMPARE(st("selected").toInt(), -1);
    QVERIFY(w<QPushButton>("btnUpdate")->isEnabled());
}

// ---- Answer ----

// Car 7's five records give five points and one parking row (the stop 0 to 10); van 8's two
// standing records give two points and a stop 5 to 25 (one more row). The scale takes the
// request period and the first object's one band (no engine sensor).
void TestRushtrackShell::answerBuildsTracks()
{
    load();
    // The first object's item, found by its track's name, is the tree's current item.
    QCOMPARE(w<QTreeView>("tree")->currentIndex().data().toString(), QStringLiteral("car 7"));
    QCOMPARE(st("status").toString(), QStringLiteral("car 7"));
    QVariantMap tracks = st("tracks").toMap();
    QCOMPARE(tracks.value(QStringLiteral("7")).toInt(), 5);
    QCOMPARE(tracks.value(QStringLiteral("8")).toInt(), 2);
    QCOMPARE(st("parkingRows").toInt(), 2);
    QCOMPARE(st("scaleFrom").toULongLong(), quint64(T0));
    QCOMPARE(st("scaleTo").toULongLong(), quint64(T0 + 40));
    QCOMPARE(st("bands").toInt(), 1);
    QVERIFY(st("scaleEnabled").toBool());
    QVERIFY(w<QAction>("actPeakFilter")->isEnabled());
    QVERIFY(w<QPushButton>("btnSaveInFile")->isEnabled());
    // Rerunning the reader (the messages switch) gives the same points and rows, not twice.
    w<QAction>("actMessages")->trigger();
    QTRY_VERIFY(!st("loading").toBool());
    tracks = st("tracks").toMap();
    QCOMPARE(tracks.value(QStringLiteral("7")).toInt(), 5);
    QCOMPARE(st("parkingRows").toInt(), 2);
    w<QAction>("actMessages")->trigger();
    QTRY_VERIFY(!st("loading").toBool());
    // An answer to "Save_profile" is no route answer; an entry refused (saved at close) is logged.
    deliver("Save_profile", QByteArray());
    QTest::ignoreMessage(QtWarningMsg, "Rushtrack: the profile entry RushtrackPlugin/MotoTime was not saved: the "
                                       "profile would grow past the size the server keeps");
    QByteArray refused;
    {
        QDataStream s(&refused, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << QMap<QString, QString>{{QStringLiteral("RushtrackPlugin/MotoTime"),
                                     QStringLiteral("the profile would grow past the size the server keeps")}};
    }
    deliver("Save_profile", refused);
    QCOMPARE(st("tracks").toMap().value(QStringLiteral("7")).toInt(), 5);
}

void TestRushtrackShell::cancelDropsLateAnswer()
{
    load();
    check({kCar});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    QVERIFY(st("awaiting").toBool());
    w<QPushButton>("btnCancel")->click();
    QCOMPARE(st("status").toString(), QStringLiteral("Canceled user"));
    QVERIFY(!st("awaiting").toBool());
    // The answer still under way arrives: dropped, nothing drawn.
    deliver("Get_routes", handTables().answer());
    QVERIFY(st("tracks").toMap().isEmpty());
    QCOMPARE(st("selected").toInt(), -1);
    // The next request is answered again.
    w<QPushButton>("btnUpdate")->click();
    deliver("Get_routes", handTables().answer());
    QTRY_VERIFY_WITH_TIMEOUT(st("selected").toInt() == kCar, 20000);
}

// The time scale lets the event loop run while it takes the bands: a request or a file read
// asked meanwhile is refused with a status and sends nothing; the load ends whole.
void TestRushtrackShell::loadRefusesReentry()
{
    check({kCar, kVan});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    QStringList seen;
    bool wasLoading = false;
    QTimer::singleShot(0, this, [&] {
        wasLoading = st("loading").toBool();
        QMetaObject::invokeMethod(plugin(), "clickedUpdate");
        seen << st("status").toString();
        QMetaObject::invokeMethod(plugin(), "ReadOutOfFile");
        seen << st("status").toString();
    });
    probe::reset();
    deliver("Get_routes", handTables().answer());
    QTRY_VERIFY_WITH_TIMEOUT(!st("loading").toBool() && !seen.isEmpty(), 20000);
    QVERIFY(wasLoading);
    QCOMPARE(seen, (QStringList{"Loading, please wait", "Loading, please wait"}));
    QVERIFY(probe::calls().filter(QStringLiteral("SetCommand:Rushtrack_Server1/Get_routes")).isEmpty());
    QCOMPARE(st("tracks").toMap().value(QStringLiteral("7")).toInt(), 5);
    QCOMPARE(st("selected").toInt(), kCar);
}

// A switch while a request is out only records its state: the panel stays busy and the answer
// is still taken and drawn.
void TestRushtrackShell::switchWhileBusy()
{
    check({kCar});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    w<QAction>("actMessages")->trigger();
    QVERIFY(w<QPushButton>("btnUpdate")->isHidden());
    QVERIFY(!w<QPushButton>("btnCancel")->isHidden());
    QCOMPARE(st("scaleStatus").toInt(), 2);
    QVERIFY(st("awaiting").toBool());
    deliver("Get_routes", handTables().answer());
    QTRY_VERIFY_WITH_TIMEOUT(!st("loading").toBool() && st("selected").toInt() == kCar, 20000);
    QVERIFY(!w<QPushButton>("btnUpdate")->isHidden());
    w<QAction>("actMessages")->trigger();
    QTRY_VERIFY(!st("loading").toBool());
}

// The tracks go into the active map's model under the players' key 107.
void TestRushtrackShell::drawingInTheMap()
{
    load();
    MapInterface* map = fixture->host->GetMapInterface();
    QVERIFY(map);
    MapQt::DinamicMapModel* model = map->GetMapModel(0);
    QVERIFY(model);
    QVERIFY(model->contains(MapQt::RegionPlayer));
    // Freed with the tracks: a refused request leaves no marker of a freed track drawn.
    check({});
    QVERIFY(st("tracks").toMap().isEmpty());
}

// "In report" hands over the panel's dates as edited now, the checked objects of the last
// request and the current flag.
void TestRushtrackShell::inReportHandsEditedDates()
{
    load();
    scaleSet("setTime", T0 + 30);
    setPeriod(T0 - 3600, T0 + 7200);
    QSignalSpy spy(fixture->host->GetKernelNotifyer(), &KernelNotifyer::OnDataToReportSignal);
    w<QPushButton>("btnInReport")->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), T0 - 3600);
    QCOMPARE(spy.at(0).at(1).toUInt(), T0 + 7200);
    QCOMPARE(spy.at(0).at(2).value<QList<int>>(), (QList<int>{kCar, kVan}));
    QCOMPARE(spy.at(0).at(3).toUInt(), T0 + 30);
}

void TestRushtrackShell::inReportAfterLinkStates_data()
{
    QTest::addColumn<QStringList>("states"); // "up host" or "down"
    QTest::addColumn<bool>("enabled");
    QTest::newRow("down") << QStringList{"down"} << false;
    QTest::newRow("down twice") << QStringList{"down", "down"} << false;
    QTest::newRow("down, then up to the same server") << QStringList{"up a:1", "down", "up a:1"} << false;
    QTest::newRow("two ups naming the same server") << QStringList{"down", "up a:1", "up a:1"} << true;
    QTest::newRow("two ups naming two servers") << QStringList{"down", "up a:1", "up b:2"} << false;
}

void TestRushtrackShell::inReportAfterLinkStates()
{
    QFETCH(QStringList, states);
    QFETCH(bool, enabled);
    for (const QString& s : states) {
        const bool up = s.startsWith(QLatin1String("up "));
        fixture->host->GetKernelNotifyer()->OnConnectionStateChanged(up, up ? s.mid(3) : QString());
    }
    QCOMPARE(w<QPushButton>("btnInReport")->isEnabled(), enabled);
    fixture->host->GetKernelNotifyer()->OnConnectionStateChanged(false, QString());
    QByteArray link("127.0.0.1:1");
    fixture->host->GetKernelNotifyer()->OnConnectToServer(link);
}

// ---- Track files ----

void TestRushtrackShell::fileRoundTrip()
{
    load();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.dat"));
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, path));
    w<QPushButton>("btnSaveInFile")->click();
    QVERIFY(QFileInfo(path).size() > 0);
    QVERIFY(!w<QPushButton>("btnSaveInFile")->isEnabled());

    // Another period shown first: the file brings its own back.
    check({kVan});
    setPeriod(T0 + 100, T0 + 200);
    w<QPushButton>("btnUpdate")->click();
    // A file read while an answer is awaited: the late answer is dropped afterwards.
    w<QPushButton>("btnCancel")->click();
    w<QPushButton>("btnReadFromFile")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!st("loading").toBool() && st("selected").toInt() == kCar, 20000);
    const QVariantMap tracks = st("tracks").toMap();
    QCOMPARE(tracks.value(QStringLiteral("7")).toInt(), 5);
    QCOMPARE(tracks.value(QStringLiteral("8")).toInt(), 2);
    QCOMPARE(st("parkingRows").toInt(), 2);
    QCOMPARE(st("from").toUInt(), T0);
    QCOMPARE(st("to").toUInt(), T0 + 40);
    QCOMPARE(w<QDateTimeEdit>("editFrom")->dateTime().toSecsSinceEpoch(), qint64(T0));
    QCOMPARE(w<QDateTimeEdit>("editTo")->dateTime().toSecsSinceEpoch(), qint64(T0 + 40));
    QCOMPARE(st("scaleTo").toULongLong(), quint64(T0 + 40));
    QCOMPARE(st("checked").toList(), (QVariantList{kCar, kVan}));

    // A name that cannot be opened changes nothing.
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, dir.filePath(QStringLiteral("none.dat"))));
    w<QPushButton>("btnReadFromFile")->click();
    QCOMPARE(st("tracks").toMap().value(QStringLiteral("7")).toInt(), 5);

    // A file cut after the checked objects: an empty sample table, "No data".
    QFile whole(path);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray head = whole.read(4 + 4 + 4 + 8);
    const QString cut = dir.filePath(QStringLiteral("cut.dat"));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(head);
    out.close();
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, cut));
    w<QPushButton>("btnReadFromFile")->click();
    QTRY_VERIFY(!st("loading").toBool());
    QCOMPARE(st("status").toString(), QStringLiteral("No data for selected object"));
    QVERIFY(st("tracks").toMap().isEmpty());
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, QString()));
}

// A save that cannot finish (a file size limit of 16 bytes, which holds for root too) keeps the
// old file and the button, for another try.
void TestRushtrackShell::failedSaveKeepsOldFile()
{
    load();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.dat"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old track");
    }
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, path));
    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 16;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    w<QPushButton>("btnSaveInFile")->click();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old track"));
    QVERIFY(w<QPushButton>("btnSaveInFile")->isEnabled());
    QMetaObject::invokeMethod(plugin(), "setFileNameForTest", Q_ARG(QString, QString()));
}

// ---- Playback ----

void TestRushtrackShell::timeStep_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("interval");
    // 1000 x step, truncated; unusable steps take the default 0.3333333333: 333 ms.
    QTest::newRow("0.25") << "0.25" << 250;
    QTest::newRow("1") << "1" << 1000;
    QTest::newRow("zero") << "0" << 333;
    QTest::newRow("negative") << "-1" << 333;
    QTest::newRow("not a number") << "nan" << 333;
    QTest::newRow("text") << "fast" << 333;
}

void TestRushtrackShell::timeStep()
{
    QFETCH(QString, value);
    QFETCH(int, interval);
    writeSettings(45, value);
    fixture->host->GetKernelNotifyer()->OnSettingsChanged();
    w<QAction>("actPlay")->trigger();
    QCOMPARE(st("timerInterval").toInt(), interval);
    QVERIFY(st("timerActive").toBool());
    w<QAction>("actStop")->trigger();
    QVERIFY(!st("timerActive").toBool());
}

void TestRushtrackShell::playbackPositions_data()
{
    QTest::addColumn<int>("startFlag");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("times");
    QTest::addColumn<bool>("stopped");
    // Time step 0.25 s. Speed 1 forward from 10: the play time 10.25, 10.5, 10.75, 11, 11.25,
    // 11.5 shown rounded half up: 10, 11, 11, 11, 11, 12 (dropping the fraction never moves).
    QTest::newRow("speed 1 moves") << 0 << 10 << 1 << false << 6 << "10 11 11 11 11 12" << false;
    // Speed 1 back from 12: 11.75, 11.5, 11.25, 11, 10.75, 10.5 -> 12, 12, 11, 11, 11, 11.
    QTest::newRow("speed 1 back") << 0 << 12 << 1 << true << 6 << "12 12 11 11 11 11" << false;
    // Speed 4 (1 s a tick) from 38: 39, then 40, the last record: no next point, stop.
    QTest::newRow("forward ends at the last record") << 0 << 38 << 4 << false << 2 << "39 40" << true;
    // Back at speed 4 from 22 with the start flag at 20: 21, then 20 at the flag, stop.
    QTest::newRow("play back ends at the start flag") << 20 << 22 << 4 << true << 2 << "21 20" << true;
    // Back with the flag already on the start flag: it stays at 20 and playing stops at once.
    QTest::newRow("back with the flag on the start flag") << 20 << 20 << 4 << true << 3 << "20 20 20" << true;
    // Back from the first record: the period's start, at the first tick.
    QTest::newRow("back from the first record") << 0 << 0 << 1 << true << 1 << "0" << true;
}

void TestRushtrackShell::playbackPositions()
{
    QFETCH(int, startFlag);
    QFETCH(int, start);
    QFETCH(int, speed);
    QFETCH(bool, back);
    QFETCH(int, ticks);
    QFETCH(QString, times);
    QFETCH(bool, stopped);
    load();
    scaleSet("setTime", T0 + start); // first: the start flag stays at or before it
    scaleSet("setTimeStart", T0 + startFlag);
    QCOMPARE(scaleTime(), quint64(T0 + start));
    w<QSpinBox>("spinSpeed")->setValue(speed);
    w<QAction>(back ? "actPlayBack" : "actPlay")->trigger();
    QCOMPARE(st("mode").toInt(), back ? 1 : 2);
    QCOMPARE(st("playStep").toInt(), back ? -speed : speed);
    QCOMPARE(st("timerInterval").toInt(), 250);
    // The ticks by hand: the timer is stopped so that only these move the flag.
    w<QTimer>("playTimer")->stop();
    QList<quint64> seen;
    for (int i = 0; i < ticks; ++i) {
        QMetaObject::invokeMethod(plugin(), "timerUpdate");
        seen << scaleTime();
    }
    QCOMPARE(relTimes(seen), times);
    QCOMPARE(st("mode").toInt() == 0, stopped);
    QCOMPARE(w<QAction>(back ? "actPlayBack" : "actPlay")->isChecked(), !stopped);
    w<QSpinBox>("spinSpeed")->setValue(1);
}

// The timer itself: at speed 4 (1 s a 250 ms tick) from 37 the flag reaches the last record,
// 40, and playback stops there.
void TestRushtrackShell::timerDrivesPlayback()
{
    load();
    scaleSet("setTime", T0 + 37);
    w<QSpinBox>("spinSpeed")->setValue(4);
    w<QAction>("actPlay")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(st("mode").toInt() == 0, 20000);
    QCOMPARE(scaleTime(), quint64(T0 + 40));
    QVERIFY(!st("timerActive").toBool());
    QVERIFY(!w<QAction>("actPlay")->isChecked());
    w<QSpinBox>("spinSpeed")->setValue(1);
}

// The peak filter runs once per load: the action is disabled after it and every track stands at
// its first point (car 7 at 0, van 8 at 5).
void TestRushtrackShell::peakFilterOnce()
{
    load();
    scaleSet("setTime", T0 + 30);
    QAction* filter = w<QAction>("actPeakFilter");
    QVERIFY(filter->isEnabled());
    filter->trigger();
    QVERIFY(!filter->isEnabled());
    QCOMPARE(st("selected").toInt(), kCar);
    QCOMPARE(st("selectedTime").toUInt(), T0);
}

void TestRushtrackShell::routeColor_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("color");
    QTest::newRow("picked") << true << "#ff0000";
    QTest::newRow("cancelled") << false << "#000000"; // an invalid colour: the drawing's own
}

void TestRushtrackShell::routeColor()
{
    QFETCH(bool, accept);
    QFETCH(QString, color);
    load();
    QString title;
    QTimer::singleShot(0, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(top); dialog && dialog->isVisible()) {
                title = dialog->windowTitle();
                dialog->setCurrentColor(Qt::red);
                accept ? dialog->accept() : dialog->reject();
            }
    });
    QMetaObject::invokeMethod(plugin(), "setRouteColorOne");
    QCOMPARE(title, QStringLiteral("Select color for one route"));
    QCOMPARE(st("selectedColor").toString(), color);
}

// "Step" and "Step back" move the selected track by one record and the flag with it.
void TestRushtrackShell::stepping()
{
    load();
    scaleSet("setTime", T0 + 15);
    QCOMPARE(st("selectedTime").toUInt(), T0 + 10);
    w<QAction>("actStep")->trigger();
    QCOMPARE(scaleTime(), quint64(T0 + 20));
    w<QAction>("actStep")->trigger();
    QCOMPARE(scaleTime(), quint64(T0 + 30));
    w<QAction>("actStepBack")->trigger();
    QCOMPARE(scaleTime(), quint64(T0 + 20));
    QCOMPARE(st("selectedTime").toUInt(), T0 + 20);
    // Van 8 follows to its latest record not after 20: 5.
    scaleSet("setTime", T0 + 40);
    w<QAction>("actStep")->trigger(); // no next point: stays
    QCOMPARE(scaleTime(), quint64(T0 + 40));
    QCOMPARE(st("mode").toInt(), 0);
}

void TestRushtrackShell::speedWhileStopped()
{
    load();
    const int before = st("playStep").toInt();
    w<QSpinBox>("spinSpeed")->setValue(10);
    QCOMPARE(st("playStep").toInt(), before);
    QVERIFY(!st("timerActive").toBool());
    w<QAction>("actPlay")->trigger();
    QCOMPARE(st("playStep").toInt(), 10);
    w<QSpinBox>("spinSpeed")->setValue(20);
    QCOMPARE(st("playStep").toInt(), 20);
    w<QAction>("actPlayBack")->trigger();
    QCOMPARE(st("playStep").toInt(), -20);
    QVERIFY(!w<QAction>("actPlay")->isChecked());
    w<QAction>("actStop")->trigger();
    w<QSpinBox>("spinSpeed")->setValue(1);
}

void TestRushtrackShell::flagsWithoutEcho_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("startFlag");
    // The edit shows car 7's latest record not after the flag; the scale keeps its own time.
    // The start flag stays at or before the current flag.
    QTest::newRow("between records") << 25 << 20 << 3;
    QTest::newRow("on a record") << 30 << 30 << 3;
    QTest::newRow("the last record") << 40 << 40 << 3;
    QTest::newRow("the first record") << 0 << 0 << 0;
}

void TestRushtrackShell::flagsWithoutEcho()
{
    QFETCH(int, scale);
    QFETCH(int, shown);
    QFETCH(int, startFlag);
    load();
    auto* current = w<QDateTimeEdit>("editCurrentFlag");
    auto* start = w<QDateTimeEdit>("editStartFlag");
    QSignalSpy currentEcho(current, &QDateTimeEdit::dateTimeChanged);
    QSignalSpy startEcho(start, &QDateTimeEdit::dateTimeChanged);
    scaleSet("setTime", T0 + 1); // away first, so that the row's time is a change
    scaleSet("setTime", T0 + scale);
    QCOMPARE(current->dateTime().toSecsSinceEpoch(), qint64(T0 + shown));
    QCOMPARE(scaleTime(), quint64(T0 + scale));
    scaleSet("setTimeStart", T0 + startFlag);
    QCOMPARE(start->dateTime().toSecsSinceEpoch(), qint64(T0 + startFlag));
    QCOMPARE(currentEcho.count(), 0);
    QCOMPARE(startEcho.count(), 0);
    // The user's edit moves the scale.
    current->setDateTime(QDateTime::fromSecsSinceEpoch(T0 + 35));
    QCOMPARE(scaleTime(), quint64(T0 + 35));
    QCOMPARE(current->dateTime().toSecsSinceEpoch(), qint64(T0 + 30));
}

void TestRushtrackShell::timeFromReport_data()
{
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("record");
    // Van 8's point: its latest record not after car 7's record time (the markers follow the
    // selected object's record), or its first when it starts later.
    QTest::addColumn<int>("van");
    QTest::newRow("between records") << 25 << 20 << 5;
    QTest::newRow("before the van's first record") << 3 << 0 << 5;
    QTest::newRow("after the last record: the bound") << 90 << 40 << 25;
}

// A time picked in a report moves the current flag (within the period), the edit shows the
// selected object's record and every marker follows.
void TestRushtrackShell::timeFromReport()
{
    QFETCH(int, picked);
    QFETCH(int, record);
    QFETCH(int, van);
    load();
    fixture->host->GetKernelNotifyer()->OnTimeSelectedByReport(T0 + uint(picked));
    QCOMPARE(scaleTime(), quint64(T0 + uint(qMin(picked, 40))));
    QCOMPARE(w<QDateTimeEdit>("editCurrentFlag")->dateTime().toSecsSinceEpoch(), qint64(T0 + record));
    QCOMPARE(st("selectedTime").toUInt(), T0 + uint(record));
    QCOMPARE(st("trackTimes").toMap().value(QStringLiteral("8")).toUInt(), T0 + uint(van));
}

// 2023-10-29 in Berlin (the tests' zone): A = 00:00 UTC is 02:00 summer time; A + 3600 is 02:00
// again, winter time. Car 7 has a record every 30 minutes from A - 3600 to A + 7200.
constexpr uint A = 1698537600;

void TestRushtrackShell::autumnHour_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("times"); // the scale after setting `from`, then after each tick
    // The edit shows a local time that names two seconds in this hour; set quietly it never
    // sends the scale back an hour.
    QTest::newRow("02:30 summer time") << 1800 << 4 << 0 << "1800";
    QTest::newRow("02:30 winter time") << 5400 << 4 << 0 << "5400";
    QTest::newRow("02:10 winter time") << 4200 << 4 << 0 << "4200";
    // Speed 40 at 0.25 s: 10 s a tick, from 02:59:50 summer time into 02:00 winter time.
    QTest::newRow("playing into the second 02:00") << 3590 << 40 << 3 << "3590 3600 3610 3620";
}

void TestRushtrackShell::autumnHour()
{
    QFETCH(int, from);
    QFETCH(int, speed);
    QFETCH(int, ticks);
    QFETCH(QString, times);
    RushtrackRouteData d;
    d.sensorTypes.insert(kCar, {});
    for (int k = -2; k <= 4; ++k) {
        QMap<int, New_Sens> rec;
        rec.insert(1, sens(300000000.0f));
        rec.insert(2, sens(550000000.0f));
        rec.insert(3, sens(10));
        rec.insert(4, sens(0));
        d.samples[kCar].insert(A + 1800 * k, rec);
    }
    check({kCar});
    setPeriod(A - 3600, A + 7200);
    w<QPushButton>("btnUpdate")->click();
    deliver("Get_routes", d.answer());
    QTRY_VERIFY_WITH_TIMEOUT(!st("loading").toBool() && st("selected").toInt() == kCar, 20000);
    scaleSet("setTime", A + from);
    QStringList seen{QString::number(qint64(scaleTime()) - qint64(A))};
    w<QSpinBox>("spinSpeed")->setValue(speed);
    w<QAction>("actPlay")->trigger();
    w<QTimer>("playTimer")->stop();
    for (int i = 0; i < ticks; ++i) {
        QMetaObject::invokeMethod(plugin(), "timerUpdate");
        seen << QString::number(qint64(scaleTime()) - qint64(A));
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), times);
    w<QAction>("actStop")->trigger();
    w<QSpinBox>("spinSpeed")->setValue(1);
}

// ---- Profile and settings ----

void TestRushtrackShell::saveProfileGolden_data()
{
    QTest::addColumn<bool>("moto");
    QTest::addColumn<bool>("kettle");
    QTest::addColumn<bool>("messages");
    QTest::newRow("start states") << true << false << true;
    QTest::newRow("all on") << true << true << true;
    QTest::newRow("all off") << false << false << false;
}

// The map in version 11: count 3, then from the last key down: ".../ShowMessage" (27 characters,
// 54 bytes), ".../MotoTime" (24, 48), ".../KettleTime" (26, 52), each value one byte "1" or "0":
// 4 + (4 + 54 + 5) + (4 + 48 + 5) + (4 + 52 + 5) = 185 bytes.
void TestRushtrackShell::saveProfileGolden()
{
    QFETCH(bool, moto);
    QFETCH(bool, kettle);
    QFETCH(bool, messages);
    w<QAction>("actMotoTime")->setChecked(moto);
    w<QAction>("actKettleTime")->setChecked(kettle);
    w<QAction>("actMessages")->setChecked(messages);
    probe::reset();
    QCloseEvent event;
    event.ignore();
    iface()->closeEvent(&event);
    QVERIFY(event.isAccepted());
    QCOMPARE(probe::calls().filter(QStringLiteral("SetCommand:Profilekeep1/Save_profile")).size(), 1);
    const QByteArray golden = be32(3) + qstringBytes("RushtrackPlugin/ShowMessage") + bytesValue(messages ? "1" : "0")
        + qstringBytes("RushtrackPlugin/MotoTime") + bytesValue(moto ? "1" : "0")
        + qstringBytes("RushtrackPlugin/KettleTime") + bytesValue(kettle ? "1" : "0");
    QCOMPARE(golden.size(), 185);
    QCOMPARE(sent("Save_profile").toHex(), golden.toHex());
    w<QAction>("actMotoTime")->setChecked(true);
    w<QAction>("actKettleTime")->setChecked(false);
    w<QAction>("actMessages")->setChecked(true);
}

// A changed minimal parking length reaches the peak filter and the next request at once.
void TestRushtrackShell::settingsRereadOnSignal()
{
    writeSettings(300, 0.5);
    QCOMPARE(st("minParking").toInt(), 45);
    fixture->host->GetKernelNotifyer()->OnSettingsChanged();
    QCOMPARE(st("minParking").toInt(), 300);
    QCOMPARE(st("peakMinParking").toInt(), 300);
    QCOMPARE(st("timeStep").toDouble(), 0.5);
    check({kBus});
    setPeriod(T0, T0 + 40);
    w<QPushButton>("btnUpdate")->click();
    // 300 = 0x12C as the last field.
    QCOMPARE(sent("Get_routes").toHex(), QByteArray("00000001" "00000009" "6553f100" "6553f128" "0000012c"));
    w<QPushButton>("btnCancel")->click();
}

// The switches go to the profile server on closing and come back with the profile after a
// restart (the connection fills the shell's profile table and announces it).
// The host may delete the journal pane (and the time scale in it) before the plug-in: the
// bands shown on the scale stay the plug-in's own and are freed once, by it.
void TestRushtrackShell::journalGoesFirst()
{
    load();
    QVERIFY(st("bands").toInt() > 0);
    QPointer<QWidget> journal = w<QWidget>("timeScale")->parentWidget();
    QVERIFY(journal);
    delete journal.data();
    fixture.reset();
    QVERIFY(startHost());
}

void TestRushtrackShell::restartKeepsSwitches()
{
    w<QAction>("actKettleTime")->trigger();
    QTRY_VERIFY(!st("loading").toBool());
    w<QAction>("actMessages")->setChecked(false);
    QVERIFY(st("kettleShown").toBool());
    QCloseEvent event;
    iface()->closeEvent(&event);
    const QByteArray data = sent("Save_profile");
    probe::reset();
    fixture->host->close();
    // Ours among them (the map plug-in saves its own part too).
    QVERIFY(!probe::calls().filter(QStringLiteral("SetCommand:Profilekeep1/Save_profile")).isEmpty());
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<QString, QByteArray> saved;
    in >> saved;
    QCOMPARE(saved.value(QStringLiteral("RushtrackPlugin/KettleTime")), QByteArray("1"));
    fixture.reset();

    QVERIFY(startHost(QStringLiteral("ru")));
    QCOMPARE(w<QPushButton>("btnUpdate")->text(), QStringLiteral("Обновить"));
    QVERIFY(!w<QAction>("actKettleTime")->isChecked());
    QVERIFY(!st("kettleShown").toBool());
    *fixture->host->GetProfile() = saved;
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QTRY_VERIFY(!st("loading").toBool());
    QVERIFY(w<QAction>("actMotoTime")->isChecked());
    QVERIFY(w<QAction>("actKettleTime")->isChecked());
    QVERIFY(!w<QAction>("actMessages")->isChecked());
    QVERIFY(st("kettleShown").toBool());
    QVERIFY(st("motoShown").toBool());
}

void TestRushtrackShell::textsFollowLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // scale title, car 7's band, distance label, three switches
    QTest::newRow("english") << QString()
                             << QStringList({"Time", "Motion", "Distance, km:", "Engine hours", "Heater", "Messages"});
    QTest::newRow("russian") << QStringLiteral("ru")
                             << QStringList({"Время", "Движение", "Пробег, км:", "Моточасы", "Котел", "Сообщения"});
}

// Every text of the scale and the panel in the client's language: English in the source,
// Russian from the plug-in's translations.
void TestRushtrackShell::textsFollowLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    fixture.reset();
    QVERIFY(startHost(language));
    load();
    // The texts of the scale's items (the band names come with its next frame).
    const auto scaleTexts = [&] {
        QStringList shown;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            const QString text = item->property("text").toString();
            if (!text.isEmpty())
                shown << text;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        if (QQuickItem* root = w<QQuickWidget>("timeScale")->rootObject())
            walk(root);
        return shown;
    };
    QTRY_VERIFY2(scaleTexts().contains(texts.at(1)), qPrintable(scaleTexts().join(QLatin1Char('|'))));
    QVERIFY2(scaleTexts().contains(texts.at(0)), qPrintable(scaleTexts().join(QLatin1Char('|'))));
    QStringList labels;
    for (QLabel* label : w<QWidget>("timeScale")->window()->findChildren<QLabel*>())
        labels << label->text();
    QVERIFY2(labels.contains(texts.at(2)), qPrintable(labels.join(QLatin1Char('|'))));
    QCOMPARE(w<QAction>("actMotoTime")->text(), texts.at(3));
    QCOMPARE(w<QAction>("actKettleTime")->text(), texts.at(4));
    QCOMPARE(w<QAction>("actMessages")->text(), texts.at(5));
}

void TestRushtrackShell::toolBarFits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("heater");
    QTest::newRow("english") << QString() << false;
    QTest::newRow("english, heater shown") << QString() << true;
    QTest::newRow("russian") << QStringLiteral("ru") << false;
    QTest::newRow("russian, heater shown") << QStringLiteral("ru") << true;
}

// A window 1,600 pixels wide shows the journal's tool bar whole: every field its whole text
// (a long day's distance and engine hours), the sums on the bar rather than behind its overflow.
void TestRushtrackShell::toolBarFits()
{
    QFETCH(QString, language);
    QFETCH(bool, heater);
    fixture.reset();
    QVERIFY(startHost(language));
    load();
    if (heater)
        w<QAction>("actKettleTime")->trigger();
    QTRY_VERIFY(!st("loading").toBool());
    auto* bar = w<QToolBar>("toolBar");
    QVERIFY(bar);
    QWidget* journal = w<QWidget>("timeScale")->parentWidget();
    for (QWidget* p = journal; p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(p);
    fixture->host->resize(1600, 1000);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    QTRY_VERIFY(journal->isVisible());
    QCOMPARE(fixture->host->width(), 1600);
    w<QLineEdit>("editDistance")->setText(QStringLiteral("1234.56"));
    w<QLineEdit>("editMotoTime")->setText(QStringLiteral("23:59:59"));
    w<QLineEdit>("editKettleTime")->setText(QStringLiteral("23:59:59"));
    QCoreApplication::processEvents();
    QStringList fields{"editStartFlag", "editCurrentFlag", "editDistance", "editMotoTime"};
    if (heater)
        fields << QStringLiteral("editKettleTime");
    for (const QString& name : qAsConst(fields)) {
        QWidget* f = w<QWidget>(qPrintable(name));
        QVERIFY2(f && f->isVisible(), qPrintable(name + QStringLiteral(" is behind the overflow")));
        // Inside its tool bar, and the bar inside the journal.
        QWidget* own = f->parentWidget();
        while (own && !qobject_cast<QToolBar*>(own))
            own = own->parentWidget();
        QVERIFY(own);
        QVERIFY2(own->rect().contains(QRect(f->mapTo(own, QPoint(0, 0)), f->size())), qPrintable(name));
        QVERIFY2(journal->rect().contains(QRect(own->mapTo(journal, QPoint(0, 0)), own->size())), qPrintable(name));
        int needed = f->sizeHint().width();
        if (auto* e = qobject_cast<QLineEdit*>(f)) {
            // The text, the line edit's own 2 px a side, its frame and margins.
            const QMargins m = e->textMargins() + e->contentsMargins();
            needed = e->fontMetrics().horizontalAdvance(e->text()) + 4 + m.left() + m.right()
                + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        }
        QVERIFY2(f->width() >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(f->width()).arg(needed)));
    }
    // Each field's label is whole as well.
    for (QLabel* label : journal->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->parentWidget() && label->parentWidget()->isVisible()
            && label->isVisibleTo(bar))
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    fixture->host->hide();
}

QTEST_MAIN(TestRushtrackShell)
#include "tst_rushtrack_shell.moc"
