/*
 * Sends the requests of reports 13 and 16 through the shell and turns answers into item models.
 * For report 13, refresh packs selection and period into a byte stream, creating unpacks the reply
 * into the shell's models, and answer builds such a reply without a server. The functions keep no
 * state of their own: models, selector and period belong to the QVeltReport passed in. An address
 * look-up can let a cancel in halfway, so creating asks the shell after each one whether it may go
 * on.
 */
#include "plugins/Report/testing/standinbody13.h"

#include <QComboBox>
#include <QDataStream>
#include <QDateTime>
#include <QStandardItem>

#include "common/records.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Seconds since 1970 shown in the machine's local time zone: 3600 gives "01:00:00 01.01.1970"
// where local time is UTC.
QString timeText(qint32 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
}

// "Period" over "Begin" and "End", then "Duration", "Distance, km", "Address".
void writeHeader(KVItemModel* model, const QString& title)
{
    QStandardItemModel* h = model->horizontalHeaderModel;
    auto* period = new QStandardItem(QStringLiteral("Period"));
    // The head text is a call left open after its column argument; the caption and the closing
    // bracket are not part of it.
    period->setData(QStringLiteral("insertTextIntoCell(table, 0,  0,"), ScriptHeadRole);
    period->setData(QStringLiteral("mergeCells(table,0, 0, 0, 1) \n"), ScriptTailRole);
    period->setData(QStringLiteral("hor"), PageOrientationRole);
    period->setData(title, DocumentTitleRole);
    const char* under[] = {"Begin", "End"};
    for (int j = 0; j < 2; ++j) {
        auto* c = new QStandardItem(QString::fromLatin1(under[j]));
        c->setData(QStringLiteral("insertTextIntoCell(table, 1,  %1,").arg(j), ScriptHeadRole);
        c->setData(QString(), ScriptTailRole);
        period->setChild(0, j, c);
    }
    h->setItem(0, 0, period);
    const char* rest[] = {"Duration", "Distance, km", "Address"};
    for (int j = 0; j < 3; ++j) {
        auto* c = new QStandardItem(QString::fromLatin1(rest[j]));
        // Boxes of a text-document table row count what the merges before them left: "Period"
        // took boxes 0 and 1 of row 0, so these are boxes 1, 2 and 3.
        c->setData(QStringLiteral("insertTextIntoCell(table, 0,  %1,").arg(j + 1), ScriptHeadRole);
        c->setData(QStringLiteral("mergeCells(table,0, %1, 1, 0) \n").arg(j + 1), ScriptTailRole);
        // "Period" counts as one top-level item, so "Duration" is item 1 here but column 2 in the
        // data rows, after Begin and End.
        h->setItem(0, j + 1, c);
    }
}

// Times, durations, ids and addresses pass true; distances pass false so that an export can write
// them as numbers.
QStandardItem* cell(const QString& text, bool asText)
{
    auto* item = new QStandardItem(text);
    item->setData(asText, ExportAsTextRole);
    return item;
}
} // namespace

