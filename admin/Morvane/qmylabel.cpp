// QMyLabel: the double-click signal.

#include "admin/Morvane/qmylabel.h"

#include <QMouseEvent>

QMyLabel::QMyLabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {}

void QMyLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressDblKlick();
    QWidget::mouseDoubleClickEvent(event);
}
