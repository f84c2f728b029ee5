#include "plugins/operative/typicalpanel.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QVBoxLayout>

TypicalPanel::TypicalPanel(QObject* owner)
    : QWidget(nullptr)
    , ownerObject(owner)
    , layout(new QVBoxLayout)
    , bar(new QToolBar)
{
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    bar->setStyleSheet(QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "));
    layout->addWidget(bar);
    setLayout(layout);
}

QAction* TypicalPanel::addToolAction(const QString& text, const QString& iconPath, const char* slot)
{
    QAction* action = iconPath.isEmpty() ? new QAction(text, this) : new QAction(QIcon(iconPath), text, this);
    action->setToolTip(text);
    bar->addAction(action);
    // triggered(bool) reaches a slot with or without the bool; a slot the owner lacks is the
    // caller's fault and Qt names it in its warning.
    if (ownerObject && slot && !connect(action, SIGNAL(triggered(bool)), ownerObject, slot))
        connect(action, SIGNAL(triggered()), ownerObject, slot);
    return action;
}
