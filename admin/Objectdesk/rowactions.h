#pragma once

// The property tool bar the card, sensor and command editors share: Save, Add, Del, Duplication
// (object mode only), Up, Down, Copy, Paste, each bound to the editor's slot of that name; only
// the texts of Add, Del and Duplication and the Add slot differ between the editors. RowEditorSpec
// is all that sets the three apart when they are built (SetupObjects::buildRowEditor).

#include <QByteArray>
#include <QString>

class QAction;
class SetupObjects;

struct RowEditorSpec
{
    QString addText;
    const char* addSlot = nullptr;
    QString delText;
    QString duplicateText;
    QByteArray objectRows;   // the rows' request of an object
    QByteArray templateRows; // ... of the template
    QByteArray objectSave;
    QByteArray templateSave;
    QByteArray multi;        // rows carried to other objects (object mode only)
    QByteArray examples;
};

struct RowActions
{
    QAction* save = nullptr;
    QAction* add = nullptr;
    QAction* del = nullptr;
    QAction* duplicate = nullptr; // null in template mode
    QAction* up = nullptr;
    QAction* down = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;

    static RowActions build(SetupObjects* editor, const QString& addText, const char* addSlot, const QString& delText,
                            const QString& duplicateText);
};
