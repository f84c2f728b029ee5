// The client window with every built client plug-in on a 1280 x 800 screen (and after a login on a
// 1024 x 768 one), in English and in
// Russian, before and after a login: the window with its frame fits the screen, the link state
// in the status bar and the tool bars lie inside it, and wide plug-in pages scroll instead of widening the window;
// on every page a dispatcher switches to, no tool bar hides a control behind its overflow. The
// plug-ins' pages and menus are labelled in the client's language, their hints unchanged.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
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


// One language on every window the client holds: each top-level widget of the running client (the
// host's, the plug-ins' pages, dialogs and menus, shown or not), and the windows its menus and
// tool bars open, read for the texts a dispatcher reads: window titles, labels, buttons, group
// titles, tab names, menu entries, column heads and field hints.
class LanguageJudge
{
public:
    LanguageJudge(MainWindow* w, const QString& language) : english(language == QLatin1String("en"))
    {
        // The plug-ins' names stay as they are in both languages (the page labels test).
        for (VeltPlugin* p : qAsConst(*w->GetPlugins()))
            names << p->plugin->Name() << p->plugin->Hint() << MainWindow::pageLabel(p->plugin->Hint());
        objectsModel = w->GetObjectsModel();
        // What login() hands over is data, in whatever language it came.
        data << QStringLiteral("Константинопольский") << QStringLiteral("Владимир") << QStringLiteral("Александрович")
             << QStringLiteral("Аварийно-спасательная") << QStringLiteral("Скорая медицинская") << QStringLiteral("Реанимационный")
             << QStringLiteral("Наименование") << QStringLiteral("Время") << QStringLiteral("Скорость") << QStringLiteral("Группа")
             << QStringLiteral("улица Маршала") << QStringLiteral("dispatcher");
        // Names of file formats and of the map base's drivers read alike in both languages.
        data << QStringLiteral(" odt") << QStringLiteral(" xls") << QStringLiteral("posgres");
    }

    void judgeWindow(QWidget* top)
    {
        const QString where = QStringLiteral("%1 \"%2\"").arg(top->metaObject()->className(), top->objectName());
        if (top->isWindow() && !(top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) && !qobject_cast<QMenu*>(top)) {
            // An empty title shows the program's file name.
            if (top->isVisible() && top->windowTitle().isEmpty())
                faults << where + QStringLiteral(": no window title");
            judge(where + QStringLiteral(" title"), top->windowTitle());
            // Nor a name from the code: its class, its object name, a form's default.
            const QString title = top->windowTitle();
            const QString className = QString::fromLatin1(top->metaObject()->className()).section(QStringLiteral("::"), -1);
            static const QStringList defaults{QStringLiteral("Dialog"), QStringLiteral("Form"), QStringLiteral("MainWindow"),
                                              QStringLiteral("Widget"), QStringLiteral("Frame")};
            if (!title.isEmpty() && (title == className || title == top->objectName() || defaults.contains(title)))
                faults << QStringLiteral("%1: the title \"%2\" is a name from the code").arg(where, title);
        }
        QList<QWidget*> all{top};
        all += top->findChildren<QWidget*>();
        for (QWidget* c : qAsConst(all)) {
            const QString at = QStringLiteral("%1 in %2 %3").arg(c->metaObject()->className(), where, c->objectName());
            if (auto* l = qobject_cast<QLabel*>(c))
                judge(at, plain(l->text()));
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                judge(at, b->text());
            if (auto* g = qobject_cast<QGroupBox*>(c))
                judge(at, g->title());
            if (auto* e = qobject_cast<QLineEdit*>(c))
                judge(at, e->placeholderText());
            if (auto* t = qobject_cast<QTabBar*>(c))
                for (int i = 0; i < t->count(); ++i)
                    judge(at, t->tabText(i));
            if (auto* h = qobject_cast<QHeaderView*>(c); h && h->model() && h->model() != objectsModel
                && h->orientation() == Qt::Horizontal)
                for (int i = 0; i < h->model()->columnCount(); ++i)
                    judge(at, h->model()->headerData(i, Qt::Horizontal).toString());
            if (c->isWindow() && c != top)
                judge(at + QStringLiteral(" title"), c->windowTitle());
            // What a pointer resting on it shows, and the status line it leaves.
            judge(at + QStringLiteral(" tool tip"), plain(c->toolTip()));
            judge(at + QStringLiteral(" status tip"), c->statusTip());
            if (auto* box = qobject_cast<QComboBox*>(c); box && box->model() != objectsModel)
                for (int i = 0; i < box->count(); ++i)
                    judge(at + QStringLiteral(" item"), box->itemText(i));
            if (auto* bar = qobject_cast<QStatusBar*>(c))
                judge(at + QStringLiteral(" message"), bar->currentMessage());
            for (QAction* a : c->actions()) {
                judge(at + QStringLiteral(" action"), a->text());
                judge(at + QStringLiteral(" action tool tip"), plain(a->toolTip()));
                judge(at + QStringLiteral(" action status tip"), a->statusTip());
            }
        }
    }

