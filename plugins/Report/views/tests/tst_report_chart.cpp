// The report chart: stored extents and axis ranges, what replot draws per object, marker labels,
// axis and tracker texts, and the options dialog. Runs under TZ=UTC (see CMakeLists.txt).
#include "plugins/Report/views/plot.h"
#include "plugins/Report/views/plotoption.h"
#include "plugins/Report/views/timescaledraw.h"
#include "plugins/Report/views/zoomer.h"

#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

#include <limits>

namespace {

using V = QVector<double>;

// Checks the chart by reading back what the Qwt plots hold after replot, not by comparing pixels.
// The helpers turn attached curves, markers and axis ranges into short texts that the tests
// compare with expected ones. Each test, and each row of a data-driven one, starts with a fresh
// chart on number axes; tests of the time axis switch the format themselves. Label, tick and
// tracker texts come from static functions and are checked directly, while the resize and picture
// tests need a window on screen.
QStringList curveTitles(const QwtPlot* plot) {
  QStringList titles;
  for (const QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    titles << item->title().text();
  return titles;
}

// Each marker as "x label colour".
QStringList markerLines(const QwtPlot* plot) {
  QStringList lines;
  for (const QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotMarker)) {
    // The item list is filtered by the marker type id, so the static cast holds.
    const auto* m = static_cast<const QwtPlotMarker*>(item);
    // A marker without a line still has a pen, whose colour would say nothing, so it reads "none".
    const QString colour = m->lineStyle() == QwtPlotMarker::NoLine ? QStringLiteral("none") : m->linePen().color().name();
    // Label and colour are filled in by one call, so a percent sign with a digit inside a label
    // cannot be taken for a placeholder.
    lines << QStringLiteral("%1 %2 %3").arg(m->xValue()).arg(m->label().text(), colour);
  }
  return lines;
}

// Reads the division stored on the axis, which is up to date even if the chart was never shown.
// Numbers print with six significant digits.
QString range(const QwtPlot* plot, int axis) {
  const QwtScaleDiv& d = plot->axisScaleDiv(axis);
  return QStringLiteral("%1..%2").arg(d.lowerBound()).arg(d.upperBound());
}

}  // namespace

class TestReportChart : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void extents_data();
  void extents();
  void emptyChartRanges();
  void rightCurveWidensBothPlots();
  void latestCurveFirst();
  void markers_data();
  void markers();
  void hiddenRightPlot();
  void axisLabels_data();
  void axisLabels();
  void timeTicks_data();
  void timeTicks();
  void drawnTimeAxis();
  void ticksFollowTheWidth();
  void axisTitles();
  void trackerTexts_data();
  void trackerTexts();
  void optionsDialog();
  void picture();

 private:
  // Resetting the pointer in init deletes the chart of the previous test, along with its options
  // dialog.
  QScopedPointer<Plot> plot;
};

void TestReportChart::init() {
  plot.reset(new Plot);
  // The constructor sets up time axes, whose ticks depend on the canvas width; number axes keep
  // the range tests free of that.
  plot->setFormat(TimeScaleDraw::Number);

}

void TestReportChart::extents_data() {
  QTest::addColumn<QList<V>>("curves");  // y of each curve, x = 0, 1, 2, ...
  QTest::addColumn<double>("minY");
  QTest::addColumn<double>("maxY");
  QTest::newRow("all positive: minimum 0") << QList<V>{{3, 5, 4}} << 0.0 << 5.0;
  QTest::newRow("lowest -10: 10 % margin, -11") << QList<V>{{-10, 2}} << -11.0 << 2.0;
  QTest::newRow("two such curves compound: -11 * 1.1 = -12.1") << QList<V>{{-10}, {-10}} << -12.1 << 0.0;
  // The minimum is -4 * 1.1 = -4.4. The maximum starts at 0 and no point exceeds it.
  QTest::newRow("all negative: maximum stays 0") << QList<V>{{-4, -2}} << -4.4 << 0.0;
  // One curve without points: the loop in widen does nothing, then the untouched minimum, being
  // above 0, becomes 0.
  QTest::newRow("empty curve still applies the rule") << QList<V>{{}} << 0.0 << 0.0;
}

