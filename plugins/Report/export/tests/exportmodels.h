// Small result tables for the export tests: a header tree and body cells built from short specs.
#pragma once

#include "plugins/Report/export/exporttable.h"
#include "plugins/Report/views/kvitemmodel.h"

#include <QBrush>
#include <QStandardItemModel>

namespace exportmodels {

constexpr int VerticalText = VerticalTextRole;
constexpr int ScriptHead = ScriptHeadRole;
constexpr int ScriptTail = ScriptTailRole;
constexpr int Orientation = PageOrientationRole;
constexpr int Title = DocumentTitleRole;
constexpr int AsText = ExportAsTextRole;
constexpr int Span = SpanRole;

// A result model as the report bodies fill it, with short builders.
class Model : public KVItemModel
{
public:
    QStandardItemModel& header = *horizontalHeaderModel;
    ExportTable table() const { return ExportTable::fromModel(this); }

    QStandardItem* caption(int column, const QString& text)
    {
        auto* item = new QStandardItem(text);
        header.setItem(0, column, item);
        return item;
    }
    static QStandardItem* child(QStandardItem* parent, int column, const QString& text)
    {
        auto* item = new QStandardItem(text);
        parent->setChild(0, column, item);
        return item;
    }
    QStandardItem* cell(int row, int column, const QString& text, bool asText = false)
    {
        auto* item = new QStandardItem(text);
        item->setData(asText, AsText);
        setItem(row, column, item);
        return item;
    }
};

// "Date" and "Distance" over "Day", "Night" and "Total", then "Note": two header rows, four
// leaves; the body mixes numbers, grouped numbers, texts that only look like numbers, a span.
inline void fillMixed(Model& m, int rows, const QString& title, bool landscape)
{
    // The script pieces as the report bodies write them: cell numbers count the boxes left in
    // each row of a text-document table after the merges before them.
    const auto pieces = [](QStandardItem* item, int row, int box, const QString& merge) {
        item->setData(QStringLiteral("insertTextIntoCell(table, %1,  %2,").arg(row).arg(box), ScriptHead);
        if (!merge.isEmpty())
            item->setData(merge, ScriptTail);
    };
    QStandardItem* date = m.caption(0, QStringLiteral("Date"));
    date->setData(title, Title);
    date->setData(landscape ? QStringLiteral("hor") : QStringLiteral("!hor"), Orientation);
    pieces(date, 0, 0, QStringLiteral("mergeCells(table,0, 0, 1, 0) \n"));
    QStandardItem* distance = m.caption(1, QStringLiteral("Distance"));
    pieces(distance, 0, 1, QStringLiteral("mergeCells(table,0, 1, 0, 2) \n"));
    pieces(Model::child(distance, 0, QStringLiteral("Day")), 1, 1, QString());
    pieces(Model::child(distance, 1, QStringLiteral("Night")), 1, 2, QString());
    pieces(Model::child(distance, 2, QStringLiteral("Total")), 1, 3, QString());
    pieces(m.caption(2, QStringLiteral("Note \"quoted\"\\")), 0, 2, QStringLiteral("mergeCells(table,0, 2, 1, 0) \n"));
    m.setColumnCount(5);
    for (int r = 0; r < rows; ++r) {
        m.cell(r, 0, QStringLiteral("0%1.12.2026").arg(r % 9 + 1), true);
        m.cell(r, 1, QString::number(r * 10 + 5));
        m.cell(r, 2, QStringLiteral("1 2%1.50").arg(r % 10));
        m.cell(r, 3, r % 3 == 0 ? QStringLiteral("007") : QStringLiteral("No data"));
        QStandardItem* note = m.cell(r, 4, QStringLiteral("line\nnext ü"), true);
        note->setBackground(QBrush(QColor(200, 220, 240)));
        note->setForeground(QBrush(QColor(10, 20, 30)));
        note->setTextAlignment(Qt::AlignRight);
    }
}

} // namespace exportmodels
