#include "plugins/Report/reports_c/reportbody30.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QStandardItem>
#include <QTime>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// A chosen column as it went out: its name and its header text.
struct SentColumn
{
    QString name;
    QString caption;
};

// The columns of the last request: the answer holds values for these, whatever the dialog
// has been changed to since.
QList<SentColumn>& sentColumns()
{
    static QList<SentColumn> columns;
    return columns;
}

// The shell's current column dialog: it is made from the catalogue answer without a parent
// (a top-level widget of its own) and replaced, the old one deleted, by the next catalogue.
SettingsDialogReport30* columnDialog()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<SettingsDialogReport30*>(w))
            return d;
    return nullptr;
}

QStandardItem* cell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignRight, true);
}

QStandardItem* headerItem(const QString& text, int column)
{
    auto* item = new QStandardItem(text);
    item->setData(QStringLiteral("insertTextIntoCell(table, 0,  %1,").arg(column), HeaderCellScriptRole);
    // A one-row header: no row merged down (it would swallow the first data row).
    item->setData(QStringLiteral("mergeCells(table,0, %1, 0, 0) \n").arg(column), HeaderMergeScriptRole);
    return item;
}

QString valueOf(const Report30Block& b, const QString& name)
{
    // Repeated keys (never sent): the stream's first, as a QMap read keeps it.
    for (const auto& p : b.values)
        if (p.first == name)
            return p.second;
    return QString();
}
} // namespace

namespace ReportBody30 {

QString staleText(quint32 staleSince, qint64 now)
{
    if (staleSince == 0)
        return QVeltReport::tr("no data");
    const qint64 d = now - qint64(staleSince);
    if (d <= 20)
        return QStringLiteral("00:00:00");
    QString text;
    if (d / 86400 != 0)
        text = QVeltReport::tr("%0d ").replace(QLatin1String("%0"), QString::number(d / 86400));
    text += QTime(0, 0).addSecs(int(d % 86400)).toString(QStringLiteral("hh:mm:ss"));
    const QString from = QDateTime::fromSecsSinceEpoch(staleSince).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    return text + QVeltReport::tr(" (from %0)").replace(QLatin1String("%0"), from);
}

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    SettingsDialogReport30* dialog = columnDialog();
    // Before the catalogue has made the dialog there is no column list: the writer refuses.
    const QStringList names = dialog ? QStringList(dialog->getCheckedNameColumn()) : QStringList();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report30(head, names, &data, &error);
    if (!ReportFrame::send(shell, 30, head, ok, data, error))
        return false;
    QList<SentColumn> columns;
    for (const QString& name : names) {
        SentColumn c{name, QString()};
        // The header is the last entry of that name.
        for (const setReport30& e : qAsConst(dialog->mapColumn))
            if (e.name == name)
                c.caption = e.caption;
        columns << c;
    }
    sentColumns() = columns;
    return true;
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report30Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(30, verdict, a.objects.size());
    shell.cleanModels(1);
    KVItemModel* model = shell.objectModel(0);
    const QList<SentColumn> columns = sentColumns();
    const qint64 now = shell.now().toSecsSinceEpoch();
    const QString noData = QVeltReport::tr("No data");
    for (int i = 0; i < a.objects.size(); ++i) {
        const int id = a.objects.at(i);
        QList<QStandardItem*> row{cell(ReportFrame::objectName(shell, id))};
        const bool whole = i < a.blocks.size();
        for (const SentColumn& c : columns) {
            QString text;
            if (!whole)
                text = noData;
            else if (c.name == QLatin1String("Id"))
                text = QString::number(id);
            else if (c.name == QLatin1String("time_ir"))
                text = staleText(a.blocks.at(i).staleBits, now);
            else if (c.name == QLatin1String("prim"))
                text = QStringLiteral(" ");
            else
                text = valueOf(a.blocks.at(i), c.name);
            row << cell(text);
        }
        model->appendRow(row);
    }

    // Title, the groups (two blanks when none), the period sent, the moment.
    QString title = ReportFrame::titleLine(shell, 30, QString());
    title.insert(shell.reportTitle(30).size(), QLatin1Char(' ') + a.groups.join(QStringLiteral(", ")));
    QStandardItemModel* h = model->horizontalHeaderModel;
    h->clear();
    QStandardItem* first = nullptr;
    if (model->rowCount() > 0) {
        first = headerItem(QVeltReport::tr("Name of system"), 0);
        first->setData(QStringLiteral("hor"), PageOrientationRole);
        h->setItem(0, 0, first);
        for (int k = 0; k < columns.size(); ++k)
            h->setItem(0, k + 1, headerItem(QVeltReport::hyphenationInHeader(columns.at(k).caption), k + 1));
    } else {
        model->appendRow(cell(noData));
        first = headerItem(QVeltReport::tr("Message"), 0);
        first->setData(QStringLiteral("!hor"), PageOrientationRole);
        h->setItem(0, 0, first);
    }
    first->setData(title, ReportTitleRole);
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody30

TESSIL_REPORT_BODY(30, &ReportBody30::refresh, &ReportBody30::creating)
