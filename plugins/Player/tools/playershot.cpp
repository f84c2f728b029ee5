// Pictures of both track players for a reviewer, end to end (plugins/Player/testing/playersrig.h):
// the server side on a database holding a generated day of 1 s records for two objects, the
// client host offscreen with Linkgate, the map, Rushtrack and Player. Player loads the day and
// stands in the morning drive; Rushtrack loads the same day from the route data server. Writes
// DIR/player.png, DIR/player-parking.png, DIR/rushtrack.png and DIR/rushtrack-timescale.png.
// Needs the test database (TESSIL_TEST_PG*, scripts/playershot starts a private cluster).
//   player_playershot DIR

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTableView>
#include <QTreeView>
#include <QtTest>
#include <cstdio>

#include "plugins/Player/player.h"
#include "plugins/Player/testing/playersrig.h"
#include "testsupport/shotsize.h"

namespace {

constexpr int kT0 = DayGen::kT0;

// Brings every tab holding w to the front.
void bringForward(QWidget* w)
{
    for (QWidget* at = w; at; at = at->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(at->parentWidget() ? at->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(at) >= 0)
                tabs->setCurrentWidget(at);
}

// Every tab of the host labelled for the plug-in of `hint` comes to the front (its panel and
// journal), in either language.
void showTabs(MainWindow* host, const QString& hint)
{
    const QString label = MainWindow::pageLabel(hint);
    for (QTabWidget* tabs : host->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == label)
                tabs->setCurrentIndex(i);
}

// The whole day of both objects in view over the middle of the morning drive. The drive spans
// 0.648 degree (72 km) north to south; at scale 500 000 the view is some 2 500 km high, so 20 000
// gives about 100 km.
void frameTheDay(MainWindow* host)
{
    if (MapInterface* map = host->GetMapInterface()) {
        map->SetScale(20000, 0, 0);
        map->SetMapCoordinate(DayGen::kX0 + DayGen::kXStep / 2, DayGen::kY0 + DayGen::kNorthUnits / 2, 0, 0);
        map->RepaintMap(0);
    }
}

bool save(QWidget* w, const QString& file)
{
    QCoreApplication::processEvents();
    const bool ok = w && w->grab().save(file);
    if (!ok)
        fprintf(stderr, "playershot: %s not written\n", qPrintable(file));
    return ok;
}

bool playerShots(ReportE2ERig& rig, const QString& dir)
{
    auto* p = static_cast<Player*>(PlayersRig::plugin(rig.host.get(), QStringLiteral("PlayerPlugin")));
    if (!p)
        return false;
    // The database parameters come a little after the login.
    if (!QTest::qWaitFor([&] { return !rig.host->GetConnectionInterface()->GetConnectionString().value(2).isEmpty(); }, 60000)) {
        fprintf(stderr, "playershot: no database parameters came\n");
        return false;
    }
    QMetaObject::invokeMethod(p, "onOpen");
    DialogObjsFromTo* dialog = rig.host->GetDialogObjsFromTo();
    dialog->radioPlayerWithReports->setChecked(true);
    dialog->checkViewLogs->setChecked(true);
    dialog->checkViewPackets->setChecked(true);
    rig.select({1, 2}, kT0, kT0 + DayGen::kDay);
    dialog->accept();
    if (!QTest::qWaitFor([&] { return !p->isLoading() && p->tracks().size() == 2; }, 180000)) {
        fprintf(stderr, "playershot: Player loaded no tracks\n");
        return false;
    }
    dialog->hide();
    QMetaObject::invokeMethod(p, "setPos", Q_ARG(uint, uint(kT0 + DayGen::kNorthFrom + 1800)));
    showTabs(rig.host.get(), QStringLiteral("Player"));
    frameTheDay(rig.host.get());
    bool ok = save(rig.host.get(), dir + QStringLiteral("/player.png"));
    for (QTableView* v : rig.host->findChildren<QTableView*>()) {
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model());
        if (proxy && proxy->sourceModel() == p->parkingModel()) {
            bringForward(v);
            v->selectRow(2);
        }
    }
    return save(rig.host.get(), dir + QStringLiteral("/player-parking.png")) && ok;
}

bool rushtrackShots(ReportE2ERig& rig, const QString& dir)
{
    QObject* r = PlayersRig::plugin(rig.host.get(), QStringLiteral("RushtrackPlugin"));
    if (!r)
        return false;
    const auto widget = [&](const char* name) {
        QObject* o = nullptr;
        QMetaObject::invokeMethod(r, "testWidget", Q_RETURN_ARG(QObject*, o), Q_ARG(QString, QString::fromLatin1(name)));
        return o;
    };
    const auto state = [&](const char* key) {
        QVariantMap m;
        QMetaObject::invokeMethod(r, "testState", Q_RETURN_ARG(QVariantMap, m));
        return m.value(QString::fromLatin1(key));
    };
    auto* view = qobject_cast<QTreeView*>(widget("tree"));
    auto* proxy = view ? qobject_cast<QAbstractProxyModel*>(view->model()) : nullptr;
    auto* items = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!items)
        return false;
    PlayersRig::checkObjects(items, {1, 2});
    qobject_cast<QDateTimeEdit*>(widget("editFrom"))->setDateTime(QDateTime::fromSecsSinceEpoch(kT0));
    qobject_cast<QDateTimeEdit*>(widget("editTo"))->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + DayGen::kDay));
    bringForward(qobject_cast<QWidget*>(widget("panel")));
    qobject_cast<QPushButton*>(widget("btnUpdate"))->click();
    if (!QTest::qWaitFor([&] { return !state("awaiting").toBool() && !state("loading").toBool() && state("tracks").toMap().size() == 2; },
                         180000)) {
        fprintf(stderr, "playershot: Rushtrack loaded no tracks: %s\n", qPrintable(state("status").toString()));
        return false;
    }
    auto* scale = qobject_cast<QWidget*>(widget("timeScale"));
    showTabs(rig.host.get(), QStringLiteral("Rushtrack"));
    frameTheDay(rig.host.get());
    QTest::qWait(500); // the software scene graph renders the scale on its next frame
    const bool ok = save(rig.host.get(), dir + QStringLiteral("/rushtrack.png"));
    return save(scale, dir + QStringLiteral("/rushtrack-timescale.png")) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: player_playershot DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    ReportE2ERig rig;
    PlayersRig players;
    players.configure(rig);
    rig.language = qEnvironmentVariable("TESSIL_CLIENT_LANGUAGE");
    rig.translations = QStringLiteral(TESSIL_BIN_DIR "/plugins");
    if (!rig.start()) {
        fprintf(stderr, "playershot: %s\n", qPrintable(rig.error));
        return 1;
    }
    players.grantAccount(rig);
    rig.host->resize(shotSize(QSize(1600, 1000)));
    rig.host->show();
    const bool ok = playerShots(rig, dir) & rushtrackShots(rig, dir);
    rig.stop();
    players.dropAccount(rig);
    return ok ? 0 : 1;
}
