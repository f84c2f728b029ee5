// The panel's first look offscreen: the window's size, the servers of a loaded scheme in the view,
// the active users' address column, the height of a docked viewer, and its texts in English and
// Russian as the language is chosen in Settings/Kalmo.ini.
#include <QtTest>

#include <QAction>
#include <QDockWidget>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoView>

#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "common/dialogs.h"
#include "testsupport/streambytes.h"

#include <memory>

namespace {

void kind(QDataStream& s, const char* name)
{
    s << QByteArray(name) << qint8(0) << qint16(0) << qint8(0) << qint8(127) << qint8(127) << qint8(127)
      << qint8(127);
}

QByteArray schemeOf(const QList<QPoint>& places)
{
    return streamBytes([&](QDataStream& s) {
        s << qint16(places.size());
        for (int i = 0; i < places.size(); ++i)
            s << qint16(i + 1) << QByteArray("Watch") << QByteArray("Watch") + QByteArray::number(i + 1)
              << QRect(-100, -30, 200, 60) << places.at(i) << false << qint16(0);
    });
}

bool hasCyrillic(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x400 && c.unicode() <= 0x4ff)
            return true;
    }
    return false;
}

} // namespace

class TestMorvaneLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir appDir;
    PanelPrompter prompter;

    std::unique_ptr<mwMorvane> shownWindow()
    {
        std::unique_ptr<mwMorvane> w(new mwMorvane(nullptr, appDir.path()));
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

    void chooseLanguage(const QString& language)
    {
        QSettings ini(appDir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Main/Language"), language);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(appDir.isValid());
        QVERIFY(QDir(appDir.path()).mkpath(QStringLiteral("Settings")));
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_QM), appDir.filePath(QStringLiteral("morvane.qm"))));
        ClientPrompter::setActive(&prompter);
    }
    void init() { chooseLanguage(QStringLiteral("en")); }

    // The form's 710 x 500 left a scheme and two docks no room.
    void opensLargerThanTheForm()
    {
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        QVERIFY2(w->width() > 710 && w->height() > 500, qPrintable(QStringLiteral("%1 x %2").arg(w->width()).arg(w->height())));
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY(w->width() <= screen.width() && w->height() <= screen.height());
    }

    void schemeServersInView_data()
    {
        QTest::addColumn<QList<QPoint>>("places");
        // The default scheme's corner: the view used to show the empty middle of the scene.
        QTest::newRow("near the corner") << QList<QPoint>{{150, 60}, {400, 60}, {150, 200}};
        QTest::newRow("far in the scene") << QList<QPoint>{{3000, 3200}, {3300, 3400}};
        // Wider than the view: shrunk until every server is in.
        QTest::newRow("wider than the view") << QList<QPoint>{{150, 60}, {2600, 1800}, {4800, 4900}};
    }
    void schemeServersInView()
    {
        QFETCH(QList<QPoint>, places);
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        QByteArray kinds = streamBytes([](QDataStream& s) {
            s << qint16(1);
            kind(s, "Watch");
        });
        QByteArray scheme = schemeOf(places);
        w->CreatePluginsAction(kinds);
        w->CreateShemaAction(scheme);
        auto* view = qobject_cast<QGraphicsView*>(w->centralWidget());
        QVERIFY(view);
        int servers = 0;
        for (QGraphicsItem* item : w->schemeScene()->items()) {
            if (item->type() != DiagramItem::Type)
                continue;
            ++servers;
            const QRect shown = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
            QVERIFY2(view->viewport()->rect().contains(shown),
                     qPrintable(static_cast<DiagramItem*>(item)->name + QStringLiteral(" outside the view")));
        }
        QCOMPARE(servers, places.size());
    }

    // An address with its port is read whole, however narrow the dock.
    void activeUserAddressNotElided()
    {
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        const QString address = QStringLiteral("[2001:db8:85a3::8a2e:370:7334]:54321");
        w->activeUsersModel()->appendRow({new QStandardItem(QStringLiteral("dispatcher")), new QStandardItem(address),
                                          new QStandardItem(QStringLiteral("575"))});
        auto* table = w->findChild<QTableView*>(QStringLiteral("tableView"));
        QVERIFY(table);
        const int text = table->fontMetrics().horizontalAdvance(address);
        QTRY_VERIFY2(table->horizontalHeader()->sectionSize(1) > text,
                     qPrintable(QStringLiteral("%1 <= %2").arg(table->horizontalHeader()->sectionSize(1)).arg(text)));
        // The client's version is read whole too, its column after the address.
        const QString version = QStringLiteral("5.4.39:291bc7391951 (2026-12-01)");
        w->activeUsersModel()->item(0, 2)->setText(version);
        const int wide = table->fontMetrics().horizontalAdvance(version);
        QTRY_VERIFY2(table->horizontalHeader()->sectionSize(2) > wide,
                     qPrintable(QStringLiteral("%1 <= %2").arg(table->horizontalHeader()->sectionSize(2)).arg(wide)));
    }

    // The active users' table is read whole in its dock, every column in view, in either
    // language: the dock takes the table's width (up to two thirds of the window), not what the
    // scheme leaves it.
    void activeUsersReadWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Russian") << "ru";
    }
    void activeUsersReadWhole()
    {
        QFETCH(QString, language);
        chooseLanguage(language);
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        w->resize(1280, 800);
        w->activeUsersModel()->appendRow({new QStandardItem(QStringLiteral("dispatcher1")),
                                          new QStandardItem(QStringLiteral("192.168.10.21:54321")),
                                          new QStandardItem(QStringLiteral("5.4.39:291bc7391951 (2026-12-01)"))});
        w->activeUsersModel()->appendRow({new QStandardItem(QStringLiteral("operator-night")),
                                          new QStandardItem(QStringLiteral("10.200.143.117:50123")),
                                          new QStandardItem(QStringLiteral("5.4.38:1a2b3c4d5e6f (2026-11-20)"))});
        auto* table = w->findChild<QTableView*>(QStringLiteral("tableView"));
        QVERIFY(table);
        const auto inView = [&] {
            return table->columnViewportPosition(2) + table->columnWidth(2) <= table->viewport()->width();
        };
        QTRY_VERIFY2(inView(), qPrintable(QStringLiteral("version column ends at %1 of %2")
                                              .arg(table->columnViewportPosition(2) + table->columnWidth(2))
                                              .arg(table->viewport()->width())));
        // The scheme keeps a third of the window, room for the default scheme's four columns.
        QVERIFY(w->centralWidget()->width() >= w->width() / 3);
    }

    // A viewer docked into the empty bottom area gets a share of the window, not its minimum.
    void dockedViewerHasHeight()
    {
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        w->ReadLogs();
        auto* log = w->findChild<QDockWidget*>(QStringLiteral("keldrun"));
        QVERIFY(log);
        QTRY_VERIFY2(log->height() >= w->height() / 4,
                     qPrintable(QStringLiteral("%1 of %2").arg(log->height()).arg(w->height())));
    }

    void textsInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        // Login title, login name, password, the empty history, the missing kind name.
        QTest::newRow("English") << "en"
                                 << QStringList{"Login", "Login name", "Password", "<empty>", "|Enter the server name."};
        QTest::newRow("Russian") << "ru"
                                 << QStringList{"Вход", "Имя пользователя", "Пароль", "<пусто>",
                                                "|Введите название сервера."};
    }
    void textsInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        chooseLanguage(language);
        std::unique_ptr<mwMorvane> w = shownWindow();
        QVERIFY(w);
        fdPassword login;
        const QList<QLabel*> labels = login.findChildren<QLabel*>();
        QStringList texts{login.windowTitle()};
        for (QLabel* label : labels) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        auto* undo = w->findChild<QUndoView*>(QStringLiteral("undoView"));
        QVERIFY(undo);
        texts << undo->emptyLabel();
        prompter.boxes.clear();
        QVERIFY(QMetaObject::invokeMethod(w.get(), "buttonOk"));
        texts << prompter.boxes.value(0);
        QCOMPARE(texts, expected);
        if (language == QLatin1String("en")) {
            for (const QString& text : texts)
                QVERIFY2(!hasCyrillic(text), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestMorvaneLayout)
#include "tst_morvane_layout.moc"
