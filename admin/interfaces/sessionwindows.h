#pragma once

// Ending the windows of an administrator's session at a shared panel: when another administrator
// logs in, each plug-in discards the windows it opened (their rows, versions, kept edits and the
// questions on them go with them; the next opening reads afresh with the new login's rights).

#include <QDockWidget>
#include <QMainWindow>
#include <QWidget>

// Takes window off the screen at once (and out of its dock area) and deletes it from the event
// loop, so that no call of it under way meets a deleted object; pointer is cleared. P is a plain
// or guarded pointer to a widget.
template <class P>
void discardSessionWindow(P& pointer)
{
    QWidget* window = pointer;
    pointer = nullptr;
    if (!window)
        return;
    if (auto* dock = qobject_cast<QDockWidget*>(window)) {
        if (auto* main = qobject_cast<QMainWindow*>(dock->parentWidget()))
            main->removeDockWidget(dock);
    }
    window->hide();
    window->deleteLater();
}
