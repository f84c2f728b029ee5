#pragma once

// What the bodies of the mileage, connection and run reports share: the period each request
// sent, object names, cells, the two-level column header with its document-export calls, the
// title line, the object combo and the first display.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "plugins/Report/answers/reportrequests.h"

class KVItemModel;
class QElapsedTimer;
class QStandardItem;
class QVeltReport;
struct AnswerVerdict;

// A top-level column: its tr() source text and the source texts of its sub-columns.
struct ReportColumn
{
    const char* text = nullptr;
    QList<const char*> children;
};

class ReportFrame
{
public:
    // The period a report's request went out with: its answer's captions name this one, not
    // the panel's as edited since.
    static void keepSentPeriod(int report, uint from, uint to);
    // False (and from/to untouched) when no request of the report was sent.
    static bool sentPeriod(int report, uint* from, uint* to);

    // The request head of the panel: checked objects, the period (end clamped to now).
    static RequestHead head(const QVeltReport& shell);
    // Sends "Report_<report>" when the writer accepted (ok), keeping the period it sent; else
    // shows the writer's refusal in the "Error" box. True when sent.
    static bool send(QVeltReport& shell, int report, const RequestHead& head, bool ok, const QByteArray& data,
                     const QString& error);

    // The object's name in the connection's map; "#<id>" when the map lacks it (an empty text
    // would merge into the object above in the export).
    static QString objectName(const QVeltReport& shell, int id);

    // A data cell: text, alignment, export mark.
    static QStandardItem* cell(const QString& text, int alignment, bool asText);
    // Right-aligned, exported as text unless a number (checkExportDataType).
    static QStandardItem* numberCell(const QString& text);

    // The header: each top-level column at row 0, its sub-columns as children, every item with
    // its cell call and merge call. A top-level column without sub-columns spans the second row
    // only when the header has one; a one-row header merges no row down.
    static void writeHeader(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title);

    // The title line: report title, "of the" and the name (when given), the period, the moment.
    static QString titleLine(const QVeltReport& shell, int report, const QString& objectName);
    // The same with a heading of its own in place of the report's title; without ofThe the
    // heading and the name stand two blanks apart.
    static QString titleLine(const QVeltReport& shell, int report, const QString& heading, const QString& objectName,
                             bool ofThe);

    // The object combo: one item per id, the name as text and the id as data.
    static void fillObjectCombo(QVeltReport& shell, const QList<int>& ids);
    // The title panel and the first model in the view.
    static void show(QVeltReport& shell);

    // The daily reports: per object its day rows and "Total" row with the header of dayColumns,
    // a summary row of the same totals, the summary header of objectColumns, the combo, the
    // first display. fillObject(i, model) writes object i's day rows and returns its total
    // cells after the first; objects from `whole` on were not read whole: their totals are
    // the no-data cells.
    using FillObject = std::function<QStringList(int object, KVItemModel* model)>;
    using MakeCell = QStandardItem* (*)(const QString& text);
    static void renderDaily(QVeltReport& shell, int report, const QList<int>& objects, int whole,
                            const QList<ReportColumn>& dayColumns, const QList<ReportColumn>& objectColumns,
                            const QStringList& noData, const FillObject& fillObject, MakeCell makeCell);
    // Right-aligned, exported as text.
    static QStandardItem* textCell(const QString& text);
    // A fuel figure's note that its change went across a silence of seconds (the level was
    // seen before and after it, not while it changed); empty for none.
    static QString silenceNote(double seconds);
    // A row of cells made by makeCell.
    static QList<QStandardItem*> row(const QString& first, const QStringList& rest, MakeCell makeCell);

    // After a look-up: false once Stop was pressed or `model` has left the shell's lists.
    static bool alive(const QVeltReport& shell, const KVItemModel* model);
    // False once `model` has left the shell's lists (a later answer replaced them).
    static bool present(const QVeltReport& shell, const KVItemModel* model);
    // Progress of row j of m of object `object` of `objects`, and the events, at most every
    // 25 ms since `timer`; false once `model` is gone (the caller tests the cancel flag per row).
    static bool breathe(QVeltReport& shell, QElapsedTimer* timer, const KVItemModel* model, int object, int objects, int j,
                        int m);

    // One log line for an answer not read whole.
    static void warnBroken(int report, const AnswerVerdict& verdict, int objects);
};
