// The second operator's client for the end-to-end test: a MainWindow process of its own (its
// plug-ins read their folder from TESSIL_CLIENT_DIR) that logs in, waits for the operative
// answers and prints what the operator sees, one "key value" line each, then quits.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QTreeView>

#include "shell/mainwindow.h"

namespace {

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MainWindow host(qEnvironmentVariable("TESSIL_CLIENT_DIR"));
    bool connected = false;
    QObject::connect(host.GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal,
                     [&](bool on, QString) { connected = connected || on; });
    printf("plugins %d\n", host.start());
    QElapsedTimer t;
    t.start();
    while (!connected && t.elapsed() < 30000)
        wait(100);
    printf("connected %d\n", connected ? 1 : 0);
    wait(argc > 1 ? QByteArray(argv[1]).toInt() : 4000); // the answers of the connect
    QStringList pages;
    for (int i = 0; i < host.pluginPanel()->count(); ++i)
        pages << host.pluginPanel()->tabText(i);
    printf("pages %s\n", qPrintable(pages.join(QLatin1Char(','))));
    // The top rows of each page's first tree: name and the operator's rights (role 34).
    for (int i = 0; i < host.pluginPanel()->count(); ++i) {
        QWidget* page = host.pluginPanel()->widget(i);
        const QList<QTreeView*> trees = page->findChildren<QTreeView*>();
        auto* m = trees.isEmpty() ? nullptr : qobject_cast<QStandardItemModel*>(trees.first()->model());
        if (!m)
            continue;
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->item(r, 0)->text() + QLatin1Char(':') + QString::number(m->item(r, 0)->data(34).toUInt());
        printf("tree %s %s\n", qPrintable(host.pluginPanel()->tabText(i)), qPrintable(rows.join(QLatin1Char(','))));
    }
    if (auto* journal = host.findChild<QTableView*>(QStringLiteral("alarmsJournal")))
        printf("alarm_rows %d\n", journal->model()->rowCount());
    if (auto* zones = host.findChild<QTreeView*>(QStringLiteral("alarmZones")))
        printf("zone_rows %d\n", zones->model()->rowCount());
    if (auto* setup = host.findChild<QAction*>(QStringLiteral("alarmsSetup")))
        printf("zone_panel_toggle %d\n", setup->isEnabled() ? 1 : 0);
    fflush(stdout);
    host.close();
    return 0;
}
