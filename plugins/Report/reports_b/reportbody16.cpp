#include "plugins/Report/reports_b/reportbody16.h"

#include <QBrush>
#include <QColor>
#include <QDateTimeEdit>
#include <QStandardItem>

#include "common/dialogs.h"
#include "common/servertexts.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"

namespace {

#define TR16(text) QT_TRANSLATE_NOOP("QVeltReport", text)

// What tells the three reports apart: the kind of the row that holds the column texts, the
// kind of the rows shown, the summary column of a row's first cell, and the columns of a table
// of an object whose rows did not come (the route-check server's own texts).
struct Layout
{
    int headerKind = 0;
    int dataKind = 0;
    int first = 0;
    QList<const char*> columns;
    bool distance() const { return dataKind == 4; }
};

bool layoutOf(int report, Layout* l)
{
    switch (report) {
    case 16:
        *l = {1, 2, 1, {TR16("Route - sector"), TR16("Time in - time out"), TR16("Time event"), TR16("Event"), TR16("Comment")}};
        return true;
    case 31:
        *l = {3, 4, 1, {TR16("Route (sectors)"), TR16("Num cycles"), TR16("Distance, km")}};
        return true;
    case 33:
        *l = {3, 4, 3,
              {TR16("Route"), TR16("Sectors"), TR16("On route"), TR16("Num cycles"), TR16("Time on route"),
               TR16("Distance, km")}};
        return true;
    default:
        return false;
    }
}

// An object's rows as shown: the column texts in force and the shown data rows, with the
// distance cell added for 31 and 33.
struct ShownObject
{
    int id = 0;
    QStringList header;
    QList<HistoryRow> rows;
};

bool shownRow(const QVeltReport& shell, const HistoryRow& r)
{
    // Alpha 0 marks a row the route-check server has nothing for (a route passed 0 times).
    return shell.viewEmpty() || qAlpha(QRgb(r.colour)) != 0;
}

// The objects with their shown rows; the column texts stay as the last header row set them.
QList<ShownObject> shownObjects(QVeltReport& shell, const HistoryAnswer& a, const Layout& l)
{
    QList<ShownObject> out;
    QStringList header;
    for (const HistoryBlock& b : a.blocks) {
        if (b.object <= 0)
            break;
        ShownObject o{b.object, {}, {}};
        for (HistoryRow r : b.rows) {
            if (r.kind == l.headerKind) {
                header.clear();
                for (const QString& text : qAsConst(r.cells))
                    header << ServerTexts::show(text);
                if (l.distance())
                    header << QVeltReport::tr("Distance, km");
                continue;
            }
            if (r.kind != l.dataKind || !shownRow(shell, r))
                continue;
            if (l.distance()) {
                // Shown once per object: its first shown route row takes it.
                const auto it = shell.routeDistances().find(b.object);
                QString cell;
                if (it != shell.routeDistances().end()) {
                    if (*it > -1)
                        cell = QString::number(*it, 'g', 6);
                    shell.routeDistances().erase(it);
                }
                r.cells << cell;
            }
            o.rows << r;
        }
        o.header = header;
        if (!o.rows.isEmpty())
            out << o;
    }
    return out;
}

QColor paint(qint32 rgba)
{
    const QRgb c = QRgb(rgba);
    return QColor(qRed(c), qGreen(c), qBlue(c));
}

QStandardItem* textCell(const QString& text)
{
    auto* c = new QStandardItem(text);
    c->setData(true, ExportAsTextRole);
    return c;
}

// A cell of one value per object (object, group, model), darker on even objects.
QStandardItem* stripedCell(const QString& text, bool even)
{
    QStandardItem* c = textCell(text);
    if (even)
        c->setBackground(QBrush(QColor(Qt::white).darker(150)));
    return c;
}

void span(QStandardItem* cell, int row, int column, int rows, int columns)
{
    if (cell)
        cell->setData(QStringLiteral("%1:%2;%3:%4").arg(row).arg(column).arg(rows).arg(columns), CellSpanRole);
}

QStandardItem* headerItem(const QString& text, int column)
{
    auto* h = new QStandardItem(text);
    if (column == 0) {
        h->setData(QStringLiteral("insertTextIntoCell(table, 0,  0,"), HeaderCellScriptRole);
        h->setData(QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"), HeaderMergeScriptRole);
    } else {
        h->setData(QStringLiteral("insertTextIntoCell(table, 0, %1,").arg(column), HeaderCellScriptRole);
        h->setData(QStringLiteral("mergeCells(table,0, %1, 0, 0) \n").arg(column), HeaderMergeScriptRole);
    }
    return h;
}

// One header row (a one-row header merges no row down).
void writeHeader(KVItemModel* model, const QStringList& texts, const QString& title)
{
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->clear();
    for (int c = 0; c < texts.size(); ++c)
        h->setItem(0, c, headerItem(texts.at(c), c));
    if (QStandardItem* first = h->item(0, 0)) {
        first->setData(QStringLiteral("!hor"), PageOrientationRole);
        first->setData(title, ReportTitleRole);
    }
}

QStringList summaryHeader(int report, const QStringList& rows)
{
    QStringList texts{QVeltReport::tr("Object")};
    if (report == 33)
        texts = QStringList{QVeltReport::tr("Group"), QVeltReport::tr("Object"), QVeltReport::tr("Vehicle model")};
    return texts + rows;
}

QStringList translated(const QList<const char*>& columns)
{
    QStringList texts;
    for (const char* c : columns)
        texts << QVeltReport::tr(c);
    return texts;
}

// Report 33: the first group (names ascending) holding the object; empty when none does.
QString groupOf(QVeltReport& shell, int id)
{
    const QMultiMap<QString, int>& groups = shell.routeGroups();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it.value() == id)
            return it.key();
    return QString();
}

class HistoryTables
{
public:
    HistoryTables(QVeltReport& shell, int report, const Layout& layout) : m_shell(shell), m_report(report), m_l(layout) {}

