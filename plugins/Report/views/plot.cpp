// The report chart: see plot.h.
#include "plugins/Report/views/plot.h"

#include "plugins/Report/views/plotoption.h"
#include "plugins/Report/views/zoomer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>

#include <cmath>
#include <limits>

namespace {

// Keeps curves and marker sets under an object id and turns one id's data into Qwt items on
// request. Adding a curve stores it and stretches the extents shared by both plots; replot(id)
// then deletes the items on show, creates new ones from the stored data, sets both axes and resets
// the zoom. The stored data outlives each drawing until clear() empties it. The minima start at
// the largest double, so the first point added lowers them.
const double kLargest = std::numeric_limits<double>::max();

QPen linePen(Qt::GlobalColor color, double width, Qt::PenStyle style) {
  return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The marker comes back unattached: the caller owns it until attach() hands it to a plot, which
// deletes it later.
QwtPlotMarker* verticalMarker(double x, double y, Qt::Alignment align, const QPen& pen) {
  auto* m = new QwtPlotMarker;
  m->setValue(x, y);
  m->setLineStyle(QwtPlotMarker::VLine);
  m->setLabelAlignment(align);
  m->setLabelOrientation(Qt::Vertical);
  m->setLinePen(pen);
  return m;
}

}  // namespace

Plot::Plot(QWidget* parent)
    : QWidget(parent), minX(kLargest), minY(kLargest) {
  // The form comes first, because the grids, legends, scale draws and zoomers below all need the
  // two plots it creates.
  buildForm();
  scaleDrawLeft = new TimeScaleDraw(TimeScaleDraw::DateTime);
  scaleDrawRight = new TimeScaleDraw(TimeScaleDraw::DateTime);
  options = new PlotOption(this);
  connect(options->SliderX, &QSlider::valueChanged, this, &Plot::setAxisXRotation);
  connect(options->SliderY, &QSlider::valueChanged, this, &Plot::setAxisYRotation);
  connect(options->checkGrid, &QCheckBox::clicked, this, &Plot::setGrid);
  gridLeft = new QwtPlotGrid;
  gridRight = new QwtPlotGrid;
  setGrid(true);
  qwtPlotLeft->insertLegend(new QwtLegend(this), QwtPlot::BottomLegend, -1.0);
  qwtPlotRight->insertLegend(new QwtLegend(this), QwtPlot::BottomLegend, -1.0);
  QFont axisFont(QStringLiteral("Arial"), 7, 60);
  const QList<QwtPlot*> plots{qwtPlotLeft, qwtPlotRight};
  for (QwtPlot* p : plots) {
    p->setAxisFont(QwtPlot::yLeft, axisFont);
    p->setAxisFont(QwtPlot::xBottom, axisFont);
  }
  // An axis takes ownership of its scale draw, so each plot needs an object of its own, and
  // setFormat has to keep the two alike.
  qwtPlotLeft->setAxisScaleDraw(QwtPlot::xBottom, scaleDrawLeft);
  qwtPlotRight->setAxisScaleDraw(QwtPlot::xBottom, scaleDrawRight);
  for (QwtPlot* p : plots)
    p->setAxisLabelRotation(QwtPlot::xBottom, -rotationX);
  zoomerLeft = new Zoomer(QwtPlot::xBottom, QwtPlot::yLeft, qwtPlotLeft->canvas());
  zoomerRight = new Zoomer(QwtPlot::xBottom, QwtPlot::yLeft, qwtPlotRight->canvas());
  zoomerLeft->setZoomBase(true);
  zoomerRight->setZoomBase(true);
  setAttribute(Qt::WA_TranslucentBackground);
  for (QwtPlot* p : plots) {
    p->setCanvasBackground(Qt::white);
    // This limits the ticks Qwt works out itself for a number axis. A time axis gets its ticks
    // from timeScale, whose own upper bound is also 40.
    p->setAxisMaxMajor(QwtPlot::xBottom, 40);
    p->setAxisMaxMinor(QwtPlot::xBottom, 5);
    p->setAxisLabelAlignment(QwtPlot::xBottom, Qt::AlignLeft);
  }
  // The time ticks follow the canvas width: re-divided when it is laid out or resized.
  for (QwtPlot* p : plots)
    p->canvas()->installEventFilter(this);
  // Zooming one plot zooms the other to the same rectangle.
  connect(zoomerLeft, &QwtPlotZoomer::zoomed, zoomerRight, QOverload<const QRectF&>::of(&QwtPlotZoomer::zoom));
  // The two connections form a loop that ends by itself: QwtPlotZoomer::zoom ignores a rectangle
  // equal to the current one, so the echo goes no further.
  connect(zoomerRight, &QwtPlotZoomer::zoomed, zoomerLeft, QOverload<const QRectF&>::of(&QwtPlotZoomer::zoom));
}

// Runs before the base destructor destroys the child widgets, so the zoomers go while their
// canvases still exist.
Plot::~Plot() {
  delete zoomerLeft;
  delete zoomerRight;
}

void Plot::buildForm() {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("Plot"));
  resize(637, 300);
  setMinimumHeight(300);
  setWindowTitle(QStringLiteral("Form"));
  auto* outer = new QGridLayout(this);
  outer->setObjectName(QStringLiteral("gridLayout_3"));
  scrollArea = new QScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  // The scroll area stretches wdt to its viewport, so the geometry set on wdt below is no more
  // than a starting size.
  scrollArea->setWidgetResizable(true);
  wdt = new QWidget;
  wdt->setObjectName(QStringLiteral("wdt"));
  wdt->setAutoFillBackground(true);
  wdt->setGeometry(0, 0, 615, 278);
  auto* grid = new QGridLayout(wdt);
  grid->setObjectName(QStringLiteral("gridLayout"));
  qwtPlotLeft = new QwtPlot(wdt);
  qwtPlotLeft->setObjectName(QStringLiteral("qwtPlotLeft"));
  qwtPlotRight = new QwtPlot(wdt);
  qwtPlotRight->setObjectName(QStringLiteral("qwtPlotRight"));
  for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight}) {
    p->setAutoFillBackground(false);
    // A plot asks for its size hint as its least (canvas room for every tick), which pushed the
    // time labels and the legend out of the scroll area's sight at the page's size: the least
    // is what its axes and legend need, the rest it takes when there is room.
    p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    p->setProperty("propertiesDocument", QString());
  }
  grid->addWidget(qwtPlotLeft, 1, 0);
  grid->addWidget(qwtPlotRight, 1, 1);
  scrollArea->setWidget(wdt);
  outer->addWidget(scrollArea, 0, 0);
}

