#pragma once

// Docking an editor or viewer at the bottom of the panel's main window. A dock that is the first
// of an empty bottom area gets only its minimum height, which hides its lists: it is given a
// share of the window instead, leaving the scheme above in sight.

#include <QDockWidget>
#include <QMainWindow>

inline void dockAtBottom(QMainWindow* window, QDockWidget* dock)
{
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->setVisible(true);
    window->resizeDocks({dock}, {window->height() * 2 / 5}, Qt::Vertical);
}
