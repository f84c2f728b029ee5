// A picture of the operative scene for a reviewer: the client host with the map and the operative
// plug-ins found in plugins/, fed the server's answers for one operator: a layer of check points
// (a depot polygon, a gate circle, a patrol line), the depot as an alarm zone checked and centred
// on the map, a yard zone whose alarms do not reach the user, and an alarm journal with a new
// alarm (red) and a received one (yellow).
// Run from the application folder that holds plugins/ (scripts/operativeshot prepares it).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include "common/interfaces.h"
#include "common/operative/operativerecords.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "shell/mainwindow.h"

namespace {

constexpr int kLon = 375000000, kLat = 557000000;

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    fill(s);
    return b;
}

GraphObData* object(int id, GraphObData::GraphObTypes type, const QString& name, const QList<QPoint>& points)
{
    auto* o = new GraphObData(type, id);
    o->desc = name;
    o->points = points;
    return o;
}

// "Get_tree_graphobj": one layer of three objects, editable.
QByteArray graphTree()
{
    QList<GraphObData*> objs;
    objs << object(101, GraphObData::Polygone, QStringLiteral("Depot"),
                   {{kLon - 9000, kLat - 6000}, {kLon + 8000, kLat - 7000}, {kLon + 11000, kLat + 2000},
                    {kLon + 2000, kLat + 8000}, {kLon - 10000, kLat + 4000}});
    objs << object(102, GraphObData::Circle, QStringLiteral("Gate"), {{kLon + 16000, kLat - 3000}});
    objs.last()->props.insert(QStringLiteral("Diameter"), 60);
    objs << object(103, GraphObData::Line, QStringLiteral("Patrol road"),
                   {{kLon - 25000, kLat - 12000}, {kLon - 4000, kLat - 9000}, {kLon + 16000, kLat - 3000},
                    {kLon + 30000, kLat + 9000}});
    const QByteArray b = v11([&](QDataStream& s) {
        s << qint32(1) << qint32(30) << QStringLiteral("Check points") << qint32(3) << qint32(0);
        s << qint32(objs.size());
        for (const GraphObData* o : qAsConst(objs))
            s << o;
        s << qint32(0);
    });
    qDeleteAll(objs);
    return b;
}

QByteArray zoneTree()
{
    return v11([](QDataStream& s) {
        // The yard is seen as an administrator sees it, without a watcher's right (flag 4).
        s << qint32(2) << qint32(40) << QStringLiteral("Depot alarm zone") << qint32(3) << qint32(0) << QList<int>{101}
          << qint32(41) << QStringLiteral("Yard alarm zone") << qint32(7) << qint32(0) << QList<int>() << QList<int>();
    });
}

QByteArray journal()
{
    const quint32 t = quint32(QDateTime::currentSecsSinceEpoch());
    return v11([&](QDataStream& s) {
        s << qint32(2);
        s << qint32(11) << t - 300 << qint32(7) << qint32(4) << QStringLiteral("Crew sent") << quint32(kLon)
          << quint32(kLat) << QByteArray("Car B");
        // A new alarm carries the monitoring server's text as it raised it (in Russian, with its code).
        s << qint32(12) << t - 20 << qint32(5) << qint32(1) << QStringLiteral("Тревога – нападение. {39}")
          << quint32(kLon + 1000) << quint32(kLat) << QByteArray("Car A");
    });
}

QByteArray comments()
{
    return v11([](QDataStream& s) { s << qint32(2) << qint32(4) << QStringLiteral("Crew sent") << qint32(0) << QStringLiteral("All clear"); });
}

// Hands the answer to every plug-in: each takes it only when it asked.
void answer(MainWindow& host, const char* command, const QByteArray& data)
{
    for (VeltPlugin* p : qAsConst(*host.GetPlugins())) {
        QByteArray c(command), d(data);
        p->plugin->AnswerFromServer(c, d);
    }
}

void answerAll(MainWindow& host)
{
    answer(host, "Get_tree_graphobj", graphTree());
    answer(host, "Get_tree_alarmzones", zoneTree());
    answer(host, "Alarms_get", journal());
    answer(host, "Alarms_load_comments", comments());
}