    static QString plain(const QString& text)
    {
        return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    }

    void judge(const QString& where, const QString& raw)
    {
        QString text = raw;
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.isEmpty() || names.contains(text))
            return;
        for (const QString& d : qAsConst(data))
            if (text.contains(d))
                return;
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        // A word of small Latin letters (units and all-capital abbreviations are no words).
        static const QRegularExpression latinWord(QStringLiteral("\\b[A-Za-z][a-z]{2,}\\b"));
        // One token joining words by capitals: a name in the code, not a text.
        static const QRegularExpression identifier(QStringLiteral("^(?:[a-z]+[A-Z]|[A-Z][a-z]+[A-Z])[A-Za-z0-9_]*(?:\\.\\.\\.)?$"));
        QString fault;
        if (identifier.match(text).hasMatch())
            fault = QStringLiteral("an identifier");
        else if (english && cyrillic.match(text).hasMatch())
            fault = QStringLiteral("Russian in the English client");
        else if (!english) {
            for (auto it = latinWord.globalMatch(text); it.hasNext();) {
                const QString word = it.next().captured();
                if (!names.contains(word)) {
                    fault = QStringLiteral("English in the Russian client");
                    break;
                }
            }
        }
        if (!fault.isEmpty())
            faults << QStringLiteral("%1: \"%2\" is %3").arg(where, text, fault);
    }

    QStringList faults;

private:
    bool english;
    QStringList names, data;
    const QAbstractItemModel* objectsModel = nullptr;
};

// The entries of the window's menus (submenus too) and of its own tool bars.
QList<QAction*> windowActions(MainWindow* w)
{
    QList<QAction*> out;
    QList<QMenu*> menus;
    for (QAction* a : w->menuBar()->actions())
        if (a->menu())
            menus << a->menu();
    while (!menus.isEmpty()) {
        QMenu* m = menus.takeFirst();
        for (QAction* a : m->actions()) {
            if (a->menu())
                menus << a->menu();
            else if (!a->isSeparator() && !out.contains(a))
                out << a;
        }
    }
    for (QToolBar* bar : w->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && !a->menu() && !qobject_cast<QWidgetAction*>(a) && !out.contains(a))
                out << a;
    return out;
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
    void oneLanguage_data();
    void oneLanguage();
    void languageJudgeCatches_data();
    void languageJudgeCatches();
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

void TestHostScreen::oneLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Russian") << QStringLiteral("ru");
}

