/*
 * Edits a password in place: the editor opens blank, and on commit a typed text is stored under a
 * separate role while the displayed text is left alone.
 */
#include "admin/framework/passweditdelegate.h"

#include <QLineEdit>

QWidget* PasswEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void PasswEditDelegate::setEditorData(QWidget* editor, const QModelIndex&) const
{
    // A stored password is never put where it could be read back.
    static_cast<QLineEdit*>(editor)->clear();
}

void PasswEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The text is not trimmed, so a single space counts as a password.
    const QString text = static_cast<QLineEdit*>(editor)->text();
    if (!text.isEmpty())
        model->setData(index, text, kPasswordRole);
}

void PasswEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
