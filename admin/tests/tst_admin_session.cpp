// A shared admin panel: every admin plug-in the panel would load (each module of the plugins
// folder whose metadata names the admin interface) opens all its windows for one administrator,
// takes an answer to each of its requests and gets a row of his in every list it shows. A lost link
// keeps those windows and rows for the same administrator; another administrator's login leaves
// none of them on the screen, no save control of theirs, and nothing sent by saving.
#include <QtTest>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPluginLoader>
#include <QPointer>
#include <QStandardItemModel>

#include "admin/framework/testing/standinpanel.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/adminplugininterface.h"

namespace {

const QString kMark = QStringLiteral("last administrator's row");

struct Loaded
{
    QString name;
    AdminPluginInterface* plugin = nullptr;
};

// The windows a plug-in shows: docks of the panel and visible top-level windows besides it.
QList<QPointer<QWidget>> shownWindows(QMainWindow* panel)
{
    QList<QPointer<QWidget>> shown;
    for (QDockWidget* dock : panel->findChildren<QDockWidget*>()) {
        if (dock->isVisible())
            shown << dock;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != panel && top->isVisible())
            shown << top;
    }
    return shown;
}

// The item models behind the views of window, down to their sources.
QList<QAbstractItemModel*> modelsOf(QWidget* window)
{
    QList<QAbstractItemModel*> models;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = view->model();
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
            model = proxy->sourceModel();
        if (model && !models.contains(model))
            models << model;
    }
    return models;
}

QString nameOf(const QWidget* window)
{
    return window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
}

bool holdsMark(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            if (index.data().toString() == kMark || holdsMark(model, index))
                return true;
        }
    }
    return false;
}

// Which of the windows shown show the mark, or offer an enabled save.
QStringList leftOvers(QMainWindow* panel)
{
    QStringList left;
    for (const QPointer<QWidget>& window : shownWindows(panel)) {
        for (QAbstractItemModel* model : modelsOf(window)) {
            if (holdsMark(model))
                left << nameOf(window) + QStringLiteral(": a row");
        }
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->isEnabled() && action->text().contains(QLatin1String("Save"), Qt::CaseInsensitive))
                left << nameOf(window) + QStringLiteral(": ") + action->text();
        }
    }
    return left;
}

} // namespace

class TestAdminSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPluginKeepsNothingForTheNextAdministrator();

private:
    // Opens every menu action of plugin on a server of its program and answers each request
    // with an empty payload; returns the windows that opened.
    QList<QPointer<QWidget>> openAll(const Loaded& loaded);

    StandinPanel panel;
    AdminPrompter prompter;
    QList<Loaded> plugins;
};

void TestAdminSession::initTestCase()
{
    const QDir dir(QStringLiteral(ADMIN_PLUGIN_DIR));
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QPluginLoader loader(file.absoluteFilePath());
        if (loader.metaData().value(QStringLiteral("IID")).toString() != QLatin1String(AdminPluginInterface_iid))
            continue;
        auto* plugin = qobject_cast<AdminPluginInterface*>(loader.instance());
        QVERIFY2(plugin, qPrintable(file.fileName() + QLatin1String(": ") + loader.errorString()));
        plugin->SetKernelInterface(&panel);
        plugins << Loaded{file.completeBaseName(), plugin};
    }
    // Every admin folder of the tree builds one module; all are here.
    QVERIFY2(plugins.size() >= ADMIN_PLUGIN_COUNT, qPrintable(QString::number(plugins.size())));
}

QList<QPointer<QWidget>> TestAdminSession::openAll(const Loaded& loaded)
{
    QList<QPointer<QWidget>> before = shownWindows(panel.MainWindow());
    QList<QAction*>* actions = loaded.plugin->ListMenuActions();
    if (actions) {
        for (QAction* action : *actions) {
            action->setData(action->whatsThis() + QStringLiteral("1"));
            panel.clear();
            action->trigger();
            QCoreApplication::processEvents();
            const QList<SentCommand> sent = panel.sent;
            // Older requests of the same command (another plug-in's) are answered too, so that
            // this one's answer reaches it; bounded, for answers that ask again.
            for (const SentCommand& request : sent) {
                for (int i = 0; i < 8 && panel.deliver(request.receiver, adminAnswerName(request.command), QByteArray()); ++i) {
                }
            }
            QCoreApplication::processEvents();
        }
    }
    QList<QPointer<QWidget>> opened;
    for (const QPointer<QWidget>& window : shownWindows(panel.MainWindow())) {
        if (!before.contains(window))
            opened << window;
    }
    return opened;
}

