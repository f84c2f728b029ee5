#pragma once

// A property-cell editor choosing a colour in a modal colour dialog (asked through the client's
// prompter). The dialog opens once per interaction (armed by the click that activates the cell),
// not on every refresh of the editor.

#include <QColor>
#include <QItemDelegate>

class ColorDialogDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ColorDialogDelegate(bool showAlpha, QObject* parent = nullptr);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    bool isArmed() const { return armed; }
    void arm() { armed = true; }

private:
    mutable bool armed = false;
    int options = 0;
    mutable QColor color;
};
