#pragma once

// The password column of a users list: a password-echo line edit over the cell that starts empty
// (a stored password is never shown); a typed text goes into the cell's Qt::UserRole + 1, an
// empty one writes nothing, so the stored password stays. The cell's own text is never the
// password: it keeps the placeholder shown to the administrator.

#include <QItemDelegate>

class PasswEditDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kPasswordRole = Qt::UserRole + 1;

    explicit PasswEditDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
