#pragma once

// QMegaTreeView: the object tree of the monitoring screen (grey background, blue selection). It
// announces context menu requests and paints rows with children as such.

#include <QModelIndex>
#include <QPoint>
#include <QTreeView>

class QMegaTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit QMegaTreeView(QWidget* parent = nullptr);
    QModelIndex selectedIndex() const;

signals:
    void ContextMenu(QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Rows with children are painted as such (their branch pictures) whatever the style assumes.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
