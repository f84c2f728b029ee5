// The chart's axis labels: see timescaledraw.h.
#include "plugins/Report/views/timescaledraw.h"

#include <QDateTime>

#include <cmath>
#include <limits>

TimeScaleDraw::TimeScaleDraw(AxisFormat format) : m_format(format) {}
TimeScaleDraw::~TimeScaleDraw() = default;

void TimeScaleDraw::setFormat(AxisFormat format) { m_format = format; }
int TimeScaleDraw::getFormat() const { return m_format; }

int TimeScaleDraw::clampToInt(double value) {
  if (std::isnan(value))
    return 0;
  // Converting an out-of-range double to int is undefined; an empty chart once asked for 1.8e308.
  if (value >= double(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (value <= double(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return int(value);
}

QString TimeScaleDraw::labelText(int format, double value) {
  if (format == Number)
    return QString::number(value);
  return QDateTime::fromSecsSinceEpoch(clampToInt(value)).toString(QStringLiteral("dd.MM.yy hh:mm"));
}

QwtText TimeScaleDraw::label(double value) const { return QwtText(labelText(m_format, value)); }