QwtPlot* Plot::leftPlot() const { return qwtPlotLeft; }
QwtPlot* Plot::rightPlot() const { return qwtPlotRight; }
PlotOption* Plot::optionsDialog() const { return options; }
// With y growing downwards in QRectF, top() is minY and bottom() is maxY. Before any point is
// added the left edge is the largest double and the width is negative, so pass the values through
// axisRange before drawing.
QRectF Plot::extents() const { return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)); }

// Points beyond the shorter vector are ignored. The maxima start at 0, so all-negative data leaves
// them at 0: y of -4 and -2 gives -4.4 to 0. The x range gets no margin.
void Plot::widen(const QVector<double>& x, const QVector<double>& y) {
  const int n = qMin(x.size(), y.size());
  for (int i = 0; i < n; ++i) {
    maxX = qMax(maxX, x[i]);
    minX = qMin(minX, x[i]);
    maxY = qMax(maxY, y[i]);
    minY = qMin(minY, y[i]);
  }
  // A margin below a negative minimum; the rule runs on every call, so margins compound.
  if (minY > 0)
    minY = 0;
  else
    minY *= 1.1;
}

void Plot::addCurveOnLeftPlot(int id, QVector<double> x, QVector<double> y, QString title, QColor color,
                              QwtPlotCurve::CurveStyle style, double width) {
  widen(x, y);
  // Curve lists y before x, the reverse of the parameters. Both are vectors of double, so a swap
  // here would compile unnoticed.
  leftCurves.insert(id, Curve{title, y, x, color, width, style});
}

