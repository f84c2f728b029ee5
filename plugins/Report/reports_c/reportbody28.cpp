/*
 * Shows an alarm journal in two tables: the requesting user's own entries in the summary model
 * and, for an administrator, all entries in object model 0. refresh fetches the data; creating
 * walks the journal once and fills both tables side by side, leaving a cell empty where it would
 * repeat the one above. markRuns then turns these gaps into span hints, so it must run after the
 * last row is added. Headers come at the end because their shape depends on whether a table got
 * rows.
 */
#include "plugins/Report/reports_c/reportbody28.h"

#include <QDateTime>
#include <QStandardItem>

#include "common/servertexts.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// Kept as marked but untranslated literals; several of them serve in both tables' headers.
const char* const kUser = QT_TRANSLATE_NOOP("QVeltReport", "User");
const char* const kObject = QT_TRANSLATE_NOOP("QVeltReport", "Object");
const char* const kTime = QT_TRANSLATE_NOOP("QVeltReport", "Time");
const char* const kStatus = QT_TRANSLATE_NOOP("QVeltReport", "Status");
const char* const kMessage = QT_TRANSLATE_NOOP("QVeltReport", "Message");

QStandardItem* cell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}

// Gives the first cell of each run of empty cells below it the run's span hint.
void markRuns(QStandardItemModel* model, int column)
{
    // With the texts "A", "", "", "B" the first pass stops at end = 3 and moves on to row 3. A
    // table of no or one row skips the loop. Each row needs an item in this column, as its text is
    // read without a null check.
    const int rows = model->rowCount();
    int r = 0;
    while (r < rows - 1) {
        int end = r + 1;
        while (end < rows && model->item(end, column)->text().isEmpty())
            ++end;
        // The hint reads row:column;rows:columns. The run above gives "0:0;3:1"; a cell with no
        // empty ones below it gets no hint.
        if (end > r + 1)
            model->item(r, column)->setData(QStringLiteral("%1:%2;%3:%4").arg(r).arg(column).arg(end - r).arg(1), SpanRole);
        r = end;
    }
}

// The one-cell row and the one "Message" header of a table without entries.
void writeSingle(KVItemModel* model, const QString& text, const QString& title)
{
    model->appendRow(cell(text));
    ReportFrame::writeHeader(model, {{kMessage, {}}}, title);
}

// Call it after the header is written, since it needs the header's first item.
void finishHeader(KVItemModel* model)
{
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);
}
} // namespace

namespace ReportBody28 {

QString stateText(int state)
{
    // Fixed texts of the journal, not translated.
    static const char* const texts[] = {"Отбой",          "Новая тревога",         "Снято с контроля",
                                        "Проверка тревожной кнопки", "Принято", "Послана группа",
                                        "Прибытие (задержание)",     "Причина срабатывания"};
    // The eight texts cover states 0 to 7. Others show their number: 8 gives "8" and -1 gives
    // "-1", so an unknown state stays visible and never indexes past the table.
    if (state < 0 || state >= int(sizeof(texts) / sizeof(texts[0])))
        return QString::number(state);
    return QString::fromUtf8(texts[state]);
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    QByteArray data;
    QString error;
    // The data comes from the request numbered 6, but it is sent on, titled and registered as
    // report 28.
    const bool ok = ReportRequests::report6(head, &data, &error);
    return ReportFrame::send(shell, 28, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report28Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(28, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* own = shell.summaryModel();
    KVItemModel* all = shell.objectModel(0);

    QStringList names;
    for (int id : a.objects)
        names << ReportFrame::objectName(shell, id);
    // One title naming all checked objects is shared by both tables.
    const QString title = ReportFrame::titleLine(shell, 28, a.objects.isEmpty() ? QString() : names.join(QStringLiteral(", ")));

    // The journal is one block: cut, none of it is shown; lists of unequal length (never sent)
    // are read as far as all of them go.
    int n = 0;
    if (verdict.complete) {
        // n ends as the length of the shortest of the eight lists, which makes each index below n
        // valid in all of them. With 5 alarms and 4 texts, 4 entries are shown.
        n = a.alarms.size();
        for (int size : {a.objectIds.size(), a.times.size(), a.states.size(), a.texts.size(), a.users.size(),
                         a.descriptions.size(), a.logins.size()})
            n = qMin(n, size);
        if (n != a.alarms.size())
            qWarning("Report 28: journal lists of unequal length, %d entries shown", n);
    }
    // Index of the user's previous entry in the journal, -1 before the first. Entries of others
    // may lie between two of the user's own, so comparing with k - 1 would be wrong for the own
    // table.
    int ownPrevious = -1;
    for (int k = 0; k < n; ++k) {
        const QString object = ReportFrame::objectName(shell, a.objectIds.at(k));
        const QString time = QDateTime::fromSecsSinceEpoch(a.times.at(k)).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
        const QString state = stateText(a.states.at(k));
        if (a.admin) {
            // The k > 0 test comes first and keeps k - 1 from reading before the list. A user or
            // object is printed at the start of a run and left empty while it repeats.
            const bool sameUser = k > 0 && a.users.at(k) == a.users.at(k - 1);
            const bool sameAlarm = k > 0 && a.alarms.at(k) == a.alarms.at(k - 1);
            const QString user = a.logins.at(k) + QStringLiteral(" (") + a.descriptions.at(k) + QLatin1Char(')');
            all->appendRow({cell(sameUser ? QString() : user), cell(sameAlarm ? QString() : object), cell(time), cell(state),
                            cell(ServerTexts::show(a.texts.at(k)))});
        }
        // This test stands apart from the administrator's branch, so an administrator's own
        // entries appear in both tables.
        if (qint64(a.users.at(k)) == qint64(a.user)) {
            // If entries 0 and 2 are the user's and share an alarm while entry 1 is someone
            // else's, entry 2 still gets an empty object cell, because it follows entry 0 directly
            // in this table.
            const bool sameAlarm = ownPrevious >= 0 && a.alarms.at(ownPrevious) == a.alarms.at(k);
            own->appendRow({cell(sameAlarm ? QString() : object), cell(time), cell(state), cell(ServerTexts::show(a.texts.at(k)))});
            ownPrevious = k;
        }
    }
    // Columns that can hold repeats: the object in the own table, the user and the object in the
    // full one.
    markRuns(own, 0);
    markRuns(all, 0);
    markRuns(all, 1);

    if (own->rowCount() > 0)
        ReportFrame::writeHeader(own, {{kObject, {}}, {kTime, {}}, {kStatus, {}}, {kMessage, {}}}, title);
    else
        writeSingle(own, QVeltReport::tr("No data"), title);
    // Without administrator rights the loop added nothing to this model, so the notice becomes its
    // single row. The own table is filled in either case.
    if (!a.admin)
        writeSingle(all, QVeltReport::tr("You can't see this report"), title);
    else if (all->rowCount() > 0)
        ReportFrame::writeHeader(all, {{kUser, {}}, {kObject, {}}, {kTime, {}}, {kStatus, {}}, {kMessage, {}}}, title);
    else
        writeSingle(all, QVeltReport::tr("No data"), title);
    // Both models have a header by now, whichever branch wrote it.
    finishHeader(own);
    finishHeader(all);

    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody28

TESSIL_REPORT_BODY(28, &ReportBody28::refresh, &ReportBody28::creating)
