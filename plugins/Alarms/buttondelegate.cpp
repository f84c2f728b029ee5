/*
 * Covers a cell with a translated push button while its editor is open. The index is ignored
 * throughout, so each cell gets the same button, and whether it was pressed is not kept once the
 * editor closes.
 */
#include "plugins/Alarms/buttondelegate.h"

#include <QCoreApplication>
#include <QPushButton>

ButtonDelegate::ButtonDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* ButtonDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* button = new QPushButton(QCoreApplication::translate("QObject", "Fix"), parent);
    button->setCheckable(true);
    button->setEnabled(true);
    return button;
}

void ButtonDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->show();
    editor->setEnabled(true);
}

// Overridden to do nothing, because the inherited version would write the button's checked state,
// its user property, into the cell.
void ButtonDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(editor);
    Q_UNUSED(model);
    Q_UNUSED(index);
}

void ButtonDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}
