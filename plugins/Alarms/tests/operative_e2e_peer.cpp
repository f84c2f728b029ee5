// The second operator's client for the end-to-end test: a MainWindow process of its own (its
// plug-ins read their folder from TESSIL_CLIENT_DIR) that logs in, waits for the operative
// answers and prints what the operator sees, one "key value" line each, then forces a save of a
// layer it may only observe (a rename through the property table, whose editors the read-only
// layer never opens) and prints what the server's answer left marked.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QTreeView>

#include "common/clientprompter.h"
#include "shell/mainwindow.h"

namespace {

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename F>
bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// No modal box in an offscreen process: questions are refused, messages counted.
class Prompts : public ClientPrompter
{
public:
    int warnings = 0;
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override { ++warnings; }
    int exec(QDialog*) override { return 0; }
    int questionYesNoCancel(QWidget*, const QString&, const QString&) override { return QMessageBox::No; }
    void critical(QWidget*, const QString&, const QString&) override {}
};

QTreeView* treeHeaded(QWidget* host, const QString& header)
{
    for (QTreeView* v : host->findChildren<QTreeView*>())
        if (v->model() && v->model()->headerData(0, Qt::Horizontal).toString() == header)
            return v;
    return nullptr;
}

// Renames the first object of the first layer in Layerstate and saves; prints the item's
// modification kind (role 38) before and after the answer and whether "Save" stays on.
void forcedSave(MainWindow& host, Prompts& prompts)
{
    QObject* layerstate = nullptr;
    for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
        if (p->plugin->Name() == QLatin1String("LayerstatePlugin"))
            layerstate = p->object;
    QTreeView* view = treeHeaded(&host, QStringLiteral("Graphic layers/objects"));
    auto* tree = view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
    QStandardItem* object = tree && tree->item(0) ? tree->item(0)->child(0, 0) : nullptr;
    if (!layerstate || !object) {
        printf("forced_save none\n");
        return;
    }
    QMetaObject::invokeMethod(layerstate, "onMainItemClicked", Qt::DirectConnection, Q_ARG(QModelIndex, object->index()));
    QStandardItemModel* props = nullptr;
    for (QTableView* t : view->parentWidget()->findChildren<QTableView*>())
        if (auto* m = qobject_cast<QStandardItemModel*>(t->model()))
            props = m;
    QStandardItem* name = props ? props->item(0, 1) : nullptr;
    QAction* save = nullptr;
    for (QAction* a : view->parentWidget()->findChildren<QAction*>())
        if (a->text() == QLatin1String("Save"))
            save = a;
    if (!name || !save) {
        printf("forced_save none\n");
        return;
    }
    QMetaObject::invokeMethod(layerstate, "onPropertyItemClicked", Qt::DirectConnection, Q_ARG(QModelIndex, name->index()));
    name->setText(QStringLiteral("Renamed by B"));
    printf("marked_before %d\n", object->data(38).toInt());
    QMetaObject::invokeMethod(layerstate, "onSaveClicked", Qt::DirectConnection);
    printf("save_answered %d\n", waitFor([&] { return prompts.warnings > 0; }, 30000) ? 1 : 0);
    printf("marked_after %d\n", object->data(38).toInt());
    printf("object_name %s\n", qPrintable(object->text()));
    printf("save_enabled %d\n", save->isEnabled() ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Prompts prompts;
    ClientPrompter::setActive(&prompts);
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
    forcedSave(host, prompts);
    fflush(stdout);
    host.close(); // B's unsaved rename is dropped: the prompter answers No
    return 0;
}
