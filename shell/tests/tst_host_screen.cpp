// The client window with every built client plug-in on a 1280 x 800 screen (and after a login on a
// 1024 x 768 one), in English and in
// Russian, before and after a login: the window with its frame fits the screen, the link state
// in the status bar and the tool bars lie inside it, and wide plug-in pages scroll instead of widening the window;
// on every page a dispatcher switches to, no tool bar hides a control behind its overflow. The
// plug-ins' pages and menus are labelled in the client's language, their hints unchanged.

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>
#include <QtTest>

#include "shell/linkstatus.h"
#include "shell/testing/hostfixture.h"

#ifndef CLIENT_PLUGIN_DIR
#error CLIENT_PLUGIN_DIR must name the folder of the built client plug-ins
#endif

namespace {

// The screens of the dispatch centres: the usual one and the smallest still in use.
const QRect kScreen(0, 0, 1280, 800);
const QRect kSmallScreen(0, 0, 1024, 768);

QString describe(const QWidget* w, const QWidget* window)
{
    const QRect r(w->mapTo(window, QPoint()), w->size());
    return QStringLiteral("%1 at %2,%3 %4x%5 in a window of %6x%7")
        .arg(w->metaObject()->className())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(window->width())
        .arg(window->height());
}

bool inside(const QWidget* w, const QWidget* window)
{
    return window->rect().contains(QRect(w->mapTo(window, QPoint()), w->size()));
}

// The labels of the host's tabs (panel, central, journal) and of its menu bar.
QStringList shownLabels(MainWindow* w)
{
    QStringList out;
    for (QTabWidget* tabs : {w->pluginPanel(), w->centralTabs(), w->journalTabs()})
        for (int i = 0; i < tabs->count(); ++i)
            out << tabs->tabText(i);
    for (QAction* a : w->menuBar()->actions())
        out << a->text();
    return out;
}

// The client in `language` with every built client plug-in, started on its own folder.
void startClient(HostFixture& f, const QString& language)
{
    const QString app = f.dir.path();
    QList<QPair<QString, QString>> plugins;
    const QDir built(QStringLiteral(CLIENT_PLUGIN_DIR));
    for (const QString& name : built.entryList({QStringLiteral("*.so")}, QDir::Files))
        plugins << qMakePair(built.filePath(name), name);
    QVERIFY(plugins.size() > 10);
    QVERIFY(QDir(app).mkpath(QStringLiteral("plugins")));
    for (const QString& name : built.entryList({QStringLiteral("*.qm")}, QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), app + QStringLiteral("/plugins/") + name));
    QVERIFY(QFile::copy(QStringLiteral(CLIENT_PLUGIN_DIR "/../MainWindow_ru.qm"), app + QStringLiteral("/MainWindow_ru.qm")));
    QSettings(app + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Main/Language"), language);
    {
        // A gateway nobody listens on, logged in by itself: the link state says it is not connected.
        QSettings s(app + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/Connection"), QStringLiteral("127.0.0.1:9"));
        s.setValue(QStringLiteral("Base/Login"), QStringLiteral("dispatcher"));
        s.setValue(QStringLiteral("Base/Password"), QStringLiteral("unused"));
        s.setValue(QStringLiteral("Base/AuthorizationAtStartUp"), true);
        s.setValue(QStringLiteral("Base/CheckingUpdatesEnabled"), false);
    }
    qputenv("TESSIL_CLIENT_DIR", app.toUtf8());
    QVERIFY(f.start(plugins, 1, 0));
}

// What the connection plug-in hands the host and the plug-ins at a login: the logged-in
// dispatcher, the link state, a tree of groups and objects with long names, and the profile.
void login(MainWindow* w)
{
    QStandardItemModel* model = w->GetObjectsModel();
    static const QStringList groups{QStringLiteral("Аварийно-спасательная служба Северного района"),
                                    QStringLiteral("Скорая медицинская помощь, подстанция № 12")};
    for (int g = 0; g < groups.size(); ++g) {
        QList<QStandardItem*> group{new QStandardItem(groups.at(g))};
        for (int c = 1; c < 5; ++c)
            group << new QStandardItem();
        group.first()->setData(g + 1, Qt::UserRole + 1);
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("Реанимационный автомобиль %1-%2 (А%3ВС77)").arg(g + 1).arg(i).arg(100 + i);
            QList<QStandardItem*> row{new QStandardItem(name), new QStandardItem(),
                                      new QStandardItem(QStringLiteral("28.12.2026 01:45:12")),
                                      new QStandardItem(QStringLiteral("64")), new QStandardItem(groups.at(g))};
            row.first()->setData(name, Qt::UserRole);
            row.first()->setData(0, Qt::UserRole + 2);
            group.first()->appendRow(row);
        }
        model->appendRow(group);
    }
    model->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QString(), QStringLiteral("Время"),
                                      QStringLiteral("Скорость"), QStringLiteral("Группа")});
    KernelNotifyer* n = w->GetKernelNotifyer();
    CurrentUser user;
    user.ids.insert(1, 1);
    user.names.insert(1, QStringLiteral("Константинопольский"));
    user.names.insert(2, QStringLiteral("Владимир"));
    user.names.insert(3, QStringLiteral("Александрович"));
    n->OnSetInformationAboutCurrentUser(user);
    n->OnConnectionStateChanged(true, QStringLiteral("127.0.0.1:9"));
    n->OnObjectsReceived();
    n->OnProfileRecieved();
}

