// About: the version table's text, and the real plug-in in the client host beside the stand-ins
// Alpha and Beta (versions "5.4.11:111111111111" and "5.4.22:222222222222").

#include "plugins/About/about.h"
#include "shell/testing/hostfixture.h"

#include "common/tlog.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

// Each test takes its rows from the _data slot of the same name. The HTML test calls the static
// function alone; the other two start a host on a temporary client directory through start() and
// drive the plug-in by its actions.
class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void versionHtml_data();
    void versionHtml();
    void versionWindowInHost_data();
    void versionWindowInHost();
    void splashPicture_data();
    void splashPicture();

private:
    // Stays outside the slots section, because Qt Test runs private slots as tests.
    QObject* start(HostFixture& f, const QByteArray& splash, const QString& revision);
};

void TestAbout::versionHtml_data()
{
    QTest::addColumn<QString>("distrib");
    QTest::addColumn<QStringList>("plugins"); // name, version pairs
    QTest::addColumn<QString>("html");
    const QString head = QStringLiteral(
        "<table border=0 cellspacing=0 cellpadding=4>"
        "<tr><td><b>Distrib version:</b></td><td>%1</td></tr>"
        "<tr><td><b>Kernel version:</b></td><td>5.4.9:k</td></tr>"
        "<tr><td><b>Tessil version:</b></td><td>5.4.1:t</td></tr>"
        "<tr><td></td><td></td></tr>"
        "<tr><td><b>Plugins versions</b></td><td></td></tr>");
    // Only the installed revision varies in the head; the kernel and Tessil texts there are the
    // fixed arguments that versionHtml() passes.
    QTest::newRow("no plug-ins: ends with the heading") << "7" << QStringList() << head.arg("7") + "</table>";
    // Inserted as Alarms, About: the map gives About first.
    QTest::newRow("key order")
        << "unknown" << QStringList{"Alarms", "5.4.2:a", "About", "5.4.1:b"}
        << head.arg("unknown") + "<tr><td>About</td><td>5.4.1:b   </td></tr><tr><td>Alarms</td><td>5.4.2:a   </td></tr></table>";
    // An internal hint is listed under the plug-in's own name, as its page is.
    QTest::newRow("internal hint") << "7" << QStringList{"ClipvaultHint", "5.4.3:c"}
                                   << head.arg("7") + "<tr><td>Clipvault</td><td>5.4.3:c   </td></tr></table>";
}

void TestAbout::versionHtml()
{
    QFETCH(QString, distrib);
    QFETCH(QStringList, plugins);
    QFETCH(QString, html);
    QMap<QString, QString> map;
    // Takes the list two by two: four entries give i = 0 and i = 2. An odd entry at the end would
    // be ignored.
    for (int i = 0; i + 1 < plugins.size(); i += 2)
        map.insert(plugins.at(i), plugins.at(i + 1));
    // The comparison is exact, so a change of markup, even of the three blanks after a version,
    // has to be made in the expected rows too.
    QCOMPARE(About::VersionHtml(distrib, QStringLiteral("5.4.9:k"), QStringLiteral("5.4.1:t"), map), html);
}

