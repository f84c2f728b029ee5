// The chart's zoomer: see zoomer.h.
#include "plugins/Report/views/zoomer.h"

#include "plugins/Report/views/timescaledraw.h"

#include <QDateTime>
#include <QPen>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>

#include <cstdlib>

// The last argument makes the base class replot first, so that scale changes still pending are in
// force when the zoom base is taken from the axes.
Zoomer::Zoomer(int xAxis, int yAxis, QWidget* canvas) : QwtPlotZoomer(xAxis, yAxis, canvas, true) {
  // A press, drag and release selects a rectangle by two corner points, the pair trackerTextF
  // looks for.
  setStateMachine(new QwtPickerDragRectMachine);
  setTrackerMode(QwtPicker::AlwaysOn);
  setRubberBand(QwtPicker::RectRubberBand);
  setRubberBandPen(QPen(QBrush(Qt::black), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
  setTrackerPen(QPen(QBrush(Qt::darkRed), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  // The zoomer reads MouseSelect2 as back to the full view and MouseSelect3 as one zoom step back.
  setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
  setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
}

Zoomer::~Zoomer() = default;

QString Zoomer::pointText(int format, const QPointF& pos) {
  const int x = TimeScaleDraw::clampToInt(pos.x());
  const QString xs = format == TimeScaleDraw::DateTime
                         ? QDateTime::fromSecsSinceEpoch(x).toString(QStringLiteral("'x='hh:mm:ss"))
                         : QStringLiteral("x=%1").arg(x);
  return QStringLiteral("%1, %2").arg(xs, QStringLiteral("y=%1").arg(TimeScaleDraw::clampToInt(pos.y())));
}

// The differences are absolute, so the drag's direction does not matter. On a time axis, a drag of
// 5400 s by 30 gives dx 1.5 h and a slope of 30 / 5400 * 3600 = 20 per hour.
QString Zoomer::dragText(int format, const QPointF& p0, const QPointF& p1) {
  const int dx = std::abs(TimeScaleDraw::clampToInt(p0.x() - p1.x()));
  const int dy = std::abs(TimeScaleDraw::clampToInt(p0.y() - p1.y()));
  QString xs, slope;
  if (format == TimeScaleDraw::DateTime) {
    xs = QStringLiteral("∂x=%1").arg(dx / 3600.0, 0, 'g', 2) + tr("h");
    slope = QStringLiteral("\n∂y/∂x=%1").arg(double(dy) / dx * 3600);
  } else {
    xs = QStringLiteral("∂x=%1").arg(double(dx));
    slope = QStringLiteral("\n∂y/∂x=%1").arg(double(dy) / dx);
  }
  return QStringLiteral("%1, %2").arg(xs, QStringLiteral("∂y=%1").arg(dy)) + slope;
}

QwtText Zoomer::trackerTextF(const QPointF& pos) const {
  const QwtPlot* p = plot();
  // Without a plot, or with another kind of scale draw on the bottom axis, x is shown as a plain
  // number.
  const auto* draw = p ? dynamic_cast<const TimeScaleDraw*>(p->axisScaleDraw(QwtPlot::xBottom)) : nullptr;
  const int format = draw ? draw->getFormat() : TimeScaleDraw::Number;
  const QPolygon points = selection();
  // The selection is in canvas pixels, so both corners are converted to axis values; pos already
  // comes in those.
  if (points.size() == 2)
    return QwtText(dragText(format, invTransform(points.at(0)), invTransform(points.at(1))));
  return QwtText(pointText(format, pos));
}
