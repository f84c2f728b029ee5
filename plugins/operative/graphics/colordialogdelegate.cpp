#include "plugins/operative/graphics/colordialogdelegate.h"

#include <QColorDialog>

namespace {
QColor askColour(const QColor& initial, int options)
{
    return QColorDialog::getColor(initial, nullptr, QString(), QColorDialog::ColorDialogOptions(options));
}

ColorDialogDelegate::Chooser chooser = askColour;
} // namespace

ColorDialogDelegate::ColorDialogDelegate(bool showAlpha, QObject* parent)
    : QItemDelegate(parent), options(showAlpha ? int(QColorDialog::ShowAlphaChannel) : 0)
{
}

void ColorDialogDelegate::setChooser(Chooser c)
{
    chooser = c ? c : askColour;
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
    color = chooser(initial, options);
    armed = false;
}

void ColorDialogDelegate::setModelData(QWidget*, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!color.isValid())
        return;
    model->setData(index, color, Qt::EditRole);
    model->setData(index, color, Qt::DecorationRole);
}
