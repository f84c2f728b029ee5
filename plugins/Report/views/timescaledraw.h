// The bottom-axis labels of the report chart: plain numbers or local date and time of Unix seconds.
#pragma once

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

 private:
  int m_format;
};
