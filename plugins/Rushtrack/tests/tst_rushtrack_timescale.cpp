// The time scale: bands looked up by time (later interval wins, binary search, periods from 0),
// the flag rules, and the QtQuick view driven by mouse input offscreen with the software
// renderer: double click, flag drags, wheel zoom, the Loading overlay and the painted bands.

#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/subscale.h"
#include "plugins/Rushtrack/timescalepainter.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

namespace {

constexpr quint64 T = 1700000000;

// The view is 800 px wide: the scrolling content starts at x 86 (8 + 70 + 8) and y 22 and is
// 800 - 86 - 8 = 706 px wide; a period of 706 - 14 = 692 s gives 1 s per pixel at zoom 1, and
// a flag at content x stands for T + x + 3.
constexpr int kLeft = 86;
constexpr int kTop = 22;
constexpr quint64 kSpan = 692;

QString colours(const Subscale& s, const QList<quint64>& times)
{
    QStringList out;
    for (quint64 t : times) {
        const QColor c = s.colorByTime(t);
        out << (c.alpha() == 0 ? QStringLiteral("none") : c.name());
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestRushtrackTimeScale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void colorByTime_data();
    void colorByTime();
    void durationAndEvents();
    void periodFromZero();
    void flagRules();
    void geometry_data();
    void geometry();
    void doubleClick();
    void dragFlags();
    void wheelZoom_data();
    void wheelZoom();
    void zoomKeepsTimeUnderMouse();
    void loadingOverlay();
    void paintsVisibleWindow();
    void freedBandsSkipped();
    void rulerSteps_data();
    void rulerSteps();
    void rulerTicks_data();
    void rulerTicks();

private:
    void resetScale();
    QQuickItem* item(const char* name) const;
    void wheel(int delta);

    ComplexTimeScale* scale = nullptr;
};

void TestRushtrackTimeScale::initTestCase()
{
    scale = new ComplexTimeScale(T, T + kSpan);
    scale->resize(800, 150);
    scale->show();
    QVERIFY(QTest::qWaitForWindowExposed(scale));
    QVERIFY2(scale->rootObject(), "the QML loads");
    QCOMPARE(scale->status(), int(ComplexTimeScale::Ready));
    QTRY_COMPARE_WITH_TIMEOUT(item("flick")->width(), 706.0, 10000);
}

// The view goes with its QML engine: the engine's objects live on pages of its own, which the leak
// check does not read, so what they alone hold counts as lost while the view is left behind.
void TestRushtrackTimeScale::cleanupTestCase()
{
    delete scale;
    scale = nullptr;
}

void TestRushtrackTimeScale::resetScale()
{
    scale->setStatus(ComplexTimeScale::Ready);
    scale->clearSubscales();
    scale->setTimeBound(T, T + kSpan);
    QTRY_COMPARE(scale->rootObject()->property("zoom").toInt(), 1);
}

QQuickItem* TestRushtrackTimeScale::item(const char* name) const
{
    return scale->rootObject()->findChild<QQuickItem*>(QLatin1String(name));
}

void TestRushtrackTimeScale::colorByTime_data()
{
    QTest::addColumn<QList<quint64>>("starts");
    QTest::addColumn<QList<quint64>>("ends");
    QTest::addColumn<QList<quint64>>("times");
    QTest::addColumn<QString>("expected");
    // Colours by item: 1 #000001, 2 #000002, 3 #000003.
    QTest::newRow("shared boundary second goes to the later item")
        << QList<quint64>{10, 20} << QList<quint64>{20, 30} << QList<quint64>{9, 10, 19, 20, 30, 31}
        << "none #000001 #000001 #000002 #000002 none";
    QTest::newRow("second covered by no item is transparent")
        << QList<quint64>{10, 40} << QList<quint64>{20, 50} << QList<quint64>{21, 35, 39, 40} << "none none none #000002";
    QTest::newRow("later item inside an earlier one cuts it in three")
        << QList<quint64>{0, 40} << QList<quint64>{100, 60} << QList<quint64>{39, 40, 60, 61, 100}
        << "#000001 #000002 #000002 #000001 #000001";
    QTest::newRow("later item over earlier ones wins everywhere")
        << QList<quint64>{50, 70, 0} << QList<quint64>{60, 80, 100} << QList<quint64>{0, 55, 75, 100}
        << "#000003 #000003 #000003 #000003";
    QTest::newRow("item of one second") << QList<quint64>{5} << QList<quint64>{5} << QList<quint64>{4, 5, 6}
                                        << "none #000001 none";
    QTest::newRow("backwards item is left out") << QList<quint64>{10, 8} << QList<quint64>{20, 3}
                                                << QList<quint64>{5, 10} << "none #000001";
}

void TestRushtrackTimeScale::colorByTime()
{
    QFETCH(QList<quint64>, starts);
    QFETCH(QList<quint64>, ends);
    QFETCH(QList<quint64>, times);
    QFETCH(QString, expected);
    QList<SubscaleItem> items;
    for (int i = 0; i < starts.size(); ++i)
        items << SubscaleItem(starts.at(i), ends.at(i), QColor(0, 0, i + 1), QString());
    const Subscale band(QStringLiteral("b"), items, {});
    QCOMPARE(colours(band, times), expected);
}

void TestRushtrackTimeScale::durationAndEvents()
{
    const Subscale band(QStringLiteral("b"), {SubscaleItem(10, 20, Qt::blue, QString())},
                        {SubscaleEventItem(20, "u20", "red", "e20", 2), SubscaleEventItem(5, "u5", "blue", "e5", 0),
                         SubscaleEventItem(10, "u10", "", "e10", 1), SubscaleEventItem(15, "u15", "", "e15", 1)});
    QCOMPARE(band.durationByTime(15, 5), 10);  // 20 - 10
    QCOMPARE(band.durationByTime(15, 12), 8);  // started before 12: 20 - 12
    QCOMPARE(band.durationByTime(35, 0), 0);
    // Events in time order: 5, 10, 15, 20 at indexes 0 to 3.
    QCOMPARE(band.eventListIndex(10, 15), (QList<int>{1, 2}));
    QCOMPARE(band.eventListIndex(0, 100), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(band.eventListIndex(16, 19), QList<int>{});
    QCOMPARE(band.eventListIndex(30, 20), QList<int>{});
    QCOMPARE(band.eventTimeByIndex(3), quint64(20));
    QCOMPARE(band.eventTextByIndex(0), QString("e5"));
    QCOMPARE(band.eventIconUrlByIndex(1), QString("u10"));
    QCOMPARE(band.eventWeightByIndex(3), 2);
    QCOMPARE(band.eventTimeByIndex(4), quint64(0));
    QCOMPARE(band.eventTextByIndex(-1), QString());
    QCOMPARE(band.eventColorByIndex(9), QString("#ffffff"));
    QCOMPARE(band.eventWeightByIndex(9), 0);
}

// A track file whose period starts at 0 gives a head gap of 1.7e9 seconds: two spans, looked up
// at once (one table entry per second took gigabytes and ran into the test's time limit).
void TestRushtrackTimeScale::periodFromZero()
{
    const Subscale band(QStringLiteral("b"), {SubscaleItem(0, T, QColor("#A9A9A9"), "no data"), SubscaleItem(T, T + 60, Qt::blue, "desc")}, {});
    QCOMPARE(colours(band, {0, T / 2, T, T + 60, T + 61}), QString("#a9a9a9 #a9a9a9 #0000ff #0000ff none"));
    QCOMPARE(band.durationByTime(T / 2, 0), int(T));
}

void TestRushtrackTimeScale::flagRules()
{
    resetScale();
    QSignalSpy timeSpy(scale, &ComplexTimeScale::timeChanged);
    QSignalSpy startSpy(scale, &ComplexTimeScale::timeStartChanged);
    scale->setTime(T + 500);
    QCOMPARE(scale->time(), T + 500);
    scale->setTimeStart(T + 600); // after the current flag: stops there
    QCOMPARE(scale->timeStart(), T + 500);
    scale->setTimeStart(T + 100);
    scale->setTime(T + 50); // before the start flag: the start flag's time
    QCOMPARE(scale->time(), T + 100);
    scale->setTime(T + 5000); // past the end: the end
    QCOMPARE(scale->time(), T + kSpan);
    const int emitted = timeSpy.count();
    scale->setTime(T + kSpan);
    QCOMPARE(timeSpy.count(), emitted);
    QCOMPARE(startSpy.count(), 2);
    QCOMPARE(timeSpy.last().at(0).toDateTime().toSecsSinceEpoch(), qint64(T + kSpan));
    scale->setTimeBound(T + 10, T + 20);
    QCOMPARE(scale->timeStart(), T + 10);
    QCOMPARE(scale->time(), T + 10);
    QCOMPARE(scale->timeFrom(), T + 10);
    QCOMPARE(scale->timeTo(), T + 20);
}

void TestRushtrackTimeScale::geometry_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<quint64>("t");
    QTest::addColumn<int>("x");
    QTest::addColumn<quint64>("back");
    // Width 706: g = 692 / (706 - 14) = 1; x = round(t - T - 3).
    QTest::newRow("start of the period") << 706.0 << T << -3 << T;
    QTest::newRow("100 s in") << 706.0 << T + 100 << 97 << T + 100;
    QTest::newRow("end of the period") << 706.0 << T + kSpan << 689 << T + kSpan;
    // Width 1398 (zoom 2): g = 692 / 1384 = 0.5; x = round(100 / 0.5 - 3) = 197.
    QTest::newRow("zoom 2 halves the seconds per pixel") << 1398.0 << T + 100 << 197 << T + 100;
}

void TestRushtrackTimeScale::geometry()
{
    QFETCH(double, width);
    QFETCH(quint64, t);
    QFETCH(int, x);
    QFETCH(quint64, back);
    resetScale();
    QCOMPARE(scale->timeToX(t, width), x);
    QCOMPARE(scale->xToTime(x, width), back);
    QCOMPARE(scale->xToTime(-500, width), T);
    QCOMPARE(scale->xToTime(1e6, width), T + kSpan);
}

// Double click at content x 200: the time at 200 - 4 - 1 = 195, that is T + 195 + 3 = T + 198.
void TestRushtrackTimeScale::doubleClick()
{
    resetScale();
    QTest::mouseDClick(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(kLeft + 200, kTop + 60));
    QTRY_COMPARE(scale->time(), T + 198);
    QTRY_COMPARE(item("currentFlag")->x(), 195.0);
}

void TestRushtrackTimeScale::dragFlags()
{
    resetScale();
    scale->setTime(T + 298); // current flag at x 295
    QTRY_COMPARE(item("currentFlag")->x(), 295.0);
    // Current flag from 295 by -100 px: 195, time T + 198.
    QPoint at(kLeft + 295 + 4, kTop + 10);
    QTest::mousePress(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(scale->windowHandle(), at - QPoint(step * 10, 0));
    QTest::mouseRelease(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, at - QPoint(100, 0));
    QTRY_COMPARE(scale->time(), T + 198);
    // Start flag from -3 to the right past the current flag: held at the current flag.
    at = QPoint(kLeft + 1, kTop + 10);
    QTest::mousePress(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 1; step <= 30; ++step)
        QTest::mouseMove(scale->windowHandle(), at + QPoint(step * 10, 0));
    QTest::mouseRelease(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, at + QPoint(300, 0));
    QTRY_COMPARE(scale->timeStart(), T + 198);
    QCOMPARE(scale->time(), T + 198);
}

void TestRushtrackTimeScale::wheel(int delta)
{
    const QPointF pos(kLeft + 300, kTop + 40);
    QWheelEvent e(pos, scale->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scale, &e);
}

void TestRushtrackTimeScale::wheelZoom_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("zoom");
    // Doubling is allowed while 692 / (2 x 706 x zoom) > 1/6: at 1 (0.49) and 2 (0.245), not at 4 (0.12).
    QTest::newRow("three turns up stop at 4") << QList<int>{120, 120, 120} << 4;
    QTest::newRow("up then down") << QList<int>{120, 120, -120} << 2;
    QTest::newRow("down at 1 stays 1") << QList<int>{-120} << 1;
    QTest::newRow("delta 0 resets") << QList<int>{120, 120, 0} << 1;
}

void TestRushtrackTimeScale::wheelZoom()
{
    QFETCH(QList<int>, deltas);
    QFETCH(int, zoom);
    resetScale();
    for (int d : deltas)
        wheel(d);
    QTRY_COMPARE(scale->rootObject()->property("zoom").toInt(), zoom);
    QTRY_COMPARE(item("flick")->property("contentWidth").toDouble(), 706.0 * zoom);
    // A new period resets the zoom and both flags.
    scale->setTimeBound(T, T + kSpan);
    QTRY_COMPARE(scale->rootObject()->property("zoom").toInt(), 1);
}

// The mouse rests at content x 300: the time there, xToTime(300 - 4) = T + 299, stays under it.
// At zoom 2, g = 692 / (1412 - 14) = 0.494993 s/px; T + 299 sits at round(299 / g - 3) = 601,
// so the content scrolls to 601 + 4 - 300 = 305.
void TestRushtrackTimeScale::zoomKeepsTimeUnderMouse()
{
    resetScale();
    QTest::mouseMove(scale->windowHandle(), QPoint(kLeft + 300, kTop + 60));
    QTRY_VERIFY(scale->rootObject()->findChild<QQuickItem*>("flick"));
    wheel(120);
    QTRY_COMPARE(scale->rootObject()->property("zoom").toInt(), 2);
    QCOMPARE(item("flick")->property("contentX").toDouble(), 305.0);
    // The flags follow the zoom: the current flag at T stands at round(0 / g - 3) = -3.
    QCOMPARE(item("currentFlag")->x(), -3.0);
    scale->setTime(T + 299);
    QTRY_COMPARE(item("currentFlag")->x(), 601.0);
    QTest::mouseMove(scale->windowHandle(), QPoint(790, 140));
}

// While loading, the overlay takes the mouse; a second set of bands asked meanwhile is refused.
void TestRushtrackTimeScale::loadingOverlay()
{
    resetScale();
    scale->setStatus(ComplexTimeScale::Loading);
    QTRY_VERIFY(item("loadingOverlay")->isVisible());
    QTest::mouseDClick(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(kLeft + 200, kTop + 60));
    QTest::qWait(50);
    QCOMPARE(scale->time(), T);
    scale->setStatus(ComplexTimeScale::Ready);
    QTRY_VERIFY(!item("loadingOverlay")->isVisible());
    QTest::mouseDClick(scale->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(kLeft + 200, kTop + 60));
    QTRY_COMPARE(scale->time(), T + 198);

    Subscale a(QStringLiteral("a"), {}, {}, scale);
    Subscale b(QStringLiteral("b"), {}, {}, scale);
    bool nested = true;
    bool sawOverlay = false;
    auto c = connect(scale, &ComplexTimeScale::statusChanged, this, [&] {
        if (scale->status() != ComplexTimeScale::Loading)
            return;
        sawOverlay = scale->isSettingSubscales();
        nested = scale->setSubscales({&b});
    });
    QVERIFY(scale->setSubscales({&a}));
    disconnect(c);
    QVERIFY(sawOverlay);
    QVERIFY2(!nested, "a call from inside the loading is refused");
    QCOMPARE(scale->subscales(), QList<QObject*>{&a});
    QCOMPARE(scale->status(), int(ComplexTimeScale::Ready));
    scale->clearSubscales();
}

// Bands of 100,000 intervals: painted, yet the scene keeps a handful of items; the strip under
// content x 150 shows T + 153 (blue), the one under 450 shows T + 453 (white). The 100,000
// one-second items of 0.00392 s steps all round onto T + 300 .. T + 692.
void TestRushtrackTimeScale::paintsVisibleWindow()
{
    resetScale();
    QList<SubscaleItem> items;
    items << SubscaleItem(T, T + 300, QColor("#0000CD"), "desc");
    for (int i = 0; i < 100000; ++i)
        items << SubscaleItem(T + 300 + i * 0.00392, T + 300 + i * 0.00392, QColor("white"), "desc");
    items << SubscaleItem(T + 300, T + kSpan, QColor("white"), "desc");
    Subscale band(QStringLiteral("Движение"), items, {SubscaleEventItem(T + 100, "", "red", "mark", 2)}, scale);
    QVERIFY(scale->setSubscales({&band}));
    QTRY_VERIFY(scale->grabFramebuffer().pixelColor(kLeft + 150, kTop + 32 + 3) == QColor("#0000CD"));
    const QImage shot = scale->grabFramebuffer();
    QCOMPARE(shot.pixelColor(kLeft + 450, kTop + 32 + 3), QColor("white"));
    // The mark at T + 100: its flag position 97, its 20 px box centred at 97 + 4, 30 px above the band.
    QCOMPARE(shot.pixelColor(kLeft + 101, kTop + 8), QColor("red"));
    QVERIFY(scale->rootObject()->findChildren<QQuickItem*>().size() < 80);
    QCOMPARE(scale->minimumHeight(), 1 * 22 + 107);
    scale->clearSubscales();
}

// A band freed while the scale still lists it drops out of the list and the painting.
void TestRushtrackTimeScale::freedBandsSkipped()
{
    resetScale();
    auto* gone = new Subscale(QStringLiteral("gone"), {SubscaleItem(T, T + kSpan, QColor("#0000CD"), "desc")}, {}, scale);
    Subscale kept(QStringLiteral("kept"), {SubscaleItem(T, T + kSpan, QColor("white"), "desc")}, {}, scale);
    QVERIFY(scale->setSubscales({gone, &kept}));
    QTRY_VERIFY(scale->grabFramebuffer().pixelColor(kLeft + 150, kTop + 32 + 3) == QColor("#0000CD"));
    delete gone;
    QCOMPARE(scale->subscales(), QList<QObject*>{&kept});
    scale->update();
    QVERIFY(!scale->grabFramebuffer().isNull());
    scale->clearSubscales();
    QVERIFY(scale->subscales().isEmpty());
}

void TestRushtrackTimeScale::rulerSteps_data()
{
    QTest::addColumn<double>("secondsPerPixel");
    QTest::addColumn<qint64>("label");
    QTest::addColumn<qint64>("minor");
    // Labels need 70 px: the least step of at least 70 x seconds a pixel; short ticks need 10 px,
    // the least step of at least 10 x seconds a pixel that divides the label's.
    // 0.01 s/px: 0.7 s -> 1 s labels; 0.1 s -> no finer step, so no short ticks apart.
    QTest::newRow("zoomed right in") << 0.01 << qint64(1) << qint64(1);
    // 0.1 s/px: 7 s -> 10 s; 1 s -> 1 s.
    QTest::newRow("0.1 s a pixel") << 0.1 << qint64(10) << qint64(1);
    // 1 s/px: 70 s -> 2 min; 10 s -> 10 s (divides 120).
    QTest::newRow("1 s a pixel") << 1.0 << qint64(120) << qint64(10);
    // A day over 1040 px (the shot's window less the margin): 83.08 s/px; 5815.4 s -> 2 h;
    // 830.8 s -> 15 min.
    QTest::newRow("a day in 1040 px") << 86400.0 / 1040 << qint64(7200) << qint64(900);
    // 48 s/px (a day in 1800 px): 3360 s -> 1 h; 480 s -> 10 min.
    QTest::newRow("a day in 1800 px") << 48.0 << qint64(3600) << qint64(600);
    // 1000 s/px: 70 000 s -> 1 day; 10 000 s -> 3 h (10 800, a day is 8 of them).
    QTest::newRow("1000 s a pixel") << 1000.0 << qint64(86400) << qint64(10800);
    // 3000 s/px: 210 000 s -> whole days, 2.43 -> 3 (259 200); 30 000 s -> 12 h (6 of them).
    QTest::newRow("3000 s a pixel") << 3000.0 << qint64(259200) << qint64(43200);
    QTest::newRow("no scale") << 0.0 << qint64(1) << qint64(1);
}

void TestRushtrackTimeScale::rulerSteps()
{
    QFETCH(double, secondsPerPixel);
    QFETCH(qint64, label);
    QFETCH(qint64, minor);
    QCOMPARE(TimeScalePainter::labelStep(secondsPerPixel), label);
    QCOMPARE(TimeScalePainter::minorStep(label, secondsPerPixel), minor);
}

void TestRushtrackTimeScale::rulerTicks_data()
{
    // 11 Dec 2023 00:00:00 UTC (the test runs in UTC): 1 702 252 800 = 19 702 days.
    const quint64 day = 1702252800;
    QTest::addColumn<quint64>("from");
    QTest::addColumn<quint64>("to");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QList<quint64>>("ticks");
    // 02:24:42 (8682 s) to 05:24:42 by 2 h: only 04:00 (14 400); by 1 h: 03:00, 04:00, 05:00.
    QTest::newRow("2 h from 02:24:42") << day + 8682 << day + 19482 << qint64(7200) << QList<quint64>{day + 14400};
    QTest::newRow("1 h from 02:24:42") << day + 8682 << day + 19482 << qint64(3600)
                                       << QList<quint64>{day + 10800, day + 14400, day + 18000};
    // 08:29:55 (30 595) to 08:30:20 by 10 s: 08:30:00, :10, :20 (the end counts).
    QTest::newRow("10 s, the end on a tick") << day + 30595 << day + 30620 << qint64(10)
                                             << QList<quint64>{day + 30600, day + 30610, day + 30620};
    // The start on a tick counts too: 15 min from 10:00:00 (36 000) to 10:20:00.
    QTest::newRow("15 min, the start on a tick") << day + 36000 << day + 37200 << qint64(900)
                                                 << QList<quint64>{day + 36000, day + 36900};
    // Days from 01:00 on the 11th to the 14th 00:00: midnights of the 12th, 13th and 14th.
    QTest::newRow("days") << day + 3600 << day + 3 * 86400 << qint64(86400)
                          << QList<quint64>{day + 86400, day + 2 * 86400, day + 3 * 86400};
    // 2 days: 19 702 days is even, so the 11th's midnight is one; the next is the 13th's.
    QTest::newRow("2 days") << day << day + 3 * 86400 << qint64(172800) << QList<quint64>{day, day + 172800};
    QTest::newRow("no tick within") << day + 1 << day + 9 << qint64(10) << QList<quint64>{};
    QTest::newRow("to before from") << day + 10 << day << qint64(10) << QList<quint64>{};
}

void TestRushtrackTimeScale::rulerTicks()
{
    QFETCH(quint64, from);
    QFETCH(quint64, to);
    QFETCH(qint64, step);
    QFETCH(QList<quint64>, ticks);
    const QVector<quint64> got = TimeScalePainter::ticks(from, to, step);
    QCOMPARE(QList<quint64>(got.begin(), got.end()), ticks);
}

QTEST_MAIN(TestRushtrackTimeScale)
#include "tst_rushtrack_timescale.moc"
