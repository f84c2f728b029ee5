#pragma once

// A panel headed by a tool strip: the common base of the operative panels, also compiled into
// other plug-ins that want the same strip. Actions added through addToolAction trigger a slot of
// the owner object, when there is one.

#include <QWidget>

class QAction;
class QToolBar;
class QVBoxLayout;

class TypicalPanel : public QWidget
{
public:
    explicit TypicalPanel(QObject* owner = nullptr);

    QToolBar* toolBar() const { return bar; }
    QVBoxLayout* panelLayout() const { return layout; }
    QObject* owner() const { return ownerObject; }

    // An action on the tool strip: the text (already translated) is its tool tip too, the icon is
    // left out when the path is empty, and `slot` (a SLOT() signature) of the owner is connected
    // to triggered(bool) (or triggered() should that fail).
    QAction* addToolAction(const QString& text, const QString& iconPath, const char* slot);

private:
    QObject* ownerObject;
    QVBoxLayout* layout;
    QToolBar* bar;
};
