/*
 * Takes a picture of the map window and shows it as the report's only table, all within refresh.
 * The period and the window are checked first, and a refusal leaves the earlier result in place
 * because the models are replaced only afterwards. The checked objects and the period serve the
 * caption alone and do not alter the picture. The rest of refresh sets the page's controls for a
 * result without objects or chart.
 */
#include "plugins/Report/reports_b/reportbody7.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QStandardItem>
#include <QUuid>

#include "common/dialogs.h"
#include "common/interfaces.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/export/reportexportcommands.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

namespace {

QString moment(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// The period as the panel's edits hold it: nothing is sent, so nothing is clamped.
bool panelPeriod(const QVeltReport& shell, qint64* from, qint64* to)
{
    // Without a kernel or panel the outputs stay untouched and false is returned, which refresh
    // reports as an incorrect period.
    DialogObjsFromTo* panel = shell.kernel() ? shell.kernel()->GetDialogObjsFromTo() : nullptr;
    if (!panel)
        return false;
    *from = panel->dateTimeEditFrom->dateTime().toSecsSinceEpoch();
    *to = panel->dateTimeEditTo->dateTime().toSecsSinceEpoch();
    return true;
}

// Joins the pieces with single spaces, as in "Map of the #7, #99999 from ... to ... from the ...",
// the last moment being the present. With no object checked the "of the" piece is left out whole.
QString caption(const QVeltReport& shell, const QList<int>& objects, qint64 from, qint64 to)
{
    QStringList parts{shell.reportTitle(7)};
    if (!objects.isEmpty()) {
        QStringList names;
        for (int id : objects)
            names << ReportFrame::objectName(shell, id);
        parts << QVeltReport::tr("of the") << names.join(QStringLiteral(", "));
    }
    parts << QVeltReport::tr("from") << moment(from) << QVeltReport::tr("to") << moment(to)
          << QVeltReport::tr("from the") << moment(shell.now().toSecsSinceEpoch());
    return parts.join(QLatin1Char(' '));
}

// Null when the page has no such child of type T, so callers test the result.
template <typename T>
T* pageChild(const QVeltReport& shell, const char* name)
{
    return shell.page()->findChild<T*>(QString::fromLatin1(name));
}

// The picture in the first cell of a two by two table, the caption on the header's one item.
void fill(KVItemModel* model, const QPixmap& picture, const QString& path, const QString& title)
{
    // The item must exist first: in an empty model index(0, 0) is invalid and setData would store
    // nothing. The table grows to two by two afterwards, leaving the other cells empty.
    model->setItem(0, 0, new QStandardItem(QString()));
    model->setData(model->index(0, 0), picture, Qt::DecorationRole);
    model->setData(model->index(0, 0), path, PicturePathRole);
    model->setRowCount(2);
    model->setColumnCount(2);
    auto* head = new QStandardItem(QString());
    head->setData(title, ReportTitleRole);
    model->horizontalHeaderModel->setItem(0, 0, head);
}

} // namespace

namespace ReportBody7 {

bool refresh(QVeltReport& shell)
{
    qint64 from = 0, to = 0;
    // A period of no length is refused as well as an inverted one.
    if (!panelPeriod(shell, &from, &to) || from >= to) {
        shell.refuse(ReportRequests::tr("Incorrect period."));
        return false;
    }
    MapInterface* map = shell.mapInterface();
    QWidget* window = map ? map->CentralTab(shell.mapIndex()) : nullptr;
    if (!window) {
        shell.refuse(QVeltReport::tr("There is no map window to take a picture of."));
        return false;
    }
    // The picture goes into an object's table and not the summary, so the box that selects the
    // object tables is ticked first.
    if (QCheckBox* daily = shell.dailyBox(); daily && !daily->isChecked())
        daily->setChecked(true);
    const QList<int> objects = shell.checkedObjects();
    // One table however many objects are checked.
    shell.cleanModels(1);
    // The fresh UUID gives each run its own file, so a new picture does not overwrite one that an
    // earlier result points to.
    const QString path =
        shell.getTempFolderPath(QStringLiteral("image") + QUuid::createUuid().toString() + QStringLiteral(".png"));
    // Without a track player (the host's stand-in answers 0) the map shows the live positions:
    // stamped with the present moment.
    const int played = shell.player() ? shell.player()->currentUnixTime() : 0;
    const uint stamp = played > 0 ? uint(played) : uint(shell.now().toSecsSinceEpoch());
    const QPixmap picture = ReportExportCommands::createScreenShot(window, stamp, path);
    // An empty path means there was no place for a file and is not logged here. In either case the
    // report goes on with the picture held in memory.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        qWarning("Report 7: the map picture could not be saved to %s", qPrintable(path));
    fill(shell.objectModel(0), picture, path, caption(shell, objects, from, to));
    // No object list belongs to this result, so entries of an earlier report must not stay
    // selectable.
    shell.objectCombo()->clear();
    shell.setTitle();
    shell.objectChange(0);
    if (Plot* plot = shell.chart())
        plot->clear();
    KVTableView* view = shell.tableView();
    // Hidden while columns and rows are fitted to the picture, so the view appears only at its
    // final size.
    view->hide();
    view->resizeColumnsToContents();
    view->resizeRowsToContents();
    view->show();
    if (QWidget* down = pageChild<QWidget>(shell, "wdtDownToolBar"))
        down->show();
    if (QWidget* up = pageChild<QWidget>(shell, "wdtUpToolBar"))
        up->setEnabled(true);
    if (QWidget* title = pageChild<QWidget>(shell, "wdtTitle"))
        title->setEnabled(true);
    if (QWidget* xls = pageChild<QWidget>(shell, "pushToXls"))
        xls->setEnabled(false);
    if (Plot* plot = shell.chart())
        plot->hide();
    return true;
}

} // namespace ReportBody7

// No creating function is registered, as no answer is awaited.
TESSIL_REPORT_BODY(7, &ReportBody7::refresh, nullptr)