// Writes the settings, starts the host with three plug-ins and picks About out of its list.
// Failure is told by nullptr, which the caller checks with QVERIFY, since that macro cannot be
// used in a function that returns a value.
QObject* TestAbout::start(HostFixture& f, const QByteArray& splash, const QString& revision)
{
    if (!f.dir.isValid())
        return nullptr;
    QDir(f.dir.path()).mkpath(QStringLiteral("Settings"));
    {
        // The inner block matters: both QSettings objects write their files when destroyed at its
        // end, before the host starts and the plug-in reads them.
        QSettings k(f.dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat);
        // An empty argument leaves the key out altogether, which is how the rows for a missing
        // picture and a missing revision are made.
        if (!splash.isEmpty())
            k.setValue(QStringLiteral("Interface/SplashImage"), splash);
        QSettings v(f.dir.filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
        if (!revision.isEmpty())
            v.setValue(QStringLiteral("Base/revision"), revision);
    }
    // Set before the host starts, because the plug-in's constructor already asks for the client
    // directory and loads the picture from it.
    qputenv("TESSIL_CLIENT_DIR", f.dir.path().toUtf8());
    if (!f.start({{QStringLiteral("alpha"), QStringLiteral("a_alpha.so")},
                  {QStringLiteral("beta"), QStringLiteral("b_beta.so")},
                  {QStringLiteral(ABOUT_PLUGIN), QStringLiteral("libAbout.so")}}))
        return nullptr;
    for (VeltPlugin* p : qAsConst(*f.host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("About"))
            return p->object;
    return nullptr;
}

void TestAbout::versionWindowInHost_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("distrib");
    QTest::newRow("installed revision") << "812:0123456789ab" << "812:0123456789ab";
    QTest::newRow("no version.ini key") << "" << "unknown";
    // A version of 36 characters widens the table, so the checks on scrolling and line breaks have
    // something to measure.
    QTest::newRow("long revision") << "812:0123456789abcdef0123456789abcdef"
                                   << "812:0123456789abcdef0123456789abcdef";
}

void TestAbout::versionWindowInHost()
{
    QFETCH(QString, revision);
    QFETCH(QString, distrib);
    HostFixture f;
    QObject* about = start(f, QByteArray(), revision);
    QVERIFY(about);
    auto* pi = qobject_cast<PluginInterface*>(about);
    QList<QAction*>* actions = pi->ListActions();
    QCOMPARE(actions->size(), 2);
    QCOMPARE(actions->at(0)->whatsThis(), QStringLiteral("About"));
    QCOMPARE(actions->at(1)->whatsThis(), QStringLiteral("AboutVersion"));
    // Triggered twice on purpose: the second call must reuse the same window, which the count of
    // visible dialogs confirms below.
    actions->at(1)->trigger();
    actions->at(1)->trigger();
    QWidget* window = nullptr;
    QMetaObject::invokeMethod(about, "VersionWindow", Q_RETURN_ARG(QWidget*, window));
    QVERIFY(window && window->isVisible());
    QVERIFY(window->width() >= 340 && window->height() >= 240);
    // Wide enough for the table: nothing to scroll sideways, no version broken across lines.
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
    // Waits instead of comparing at once, as the scroll range settles only after the shown window
    // has been laid out.
    QTRY_COMPARE(browser->horizontalScrollBar()->maximum(), 0);
    // Each table cell is a text block of its own; more than one line in its layout means that the
    // text was wrapped.
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
        QVERIFY2(!b.layout() || b.layout()->lineCount() <= 1, qPrintable(b.text()));
    QCOMPARE(window->windowTitle(), QStringLiteral("About version"));
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown += w->objectName() == QLatin1String("AboutPluginDialog") && w->isVisible();
    QCOMPARE(shown, 1);
    // Host version without its own version.ini key: "5.4." and the host's build revision.
    const QString kernel = f.host->GetKernelVersion();
    const QString text = window->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
    // The module reports its own build revision, not the library's default "0:000000000000".
    const QString own = pi->GetPluginVersion();
    // The revision may not begin with 0, so "5.4.812:0123456789ab" passes while
    // "5.4.0:000000000000" fails.
    QVERIFY2(QRegularExpression(QStringLiteral("^5\\.4\\.[1-9][0-9]*:[0-9a-f]{12}$")).match(own).hasMatch(), qPrintable(own));
    QCOMPARE(f.host->GetPluginsVersions()->value(QStringLiteral("About")), own);
    // Cells as plain text lines; the three blanks after each plug-in version collapse to one.
    const QString expected = QStringLiteral("Distrib version:\n%1\nKernel version:\n%2\nTessil version:\n%3\n\n\n"
                                            "Plugins versions\n\nAbout\n%4 \nAlpha\n5.4.11:111111111111 \n"
                                            "Beta\n5.4.22:222222222222")
                                 .arg(distrib, kernel, getTessilVersion(), own);
    // The host was given alpha, beta and About in that order, yet the text must list About first,
    // by key. Trimming drops the blank left after the last version.
    QCOMPARE(text.trimmed(), expected.trimmed());
}

void TestAbout::splashPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory, so the test needs no image file.
    image.save(&buffer, "PNG");
    QTest::newRow("png 64 x 48") << png << QSize(64, 48);
    QTest::newRow("no picture: 0 x 0") << QByteArray() << QSize(0, 0);
    // These bytes do reach the image loader and are rejected there, while the empty row above
    // never gets that far; both must end at 0 x 0.
    QTest::newRow("not a picture: 0 x 0") << QByteArray("plain text") << QSize(0, 0);
}

void TestAbout::splashPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    HostFixture f;
    QObject* about = start(f, bytes, QString());
    QVERIFY(about);
    // Action 0 is "About". The picture was loaded when the plug-in was constructed, so the trigger
    // only shows it.
    qobject_cast<PluginInterface*>(about)->ListActions()->at(0)->trigger();
    QWidget* window = nullptr;
    QMetaObject::invokeMethod(about, "PictureWindow", Q_RETURN_ARG(QWidget*, window));
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->size(), size);
    QVERIFY(window->windowFlags() & Qt::SplashScreen);
}

// This form of main creates a QApplication, which the windows under test need.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
