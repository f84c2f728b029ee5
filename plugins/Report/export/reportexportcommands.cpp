/*
 * Decides what an export command of the report page writes and hands it to the export sink. The
 * choice follows what the page shows at that moment: a chart alone or a map result goes out as a
 * picture, a table beside a chart takes the chart along into a text document, and otherwise the
 * daily or the summary model is used. The runner answers by signals, which move the progress bar
 * and end in onFinished().
 */
#include "plugins/Report/export/reportexportcommands.h"

#include "common/clientprompter.h"
#include "plugins/Report/export/exportdialog.h"
#include "plugins/Report/export/officeexportrunner.h"
#include "plugins/Report/views/kvexportsink.h"
#include "plugins/Report/views/kvitemmodel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QProgressBar>
#include <QUuid>

namespace {

// The page's own texts, as the shell translates them.
QString pageText(const char* text)
{
    return QCoreApplication::translate("QVeltReport", text);
}

} // namespace

ReportExportCommands::ReportExportCommands(Page p, KVExportSink* sink, OfficeExportRunner* r, QObject* parent)
    : QObject(parent)
    , page(std::move(p))
    , exporter(sink)
    , runner(r)
{
    // Without a runner the commands still reach the sink, but no progress or result comes back
    // here.
    if (!runner)
        return;
    connect(runner, &OfficeExportRunner::finished, this, &ReportExportCommands::onFinished);
    connect(runner, &OfficeExportRunner::progress, this, [this](int done, int total) {
        if (!bar)
            return;
        // A range of 0 to 0 would turn QProgressBar into a busy indicator, so total is at least 1.
        // The range is set first because the bar ignores values outside it; done 7 of total 5
        // shows as 5.
        bar->setRange(0, qMax(total, 1));
        bar->setValue(qMin(done, qMax(total, 1)));
    });
}

void ReportExportCommands::setExportBar(QProgressBar* b, QAbstractButton* cancel)
{
    bar = b;
    cancelButton = cancel;
    if (cancel && runner)
        connect(cancel, &QAbstractButton::clicked, runner, &OfficeExportRunner::cancel);
}

// An index outside the list, -1 included, falls back to the first model; an empty list gives null,
// which callers have to expect.
KVItemModel* ReportExportCommands::modelAt(const QList<KVItemModel*>& models, int index)
{
    if (index >= 0 && index < models.size())
        return models.at(index);
    return models.value(0, nullptr);
}

KVItemModel* ReportExportCommands::currentModel() const
{
    return modelAt(page.objectModels(), page.currentObject());
}

KVItemModel* ReportExportCommands::shownModel() const
{
    KVItemModel* summary = page.summaryModel();
    // Reads as (daily or no summary) ? current : summary.
    return page.daily() || !summary ? currentModel() : summary;
}

bool ReportExportCommands::isMapResult() const
{
    // The first model's title decides for the whole result. It is compared with the translated
    // word, so the title has to be in the page's language.
    const KVItemModel* first = modelAt(page.objectModels(), 0);
    const QStandardItem* caption = first ? first->horizontalHeaderModel->item(0, 0) : nullptr;
    return caption && caption->data(DocumentTitleRole).toString().contains(pageText("Map"));
}

void ReportExportCommands::dialog(Target target)
{
    const QList<KVItemModel*> models = page.objectModels();
    if (models.isEmpty())
        return;
    // A spreadsheet holds no picture: beside a shown table it gets the table (report 9's fuel
    // events under its chart), as the text document does.
    const bool chartOnly = !page.tableShown() && page.chartShown();
    if (chartOnly || isMapResult()) {
        exportGraphic();
        return;
    }
    // With one object, or with the summary shown, there is nothing to choose and the export starts
    // directly.
    if (models.size() > 1 && page.daily()) {
        ExportDialog d;
        if (target == Target::Odt) {
            connect(&d, &ExportDialog::exportForCurrentObject, this, &ReportExportCommands::exportToOdtForCurrentObject);
            connect(&d, &ExportDialog::exportForAllObjects, this, &ReportExportCommands::exportToOdtForAllObjects);
        } else {
            connect(&d, &ExportDialog::exportForCurrentObject, this, &ReportExportCommands::exportToOdsForCurrentObject);
            connect(&d, &ExportDialog::exportForAllObjects, this, &ReportExportCommands::exportToOdsForAllObjects);
        }
        ClientPrompter::active()->exec(&d);
        return;
    }
    if (target == Target::Odt)
        exportToOdtForCurrentObject();
    else
        exportToOdsForCurrentObject();
}