    // Object `ordinal` (from 1) with its rows into per-object model `model`.
    void object(KVItemModel* model, const ShownObject& o, int ordinal)
    {
        const bool even = ordinal % 2 == 0;
        const int m = o.rows.size();
        const QString name = ReportFrame::objectName(m_shell, o.id);
        for (int r = 0; r < m; ++r) {
            const HistoryRow& row = o.rows.at(r);
            if (m_report == 33) {
                summary()->setItem(m_u + r, 0, stripedCell(groupOf(m_shell, o.id), even));
                summary()->setItem(m_u + r, 2, stripedCell(m_shell.routeModels().value(o.id), even));
            }
            for (int j = 0; j < row.cells.size(); ++j) {
                QStandardItem* c = textCell(ServerTexts::show(row.cells.at(j)));
                const QColor colour = paint(row.colour);
                c->setBackground(QBrush(colour));
                QStandardItem* copy = c->clone();
                if (even)
                    copy->setBackground(QBrush(colour.darker(150)));
                model->setItem(r, j, c);
                summary()->setItem(m_u + r, m_l.first + j, copy);
            }
        }
        QStandardItem* objectCell = stripedCell(name, even);
        const int objectColumn = m_report == 33 ? 1 : 0;
        summary()->setItem(m_u, objectColumn, objectCell);
        if (m > 1) {
            span(objectCell, m_u, objectColumn, m, 1);
            if (m_report == 31) {
                span(summary()->item(m_u, 3), m_u, 3, m, 1);
                span(model->item(0, 2), 0, 2, m, 1);
            } else if (m_report == 33) {
                span(summary()->item(m_u, 2), m_u, 2, m, 1);
                span(summary()->item(m_u, 8), m_u, 8, m, 1);
                span(model->item(0, 5), 0, 5, m, 1);
            }
        }
        if (!o.header.isEmpty())
            headers(model, o.header, name);
        m_u += m;
    }

    // An object whose rows did not come whole: one "No data" row over the columns.
    void noData(KVItemModel* model, int id, int ordinal)
    {
        const bool even = ordinal % 2 == 0;
        const QString name = ReportFrame::objectName(m_shell, id);
        const QStringList columns = m_header.isEmpty() ? translated(m_l.columns) : m_header;
        QStandardItem* own = textCell(QVeltReport::tr("No data"));
        span(own, 0, 0, 1, columns.size());
        model->setItem(0, 0, own);
        if (m_report == 33) {
            summary()->setItem(m_u, 0, stripedCell(groupOf(m_shell, id), even));
            summary()->setItem(m_u, 2, stripedCell(m_shell.routeModels().value(id), even));
        }
        summary()->setItem(m_u, m_report == 33 ? 1 : 0, stripedCell(name, even));
        QStandardItem* rest = stripedCell(QVeltReport::tr("No data"), even);
        span(rest, m_u, m_l.first, 1, columns.size());
        summary()->setItem(m_u, m_l.first, rest);
        headers(model, columns, name);
        ++m_u;
    }