void TestReportChart::extents() {
  QFETCH(QList<V>, curves);
  QFETCH(double, minY);
  QFETCH(double, maxY);
  for (const V& y : curves) {
    V x;
    // Only y is checked, so x simply counts up to give both vectors the same length.
    for (int i = 0; i < y.size(); ++i)
      x << i;
    plot->addCurveOnLeftPlot(1, x, y, QStringLiteral("c"), Qt::red, QwtPlotCurve::Lines, 1);
  }
  // qFuzzyCompare is relative and fails against 0, hence the 1 added to both sides; top() is the
  // minimum, as the rectangle is built from (minX, minY).
  QVERIFY(qFuzzyCompare(1 + plot->extents().top(), 1 + minY));
  QVERIFY(qFuzzyCompare(1 + plot->extents().bottom(), 1 + maxY));
}

void TestReportChart::emptyChartRanges() {
  // Nothing added: the stored minima are the largest double; the axes show 0..1 instead.
  plot->replot(7);
  QCOMPARE(range(plot->leftPlot(), QwtPlot::xBottom), QStringLiteral("0..1"));
  QCOMPARE(range(plot->leftPlot(), QwtPlot::yLeft), QStringLiteral("0..1"));
  // Only empty curves: y is 0..0, x still has no points.
  plot->addCurveOnLeftPlot(7, V(), V(), QStringLiteral("c"), Qt::red, QwtPlotCurve::Lines, 1);
  // This takes another branch of axisRange than before: y is 0 to 0, an equal pair widened to 0 to
  // 1, while x is still inverted.
  plot->replot(7);
  QCOMPARE(range(plot->leftPlot(), QwtPlot::xBottom), QStringLiteral("0..1"));
  QCOMPARE(range(plot->rightPlot(), QwtPlot::yLeft), QStringLiteral("0..1"));
  // After clear the id has no entries at all, and replot must still set a usable range.
  plot->clear();
  plot->replot(7);
  QCOMPARE(range(plot->rightPlot(), QwtPlot::xBottom), QStringLiteral("0..1"));
}