void TestAdminSession::everyPluginKeepsNothingForTheNextAdministrator()
{
    QStringList opened;
    QHash<QString, QList<QPointer<QWidget>>> windows;
    for (const Loaded& loaded : qAsConst(plugins)) {
        windows[loaded.name] = openAll(loaded);
        // One row of the administrator's in every list each window shows.
        for (const QPointer<QWidget>& window : qAsConst(windows[loaded.name])) {
            for (QAbstractItemModel* model : modelsOf(window)) {
                if (auto* items = qobject_cast<QStandardItemModel*>(model)) {
                    // Typed in after the row came, as an edit is.
                    auto* row = new QStandardItem(QStringLiteral("?"));
                    items->appendRow(row);
                    row->setText(kMark);
                }
            }
            opened << loaded.name + QStringLiteral(": ") + nameOf(window);
        }
    }
    qInfo().noquote() << "windows opened:" << opened.join(QStringLiteral("; "));
    QVERIFY(!opened.isEmpty());
    // The plug-ins whose editors took the rows as unsaved edits ask before the panel closes.
    prompter.defaultButton = QMessageBox::Cancel;
    const auto askingOnClose = [this] {
        QStringList asking;
        for (const Loaded& loaded : qAsConst(plugins)) {
            const int asked = prompter.asked.size();
            if (!loaded.plugin->mayClose() || prompter.asked.size() > asked)
                asking << loaded.name;
        }
        return asking;
    };
    const QStringList edited = askingOnClose();
    qInfo().noquote() << "unsaved edits in:" << edited.join(QStringLiteral(", "));
    QVERIFY(!edited.isEmpty());

    // The link goes and the same administrator comes back: every window and row is there.
    for (const Loaded& loaded : qAsConst(plugins))
        loaded.plugin->SessionEnded(AdminPluginInterface::SessionEnd::LinkEnded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (const Loaded& loaded : qAsConst(plugins)) {
        for (const QPointer<QWidget>& window : qAsConst(windows[loaded.name])) {
            QVERIFY2(window && window->isVisible(), qPrintable(loaded.name + QLatin1String(": a window went")));
            bool kept = false;
            for (QAbstractItemModel* model : modelsOf(window))
                kept = kept || holdsMark(model);
            QVERIFY2(kept || modelsOf(window).isEmpty(), qPrintable(loaded.name + QLatin1String(": rows went")));
        }
    }

    QCOMPARE(askingOnClose(), edited);

    // Another administrator logs in.
    for (const Loaded& loaded : qAsConst(plugins))
        loaded.plugin->SessionEnded(AdminPluginInterface::SessionEnd::UserChanged);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QStringList left;
    for (const Loaded& loaded : qAsConst(plugins)) {
        for (const QPointer<QWidget>& window : qAsConst(windows[loaded.name])) {
            if (window && window->isVisible())
                left << loaded.name + QStringLiteral(": ") + nameOf(window);
        }
    }
    QCOMPARE(left, QStringList());
    QCOMPARE(leftOvers(panel.MainWindow()), QStringList());
    // No edit of the last administrator's is left to be saved or asked about.
    QCOMPARE(askingOnClose(), QStringList());
    // Saving sends nothing: no save control of the last administrator's is left anywhere.
    panel.clear();
    for (QWidget* top : QApplication::allWidgets()) {
        for (QAction* action : top->actions()) {
            if (action->isEnabled() && action->text().contains(QLatin1String("Save"), Qt::CaseInsensitive))
                action->trigger();
        }
    }
    QCOMPARE(panel.sentNames(), QStringList());

    // The new administrator opens the same windows: none shows the last one's rows.
    for (const Loaded& loaded : qAsConst(plugins)) {
        for (const QPointer<QWidget>& window : openAll(loaded)) {
            for (QAbstractItemModel* model : modelsOf(window))
                QVERIFY2(!holdsMark(model), qPrintable(loaded.name + QLatin1String(": ") + nameOf(window)));
        }
    }
}

QTEST_MAIN(TestAdminSession)
#include "tst_admin_session.moc"
