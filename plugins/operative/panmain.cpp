/*
 * Fills the inherited tool bar once, in the constructor, and keeps only pointers to what it made.
 * It runs no logic of its own: a click goes to a slot of the owner, looked up by name.
 */
#include "plugins/operative/panmain.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QToolBar>

PanMain::PanMain(QObject* owner) : TypicalPanel(owner)
{
    chkSelectAll = new QCheckBox(QCoreApplication::translate("PanMain", "Select all"));
    chkSelectAll->setObjectName(QStringLiteral("checkBox"));
    // The slot is matched by its text at run time, so an owner that lacks it still compiles.
    if (owner)
        connect(chkSelectAll, SIGNAL(stateChanged(int)), owner, SLOT(selectAllChecked(int)));
    toolBar()->addWidget(chkSelectAll);

    actEditor = addToolAction(QCoreApplication::translate("PanMain", "Editor panel On/Off"),
                              QStringLiteral(":/icon/resource/redactor_on.png"), SLOT(onEditorOnOff(bool)));
    // The editor starts on, so the first click switches it off.
    actEditor->setCheckable(true);
    actEditor->setChecked(true);
    actEditor->setEnabled(true);
    actGet = addToolAction(QCoreApplication::translate("PanMain", "Get"), QStringLiteral(":/icon/resource/reload.png"),
                           SLOT(onGetClicked()));
    actExpand = addToolAction(QCoreApplication::translate("PanMain", "Expand/Collapse"),
                              QStringLiteral(":/Pic/resources/branch-closed.png"), SLOT(onCollapseClicked()));
}
