// One language per client: the host with the real Monitoring and Lumo beside the stand-in
// connection, with the translations beside them as the client's folder holds them, in English and
// in Russian. The servers' fixed texts (an alarm, the route-history headers) arrive in Russian as a
// Russian server sends them; the map's menu and the login dialog come from the client itself.

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "common/dialogs.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/streambytes.h"

namespace {

QVariant ptr(const void* p)
{
    return QVariant::fromValue<qulonglong>(quintptr(p));
}

const QRegularExpression& cyrillic()
{
    static const QRegularExpression re(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return re;
}

QStringList column(const QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

QStringList headers(const QAbstractItemModel* m)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

class TestMonitoringLanguage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void englishClientShowsNoRussian();
    void russianClientShowsRussian();

private:
    void start(const QString& language);
    QObject* plugin(const QString& name) const { return fixture->plugin(name); }
    QWidget* alarmWindow() const;
    QWidget* journalPage(const QString& objectName) const;
    // Object 1 "Car1" in group "Fleet", subscribed to the attack alarm (39); its alarm arrives as
    // the monitoring server sends it.
    void raiseAttackAlarm();
    // The history tab shown for object 1 and Routewatch's answer with its Russian headers.
    QAbstractItemModel* historyWithRussianHeaders();
    static QStringList rowTexts(const QAbstractItemModel* model, int row);
    QString mapMenuTitle() const;

    std::unique_ptr<HostFixture> fixture;
    QList<MobData*> records;
};

void TestMonitoringLanguage::cleanup()
{
    fixture.reset();
    qunsetenv("TESSIL_CLIENT_DIR");
    qDeleteAll(records);
    records.clear();
}

void TestMonitoringLanguage::start(const QString& language)
{
    fixture = std::make_unique<HostFixture>();
    const QDir dir(fixture->dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("plugins")));
    // The client's folder as installed: the host's translation beside it, the others beside the plug-ins.
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/MainWindow_ru.qm"), dir.filePath(QStringLiteral("MainWindow_ru.qm"))));
    for (const char* qm : {"common_ru.qm", "Lumo_ru.qm", "Monitoring_ru.qm"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/plugins/") + QLatin1String(qm),
                            dir.filePath(QStringLiteral("plugins/") + QLatin1String(qm))));
    QSettings(dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Main/Language"), language);
    // The plug-ins find the client's folder as a test host serves it.
    qputenv("TESSIL_CLIENT_DIR", dir.path().toLocal8Bit());
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(MONITORING_PLUGIN), QStringLiteral("m_monitoring.so")},
                            {QStringLiteral(LUMO_PLUGIN), QStringLiteral("z_lumo.so")}}));
    QVERIFY(plugin(QStringLiteral("MonitoringPlugin")));
    QVERIFY(plugin(QStringLiteral("MapPlugin")));
}

QWidget* TestMonitoringLanguage::alarmWindow() const
{
    // The window's heading is the plug-in's own text; the one raised last is it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ObjectEventWindowClass") && w->isVisible())
            return w;
    return nullptr;
}

QWidget* TestMonitoringLanguage::journalPage(const QString& objectName) const
{
    QTabWidget* tabs = fixture->host->journalTabs();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->findChild<QWidget*>(objectName) || tabs->widget(i)->objectName() == objectName)
            return tabs->widget(i);
    return nullptr;
}

void TestMonitoringLanguage::raiseAttackAlarm()
{
    QList<QStandardItem*> group{new QStandardItem(QStringLiteral("Fleet"))};
    for (int c = 1; c < 5; ++c)
        group << new QStandardItem();
    group.first()->setData(0, Qt::UserRole + 1);
    auto* r = new MobData;
    r->id = 1;
    r->time_unix = int(QDateTime::currentSecsSinceEpoch());
    records << r;
    QList<QStandardItem*> row{new QStandardItem(QStringLiteral("Car1"))};
    row.first()->setData(QStringLiteral("Car1"), Qt::UserRole);
    row.first()->setData(ptr(r), Qt::UserRole + 1);
    row.first()->setData(0, Qt::UserRole + 2);
    for (int c = 1; c < 4; ++c)
        row << new QStandardItem();
    row << new QStandardItem(QStringLiteral("Fleet"));
    group.first()->appendRow(row);
    fixture->host->GetObjectItems()->insert(1u, row.first());
    fixture->host->GetObjectsModel()->appendRow(group);
    QVERIFY(fixture->deliver("Get_personalsetup4objects", streamBytes([](QDataStream& s) {
                                 s << qint32(1) << qint32(1) << QList<int>{39};
                             })));
    auto* monitoring = dynamic_cast<PluginInterface*>(plugin(QStringLiteral("MonitoringPlugin")));
    QVERIFY(monitoring);
    // As the monitoring server writes it (call sign, then the text with the code).
    QByteArray text = QByteArrayLiteral("Car1^") + QByteArray("Тревога – нападение. {39}");
    monitoring->ActionFromServer(Kalmo::Alarm, text, *r);
}