namespace StandInBody13 {

bool refresh(QVeltReport& shell)
{
    const QList<int> objects = shell.checkedObjects();
    if (objects.isEmpty()) {
        shell.refuse(QVeltReport::tr("Incorrect objects selection."));
        return false;
    }
    const uint from = shell.periodFrom(), to = shell.periodTo();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The stream holds no field names, so the order and integer widths here are the format itself.
    out << qint32(from) << qint32(to) << objects << shell.getDateList(from, to, 86400);
    out << qint32(15 * 60) << qint32(30 * 60) << true << true << true << true;
    return shell.sendCommand(QByteArrayLiteral("Report_Server1"), QByteArrayLiteral("Report_13"), data);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> objects;
    readCheckedList(in, objects, 4);
    shell.cleanModels(objects.size());
    const QString title = shell.reportCombo()->currentText();
    KVItemModel* summary = shell.summaryModel();
    writeHeader(summary, title);
    QComboBox* combo = shell.objectCombo();
    // Clearing and filling the selector changes its current index; blocked signals keep that from
    // reaching listeners while the models are half built.
    combo->blockSignals(true);
    combo->clear();
    for (int i = 0; i < objects.size(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        writeHeader(model, title);
        QList<Segment> segments;
        in >> segments;
        // A short answer keeps the objects read so far; the broken one gets neither a summary row
        // nor a selector entry.
        if (in.status() != QDataStream::Ok) {
            qWarning("Report 13: answer ends inside object %d", objects.at(i));
            break;
        }
        double km = 0;
        for (const Segment& s : segments) {
            // Only kind 0 becomes a row; other kinds add to the distance. Values 1.5 and 2.5
            // around one kind 0 segment give one row and a total of 4.
            if (s.kind != 0) {
                km += s.value;
                continue;
            }
            const QString address = shell.GetAddress(int(s.x), int(s.y), 100);
            // A cancel or a replaced model ends the reading: the model may be gone.
            if (!shell.readerMayGo(model)) {
                // This early return must unblock too, or the selector would stay silent
                // afterwards.
                combo->blockSignals(false);
                return;
            }
            model->appendRow({cell(timeText(s.begin), true), cell(timeText(s.end), true),
                              cell(shell.toTimeFormat(s.duration), true), cell(shell.itemValue(s.value), false),
                              cell(address, true)});
        }
        summary->setItem(i, 0, cell(QString::number(objects.at(i)), true));
        summary->setItem(i, 3, cell(shell.itemValue(km), false));
        combo->addItem(QString::number(objects.at(i)), objects.at(i));
        // With three objects the percentage goes 33, 66, 100.
        shell.setProgressValue(i, objects.size(), objects.isEmpty() ? 0 : (i + 1) * 100 / objects.size());
    }
    combo->blockSignals(false);
    shell.setTitle();
    // No index signal came out while blocked, so the first object is selected by a direct call.
    shell.objectChange(0);
}

// Give one segment list per object, in the same order: with two ids and one list, creating stops
// at the second object.
QByteArray answer(const QList<int>& objects, const QList<QList<Segment>>& segments)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << objects;
    for (const QList<Segment>& s : segments)
        out << s;
    return data;
}

} // namespace StandInBody13

namespace {
// Stand-ins of the route history's request and reader: the reader writes what the answer is
// taken for (report, objects, period of the request) into a one-cell table.
bool refreshHistory(QVeltReport& shell)
{
    if (shell.checkedObjects().isEmpty()) {
        shell.refuse(QVeltReport::tr("Incorrect objects selection."));
        return false;
    }
    return shell.sendCommand(QByteArrayLiteral("Routewatch1"), QByteArrayLiteral("Get_history4report"), QByteArray());
}

// The answer's bytes are ignored; the text comes from the shell's history state, such as "report
// 16, objects 4,7, 100 to 200".
void readHistory(QVeltReport& shell, const QByteArray&, int report)
{
    shell.cleanModels(1);
    QStringList ids;
    for (int id : shell.historyObjects())
        ids << QString::number(id);
    shell.objectModel(0)->setItem(0, 0, new QStandardItem(QStringLiteral("report %1, objects %2, %3 to %4")
                                                              .arg(report)
                                                              .arg(ids.join(QLatin1Char(',')))
                                                              .arg(shell.historyFrom())
                                                              .arg(shell.historyTo())));
    shell.objectCombo()->clear();
    shell.objectCombo()->addItem(QStringLiteral("all"), 0);
    shell.objectChange(0);
}
} // namespace

TESSIL_REPORT_BODY(13, &StandInBody13::refresh, &StandInBody13::creating)
TESSIL_REPORT_BODY(16, &refreshHistory, nullptr)
TESSIL_REPORT_HISTORY(&readHistory)
