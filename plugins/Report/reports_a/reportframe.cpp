/*
 * Carries the steps that report bodies have in common, from sending a request to showing the
 * finished tables. The only state kept between calls is a map of periods: send() fills it once a
 * command has gone out, and titleLine() reads it when the answer is captioned. renderDaily() runs
 * a whole daily report around a callback that supplies the day rows. Bodies with long row loops of
 * their own call breathe() for each row and alive() after a slow look-up, and stop when either
 * returns false.
 */
#include "plugins/Report/reports_a/reportframe.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPair>
#include <QStandardItem>

#include "plugins/Report/answers/answerreader.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Keyed by report number and kept until the program ends. A new request of a report overwrites its
// earlier period and leaves those of other reports alone.
QHash<int, QPair<uint, uint>>& sentPeriods()
{
    static QHash<int, QPair<uint, uint>> periods;
    return periods;
}

QString moment(qint64 t)
{
    return QVeltReport::momentText(t);
}

QStandardItem* headerItem(const char* text, int row, int column, int rows, int columns)
{
    auto* item = new QStandardItem(QVeltReport::tr(text));
    // The cell call stops after the column's comma, without the text or a closing bracket. Blanks
    // and line end in both strings matter: the tests compare them exactly.
    item->setData(QStringLiteral("insertTextIntoCell(table, %1,  %2,").arg(row).arg(column), HeaderCellScriptRole);
    item->setData(QStringLiteral("mergeCells(table,%1, %2, %3, %4) \n").arg(row).arg(column).arg(rows).arg(columns),
                  HeaderMergeScriptRole);
    return item;
}
} // namespace

void ReportFrame::keepSentPeriod(int report, uint from, uint to)
{
    sentPeriods().insert(report, qMakePair(from, to));
}

bool ReportFrame::sentPeriod(int report, uint* from, uint* to)
{
    // A find, not value(), so that a report never sent is told apart from a period of 0 to 0.
    const auto it = sentPeriods().constFind(report);
    if (it == sentPeriods().constEnd())
        return false;
    *from = it->first;
    *to = it->second;
    return true;
}

RequestHead ReportFrame::head(const QVeltReport& shell)
{
    RequestHead h;
    h.objects = shell.checkedObjects();
    // Narrowed to the request's qint32; send() casts back to uint, which gives the same value for
    // the captions.
    h.from = qint32(shell.periodFrom());
    h.to = qint32(shell.periodTo());
    return h;
}

bool ReportFrame::send(QVeltReport& shell, int report, const RequestHead& head, bool ok, const QByteArray& data,
                       const QString& error)
{
    if (!ok) {
        shell.refuse(error);
        return false;
    }
    // A failed send leaves the earlier period in place, so an answer to the earlier request still
    // gets its own captions.
    if (!shell.sendCommand(ReportRequests::reportServer(), ReportRequests::command(report), data))
        return false;
    // Taken from the head that was written into the data, not read from the panel again.
    keepSentPeriod(report, uint(head.from), uint(head.to));
    return true;
}

QString ReportFrame::objectName(const QVeltReport& shell, int id)
{
    ConnectionInterface* c = shell.connection();
    // No connection, no map, an unknown id and an object without a name all end at the same
    // fallback: id 7 becomes "#7".
    const QMap<int, KalmoObject*>* objects = c ? c->GetObjectsInfo() : nullptr;
    const KalmoObject* o = objects ? objects->value(id) : nullptr;
    if (o && !o->name.isEmpty())
        return o->name;
    return QStringLiteral("#%1").arg(id);
}

QStandardItem* ReportFrame::cell(const QString& text, int alignment, bool asText)
{
    // Returned without an owner: the model it is added to takes it over, and until then the caller
    // is responsible for it.
    auto* item = new QStandardItem(text);
    item->setData(alignment, Qt::TextAlignmentRole);
    item->setData(asText, ExportAsTextRole);
    return item;
}

QStandardItem* ReportFrame::numberCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(int(Qt::AlignRight), Qt::TextAlignmentRole);
    QVeltReport::checkExportDataType(item);
    return item;
}

void ReportFrame::writeHeader(KVItemModel* model, const QList<ReportColumn>& columns, const QString& title)
{
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->clear();
    // Settled before any item is built, because the merge of a column without sub-columns depends
    // on whether some other column has them.
    bool twoRows = false;
    for (const ReportColumn& c : columns)
        twoRows = twoRows || !c.children.isEmpty();
    // Counts the bottom-level columns passed so far, which number the sub-columns' cells. After
    // columns with 0 and 3 sub-columns it stands at 4.
    int leaf = 0;
    for (int c = 0; c < columns.size(); ++c) {
        const ReportColumn& column = columns.at(c);
        const int under = column.children.size();
        // Merge counts are the cells beyond the first: three sub-columns give 0 rows and 2
        // columns, a lone column in a two-row header gives 1 row and 0 columns.
        QStandardItem* top = headerItem(column.text, 0, c, twoRows && under == 0 ? 1 : 0, under > 0 ? under - 1 : 0);
        for (int k = 0; k < under; ++k)
            top->setChild(0, k, headerItem(column.children.at(k), 1, leaf + k, 0, 0));
        h->setItem(0, c, top);
        leaf += qMax(under, 1);
    }
    // The first item carries the settings of the whole table. A body that wants another
    // orientation sets it after this call.
    if (QStandardItem* first = h->item(0, 0)) {
        first->setData(QStringLiteral("hor"), PageOrientationRole);
        first->setData(title, ReportTitleRole);
    }
}