QStringList TestMonitoringLanguage::rowTexts(const QAbstractItemModel* model, int row)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->index(row, c).data().toString();
    return texts;
}

QAbstractItemModel* TestMonitoringLanguage::historyWithRussianHeaders()
{
    QTabWidget* tabs = fixture->host->journalTabs();
    QWidget* history = nullptr;
    for (int i = 0; i < tabs->count(); ++i)
        if (QByteArray(tabs->widget(i)->metaObject()->className()) == "HistoryRouteForm")
            history = tabs->widget(i);
    if (!history)
        return nullptr;
    tabs->setCurrentWidget(history);
    fixture->host->GetKernelNotifyer()->OnSelectIdObject(1);
    if (fixture->sentData("Get_history_route").isEmpty())
        return nullptr;
    // Routewatch's answer: its event-table header, its summary header, one row, the end.
    fixture->deliver("Get_history_route", streamBytes([](QDataStream& s) {
                         s << qint32(1);
                         s << qint32(1) << true << qint32(0xffffffff)
                           << QStringList{"Маршрут - участок", "Время входа - время выхода", "Время события", "Событие",
                                          "Комментарий"};
                         s << qint32(3) << true << qint32(0xffffffff) << QStringList{"Маршрут (участки)", "Число циклов"};
                         s << qint32(2) << true << qint32(0xffffffff)
                           << QStringList{"Depot run - Gate - Вход", "", "12:00:00", "Вход в зону наблюдения. {58}", ""};
                         s << qint32(2) << true << qint32(0xffffffff)
                           << QStringList{"Depot run - Gate - Выход", "", "12:05:00", "Выход из зоны наблюдения. {59}",
                                          ". ."};
                         s << qint32(0);
                     }));
    auto* table = history->findChild<QTableView*>();
    return table ? table->model() : nullptr;
}

QString TestMonitoringLanguage::mapMenuTitle() const
{
    // The map plug-in's menu is the one holding its "Number of maps" action.
    for (QAction* menu : fixture->host->menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->whatsThis() == QLatin1String("GetCountMaps"))
                    return menu->text();
    return QString();
}

void TestMonitoringLanguage::englishClientShowsNoRussian()
{
    start(QStringLiteral("en"));
    QCOMPARE(mapMenuTitle(), QStringLiteral("Map"));

    raiseAttackAlarm();
    QWidget* alarm = alarmWindow();
    QVERIFY(alarm);
    const QAbstractItemModel* events = alarm->findChild<QTableView*>(QStringLiteral("EventsList"))->model();
    QCOMPARE(column(events, 2), QStringList{QStringLiteral("Alarm – attack. ")});
    QWidget* log = fixture->host->journalTabs()->findChild<QWidget*>(QStringLiteral("MonitoringLog"));
    QVERIFY(log);
    QCOMPARE(column(log->findChild<QTableView*>()->model(), 4), QStringList{QStringLiteral("Alarm – attack. ")});

    const QAbstractItemModel* history = historyWithRussianHeaders();
    QVERIFY(history);
    QCOMPARE(headers(history), (QStringList{"Route - sector", "Time in - time out", "Time event", "Event", "Comment"}));
    // The event codes are the programs', the empty sentences nobody's: neither is shown.
    QCOMPARE(rowTexts(history, 0), (QStringList{"Depot run - Gate - Enter", "", "12:00:00", "Entry into the watch zone.", ""}));
    QCOMPARE(rowTexts(history, 1), (QStringList{"Depot run - Gate - Exit", "", "12:05:00", "Exit from the watch zone.", ""}));
    QVERIFY(!rowTexts(history, 1).join(QString()).contains(cyrillic()));
}

void TestMonitoringLanguage::russianClientShowsRussian()
{
    start(QStringLiteral("ru"));
    QCOMPARE(mapMenuTitle(), QStringLiteral("Карта"));
    // The login dialog the connection plug-in opens, while this client runs.
    fdPassword login;
    QCOMPARE(login.windowTitle(), QStringLiteral("Вход"));
    QCOMPARE(login.findChild<QPushButton*>()->text(), QStringLiteral("ОК"));

    raiseAttackAlarm();
    QWidget* alarm = alarmWindow();
    QVERIFY(alarm);
    QCOMPARE(column(alarm->findChild<QTableView*>(QStringLiteral("EventsList"))->model(), 2),
             QStringList{QStringLiteral("Тревога – нападение. ")});
    const QAbstractItemModel* history = historyWithRussianHeaders();
    QVERIFY(history);
    QCOMPARE(headers(history).first(), QStringLiteral("Маршрут - участок"));
    QCOMPARE(rowTexts(history, 0), (QStringList{"Depot run - Gate - Вход", "", "12:00:00", "Вход в зону наблюдения.", ""}));
    QCOMPARE(rowTexts(history, 1), (QStringList{"Depot run - Gate - Выход", "", "12:05:00", "Выход из зоны наблюдения.", ""}));
}

QTEST_MAIN(TestMonitoringLanguage)
#include "tst_monitoring_language.moc"