void ReportExportCommands::exportToOdtDialog()
{
    dialog(Target::Odt);
}

void ReportExportCommands::exportToOdsDialog()
{
    dialog(Target::Ods);
}

void ReportExportCommands::exportToOdtForCurrentObject()
{
    // With a chart in view the current object's table is exported even where a summary exists, so
    // that table and chart match.
    if (page.tableShown() && page.chartShown()) {
        const QString picture = page.tempFile(QStringLiteral("image.png"));
        if (!picture.isEmpty())
            page.saveChart(picture);
        exporter->exportToOdt(currentModel(), newDocument(), picture);
        return;
    }
    exporter->exportToOdt(shownModel(), newDocument(), QString());
}

void ReportExportCommands::exportToOdtForAllObjects()
{
    const QList<KVItemModel*> models = page.objectModels();
    QStringList pictures;
    const bool withChart = page.tableShown() && page.chartShown();
    for (int i = 0; i < models.size(); ++i) {
        QString picture;
        if (withChart) {
            // Must come before saveChart(), so that the chart saved is the one of object i.
            page.showObject(i);
            picture = page.tempFile(QStringLiteral("image_%1.png").arg(i));
            if (!picture.isEmpty())
                page.saveChart(picture);
        }
        // Appended even when empty: pictures and models are matched by index.
        pictures.append(picture);
    }
    exporter->exportToOdt(models, pictures, newDocument());
}

void ReportExportCommands::exportToOdsForCurrentObject()
{
    exporter->exportToOds(shownModel(), newDocument());
}

void ReportExportCommands::exportToOdsForAllObjects()
{
    exporter->exportToOds(page.objectModels(), newDocument());
}

void ReportExportCommands::exportGraphic()
{
    KVItemModel* model = currentModel();
    if (!model)
        return;
    QString picture;
    if (!page.tableShown() && page.chartShown()) {
        // The UUID gives each call its own file name, unlike the fixed image.png above.
        picture = page.tempFile(QStringLiteral("image") + QUuid::createUuid().toString() + QStringLiteral(".png"));
        if (!picture.isEmpty())
            page.saveChart(picture);
    } else {
        picture = model->data(model->index(0, 0), PicturePathRole).toString();
    }
    exporter->exportGraphToOdt(page.reportText() == pageText("Graphic report"), model, picture, newDocument());
}

void ReportExportCommands::exportToXls()
{
    if (page.objectModels().isEmpty())
        return;
    // Checked before the next case, since a map result may also have its table shown.
    if ((!page.tableShown() && page.chartShown()) || isMapResult()) {
        exportGraphic();
        return;
    }
    if (page.tableShown() && page.chartShown()) {
        exportToOdtDialog();
        return;
    }
    exporter->exportToOds(shownModel(), true);  // always a new spreadsheet
}

void ReportExportCommands::onFinished(bool ok, bool cancelled, const QString& error)
{
    if (bar)
        bar->reset();
    // A cancelled export stays silent, as the operator ended it.
    if (!ok && !cancelled)
        ClientPrompter::active()->warning(page.parent, tr("Export"), error);
}

QPixmap ReportExportCommands::createScreenShot(QWidget* mapWindow, uint playerTime, const QString& path)
{
    if (!mapWindow)
        return QPixmap();
    QPixmap picture = mapWindow->grab();
    QPixmap stamp(200, 25);
    stamp.fill(QColor(255, 255, 255, 235));
    {
        QPainter p(&stamp);
        QFont font(QStringLiteral("Arial"), 12);
        font.setBold(true);
        // The text starts at x = 25 and may be 200 - 27 = 173 pixels wide, so it ends by 198,
        // inside the stamp. Shrinking stops at 7 points, even if the text is still wider.
        const QString text = QDateTime::fromSecsSinceEpoch(playerTime).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        // Where Arial is missing a wider face stands in: smaller, so that the seconds still fit.
        while (font.pointSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > stamp.width() - 27)
            font.setPointSize(font.pointSize() - 1);
        p.setFont(font);
        p.drawText(QPoint(25, 19), text);
    }
    {
        // Each painter has its own block, so it has ended before its pixmap is drawn or saved.
        QPainter p(&picture);
        p.drawPixmap(25, 25, stamp);
    }
    // With no format given, Qt takes it from the file's suffix; quality 0 asks for the smallest
    // file.
    picture.save(path, nullptr, 0);
    return picture;
}
