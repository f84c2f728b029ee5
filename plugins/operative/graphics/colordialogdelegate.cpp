#include "plugins/operative/graphics/colordialogdelegate.h"

#include "common/clientprompter.h"

#include <QColorDialog>

ColorDialogDelegate::ColorDialogDelegate(bool showAlpha, QObject* parent)
    : QItemDelegate(parent), options(showAlpha ? int(QColorDialog::ShowAlphaChannel) : 0)
{
}

bool ColorDialogDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex&)
{
    if (option.state & QStyle::State_Active)
        armed = true;
    return false;
}

QWidget* ColorDialogDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new QWidget(parent);
}

void ColorDialogDelegate::setEditorData(QWidget*, const QModelIndex& index) const
{
    if (!armed)
        return;
    const QVariant v = index.data(Qt::EditRole);
    const QColor initial = v.canConvert<QColor>() ? v.value<QColor>() : QColor();
    color = ClientPrompter::active()->getColor(initial, nullptr, QString());
    // Without the alpha channel on offer the colour stays opaque.
    if (color.isValid() && !(options & QColorDialog::ShowAlphaChannel))
        color.setAlpha(255);
    armed = false;
}

void ColorDialogDelegate::setModelData(QWidget*, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!color.isValid())
        return;
    model->setData(index, color, Qt::EditRole);
    model->setData(index, color, Qt::DecorationRole);
}
