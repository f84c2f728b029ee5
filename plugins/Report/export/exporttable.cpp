/*
 * Copies item models into plain tables that no longer depend on them, either in one go through
 * fromModels() or in slices through ExportTableCopier. Both ways first take frame(), which copies
 * the header and sizes the cells, and then fill the cells with copyRows(). The copier's step()
 * keeps its place in modelIndex, framed and row, and posts itself to the event loop again until it
 * emits done() or failed(). Signals of the models and cancel() only set flags that the next step()
 * reads.
 */
#include "plugins/Report/export/exporttable.h"

#include "plugins/Report/views/kvitemmodel.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// The alpha byte is dropped, so opaque black and a missing brush both come out as 0.
QRgb brushColour(const QVariant& v)
{
    if (!v.canConvert<QBrush>())
        return 0;
    return v.value<QBrush>().color().rgb() & 0xffffff;
}

// -1 is none of the codes the layout knows, so a cell without an alignment takes over the previous
// one's there.
int alignmentOf(const QVariant& v)
{
    bool ok = false;
    const int a = v.toInt(&ok);
    return v.isValid() && ok ? a : -1;
}

// Copies a caption and, by recursion, the captions in row 0 below it. A null item still yields an
// entry, with present false, which keeps later siblings at their column.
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
    ExportTable t = frame(body, header);
    t.copyRows(body, 0, t.rows);
    return t;
}

ExportTable ExportTable::frame(const QStandardItemModel& body, const QStandardItemModel* header)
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
    // The cells start as not present. copyRows() writes by index and never grows the vector: with
    // 4 columns, row 2 and column 1 is cell 9.
    t.cells.resize(t.rows * t.columns);
    if (const QStandardItem* first = body.item(0, 0))
        t.picturePath = first->data(PicturePathRole).toString();
    return t;
}

void ExportTable::copyRows(const QStandardItemModel& body, int from, int to)
{
    to = qMin(to, rows);
    for (int r = qMax(from, 0); r < to; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QStandardItem* item = body.item(r, c);
            if (!item)
                continue;
            ExportCell& cell = cells[r * columns + c];
            cell.present = true;
            cell.text = item->data(Qt::DisplayRole).toString();
            cell.alignment = alignmentOf(item->data(Qt::TextAlignmentRole));
            cell.foreground = brushColour(item->data(Qt::ForegroundRole));
            cell.background = brushColour(item->data(Qt::BackgroundRole));
            cell.asText = item->data(ExportAsTextRole).toBool();
            cell.span = item->data(SpanRole).toString();
        }
    }
}

ExportTableCopier::ExportTableCopier(const QList<const KVItemModel*>& list, QObject* parent)
    : QObject(parent)
{
    for (const KVItemModel* m : list) {
        // A null model keeps its place, so the finished tables match the given list by position.
        models.append(m);
        if (!m)
            continue;
        const auto mark = [this]() { changed = true; };
        connect(m, &QAbstractItemModel::dataChanged, this, mark);
        connect(m, &QAbstractItemModel::rowsInserted, this, mark);
        connect(m, &QAbstractItemModel::rowsRemoved, this, mark);
        connect(m, &QAbstractItemModel::columnsInserted, this, mark);
        connect(m, &QAbstractItemModel::columnsRemoved, this, mark);
        connect(m, &QAbstractItemModel::layoutChanged, this, mark);
        connect(m, &QAbstractItemModel::modelReset, this, mark);
        // Without this, a model deleted halfway would look to step() like one given as null and
        // pass as an empty table.
        connect(m, &QObject::destroyed, this, mark);
    }
}

void ExportTableCopier::start()
{
    running = true;
    QTimer::singleShot(0, this, &ExportTableCopier::step);
}

void ExportTableCopier::cancel()
{
    // Takes effect when the next slice starts, so failed() is not emitted from inside this call.
    cancelled = true;
}

void ExportTableCopier::fail(bool wasCancelled, const QString& reason)
{
    running = false;
    tables.clear();
    emit failed(wasCancelled, reason);
}

void ExportTableCopier::step()
{
    // Looking at the flags once per slice is enough, because a slice does not return to the event
    // loop while it copies. A cancel wins over a change when both are set.
    if (cancelled) {
        fail(true, tr("Export cancelled."));
        return;
    }
    if (changed) {
        fail(false, tr("The result changed while it was copied for the export; export it again."));
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // Rows go in small groups between looks at the clock: one look costs about as much as a row.
    constexpr int group = 16;
    while (modelIndex < models.size()) {
        const KVItemModel* m = models.at(modelIndex);
        if (!m) {
            tables.append(ExportTable());
            ++modelIndex;
            continue;
        }
        // framed says that the last table already belongs to this model, so a resumed slice goes
        // on at row instead of appending a second table.
        if (!framed) {
            tables.append(ExportTable::frame(*m, m->horizontalHeaderModel));
            framed = true;
            row = 0;
        }
        ExportTable& t = tables.last();
        while (row < t.rows) {
            const int end = qMin(row + group, t.rows);
            t.copyRows(*m, row, end);
            row = end;
            // A table of 40 rows goes in groups ending at 16, 32 and 40. The pause comes after a
            // group and only with rows left, so each slice that meets unfinished rows makes
            // progress even with sliceMs at 0.
            if (slice.elapsed() >= sliceMs && row < t.rows) {
                QTimer::singleShot(0, this, &ExportTableCopier::step);
                return;
            }
        }
        framed = false;
        ++modelIndex;
        if (slice.elapsed() >= sliceMs && modelIndex < models.size()) {
            QTimer::singleShot(0, this, &ExportTableCopier::step);
            return;
        }
    }
    running = false;
    // The tables move to a local first, so a slot of done() finds the copier idle and already
    // emptied.
    const QVector<ExportTable> result = tables;
    tables.clear();
    emit done(result);
}
