#pragma once

// The look the panel's dock windows share: their tool bars' style sheet and the font family of
// the views that show raw traffic or logs.

#include <QString>

namespace MorvaneStyle {

inline QString toolBarStyleSheet()
{
    return QStringLiteral(" QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, "
                          "y2:0.159, stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ");
}

inline QString fixedFontFamily()
{
    return QStringLiteral("Fixed [Misc]");
}

} // namespace MorvaneStyle