// The widgets whose minimum width is widest, for the failure message.
QString widest(MainWindow* w)
{
    QList<QPair<int, QString>> all;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisible())
            all << qMakePair(c->minimumSizeHint().width(),
                             QStringLiteral("%1 %2 %3").arg(c->metaObject()->className(), c->objectName()).arg(c->minimumSizeHint().width()));
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < qMin(40, all.size()); ++i)
        out << all.at(i).second;
    return out.join(QStringLiteral("; "));
}

// The controls a tool bar (the window's or one inside a page) has moved behind its "more" button:
// none, when the bar is wide enough for all it holds.
QStringList hiddenInBar(QToolBar* bar)
{
    QStringList out;
    const auto* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
    if (!more || !more->isVisible())
        return out;
    for (QAction* a : bar->actions()) {
        QWidget* shown = bar->widgetForAction(a);
        if (!a->isVisible() || a->isSeparator() || (shown && shown->isVisible()))
            continue;
        QString name = a->text();
        if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && shown)
            name = shown->metaObject()->className() + (QStringLiteral(" ") + shown->objectName());
        out << name;
    }
    return out;
}

// Sized for the screen, shown, and sized again with its frame, as the program does.
void setWindowSize(MainWindow* w, const QRect& screen)
{
    w->fitToScreen(screen);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->fitToScreen(screen);
}

} // namespace

class TestHostScreen : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
    void pageLabels_data();
    void pageLabels();
    void grownPageKeepsTheWindow_data();
    void grownPageKeepsTheWindow();
};

void TestHostScreen::fitsTheScreen_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QRect>("screen");
    QTest::newRow("English") << QStringLiteral("en") << false << kScreen;
    QTest::newRow("Russian") << QStringLiteral("ru") << false << kScreen;
    QTest::newRow("English, after a login") << QStringLiteral("en") << true << kScreen;
    QTest::newRow("Russian, after a login") << QStringLiteral("ru") << true << kScreen;
    QTest::newRow("English, after a login, 1024 x 768") << QStringLiteral("en") << true << kSmallScreen;
    QTest::newRow("Russian, after a login, 1024 x 768") << QStringLiteral("ru") << true << kSmallScreen;
}