void Plot::addCurveOnRightPlot(int id, QVector<double> x, QVector<double> y, QString title, QColor color,
                               QwtPlotCurve::CurveStyle style, double width) {
  widen(x, y);
  rightCurves.insert(id, Curve{title, y, x, color, width, style});
}

void Plot::addMarker(int id, QVector<double> x, QVector<double> y, QVector<QString> labels) {
  markers.insert(id, curveMaker{x, y, {}, labels});
}

void Plot::addMarker(int id, QVector<double> x, QVector<double> y, QVector<double> values) {
  // The empty vector tells the two kinds of set apart: drawMarkers treats a set with values as
  // fuel events and one without as zones.
  markers.insert(id, curveMaker{x, y, values, {}});
}

// The true flag deletes the items as well as detaching them. Only curves and markers go; grids and
// legends stay attached. No member points at a curve or marker, so nothing is left dangling.
void Plot::removeItems() {
  for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight}) {
    p->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
    p->detachItems(QwtPlotItem::Rtti_PlotMarker, true);
  }
}

void Plot::clear() {
  removeItems();
  // The chart is shared by the reports: the next one's axes say nothing of the last one's.
  setAxisTitles(QString(), QString(), QString());
  leftCurves.clear();
  rightCurves.clear();
  markers.clear();
  // Back to the constructor's values, or the next report's axes would still span the old data.
  // Axis format, label rotation, grid and right plot visibility are kept.
  maxX = maxY = 0.0;
  minX = minY = kLargest;
}

void Plot::attachCurve(QwtPlot* plot, const Curve& c) {
  auto* curve = new QwtPlotCurve(c.title);
  curve->setStyle(c.style);
  // The same cut as in widen, so every point drawn has been counted in the axis range.
  const int n = qMin(c.x.size(), c.y.size());
  curve->setSamples(c.x.mid(0, n), c.y.mid(0, n));
  curve->setPen(QPen(QBrush(c.color), c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  curve->attach(plot);
}

// Fuel events go to the left plot only, zones to both. Either way the shortest vector limits how
// many markers are made.
void Plot::drawMarkers(const curveMaker& set) {
  if (!set.values.isEmpty()) {
    const int n = qMin(qMin(set.x.size(), set.y.size()), set.values.size());
    for (int i = 0; i < n; ++i) {
      QwtPlotMarker* m;
      // The values are flags, compared exactly: 1 is a charge, 0 a discharge. Anything else gets a
      // plain marker with no line or label.
      if (set.values[i] == 1 || set.values[i] == 0) {
        const bool charge = set.values[i] == 1;
        m = verticalMarker(set.x[i], set.y[i], Qt::AlignRight | Qt::AlignBottom,
                           linePen(charge ? Qt::darkGreen : Qt::darkRed, 1, Qt::DashDotLine));
        const QString word = charge ? tr("charge ") : tr("discharge ");
        // The word already ends in a space and another is added, so a discharge with y 12.5 reads
        // "discharge  12.5 l" with two spaces.
        m->setLabel(QwtText(word + QLatin1Char(' ') + QStringLiteral("%1").arg(set.y[i]) + QLatin1Char(' ') + tr("l")));
      } else {
        m = new QwtPlotMarker;
        m->setValue(set.x[i], set.y[i]);
      }
      m->attach(qwtPlotLeft);
    }
    return;
  }
  const int n = qMin(qMin(set.x.size(), set.y.size()), set.labels.size());
  for (int i = 0; i < n; ++i) {
    // An exact comparison with the stored text: a label spelled otherwise would get a blue line
    // and show its text.
    const bool noZone = set.labels[i] == QStringLiteral("Нет зоны");
    const QPen pen = linePen(noZone ? Qt::red : Qt::darkBlue, 2, Qt::DashDotLine);
    for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight}) {
      // An item belongs to one plot at a time, so each plot needs a marker of its own.
      QwtPlotMarker* m = verticalMarker(set.x[i], set.y[i], Qt::AlignRight | Qt::AlignTop, pen);
      if (!noZone)
        m->setLabel(QwtText(set.labels[i]));
      m->attach(p);
    }
  }
}