QString ReportFrame::silenceNote(double seconds)
{
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(seconds > 0))
        return QString();
    // Rounded to whole minutes but at least 1: 1200 s gives 20, 90 s gives 2, 20 s gives 1 and not
    // 0.
    return QVeltReport::tr("during a %1 min silence").arg(qMax(qint64(1), qRound64(seconds / 60)));
}

QString ReportFrame::titleLine(const QVeltReport& shell, int report, const QString& objectName)
{
    return titleLine(shell, report, shell.reportTitle(report), objectName, true);
}

QString ReportFrame::titleLine(const QVeltReport& shell, int report, const QString& heading, const QString& objectName,
                               bool ofThe)
{
    uint from = 0, to = 0;
    // An answer without a request kept for its report falls back to the panel's present period.
    if (!sentPeriod(report, &from, &to)) {
        from = shell.periodFrom();
        to = shell.periodTo();
    }
    QStringList parts{heading};
    // Tests for null, not for empty: passing QString() is how a summary asks for a title without a
    // name.
    if (!objectName.isNull())
        parts << (ofThe ? QVeltReport::tr("of the") : QString()) << objectName;
    parts << QVeltReport::tr("from") << moment(from) << QVeltReport::tr("to") << moment(to) << QVeltReport::tr("from the")
          << moment(shell.now().toSecsSinceEpoch());
    return parts.join(QLatin1Char(' '));
}

void ReportFrame::fillObjectCombo(QVeltReport& shell, const QList<int>& ids)
{
    QComboBox* combo = shell.objectCombo();
    // Clearing and refilling change the current index, and listeners would otherwise react to a
    // half-filled list. The former state is put back, not simply false, in case signals were
    // already blocked.
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    for (int id : ids)
        combo->insertItem(combo->count(), QIcon(), objectName(shell, id), QVariant(id));
    combo->blockSignals(blocked);
}

void ReportFrame::show(QVeltReport& shell)
{
    // Called last by renderDaily() and by report 4, when rows, headers and combo are in place.
    shell.setTitle();
    shell.objectChange(0);
}

QStandardItem* ReportFrame::textCell(const QString& text)
{
    // A clone shares the prototype's roles until its text is set: one allocation for them where
    // setting each role grows them three times (GUI thread only; the prototype lives to the end).
    static QStandardItem* const prototype = cell(QString(), Qt::AlignRight, true);
    QStandardItem* item = prototype->clone();
    item->setText(text);
    return item;
}

QList<QStandardItem*> ReportFrame::row(const QString& first, const QStringList& rest, MakeCell makeCell)
{
    QList<QStandardItem*> cells{makeCell(first)};
    for (const QString& t : rest)
        cells << makeCell(t);
    return cells;
}

void ReportFrame::renderDaily(QVeltReport& shell, int report, const QList<int>& objects, int whole,
                              const QList<ReportColumn>& dayColumns, const QList<ReportColumn>& objectColumns,
                              const QStringList& noData, const FillObject& fillObject, MakeCell makeCell)
{
    shell.cleanModels(objects.size());
    KVItemModel* summary = shell.summaryModel();
    for (int i = 0; i < objects.size(); ++i) {
        KVItemModel* model = shell.objectModel(i);
        const QString name = objectName(shell, objects.at(i));
        // Objects at index `whole` and beyond never reach the callback. With three objects and
        // whole = 1, the second and third have just a "Total" row of no data.
        const QStringList total = i < whole ? fillObject(i, model) : noData;
        // Follows fillObject() so that the total stands under the day rows. The model is used here
        // without a presence check, so the callback must not let the models be replaced.
        model->appendRow(row(QVeltReport::tr("Total"), total, makeCell));
        writeHeader(model, dayColumns, titleLine(shell, report, name));
        // The cells are made a second time, because those above now belong to the object's model.
        summary->appendRow(row(name, total, makeCell));
    }
    writeHeader(summary, objectColumns, titleLine(shell, report, QString()));
    fillObjectCombo(shell, objects);
    show(shell);
}

bool ReportFrame::alive(const QVeltReport& shell, const KVItemModel* model)
{
    // Answers are queued while a reader runs: Stop pressed during a look-up is what can happen
    // there, and only the cancel flag tells of it.
    return shell.readerMayGo(model);
}

bool ReportFrame::present(const QVeltReport& shell, const KVItemModel* model)
{
    // The pointer is only compared, never followed, so this may be asked about a model already
    // deleted. The cast merely fits the list's element type.
    return shell.objectModels().contains(const_cast<KVItemModel*>(model));
}

bool ReportFrame::breathe(QVeltReport& shell, QElapsedTimer* timer, const KVItemModel* model, int object, int objects, int j,
                          int m)
{
    constexpr int kEventsEveryMs = 25;
    // Keeps the cost per row to a clock reading in between, however many rows there are.
    if (timer->elapsed() >= kEventsEveryMs) {
        // Multiplied as qint64, as j * 100 would overflow an int from about 21 million rows on. An
        // m of 0 shows 0 instead of dividing by it.
        shell.setProgressValue(object, objects, m > 0 ? int(qint64(j) * 100 / m) : 0);
        // Stop or a newly arrived answer can be handled inside this call, so the model must not be
        // used after it until present() has confirmed it.
        QCoreApplication::processEvents();
        timer->restart();
    }
    // Uses present() and not alive(): a Stop should not look like lost models, so that the caller
    // can end its loop and keep the rows it has.
    return present(shell, model);
}

void ReportFrame::warnBroken(int report, const AnswerVerdict& verdict, int objects)
{
    qWarning("Report %d: answer not read whole from object %d of %d on (%s); the rest shows no data", report,
             verdict.brokenAt, objects, qPrintable(verdict.reason));
}
