#pragma once

// The tool strip above an operative plug-in's main tree: "Select all", the editor panel switch,
// "Get" (reload) and "Expand/Collapse", each wired to the owner's slot of the same role.

#include "plugins/operative/typicalpanel.h"

class QAction;
class QCheckBox;

class PanMain : public TypicalPanel
{
public:
    explicit PanMain(QObject* owner = nullptr);

    QAction* getAction() const { return actGet; }
    QAction* editorAction() const { return actEditor; }
    QAction* expandAction() const { return actExpand; }
    QCheckBox* selectAllBox() const { return chkSelectAll; }

private:
    QAction* actGet;
    QAction* actEditor;
    QAction* actExpand;
    QCheckBox* chkSelectAll;
};
