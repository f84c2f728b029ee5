/*
 * Edits a cell through a drop-down: the view asks for an editor, setEditorData preselects the
 * entry equal to the cell's text, and setModelData writes back the chosen text, not its map key.
 */
#include "admin/framework/comboboxdelegate.h"

#include <QComboBox>

ComboBoxDelegate::ComboBoxDelegate(QMap<int, QString>* choices, QObject* parent)
    : QItemDelegate(parent), choices(choices)
{
}

QWidget* ComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    if (choices) {
        for (const QString& text : qAsConst(*choices))
            box->addItem(text);
    }
    box->setEditable(false);
    return box;
}

void ComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // findText gives -1 for an unlisted text, and "on" does not match "On"; that -1 is what
    // setModelData tests later.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // Nothing chosen: the cell keeps its text rather than being emptied.
    if (box->currentIndex() < 0)
        return;
    model->setData(index, box->currentText(), Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
