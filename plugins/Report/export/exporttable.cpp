#include "plugins/Report/export/exporttable.h"

#include "plugins/Report/views/kvitemmodel.h"

#include <QBrush>
#include <QStandardItemModel>

namespace {

QRgb brushColour(const QVariant& v)
{
    if (!v.canConvert<QBrush>())
        return 0;
    return v.value<QBrush>().color().rgb() & 0xffffff;
}

int alignmentOf(const QVariant& v)
{
    bool ok = false;
    const int a = v.toInt(&ok);
    return v.isValid() && ok ? a : -1;
}

ExportHeaderCell copyCaption(const QStandardItem* item, int depth)
{
    ExportHeaderCell c;
    if (!item)
        return c;
    c.present = true;
    c.text = item->data(Qt::DisplayRole).toString();
    c.alignment = alignmentOf(item->data(Qt::TextAlignmentRole));
    c.foreground = brushColour(item->data(Qt::ForegroundRole));
    c.background = brushColour(item->data(Qt::BackgroundRole));
    bool ok = false;
    c.vertical = item->data(VerticalTextRole).toInt(&ok) == 1 && ok;
    c.scriptHead = item->data(ScriptHeadRole).toString();
    c.scriptTail = item->data(ScriptTailRole).toString();
    // A header deeper than any report builds is a damaged tree, not a layout to follow.
    if (depth < 32 && item->rowCount() > 0) {
        for (int j = 0; j < item->columnCount(); ++j)
            c.children.append(copyCaption(item->child(0, j), depth + 1));
    }
    return c;
}

} // namespace

ExportTable ExportTable::fromModel(const KVItemModel* model)
{
    return model ? fromModels(*model, model->horizontalHeaderModel) : ExportTable();
}

ExportTable ExportTable::fromModels(const QStandardItemModel& body, const QStandardItemModel* header)
{
    ExportTable t;
    t.rows = body.rowCount();
    t.columns = body.columnCount();
    if (header && header->rowCount() > 0) {
        for (int c = 0; c < header->columnCount(); ++c)
            t.header.append(copyCaption(header->item(0, c), 0));
        if (const QStandardItem* first = header->item(0, 0)) {
            t.title = first->data(DocumentTitleRole).toString();
            t.landscape = first->data(PageOrientationRole).toString() == QLatin1String("hor");
        }
    }
    t.cells.resize(t.rows * t.columns);
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.columns; ++c) {
            const QStandardItem* item = body.item(r, c);
            if (!item)
                continue;
            ExportCell& cell = t.cells[r * t.columns + c];
            cell.present = true;
            cell.text = item->data(Qt::DisplayRole).toString();
            cell.alignment = alignmentOf(item->data(Qt::TextAlignmentRole));
            cell.foreground = brushColour(item->data(Qt::ForegroundRole));
            cell.background = brushColour(item->data(Qt::BackgroundRole));
            cell.asText = item->data(ExportAsTextRole).toBool();
            cell.span = item->data(SpanRole).toString();
        }
    }
    if (const QStandardItem* first = body.item(0, 0))
        t.picturePath = first->data(PicturePathRole).toString();
    return t;
}
