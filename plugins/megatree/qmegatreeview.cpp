// QMegaTreeView: style, context menu signal and row painting.

#include "plugins/megatree/qmegatreeview.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QPainter>

QMegaTreeView::QMegaTreeView(QWidget* parent) : QTreeView(parent)
{
    setStyleSheet(QStringLiteral("QTreeView { background-color: rgb(215, 215, 215); }"
                                 "QTreeView::item:selected{background-color: rgb(163, 186, 234);}"));
}

QModelIndex QMegaTreeView::selectedIndex() const
{
    // The selection model is null until the view gets a model. selectedRows() lists only rows
    // selected in full; of several, the first listed is returned.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void QMegaTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted, so the event does not go on to the parent widget.
    event->accept();
    emit ContextMenu(event->globalPos());
}

void QMegaTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The option is const, so the flag is added to a copy.
    QStyleOptionViewItem opt(option);
    if (model() && model()->hasChildren(index))
        opt.state |= QStyle::State_Children;
    QTreeView::drawRow(painter, opt, index);
}