// Untouched extents run from the largest double down to 0, which is inverted and gives 0 to 1. A
// single point at x = 100 gives 100 to 101, so the axis never has zero width.
QPair<double, double> Plot::axisRange(double min, double max) {
  if (!std::isfinite(min) || !std::isfinite(max) || min > max)
    return qMakePair(0.0, 1.0);
  if (min == max)
    return qMakePair(min, min + 1.0);
  return qMakePair(min, max);
}

void Plot::replot(int id) {
  // QMultiMap returns the values of one key newest first, so the curve added last is attached
  // first.
  const QList<Curve> left = leftCurves.values(id);
  const QList<Curve> right = rightCurves.values(id);
  removeItems();
  // Markers depend on this flag: without a left curve for the id, or with the left plot hidden,
  // none are drawn, not even zone markers on the right plot.
  bool leftDrawn = false;
  // isVisibleTo asks whether the plot would show if the chart did, so replot also works before the
  // chart is on screen.
  if (qwtPlotLeft->isVisibleTo(this)) {
    for (const Curve& c : left) {
      attachCurve(qwtPlotLeft, c);
      leftDrawn = true;
    }
    // Only the set added last counts.
    if (leftDrawn && markers.contains(id))
      drawMarkers(markers.value(id));
  }
  if (qwtPlotRight->isVisibleTo(this)) {
    for (const Curve& c : right)
      attachCurve(qwtPlotRight, c);
  }
  // The extents cover all ids added, so changing from one object to another keeps the same axes.
  const auto xr = axisRange(minX, maxX);
  const auto yr = axisRange(minY, maxY);
  for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight}) {
    // A step of 0 lets Qwt choose the tick distance.
    p->setAxisScale(QwtPlot::yLeft, yr.first, yr.second, 0);
    if (scaleDrawLeft->getFormat() == TimeScaleDraw::DateTime)
      p->setAxisScaleDiv(QwtPlot::xBottom, timeScale(xr.first, xr.second, p->canvas()->width()));
    else
      p->setAxisScale(QwtPlot::xBottom, xr.first, xr.second, 0);
  }
  qwtPlotLeft->replot();
  qwtPlotRight->replot();
  // Has to follow the new axis scales: it drops the old zoom stack and takes the ranges now shown
  // as the rectangle that zooming out returns to.
  zoomerLeft->setZoomBase(true);
  zoomerRight->setZoomBase(true);
}

QwtScaleDiv Plot::timeScale(double from, double to, int width) {
  // A label, turned upright, every 40 px at most; a canvas not laid out yet counts as 640 px.
  const int room = width > 0 ? width : 640;
  // A 600 px canvas allows 15 labels and the assumed 640 px allow 16; 60 px would give 1 and is
  // raised to 2, while 4000 px would give 100 and is cut to 40.
  const TimeScaleDraw::Ticks ticks = TimeScaleDraw::timeTicks(from, to, qBound(2, room / 40, 40));
  QwtScaleDiv div(from, to);
  div.setTicks(QwtScaleDiv::MajorTick, ticks.major);
  div.setTicks(QwtScaleDiv::MinorTick, ticks.minor);
  return div;
}

