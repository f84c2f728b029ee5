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

namespace {

// Steps in seconds and their minor divisions.
struct Step {
  qint64 seconds;
  int minors;
};
const Step kSteps[] = {{1, 1},     {2, 2},     {5, 5},     {10, 2},    {15, 3},    {30, 3},    {60, 4},
                       {120, 4},   {300, 5},   {600, 2},   {900, 3},   {1800, 3},  {3600, 4},  {7200, 4},
                       {10800, 3}, {21600, 6}, {43200, 6}, {86400, 4}, {172800, 2}, {604800, 7}};

qint64 offsetAt(qint64 t) { return QDateTime::fromSecsSinceEpoch(t).offsetFromUtc(); }

// The smallest multiple of `step` at or after `wall`, and the largest at or before it.
qint64 ceilTo(qint64 wall, qint64 step) { return wall >= 0 ? (wall + step - 1) / step * step : -((-wall) / step) * step; }
qint64 floorTo(qint64 wall, qint64 step) { return wall >= 0 ? wall / step * step : -((-wall + step - 1) / step) * step; }

}  // namespace

TimeScaleDraw::Ticks TimeScaleDraw::timeTicks(double from, double to, int maxTicks) {
  Ticks ticks;
  if (!std::isfinite(from) || !std::isfinite(to) || !(from < to))
    return ticks;
  maxTicks = qMax(2, maxTicks);
  const qint64 first = qint64(std::ceil(from)), last = qint64(std::floor(to));
  // Local wall time: the ends' own offsets (a daylight-saving change in between moves the
  // ticks after it by the change, as the labels do).
  const qint64 wallFirst = first + offsetAt(first), wallLast = last + offsetAt(last);
  for (const Step& s : kSteps) {
    const qint64 a = ceilTo(wallFirst, s.seconds), b = floorTo(wallLast, s.seconds);
    if (b >= a && (b - a) / s.seconds + 1 > maxTicks)
      continue;
    ticks.step = double(s.seconds);
    const qint64 minorStep = s.seconds / s.minors;
    for (qint64 w = floorTo(wallFirst, s.seconds); w <= wallLast; w += minorStep) {
      const qint64 t = w - offsetAt(w - offsetAt(w));
      if (t < first || t > last)
        continue;
      if (w % s.seconds == 0)
        ticks.major << double(t);
      else
        ticks.minor << double(t);
    }
    return ticks;
  }
  return ticks;
}

QwtText TimeScaleDraw::label(double value) const { return QwtText(labelText(m_format, value)); }
