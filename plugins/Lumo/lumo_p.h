#pragma once

// Helpers Lumo's files share; not for other modules.

#include "plugins/Lumo/mapview.h"

#include <QString>
#include <QWidget>

namespace LumoDetail {

inline QString settingsPath()
{
    return NSMap::appDir() + QStringLiteral("/Settings/Lumo.ini");
}

// The container of a map window: the shell's widget two levels up, moved as a whole when detached.
inline QWidget* containerOf(QWidget* w)
{
    if (!w || !w->parentWidget())
        return nullptr;
    return w->parentWidget()->parentWidget();
}

} // namespace LumoDetail
