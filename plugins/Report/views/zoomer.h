// The chart's zoomer: rectangle zoom on a plot canvas with a tracker text that shows the point
// under the mouse, or while dragging the extent of the rectangle and the slope across it.
#pragma once

#include <qwt_plot_zoomer.h>

class Zoomer : public QwtPlotZoomer {
 public:
  Zoomer(int xAxis, int yAxis, QWidget* canvas);
  ~Zoomer() override;

  // The tracker texts for an x-axis format (see TimeScaleDraw): at a point, and over a drag.
  static QString pointText(int format, const QPointF& pos);
  static QString dragText(int format, const QPointF& p0, const QPointF& p1);

 protected:
  QwtText trackerTextF(const QPointF& pos) const override;
};
