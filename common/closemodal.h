#pragma once

// Ends the modal boxes and dialogs that are open, for a program about to close its main window
// at a server's order (the server update's close command). A modal box runs a loop of its own: a
// window closed inside it would leave the box, and the program, running. Header only.

#include <QApplication>
#include <QWidget>

inline void closeModalWindows(const QWidget* except = nullptr)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w != except && w->isVisible() && w->isModal())
            w->close();
    }
}