// Every window of the client, before and after a login, and every window its menus and tool bars
// open, holds no text of the other language and no name from the code.
void TestHostScreen::oneLanguage()
{
    QFETCH(QString, language);
    // The windows an earlier client of this process left (kept for the process) are not this one's.
    const QWidgetList earlier = QApplication::topLevelWidgets();
    HostFixture f;
    startClient(f, language);
    if (QTest::currentTestFailed())
        return;
    MainWindow* w = f.host.get();
    setWindowSize(w, kScreen);
    if (QTest::currentTestFailed())
        return;
    LanguageJudge judge(w, language);
    const auto judgeAll = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!earlier.contains(top))
                judge.judgeWindow(top);
    };
    judgeAll();
    login(w);
    for (int i = 0; i < 20; ++i)
        QTest::qWait(50);
    judgeAll();
    // What each entry opens: a modal dialog is read and closed from inside its own loop, a
    // window is read and hidden. Quitting is left out.
    QStringList opened, triggered;
    const QList<QAction*> entries = windowActions(w);
    for (QAction* a : entries) {
        if (a->text() == MainWindow::tr("Quit") || !a->isEnabled())
            continue;
        triggered << a->text();
        const QSet<QWidget*> before = [] {
            QSet<QWidget*> shown;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible())
                    shown.insert(t);
            return shown;
        }();
        QTimer closer;
        closer.setInterval(100);
        int rounds = 0;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && t->isModal())
                        modal = t;
            }
            if (modal) {
                judge.judgeWindow(modal);
                opened << QStringLiteral("%1: %2").arg(a->text(), modal->windowTitle());
                modal->close();
            } else if (++rounds > 100) {
                closer.stop();
            }
        });
        closer.start();
        a->trigger();
        closer.stop();
        QCoreApplication::processEvents();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t)) {
                judge.judgeWindow(t);
                opened << QStringLiteral("%1: %2").arg(a->text(), t->windowTitle());
                if (t != w)
                    t->hide();
            }
    }
    // The menus a right click opens where a widget makes its own: on a view, over its first row.
    QStringList contextMenus;
    QList<QPointer<QWidget>> owners;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!earlier.contains(top))
            for (QWidget* c : top->findChildren<QWidget*>())
                if (c->contextMenuPolicy() == Qt::CustomContextMenu || qobject_cast<QAbstractItemView*>(c))
                    owners << c;
    for (const QPointer<QWidget>& c : qAsConst(owners)) {
        if (!c)
            continue;
        QPoint at = c->rect().center();
        if (auto* v = qobject_cast<QAbstractItemView*>(c.data()); v && v->model() && v->model()->rowCount() > 0) {
            at = v->visualRect(v->model()->index(0, 0)).center();
        }
        QTimer closer;
        closer.setInterval(50);
        int rounds = 0;
        // A menu run in its own loop is read from the timer; one only shown, right after.
        const auto readOpened = [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QList<QMenu*> menus{menu};
                while (!menus.isEmpty()) {
                    QMenu* m = menus.takeFirst();
                    judge.judgeWindow(m);
                    for (QAction* a : m->actions())
                        if (a->menu())
                            menus << a->menu();
                }
                contextMenus << QStringLiteral("%1 \"%2\"").arg(c->metaObject()->className(), c->objectName());
                menu->close();
            } else if (QWidget* modal = QApplication::activeModalWidget()) {
                judge.judgeWindow(modal);
                modal->close();
            } else {
                return false;
            }
            return true;
        };
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!readOpened() && ++rounds > 10)
                closer.stop();
        });
        closer.start();
        // As a right click sends it: a view takes it on its viewport.
        auto* view = qobject_cast<QAbstractItemView*>(c.data());
        QWidget* target = view ? view->viewport() : c.data();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &click);
        closer.stop();
        QCoreApplication::processEvents();
        readOpened();
    }
    qInfo("entries: %s", qUtf8Printable(triggered.join(QStringLiteral("; "))));
    qInfo("windows opened from them: %s", qUtf8Printable(opened.join(QStringLiteral("; "))));
    qInfo("context menus of %d widgets: %s", int(owners.size()), qUtf8Printable(contextMenus.join(QStringLiteral("; "))));
    QVERIFY(!opened.isEmpty());
    judge.faults.removeDuplicates();
    for (const QString& fault : qAsConst(judge.faults))
        qWarning("%s", qUtf8Printable(fault));
    QVERIFY2(judge.faults.isEmpty(), qUtf8Printable(QStringLiteral("%1 texts in the wrong language").arg(judge.faults.size())));
}

void TestHostScreen::languageJudgeCatches_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stray"); // a text of the other language
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Настройки");
    QTest::newRow("Russian") << QStringLiteral("ru") << QStringLiteral("Settings");
}

// A plug-in's window left untranslated is caught wherever its text stands: a title, a label, a
// tool tip, a combo box item, a status line, a column head; and a name from the code as well.
void TestHostScreen::languageJudgeCatches()
{
    QFETCH(QString, language);
    QFETCH(QString, stray);
    HostFixture f;
    startClient(f, language);
    if (QTest::currentTestFailed())
        return;
    LanguageJudge judge(f.host.get(), language);
    QDialog window;
    window.setWindowTitle(stray);
    auto* label = new QLabel(stray, &window);
    auto* button = new QPushButton(QStringLiteral("…"), &window);
    button->setToolTip(stray);
    auto* box = new QComboBox(&window);
    box->addItem(stray);
    auto* bar = new QStatusBar(&window);
    bar->showMessage(stray);
    auto* view = new QTreeView(&window);
    auto* model = new QStandardItemModel(0, 1, &window);
    model->setHorizontalHeaderLabels({stray});
    view->setModel(model);
    auto* named = new QLabel(QStringLiteral("PeakFilter"), &window);
    Q_UNUSED(label);
    Q_UNUSED(named);
    judge.judgeWindow(&window);
    QCOMPARE(judge.faults.size(), 7);
}

QTEST_MAIN(TestHostScreen)
#include "tst_host_screen.moc"