// Checks the item named `text` in every tree of the page (the zone tree, the layer trees).
void checkEverywhere(QWidget* page, const QString& text)
{
    for (QTreeView* v : page->findChildren<QTreeView*>()) {
        auto* m = qobject_cast<QStandardItemModel*>(v->model());
        if (!m)
            continue;
        const QModelIndexList found = m->match(m->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty())
            m->itemFromIndex(found.first())->setCheckState(Qt::Checked);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : appDir + QStringLiteral("/shots");
    QDir().mkpath(out);
    const QString maps = appDir + QStringLiteral("/Maps");
    if (!QFile::exists(maps + QStringLiteral("/Layers.vsp"))) {
        lumotest::MapDirWriter map;
        lumotest::addCity(map, kLon, kLat, 3000);
        if (!map.write(maps)) {
            qCritical("operativeshot: cannot write the map under %s", qPrintable(maps));
            return 1;
        }
    }
    {
        QSettings l(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        l.setValue(QStringLiteral("Base/PathToMap"), maps);
        l.setValue(QStringLiteral("Paint/EnableSmooth"), true);
        QSettings k(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat);
        k.setValue(QStringLiteral("Main/MapWindows"), 1);
    }
    MainWindow host(appDir);
    host.start();
    MapInterface* m = host.GetMapInterface();
    if (!m) {
        qCritical("operativeshot: no map plug-in in %s/plugins", qPrintable(appDir));
        return 1;
    }
    host.resize(1600, 950);
    host.show();
    QMap<QString, QByteArray>& profile = *host.GetProfile();
    profile.insert(QStringLiteral("MapPlugin/CountWidgets"), "1");
    profile.insert(QStringLiteral("MapPlugin/index1_0/CountMaps"), "1");
    profile.insert(QStringLiteral("MapPlugin/index1_0/Map_0/Scale"), "50000");
    profile.insert(QStringLiteral("MapPlugin/index1_0/Map_0/X"), QByteArray::number(kLon));
    profile.insert(QStringLiteral("MapPlugin/index1_0/Map_0/Y"), QByteArray::number(kLat));
    emit host.GetKernelNotifyer()->OnProfileRecievedSignal();
    m->Set2D(true, 0, m->GetActiveMap(0));
    QByteArray link("operativeshot");
    emit host.GetKernelNotifyer()->OnConnectToServerSignal(link);
    answerAll(host);
    wait(300);

    QStringList plugins;
    for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
        plugins << p->plugin->Name();
    // The Alarms page in front, its zone panel on (which asks for the trees again).
    QTabWidget* panel = host.pluginPanel();
    for (int i = 0; i < panel->count(); ++i) {
        if (panel->tabText(i) == MainWindow::pageLabel(QStringLiteral("Alarms")))
            panel->setCurrentIndex(i);
    }
    for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
        if (p->plugin->Name() == QLatin1String("AlarmsPlugin"))
            QMetaObject::invokeMethod(p->object, "setupOnOff", Q_ARG(bool, true));
    answerAll(host);
    for (int i = 0; i < panel->count(); ++i)
        checkEverywhere(panel->widget(i), QStringLiteral("Check points"));
    checkEverywhere(&host, QStringLiteral("Depot alarm zone"));
    if (auto* zones = host.findChild<QTreeView*>(QStringLiteral("alarmZones"))) {
        const QModelIndex z = zones->model()->index(0, 0);
        emit zones->doubleClicked(z); // centres the map on the zone
    }
    // Then out a little, for the whole layer around it.
    int scale = 0;
    m->GetMapScale(scale, 0, m->GetActiveMap(0));
    if (scale > 0)
        m->SetScale(scale * 5 / 2, 0, m->GetActiveMap(0));
    wait(1500);
    m->RepaintMap(0);
    wait(300);
    host.grab().save(out + QStringLiteral("/operative.png"));
    QImage photo(900, 700, QImage::Format_ARGB32);
    m->GetMapPhoto2(&photo, nullptr, PhotoMap | PhotoDynamic);
    photo.save(out + QStringLiteral("/operative-map.png"));
    printf("operativeshot: %s/operative.png, operative-map.png (plug-ins: %s)\n", qPrintable(out),
           qPrintable(plugins.join(QStringLiteral(", "))));
    host.close();
    return 0;
}
