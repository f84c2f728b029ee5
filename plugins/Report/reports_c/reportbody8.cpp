/*
 * Requests the log lines of the period and shows them as rows of date and text. refresh sends the
 * period as a date list in steps of a day; creating decodes the answer into the first model, then
 * writes the header, resets the object combo and shows the report.
 */
#include "plugins/Report/reports_c/reportbody8.h"

#include <QComboBox>
#include <QDateTime>
#include <QStandardItem>

#include "common/servertexts.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
const QList<ReportColumn>& columns()
{
    // Holds the source texts, since QT_TRANSLATE_NOOP only marks them for translation; built once,
    // on the first call.
    static const QList<ReportColumn> list{
        {QT_TRANSLATE_NOOP("QVeltReport", "Date"), {}},
        {QT_TRANSLATE_NOOP("QVeltReport", "Message"), {}},
    };
    return list;
}

QStandardItem* textCell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}
} // namespace

namespace ReportBody8 {

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report8(head, shell.getDateList(uint(head.from), uint(head.to), 86400), &data, &error);
    return ReportFrame::send(shell, 8, head, ok, data, error);
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report8Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(8, verdict, a.objects.size());
    shell.cleanModels(a.objects.size());
    KVItemModel* model = shell.objectModel(0);
    // The log is one block: cut, none of it is shown. A text list shorter than the times (never
    // sent) shows the missing texts as no data.
    if (!verdict.complete)
        a.times.clear();
    for (int k = 0; k < a.times.size(); ++k) {
        const QString time = QDateTime::fromSecsSinceEpoch(a.times.at(k)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        const QString text = k < a.texts.size() ? ServerTexts::show(a.texts.at(k)) : QVeltReport::tr("No data");
        model->appendRow({textCell(time), textCell(text)});
    }
    // Covers a log without lines as well as a cut one, whose times were cleared above.
    if (a.times.isEmpty())
        model->appendRow(textCell(QVeltReport::tr("No data")));
    ReportFrame::writeHeader(model, columns(), ReportFrame::titleLine(shell, 8, QString()));
    model->horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("!hor"), PageOrientationRole);

    QComboBox* combo = shell.objectCombo();
    // Clearing and refilling can each signal a changed index. The earlier blocking state is kept
    // and put back, so a block set by a caller survives.
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    // A single blank entry, as the rows belong to no one object.
    combo->addItem(QString(), 0);
    combo->blockSignals(blocked);
    ReportFrame::show(shell);
}

} // namespace ReportBody8

TESSIL_REPORT_BODY(8, &ReportBody8::refresh, &ReportBody8::creating)
