// The bottom-axis labels of the report chart: plain numbers or local date and time of Unix seconds.
#pragma once

#include <QList>
#include <qwt_scale_draw.h>

class TimeScaleDraw : public QwtScaleDraw {
 public:
  enum AxisFormat { Number = 0, DateTime = 1 };

  explicit TimeScaleDraw(AxisFormat format = DateTime);
  ~TimeScaleDraw() override;

  void setFormat(AxisFormat format);
  int getFormat() const;
  QwtText label(double value) const override;

  // The label text of a value: Number as QString::number, DateTime as "dd.MM.yy hh:mm" of the
  // value truncated to Unix seconds (clamped into 32 bits, NaN as 0).
  static QString labelText(int format, double value);
  // A double truncated toward zero into the int range; NaN gives 0.
  static int clampToInt(double value);

  // Round ticks of a local-time axis over [from, to] (Unix seconds): the smallest step of 1, 2, 5,
  // 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1, 2, 7 days that gives at most
  // maxTicks (2 or more) major ticks, each on a multiple of the step in local wall time (whole
  // hours, local midnights); minor ticks between them at a round fraction of the step. An empty
  // or reversed range, or one past 7-day steps, gives no ticks (step 0).
  struct Ticks {
    double step = 0;
    QList<double> major;
    QList<double> minor;
  };
  static Ticks timeTicks(double from, double to, int maxTicks);

 private:
  int m_format;
};