// Neither curve alone spans the expected ranges: the lower x bound comes from the left one, the
// upper bounds of x and y from the right one.
void TestReportChart::rightCurveWidensBothPlots() {
  plot->addCurveOnLeftPlot(1, {10, 20}, {1, 2}, QStringLiteral("l"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->addCurveOnRightPlot(1, {15, 90}, {0, 8}, QStringLiteral("r"), Qt::blue, QwtPlotCurve::Lines, 1);
  plot->replot(1);
  // x from 10 to 90, y from min(1, 0) -> 0 to 8, on both plots.
  QCOMPARE(range(plot->leftPlot(), QwtPlot::xBottom), QStringLiteral("10..90"));
  QCOMPARE(range(plot->leftPlot(), QwtPlot::yLeft), QStringLiteral("0..8"));
  QCOMPARE(range(plot->rightPlot(), QwtPlot::xBottom), QStringLiteral("10..90"));
  QCOMPARE(curveTitles(plot->leftPlot()), QStringList{"l"});
  QCOMPARE(curveTitles(plot->rightPlot()), QStringList{"r"});
}

// Pins the order in which QMultiMap hands back one id's curves. It decides the drawing order,
// since items of equal z are painted as attached: A, added first, is painted last and lies on top
// of B.
void TestReportChart::latestCurveFirst() {
  plot->addCurveOnLeftPlot(1, {1}, {1}, QStringLiteral("A"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->addCurveOnLeftPlot(1, {2}, {2}, QStringLiteral("B"), Qt::red, QwtPlotCurve::Dots, 2);
  plot->addCurveOnLeftPlot(2, {3}, {3}, QStringLiteral("other"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->replot(1);
  QCOMPARE(curveTitles(plot->leftPlot()), QStringList({"B", "A"}));
  // Drawing another id has to remove the curves of the first, not add to them.
  plot->replot(2);
  QCOMPARE(curveTitles(plot->leftPlot()), QStringList{"other"});
}

void TestReportChart::markers_data() {
  QTest::addColumn<bool>("leftCurve");
  QTest::addColumn<bool>("zones");
  QTest::addColumn<QStringList>("left");
  QTest::addColumn<QStringList>("right");
  // Fuel set x 1, 2, 3 with values 0, 1, 2 and y 12.5, 3, 4; zone set x 5, 6.
  QTest::newRow("fuel set: discharge, charge, bare marker")
      << true << false
      << QStringList{"1 discharge  12.5 l #800000", "2 charge  3 l #008000", "3  none"} << QStringList{};
  QTest::newRow("zone set on both plots, no zone unlabelled in red")
      << true << true << QStringList{"5 Нет зоны #ff0000", "6 Zone A #000080"}
      << QStringList{"5 Нет зоны #ff0000", "6 Zone A #000080"};
  // The right plot does have a curve here, but replot draws markers only after a left curve.
  QTest::newRow("zone set without a left curve: no markers") << false << true << QStringList{} << QStringList{};
}

void TestReportChart::markers() {
  QFETCH(bool, leftCurve);
  QFETCH(bool, zones);
  QFETCH(QStringList, left);
  QFETCH(QStringList, right);
  // The left curve is the one condition that varies; the right curve below is added in every row
  // to show that it does not count.
  if (leftCurve)
    plot->addCurveOnLeftPlot(1, {0, 10}, {0, 10}, QStringLiteral("c"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->addCurveOnRightPlot(1, {0, 10}, {0, 10}, QStringLiteral("r"), Qt::red, QwtPlotCurve::Lines, 1);
  // An earlier set of the id is ignored.
  plot->addMarker(1, {9}, {9}, QVector<double>{1});
  // The element type of the last vector picks the addMarker overload, so it is spelled out in both
  // branches.
  if (zones)
    plot->addMarker(1, {5, 6}, {0, 0}, QVector<QString>{QStringLiteral("Нет зоны"), QStringLiteral("Zone A")});
  else
    plot->addMarker(1, {1, 2, 3}, {12.5, 3, 4}, QVector<double>{0, 1, 2});
  plot->replot(1);
  // The label of "Нет зоны" is empty: the line reads "5  #ff0000" then.
  for (QString& l : left)
    l.replace(QStringLiteral(" Нет зоны "), QStringLiteral("  "));
  for (QString& l : right)
    l.replace(QStringLiteral(" Нет зоны "), QStringLiteral("  "));
  // The lists are compared in order, which works because markers are attached in the order of
  // their vectors.
  QCOMPARE(markerLines(plot->leftPlot()), left);
  QCOMPARE(markerLines(plot->rightPlot()), right);
}

void TestReportChart::hiddenRightPlot() {
  // The chart is never shown in this test, so replot has to tell an explicitly hidden plot from
  // one that is merely not on screen yet.
  plot->setRightVisible(false);
  plot->addCurveOnLeftPlot(1, {0, 10}, {0, 10}, QStringLiteral("l"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->addCurveOnRightPlot(1, {0, 10}, {0, 10}, QStringLiteral("r"), Qt::red, QwtPlotCurve::Lines, 1);
  plot->addMarker(1, {5}, {0}, QVector<QString>{QStringLiteral("Zone")});
  plot->replot(1);
  QVERIFY(curveTitles(plot->rightPlot()).isEmpty());
  // drawMarkers does not ask about visibility, so the zone marker reaches the hidden plot although
  // its curve does not.
  QCOMPARE(markerLines(plot->rightPlot()), QStringList{"5 Zone #000080"});
}

// The format column holds the enum value as an int: 0 for numbers, 1 for date and time.
void TestReportChart::axisLabels_data() {
  QTest::addColumn<int>("format");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("label");
  QTest::newRow("number keeps its fraction") << 0 << 2.9 << "2.9";
  QTest::newRow("negative number") << 0 << -3.7 << "-3.7";
  // Six significant digits: 1234567 becomes 1.23457e+06.
  QTest::newRow("large number in short form") << 0 << 1234567.0 << "1.23457e+06";
  // 31536000 is 365 * 86400, and 1970 was not a leap year, so the label falls on the next New
  // Year's midnight.
  QTest::newRow("one year after the epoch") << 1 << 31536000.0 << "01.01.71 00:00";
  // 3659.9 s is 01:00:59.9. Rounding up to 3660 would show 01:01, so the row tells truncation from
  // rounding.
  QTest::newRow("fraction of a second truncated") << 1 << 3659.9 << "01.01.70 01:00";
  // 2147483647 s after the epoch is 03:14:07 on 19.01.2038; the label leaves out the seconds.
  QTest::newRow("largest double clamped to 2^31 - 1") << 1 << std::numeric_limits<double>::max() << "19.01.38 03:14";
  QTest::newRow("not a number as 0") << 1 << std::numeric_limits<double>::quiet_NaN() << "01.01.70 00:00";
}

void TestReportChart::axisLabels() {
  QFETCH(int, format);
  QFETCH(double, value);
  QFETCH(QString, label);
  QCOMPARE(TimeScaleDraw::labelText(format, value), label);
  const TimeScaleDraw draw{TimeScaleDraw::AxisFormat(format)};
  // The scale draw has to give the same text as the static function, since the axis asks the
  // object for its labels.
  QCOMPARE(draw.label(value).text(), label);
}

// Midnight of 15.11.2023 UTC; the ticks' expected times are worked from it by hand.
constexpr double kDay = 1700006400;
// Doubles like the axis values; whole seconds of this size are held exactly, so sums of them can
// be compared without a tolerance.
constexpr double kH = 3600, kMin = 60;

// Each row expects the finest step whose ticks still fit maxTicks, and ticks on round clock times
// instead of at the start of the range. The minor count leaves out the positions a major tick
// already takes.
void TestReportChart::timeTicks_data() {
  QTest::addColumn<double>("from");
  QTest::addColumn<double>("to");
  QTest::addColumn<int>("maxTicks");
  QTest::addColumn<double>("step");
  QTest::addColumn<QStringList>("major");
  QTest::addColumn<int>("minors");
  // 06:16 to 12:16, at most 10: half hours would be 12 (06:30 to 12:00), whole hours are 6,
  // from 07:00 to 12:00; minor ticks a quarter hour apart: 06:30 and 06:45 before 07:00, three
  // in each of the 5 hours between, 12:15 after 12:00: 2 + 15 + 1 = 18.
  QTest::newRow("6 h on whole hours") << kDay + 6 * kH + 16 * kMin << kDay + 12 * kH + 16 * kMin << 10 << kH
                                      << QStringList{"07:00", "08:00", "09:00", "10:00", "11:00", "12:00"} << 18;
  // A whole day, at most 16: hours would be 25, two hours are 13 (00:00 to 24:00); half-hour
  // minor ticks, 3 in each of the 12 steps: 36.
  QTest::newRow("24 h on even hours") << kDay << kDay + 24 * kH << 16 << 2 * kH
                                      << QStringList{"00:00", "02:00", "04:00", "06:00", "08:00", "10:00", "12:00",
                                                     "14:00", "16:00", "18:00", "20:00", "22:00", "00:00"}
                                      << 36;
  // 06:03 to 06:28, at most 8: minutes 26, two minutes 13, five minutes 5 (06:05 to 06:25);
  // each other minute is a minor tick: 06:03, 06:04, 4 x 4 between, 06:26 to 06:28: 21.
  QTest::newRow("25 min on five minutes") << kDay + 6 * kH + 3 * kMin << kDay + 6 * kH + 28 * kMin << 8 << 5 * kMin
                                          << QStringList{"06:05", "06:10", "06:15", "06:20", "06:25"} << 21;
  // 15.11 10:00 to 22.11 10:00, at most 10: half days 14, days 7 (16.11 to 22.11 midnight);
  // minor ticks 6 h apart: 12:00 and 18:00 before the first, 3 in each of 6 days, 06:00 after.
  QTest::newRow("a week on midnights") << kDay + 10 * kH << kDay + 7 * 24 * kH + 10 * kH << 10 << 24 * kH
                                       << QStringList{"16.11 00:00", "17.11 00:00", "18.11 00:00", "19.11 00:00",
                                                      "20.11 00:00", "21.11 00:00", "22.11 00:00"}
                                       << 6 * 3 + 2 + 1;
  // Ten seconds at most 100: whole seconds, 11 of them.
  QTest::newRow("10 s on seconds") << kDay << kDay + 10 << 100 << 1.0
                                   << QStringList{"00:00:00", "00:00:01", "00:00:02", "00:00:03", "00:00:04", "00:00:05",
                                                  "00:00:06", "00:00:07", "00:00:08", "00:00:09", "00:00:10"}
                                   << 0;
  // Without any width there is nothing to divide: a step of 0 and no ticks, the same as for a
  // reversed range.
  QTest::newRow("empty range: none") << kDay << kDay << 10 << 0.0 << QStringList() << 0;
  QTest::newRow("reversed range: none") << kDay + kH << kDay << 10 << 0.0 << QStringList() << 0;
}

void TestReportChart::timeTicks() {
  QFETCH(double, from);
  QFETCH(double, to);
  QFETCH(int, maxTicks);
  QFETCH(double, step);
  QFETCH(QStringList, major);
  QFETCH(int, minors);
  const TimeScaleDraw::Ticks ticks = TimeScaleDraw::timeTicks(from, to, maxTicks);
  QCOMPARE(ticks.step, step);
  QStringList got;
  // The texts show just enough to tell neighbouring ticks apart: the date for steps of a day or
  // more, seconds for steps under a minute.
  const QString format = step >= 24 * kH ? QStringLiteral("dd.MM hh:mm") : step < kMin ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
  for (double t : ticks.major)
    got << QDateTime::fromSecsSinceEpoch(qint64(t)).toString(format);
  QCOMPARE(got, major);
  QCOMPARE(ticks.minor.size(), minors);
  // The count alone would not notice a minor tick outside the range or on top of a major one.
  for (double t : ticks.minor)
    QVERIFY(t >= from && t <= to && !ticks.major.contains(t));
}

void TestReportChart::drawnTimeAxis() {
  // 06:16 to 12:16 on a chart: the drawn axis has its ticks on whole hours, none at 06:16.
  plot->setFormat(TimeScaleDraw::DateTime);
  plot->addCurveOnLeftPlot(3, V{kDay + 6 * kH + 16 * kMin, kDay + 12 * kH + 16 * kMin}, V{10, 20}, QStringLiteral("c"), Qt::red,
                           QwtPlotCurve::Lines, 1);
  plot->replot(3);
  const QList<double> ticks = plot->leftPlot()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
  // Without this check an axis with no ticks would pass, as the loop below would have nothing to
  // compare.
  QVERIFY(!ticks.isEmpty());
  // The canvas width is not fixed here, so the step may be one hour or several; the remainder is 0
  // for any of them, as kDay is a midnight.
  for (double t : ticks)
    QCOMPARE(std::fmod(t - kDay, kH), 0.0);
  QCOMPARE(range(plot->leftPlot(), QwtPlot::xBottom),
           QStringLiteral("%1..%2").arg(kDay + 6 * kH + 16 * kMin).arg(kDay + 12 * kH + 16 * kMin));
}

void TestReportChart::ticksFollowTheWidth() {
  // A day on a canvas over 1 000 px wide: a label per 40 px allows 25 or more, hours give 25.
  // Narrowed to a canvas of 360 to 439 px (9 or 10 labels): 2 h would be 13, 3 h give 9.
  plot->setFormat(TimeScaleDraw::DateTime);
  plot->addCurveOnLeftPlot(3, V{kDay, kDay + 24 * kH}, V{10, 20}, QStringLiteral("c"), Qt::red, QwtPlotCurve::Lines, 1);
  // With the right plot hidden the left one gets the full width, which the expected tick counts
  // rely on.
  plot->setRightVisible(false);
  plot->resize(1500, 500);
  plot->show();
  // The canvas has its final width only after the window is laid out and exposed; before that the
  // ticks would be worked out for another width.
  QVERIFY(QTest::qWaitForWindowExposed(plot.data()));
  plot->replot(3);
  // Reads the axis anew on each call, so the waiting comparisons below see the ticks change.
  auto majors = [this] { return plot->leftPlot()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick); };
  QTRY_COMPARE(majors().size(), 25);
  QVERIFY(plot->leftPlot()->canvas()->width() >= 1000);
  QCOMPARE(majors().value(1) - majors().value(0), kH);
  // The chart 440 px wide: its frames, margins and value axis leave the canvas about 370.
  plot->resize(440, 500);
  // No replot(id) is called after narrowing: the new ticks come from the event filter on the
  // canvas. The resize may be delivered later, hence the waiting comparison.
  QTRY_COMPARE(majors().size(), 9);
  const int canvas = plot->leftPlot()->canvas()->width();
  // Keeps the expected count meaningful: with fonts or frames that leave another width, a
  // different step could be right, and the message then shows the width found.
  QVERIFY2(canvas >= 360 && canvas < 440, qPrintable(QString::number(canvas)));
  QCOMPARE(majors().value(1) - majors().value(0), 3 * kH);
}

void TestReportChart::axisTitles() {
  // The right title is left at its null default, so the right axis takes the left text.
  plot->setAxisTitles(QStringLiteral("Time"), QStringLiteral("Fuel level, l"));
  QCOMPARE(plot->leftPlot()->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time"));
  QCOMPARE(plot->leftPlot()->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Fuel level, l"));
  QCOMPARE(plot->rightPlot()->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Fuel level, l"));
  plot->setAxisTitles(QStringLiteral("Time"), QStringLiteral("Speed, km/h"), QStringLiteral("Fuel level, l"));
  QCOMPARE(plot->rightPlot()->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Fuel level, l"));
}

void TestReportChart::trackerTexts_data() {
  QTest::addColumn<int>("format");
  QTest::addColumn<QPointF>("p0");
  QTest::addColumn<QPointF>("p1");  // (nan, nan): no drag
  QTest::addColumn<QString>("text");
  // No real drag has a NaN coordinate, so it can mark the rows that test the text for a single
  // point.
  const QPointF none(qQNaN(), qQNaN());
  // Truncation goes towards zero: 5.7 gives 5 and -2.9 gives -2, where rounding down would give
  // -3.
  QTest::newRow("number: x and y truncated") << 0 << QPointF(5.7, -2.9) << none << "x=5, y=-2";
  QTest::newRow("time: time of day of the second") << 1 << QPointF(3600.7, 1) << none << "x=01:00:00, y=1";
  // 5400 s = 1.5 h; 30 / 5400 * 3600 = 20 per hour.
  QTest::newRow("time drag: hours and slope per hour")
      << 1 << QPointF(100, 10) << QPointF(5500, 40) << "∂x=1.5h, ∂y=30\n∂y/∂x=20";
  // The same drag as in the time row, but the slope stays per unit of x: 30 / 5400 = 0.00555556,
  // without the factor 3600.
  QTest::newRow("number drag: 30 / 5400") << 0 << QPointF(100, 10) << QPointF(5500, 40) << "∂x=5400, ∂y=30\n∂y/∂x=0.00555556";
  // 360000 / 3600 = 100 hours; with two significant digits this prints as 1e+02.
  QTest::newRow("100 hours in two digits") << 1 << QPointF(0, 0) << QPointF(360000, 0) << "∂x=1e+02h, ∂y=0\n∂y/∂x=0";
  // The drag is 0.5 wide, which counts as 0, so the slope is 7 / 0, infinity in floating point.
  QTest::newRow("no width: infinite slope") << 0 << QPointF(1, 0) << QPointF(1.5, 7) << "∂x=0, ∂y=7\n∂y/∂x=inf";
}

void TestReportChart::trackerTexts() {
  QFETCH(int, format);
  QFETCH(QPointF, p0);
  QFETCH(QPointF, p1);
  QFETCH(QString, text);
  // NaN is unequal even to itself, so comparing with the marker point would never match; only
  // qIsNaN finds these rows.
  const QString got = qIsNaN(p1.x()) ? Zoomer::pointText(format, p0) : Zoomer::dragText(format, p0, p1);
  QCOMPARE(got, text);
}

void TestReportChart::optionsDialog() {
  PlotOption* o = plot->optionsDialog();
  // Both values differ from the sliders' starting 90 and 0; setting an unchanged value would emit
  // no signal and rotate nothing.
  o->SliderX->setValue(45);
  o->SliderY->setValue(30);
  for (QwtPlot* p : {plot->leftPlot(), plot->rightPlot()}) {
    QCOMPARE(p->axisScaleDraw(QwtPlot::xBottom)->labelRotation(), -45.0);
    QCOMPARE(p->axisScaleDraw(QwtPlot::yLeft)->labelRotation(), -30.0);
    QCOMPARE(p->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);
  }
  // A click is needed, not setChecked: Plot is connected to clicked, which only a user action or
  // click() emits.
  o->checkGrid->click();
  for (QwtPlot* p : {plot->leftPlot(), plot->rightPlot()})
    QVERIFY(p->itemList(QwtPlotItem::Rtti_PlotGrid).isEmpty());
  o->checkGrid->click();
  // Exactly one grid again: the detached object is attached once more and no second one is added.
  QCOMPARE(plot->leftPlot()->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);
  // A double click with the left button opens the dialog.
  plot->show();
  // The dialog is a window of its own, so showing its parent chart does not show it too.
  QVERIFY(!o->isVisible());
  QTest::mouseDClick(plot.data(), Qt::LeftButton);
  QVERIFY(o->isVisible());
}

void TestReportChart::picture() {
  plot->resize(700, 320);
  plot->show();
  // The picture is grabbed from the laid-out content widget, so the window has to be on screen at
  // its final size first.
  QVERIFY(QTest::qWaitForWindowExposed(plot.data()));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("chart.png"));
  plot->scrin(file);
  const QImage image(file);
  QVERIFY(!image.isNull());
  // Fitted into 1280 x 800 with the aspect kept: one side reaches its bound, the other within it.
  QVERIFY(image.width() == 1280 || image.height() == 800);
  QVERIFY(image.width() <= 1280 && image.height() <= 800);
  // The content widget is private and is found by the object name that buildForm gives it;
  // renaming it there breaks this lookup.
  const QSize grabbed = plot->findChild<QWidget*>(QStringLiteral("wdt"))->size();
  // Scaled sides are rounded to whole pixels, so the two aspect ratios agree only within a small
  // tolerance.
  QVERIFY(qAbs(double(image.width()) / image.height() - double(grabbed.width()) / grabbed.height()) < 0.01);
}

// Supplies main with the application object the widgets need. The moc output is included after it
// because the test class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestReportChart)
#include "tst_report_chart.moc"