bool Plot::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && scaleDrawLeft->getFormat() == TimeScaleDraw::DateTime) {
    for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight}) {
      if (watched != p->canvas())
        continue;
      // The range shown (a zoom included), ticks for the new width.
      const QwtInterval shown = p->axisInterval(QwtPlot::xBottom);
      const QwtScaleDiv div = timeScale(shown.minValue(), shown.maxValue(), p->canvas()->width());
      // Replotting only when the major ticks differ spares needless drawing, and lets resizes that
      // a replot itself causes die out once the ticks settle.
      if (div.ticks(QwtScaleDiv::MajorTick) != p->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick)) {
        p->setAxisScaleDiv(QwtPlot::xBottom, div);
        p->replot();
      }
    }
  }
  // The event is only observed here; the canvas still has to receive it to resize itself.
  return QWidget::eventFilter(watched, event);
}

void Plot::setAxisTitles(const QString& bottom, const QString& left, const QString& right) {
  QFont font(QStringLiteral("Arial"), 8);
  auto title = [&font](const QString& text) {
    QwtText t(text);
    t.setFont(font);
    return t;
  };
  for (QwtPlot* p : {qwtPlotLeft, qwtPlotRight})
    p->setAxisTitle(QwtPlot::xBottom, title(bottom));
  qwtPlotLeft->setAxisTitle(QwtPlot::yLeft, title(left));
  // Only a null right title falls back to the left one; an empty but non-null string leaves the
  // right axis untitled.
  qwtPlotRight->setAxisTitle(QwtPlot::yLeft, title(right.isNull() ? left : right));
}

// Call it before replot(id): the choice between time ticks and number ticks is made there from
// this format.
void Plot::setFormat(TimeScaleDraw::AxisFormat format) {
  scaleDrawLeft->setFormat(format);
  scaleDrawRight->setFormat(format);
}

// Hiding stops replot from drawing the right plot's curves, but their points still widen the
// shared range and zone markers are still attached to it.
void Plot::setRightVisible(bool visible) { qwtPlotRight->setVisible(visible); }

void Plot::scrin(QString fileName) {
  // Grabs the whole content widget, including what is scrolled out of sight. The smaller ratio
  // decides the scaling: 640 x 300 doubles to 1280 x 600. The null format makes Qt take the file
  // type from the name's suffix.
  const QPixmap shot = wdt->grab();
  shot.scaled(1280, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(fileName, nullptr, 0);
}

void Plot::setAxisXRotation(int value) {
  rotationX = value;
  // Positive angles turn clockwise in Qt, so the negated value makes labels read upwards: 90 on
  // the slider stands them upright.
  qwtPlotLeft->setAxisLabelRotation(QwtPlot::xBottom, -value);
  qwtPlotRight->setAxisLabelRotation(QwtPlot::xBottom, -value);
}

void Plot::setAxisYRotation(int value) {
  rotationY = value;
  qwtPlotLeft->setAxisLabelRotation(QwtPlot::yLeft, -value);
  qwtPlotRight->setAxisLabelRotation(QwtPlot::yLeft, -value);
}

// Detaching does not delete the grids, so the same two objects are attached again when the option
// is switched back on.
void Plot::setGrid(bool val) {
  const QList<QPair<QwtPlotGrid*, QwtPlot*>> grids{{gridLeft, qwtPlotLeft}, {gridRight, qwtPlotRight}};
  for (const auto& g : grids) {
    if (val) {
      g.first->enableXMin(false);
      g.first->setMajorPen(linePen(Qt::black, 0, Qt::DotLine));
      g.first->setMinorPen(linePen(Qt::gray, 0, Qt::DotLine));
      g.first->attach(g.second);
    } else {
      g.first->detach();
    }
  }
  qwtPlotRight->replot();
  qwtPlotLeft->replot();
}

void Plot::mouseDoubleClickEvent(QMouseEvent* event) {
  // The dialog is shown without blocking, so its sliders and check box act on the chart while it
  // stays open.
  if (event->button() == Qt::LeftButton)
    options->setVisible(true);
}