void TestHostScreen::fitsTheScreen()
{
    QFETCH(QString, language);
    QFETCH(bool, loggedIn);
    QFETCH(QRect, screen);
    HostFixture f;
    startClient(f, language);
    if (QTest::currentTestFailed())
        return;
    MainWindow* w = f.host.get();
    QVERIFY(w->GetConnectionInterface());
    setWindowSize(w, screen);
    if (QTest::currentTestFailed())
        return;
    LinkStatus* link = w->linkStatus();
    QTRY_VERIFY_WITH_TIMEOUT(!link->text().isEmpty(), 30000);
    QCoreApplication::processEvents();
    if (loggedIn) {
        login(w);
        // The plug-ins fill their pages from the tree and the profile in later turns of the loop.
        for (int i = 0; i < 20; ++i)
            QTest::qWait(50);
    }

    QVERIFY2(w->minimumSizeHint().width() <= screen.width(),
             qPrintable(QStringLiteral("minimum width %1: %2").arg(w->minimumSizeHint().width()).arg(widest(w))));
    QVERIFY2(screen.contains(w->frameGeometry()),
             qPrintable(QStringLiteral("frame %1x%2").arg(w->frameGeometry().width()).arg(w->frameGeometry().height())));
    QVERIFY(link->isVisible());
    QVERIFY2(inside(link, w), qPrintable(describe(link, w)));
    QVERIFY2(link->width() >= link->minimumSizeHint().width(), qPrintable(link->text()));
    for (QToolBar* bar : w->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            QVERIFY2(inside(bar, w), qPrintable(describe(bar, w)));
    for (QTabWidget* tabs : {w->centralTabs(), w->journalTabs(), w->pluginPanel()})
        QVERIFY2(inside(tabs, w), qPrintable(describe(tabs, w)));

    // A saved place of the find plug-in with a long name, as a town's street and house make it.
    if (auto* places = w->findChild<QComboBox*>(QStringLiteral("placesCombo")))
        places->addItem(QStringLiteral("улица Маршала Конева Ивана Степановича, дом 12, корпус 3, строение 1"));
    // Then every page of the panel, of the central area and of the journal, switched to as a
    // dispatcher would: the window stays on the screen, no tool bar hides a control.
    QStringList faults;
    for (QTabWidget* tabs : {w->pluginPanel(), w->centralTabs(), w->journalTabs()}) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(20);
            const QString page = tabs->tabText(i);
            if (w->minimumSizeHint().width() > screen.width())
                faults << QStringLiteral("%1: minimum width %2: %3").arg(page).arg(w->minimumSizeHint().width()).arg(widest(w));
            if (!screen.contains(w->frameGeometry()))
                faults << QStringLiteral("%1: frame %2x%3").arg(page).arg(w->frameGeometry().width()).arg(w->frameGeometry().height());
            // A page wider than its area scrolls; at 1280 pixels none needs to.
            if (auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i)); screen.width() >= kScreen.width() && scroll && scroll->widget()
                && scroll->widget()->minimumSizeHint().width() > scroll->viewport()->width())
                faults << QStringLiteral("%1: needs %2 pixels in %3").arg(page).arg(scroll->widget()->minimumSizeHint().width()).arg(scroll->viewport()->width());
            // A date in the Russian client names no English month.
            for (QDateTimeEdit* edit : w->findChildren<QDateTimeEdit*>())
                if (language == QLatin1String("ru") && edit->isVisible() && edit->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                    faults << QStringLiteral("%1: %2 shows %3").arg(page, describe(edit, w), edit->text());
            // A push button shows its whole text.
            for (QPushButton* button : w->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty()
                    && button->fontMetrics().horizontalAdvance(button->text()) > button->contentsRect().width())
                    faults << QStringLiteral("%1: %2 cuts %3").arg(page, describe(button, w), button->text());
            // Nor does a table's column head.
            for (QHeaderView* head : w->findChildren<QHeaderView*>())
                if (language == QLatin1String("ru") && head->isVisible() && head->model())
                    for (int c = 0; c < head->model()->columnCount(); ++c)
                        if (const QString t = head->model()->headerData(c, head->orientation()).toString();
                            t.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                            faults << QStringLiteral("%1: %2 heads a column %3").arg(page, describe(head, w), t);
            for (QToolBar* bar : w->findChildren<QToolBar*>()) {
                // On the small screen the pages are narrowed with their bars; of the window's
                // own bars, one longer than the screen by itself keeps its rest behind its "more"
                // button, one that could fit must not.
                if (screen.width() < kScreen.width() && (bar->parentWidget() != w || bar->sizeHint().width() > screen.width()))
                    continue;
                const QStringList hidden = bar->isVisible() ? hiddenInBar(bar) : QStringList();
                if (!hidden.isEmpty())
                    faults << QStringLiteral("%1: %2 hides %3").arg(page, describe(bar, w), hidden.join(QStringLiteral(", ")));
            }
        }
    }
    faults.removeDuplicates();
    // Each on a line of its own: the failure message is cut short.
    for (const QString& fault : qAsConst(faults))
        qWarning("%s", qUtf8Printable(fault));
    QVERIFY2(faults.isEmpty(), qUtf8Printable(faults.join(QLatin1Char('\n'))));
}

