// The report chart: a left and a right plot that show, for one object at a time, the curves and
// marker sets the chart reports stored per object id. Adding data draws nothing; replot(id) draws.
// The axis ranges are common to both plots and span everything added since the last clear().
#pragma once

#include <QColor>
#include <QMultiMap>
#include <QVector>
#include <QWidget>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include "plugins/Report/views/timescaledraw.h"

class PlotOption;
class QwtPlot;
class QwtPlotGrid;
class QScrollArea;
class Zoomer;

class Plot : public QWidget {
  Q_OBJECT
 public:
  struct Curve {
    QString title;
    QVector<double> y;
    QVector<double> x;
    QColor color;
    double width = 1;
    QwtPlotCurve::CurveStyle style = QwtPlotCurve::Lines;
  };
  struct curveMaker {
    QVector<double> x;
    QVector<double> y;
    QVector<double> values;   // fuel set: 1 charge, 0 discharge
    QVector<QString> labels;  // zone set: the zone texts
  };

  explicit Plot(QWidget* parent = nullptr);
  ~Plot() override;

  void addCurveOnLeftPlot(int id, QVector<double> x, QVector<double> y, QString title, QColor color,
                          QwtPlotCurve::CurveStyle style, double width);
  void addCurveOnRightPlot(int id, QVector<double> x, QVector<double> y, QString title, QColor color,
                           QwtPlotCurve::CurveStyle style, double width);
  void addMarker(int id, QVector<double> x, QVector<double> y, QVector<QString> labels);
  void addMarker(int id, QVector<double> x, QVector<double> y, QVector<double> values);
  void clear();
  void replot(int id);
  void setFormat(TimeScaleDraw::AxisFormat format);
  // The axis titles with their units ("Fuel level, l"); right empty-null: the left one.
  void setAxisTitles(const QString& bottom, const QString& left, const QString& right = QString());
  void setRightVisible(bool visible);
  // Saves the two plots as a picture fitted into 1280 x 800.
  void scrin(QString fileName);

  // Test seams: the plots, the options dialog and the stored extents.
  QwtPlot* leftPlot() const;
  QwtPlot* rightPlot() const;
  PlotOption* optionsDialog() const;
  QRectF extents() const;  // x from minX to maxX, y from minY to maxY
  // The axis range drawn for stored extents: an empty or inverted one becomes 0..1.
  static QPair<double, double> axisRange(double min, double max);

 public slots:
  void setAxisXRotation(int value);
  void setAxisYRotation(int value);
  void setGrid(bool val);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildForm();
  void widen(const QVector<double>& x, const QVector<double>& y);
  void removeItems();
  void attachCurve(QwtPlot* plot, const Curve& curve);
  void drawMarkers(const curveMaker& set);
  // The time axis: round local-time ticks for a canvas `width` px wide.
  static QwtScaleDiv timeScale(double from, double to, int width);

  QMultiMap<int, Curve> leftCurves;
  QMultiMap<int, Curve> rightCurves;
  QMultiMap<int, curveMaker> markers;
  TimeScaleDraw* scaleDrawLeft;
  TimeScaleDraw* scaleDrawRight;
  Zoomer* zoomerLeft = nullptr;
  Zoomer* zoomerRight = nullptr;
  double maxX = 0.0, maxY = 0.0;
  double minX, minY;
  int rotationX = 90, rotationY = 0;
  PlotOption* options;
  QwtPlotGrid* gridLeft;
  QwtPlotGrid* gridRight;
  QScrollArea* scrollArea = nullptr;
  QWidget* wdt = nullptr;
  QwtPlot* qwtPlotLeft = nullptr;
  QwtPlot* qwtPlotRight = nullptr;
};
