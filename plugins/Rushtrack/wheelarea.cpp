/*
 * Reports a purely horizontal wheel turn as horizontal and otherwise the vertical delta, then
 * accepts the event.
 */
#include "plugins/Rushtrack/wheelarea.h"

#include <QWheelEvent>

WheelArea::WheelArea(QQuickItem* parent) : QQuickItem(parent)
{
}

void WheelArea::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    if (d.x() != 0 && d.y() == 0)
        emit horizontalWheel(d.x());
    else
        emit verticalWheel(d.y());
    event->accept();
}
