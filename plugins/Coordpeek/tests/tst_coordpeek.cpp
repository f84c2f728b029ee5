// Coordpeek: the coordinate text, and the real plug-in in the client host beside the real map
// plug-in, driven through the map window's notifier as the map sends its mouse moves.

#include "plugins/Coordpeek/coordpeek.h"
#include "shell/testing/hostfixture.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

class TestCoordpeek : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void followsMouse();
    void noMap();

private:
    QObject* start(HostFixture& f, bool withMap);
};

// Each row pairs a raw value in 1e-7 degree with the exact text expected, padding included; text()
// runs once per row.
void TestCoordpeek::text_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // 557558330: 55 deg; (7558330 * 60) = 453499800 -> 45'; (3499800 * 60) = 209988000 -> 20";
    // 9988000 / 100000 = 99 hundredths.
    QTest::newRow("55.7558330") << 557558330 << QString::fromUtf8(" 55°45'20.99\"");
    // The minus takes the place of the padding blank, so the text is as long as that of the
    // positive value.
    QTest::newRow("-55.7558330") << -557558330 << QString::fromUtf8("-55°45'20.99\"");
    // 9999999 * 60 = 599999940 -> 59'; 9999940 * 60 = 599996400 -> 59"; 9996400 -> 99: truncated.
    QTest::newRow("99999999 truncated") << 99999999 << QString::fromUtf8("  9°59'59.99\"");
    QTest::newRow("zero") << 0 << QString::fromUtf8("  0°00'00.00\"");
    // The largest longitude still fits a 32-bit int, whose maximum is 2147483647.
    QTest::newRow("180") << 1800000000 << QString::fromUtf8("180°00'00.00\"");
    // The degrees field is three characters wide at least, not at most: -180 takes four.
    QTest::newRow("-180 field not cut") << -1800000000 << QString::fromUtf8("-180°00'00.00\"");
    // -0.5 deg: 0 whole degrees, -5000000 * 60 = -300000000 -> 30'.
    QTest::newRow("-0.5 keeps its sign") << -5000000 << QString::fromUtf8(" -0°30'00.00\"");
    // Every printed figure is zero here, so the sign cannot be taken from the whole degrees; it
    // has to come from the value itself.
    QTest::newRow("-1e-7 keeps its sign") << -1 << QString::fromUtf8(" -0°00'00.00\"");
    // An exact whole degree: the remainder is 0, and the minutes and seconds must not borrow from
    // the degrees.
    QTest::newRow("-1 degree") << -10000000 << QString::fromUtf8(" -1°00'00.00\"");
    // 0.0000001 deg * 3600 = 0.00036": no hundredths.
    QTest::newRow("+1e-7") << 1 << QString::fromUtf8("  0°00'00.00\"");
}

void TestCoordpeek::text()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(coord2str(value), text);
}

