#include "admin/Objectdesk/rowactions.h"

#include "admin/Objectdesk/setupobjects.h"

RowActions RowActions::build(SetupObjects* editor, const QString& addText, const char* addSlot, const QString& delText,
                             const QString& duplicateText)
{
    RowActions a;
    a.save = editor->addPropertyAction(QObject::tr("Save"), SLOT(saveProperties()));
    a.add = editor->addPropertyAction(addText, addSlot);
    a.del = editor->addPropertyAction(delText, SLOT(OnDelProperty()));
    if (!editor->isTemplateMode())
        a.duplicate = editor->addPropertyAction(duplicateText, SLOT(OnMultiSaveProp()));
    a.up = editor->addPropertyAction(QObject::tr("Up"), SLOT(OnUp()));
    a.down = editor->addPropertyAction(QObject::tr("Down"), SLOT(OnDown()));
    a.copy = editor->addPropertyAction(QObject::tr("Copy"), SLOT(OnCopy()));
    a.paste = editor->addPropertyAction(QObject::tr("Paste"), SLOT(OnPaste()));
    return a;
}