    // Report 33: runs of one group down the first column become one cell.
    void mergeGroups()
    {
        int r = 0;
        const int rows = summary()->rowCount();
        while (r < rows) {
            const QString group = summary()->item(r, 0) ? summary()->item(r, 0)->text() : QString();
            int end = r + 1;
            while (end < rows && summary()->item(end, 0) && summary()->item(end, 0)->text() == group) {
                summary()->item(end, 0)->setText(QString());
                ++end;
            }
            span(summary()->item(r, 0), r, 0, end - r, 1);
            r = end;
        }
    }

private:
    KVItemModel* summary() const { return m_shell.summaryModel(); }

    // The header is written again with every object: all carry the same texts.
    void headers(KVItemModel* model, const QStringList& texts, const QString& name)
    {
        m_header = texts;
        writeHeader(model, texts, ReportFrame::titleLine(m_shell, m_report, name));
        writeHeader(summary(), summaryHeader(m_report, texts), ReportFrame::titleLine(m_shell, m_report, QString()));
    }

    QVeltReport& m_shell;
    const int m_report;
    const Layout m_l;
    int m_u = 0; // summary rows written
    QStringList m_header;
};

// Requested objects not read whole: those after the last whole block, in request order.
QList<int> missing(const QList<int>& asked, const HistoryAnswer& a)
{
    QList<int> rest = asked;
    for (const HistoryBlock& b : a.blocks)
        rest.removeOne(b.object);
    return rest;
}

} // namespace

namespace ReportBody16 {

bool refresh(QVeltReport& shell)
{
    // The end as the panel holds it: the route-check server takes it unclamped.
    DialogObjsFromTo* panel = shell.kernel() ? shell.kernel()->GetDialogObjsFromTo() : nullptr;
    const HistoryRequest r{shell.checkedObjects(), shell.routeIds(), qint32(shell.periodFrom()),
                           panel ? qint32(panel->dateTimeEditTo->dateTime().toSecsSinceEpoch()) : 0};
    QByteArray data;
    QString error;
    if (!ReportRequests::history(r, &data, &error)) {
        shell.refuse(error);
        return false;
    }
    if (!shell.sendCommand(ReportRequests::routeServer(), ReportRequests::historyCommand(false), data, 16, r.objects,
                           uint(r.from), uint(r.to)))
        return false;
    ReportFrame::keepSentPeriod(16, uint(r.from), uint(r.to));
    return true;
}

void history(QVeltReport& shell, const QByteArray& data, int report)
{
    Layout layout;
    if (!layoutOf(report, &layout))
        return;
    HistoryAnswer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    // The captions name the period this answer's request asked for.
    ReportFrame::keepSentPeriod(report, shell.historyFrom(), shell.historyTo());
    const QList<ShownObject> shown = shownObjects(shell, a, layout);
    const QList<int> rest = verdict.complete ? QList<int>() : missing(shell.historyObjects(), a);
    if (!verdict.complete)
        ReportFrame::warnBroken(report, verdict, shell.historyObjects().size());

    shell.cleanModels(shown.size() + rest.size());
    HistoryTables tables(shell, report, layout);
    QList<int> ids;
    for (int k = 0; k < shown.size(); ++k) {
        tables.object(shell.objectModel(k), shown.at(k), k + 1);
        ids << shown.at(k).id;
    }
    for (int k = 0; k < rest.size(); ++k) {
        tables.noData(shell.objectModel(shown.size() + k), rest.at(k), shown.size() + k + 1);
        ids << rest.at(k);
    }
    if (report == 33)
        tables.mergeGroups();
    ReportFrame::fillObjectCombo(shell, ids);
    ReportFrame::show(shell);
    shell.routeDistances().clear();
    shell.routeModels().clear();
    KVTableView* view = shell.tableView();
    view->hide();
    view->resizeColumnsToContents();
    view->resizeRowsToContents();
    view->show();
}

} // namespace ReportBody16

TESSIL_REPORT_BODY(16, &ReportBody16::refresh, nullptr)
TESSIL_REPORT_HISTORY(&ReportBody16::history)