// Starts the host with the plug-in, and with the map plug-in if asked, and returns the plug-in's
// object. A failed start or an absent plug-in gives null, which the callers check: QVERIFY
// contains a plain return and cannot be used in a function that returns a value. The fixture
// belongs to the caller, so the host lives until the test function ends.
QObject* TestCoordpeek::start(HostFixture& f, bool withMap)
{
    QList<QPair<QString, QString>> plugins{{QStringLiteral(COORDPEEK_PLUGIN), QStringLiteral("libCoordpeek.so")}};
    if (withMap)
        plugins.append({QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")});
    if (!f.start(plugins))
        return nullptr;
    // Plug-ins are found by Name(), so the order in which the host lists them does not matter.
    for (VeltPlugin* p : qAsConst(*f.host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("CoordpeekPlugin"))
            return p->object;
    return nullptr;
}

void TestCoordpeek::followsMouse()
{
    HostFixture f;
    QObject* peek = start(f, true);
    QVERIFY(peek);
    // value(0) gives null for an empty list instead of asserting, and the next check reports it.
    QAction* action = qobject_cast<PluginInterface*>(peek)->ListActions()->value(0);
    QVERIFY(action && action->isCheckable() && !action->icon().isNull());
    QWidget* window = nullptr;
    // Window() is called by name through the meta-object, since the test holds the loaded plug-in
    // as a plain QObject.
    QMetaObject::invokeMethod(peek, "Window", Q_RETURN_ARG(QWidget*, window));
    auto* lat = window->findChild<QLabel*>(QStringLiteral("latitudeValue"));
    auto* lon = window->findChild<QLabel*>(QStringLiteral("longitudeValue"));
    Notifyer* n = f.host->GetMapInterface()->GetMapNotifyer(0);
    // One event serves all the emissions: the coordinates travel as the signal's own arguments,
    // and the position (1, 1) is not what the labels are checked against.
    QMouseEvent e(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);

    emit n->OnMapMouseMoveSignal(1, 2, &e); // off: not connected
    QVERIFY(lat->text().isEmpty());
    action->setChecked(true);
    QVERIFY(window->isVisible());
    QCOMPARE(window->size(), QSize(200, 50));
    // Switching on shows no coordinate yet; the first text comes with the first mouse move.
    QVERIFY(lat->text().isEmpty());
    emit n->OnMapMouseMoveSignal(376175000, 557558330, &e); // x longitude, y latitude
    QCOMPARE(lat->text(), QString::fromUtf8(" 55°45'20.99\""));
    // 0.6175 deg * 60 = 37.05' -> 37'; 0.05' * 60 = 3.00"
    QCOMPARE(lon->text(), QString::fromUtf8(" 37°37'03.00\""));

    // Closing by the window's own button path must uncheck the action too, or the next
    // setChecked(true) would change nothing and emit nothing.
    window->close();
    QVERIFY(!action->isChecked());
    QVERIFY(!window->isVisible());
    emit n->OnMapMouseMoveSignal(0, 0, &e); // disconnected
    QCOMPARE(lon->text(), QString::fromUtf8(" 37°37'03.00\""));
    // A second switching on has to connect again and reuse the same window, as lat and lon still
    // point to its labels.
    action->setChecked(true);
    QVERIFY(window->isVisible());
    emit n->OnMapMouseMoveSignal(0, -5000000, &e);
    QCOMPARE(lat->text(), QString::fromUtf8(" -0°30'00.00\""));
    // The widest value, three degree digits and a sign: every label shows its whole text.
    emit n->OnMapMouseMoveSignal(-1799999999, -899999999, &e);
    // 1799999999 is 179 whole degrees and a remainder of 9999999, which truncates to 59'59.99" and
    // is not rounded up to 180.
    QCOMPARE(lon->text(), QString::fromUtf8("-179°59'59.99\""));
    QVERIFY(window->height() == 50 && window->width() >= 200);
    // All labels are checked, captions included, and the check is retried for a while because the
    // layout may settle only after events are processed.
    for (QLabel* l : window->findChildren<QLabel*>())
        QTRY_VERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()),
                     qPrintable(QStringLiteral("%1: %2 px for %3").arg(l->objectName()).arg(l->width()).arg(l->text())));
}

void TestCoordpeek::noMap()
{
    // No map plug-in: the window shows, stays empty, and switching off works.
    HostFixture f;
    QObject* peek = start(f, false);
    QVERIFY(peek);
    QAction* action = qobject_cast<PluginInterface*>(peek)->ListActions()->value(0);
    QWidget* window = nullptr;
    QMetaObject::invokeMethod(peek, "Window", Q_RETURN_ARG(QWidget*, window));
    // With no map plug-in there is no notifier to connect to; the switch must still work in both
    // directions.
    action->setChecked(true);
    QVERIFY(window->isVisible());
    action->setChecked(false);
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestCoordpeek)
#include "tst_coordpeek.moc"
