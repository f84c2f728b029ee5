#include "plugins/Player/mtoolbar.h"

mToolBar::mToolBar(QWidget* parent) : QToolBar(parent) {}

void mToolBar::resizeEvent(QResizeEvent* event)
{
    emit OnResizeEvent(event);
}