void TestHostScreen::pageLabels_data()
{
    // hints and the labels their pages and menus show, one to one
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("labels");
    // Plain words in the client's language; the internal "ClipvaultHint" shows the plug-in's
    // name; made-up names stay as they are.
    const QStringList hints{"Monitoring", "Player", "Find", "Alarms", "Chat", "ClipvaultHint",
                            "Rushtrack", "Routeplan", "Layerstate", "Interceptplan", "Keyroster",
                            "Gatelog", "Pulselog", "VeltReport"};
    const QStringList names{"Clipvault", "Rushtrack", "Routeplan", "Layerstate", "Interceptplan",
                            "Keyroster", "Gatelog", "Pulselog", "VeltReport"};
    QTest::newRow("English") << QStringLiteral("en") << hints
                             << QStringList{"Monitoring", "Player", "Find", "Alarms", "Chat"} + names;
    QTest::newRow("Russian") << QStringLiteral("ru") << hints
                             << QStringList{"Мониторинг", "Плеер", "Поиск", "Тревоги", "Чат"} + names;
}

void TestHostScreen::pageLabels()
{
    QFETCH(QString, language);
    QFETCH(QStringList, hints);
    QFETCH(QStringList, labels);
    QCOMPARE(hints.size(), labels.size());
    HostFixture f;
    startClient(f, language);
    if (QTest::currentTestFailed())
        return;
    MainWindow* w = f.host.get();
    const QStringList shown = shownLabels(w);
    for (int i = 0; i < hints.size(); ++i) {
        const QString& hint = hints.at(i);
        const QString& label = labels.at(i);
        QVERIFY2(shown.contains(label), qUtf8Printable(QStringLiteral("%1 not among %2").arg(label, shown.join(", "))));
        if (label != hint)
            QVERIFY2(!shown.contains(hint), qUtf8Printable(QStringLiteral("%1 among %2").arg(hint, shown.join(", "))));
        // The hint itself is unchanged: the plug-in is still found by it.
        VeltPlugin* found = nullptr;
        for (VeltPlugin* p : qAsConst(*w->GetPlugins()))
            if (p->plugin->Hint() == hint)
                found = p;
        QVERIFY2(found, qPrintable(hint));
        QVERIFY2(w->GetPluginsVersions()->contains(hint), qPrintable(hint));
        if (hint == QLatin1String("Find"))
            QCOMPARE(w->GetFindInterface(), qobject_cast<FindInterface*>(found->object));
        if (hint == QLatin1String("Player"))
            QCOMPARE(w->GetPlayerInterface(), qobject_cast<PlayerInterface*>(found->object));
    }
}

void TestHostScreen::grownPageKeepsTheWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QRect>("screen");
    QTest::newRow("English") << QStringLiteral("en") << kScreen;
    QTest::newRow("Russian") << QStringLiteral("ru") << kScreen;
    QTest::newRow("English, 1024 x 768") << QStringLiteral("en") << kSmallScreen;
    QTest::newRow("Russian, 1024 x 768") << QStringLiteral("ru") << kSmallScreen;
}

// A page that asks for more height after the login (a selected vehicle's details, a server's
// answer filling a form) is shortened in its tab: the window, and the link state in its status
// bar, stay on the screen. Every page of every tab area is grown in turn.
void TestHostScreen::grownPageKeepsTheWindow()
{
    QFETCH(QString, language);
    QFETCH(QRect, screen);
    HostFixture f;
    startClient(f, language);
    if (QTest::currentTestFailed())
        return;
    MainWindow* w = f.host.get();
    setWindowSize(w, screen);
    if (QTest::currentTestFailed())
        return;
    login(w);
    QStringList faults;
    for (QTabWidget* tabs : {w->pluginPanel(), w->centralTabs(), w->journalTabs()}) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget* page = tabs->widget(i);
            const int before = page->minimumHeight();
            page->setMinimumHeight(screen.height() + 200);
            QTest::qWait(20);
            QCoreApplication::processEvents();
            const QString name = tabs->tabText(i);
            if (!screen.contains(w->frameGeometry()))
                faults << QStringLiteral("%1: frame %2x%3").arg(name).arg(w->frameGeometry().width()).arg(w->frameGeometry().height());
            if (w->minimumSizeHint().height() > screen.height())
                faults << QStringLiteral("%1: minimum height %2").arg(name).arg(w->minimumSizeHint().height());
            if (!inside(w->linkStatus(), w))
                faults << QStringLiteral("%1: %2").arg(name, describe(w->linkStatus(), w));
            page->setMinimumHeight(before);
        }
    }
    for (const QString& fault : qAsConst(faults))
        qWarning("%s", qUtf8Printable(fault));
    QVERIFY2(faults.isEmpty(), qUtf8Printable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestHostScreen)
#include "tst_host_screen.moc"
