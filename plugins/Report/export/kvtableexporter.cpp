/*
 * Turns each export command into a job and passes it to the one runner the exporter owns. A
 * command whose input does not fit returns without starting a job or reporting anything. The
 * interpreter and office program are set on the runner at construction, from the settings file or
 * from defaults, and loadSettings() can replace them later.
 */
#include "plugins/Report/export/kvtableexporter.h"

#include "common/clientprompter.h"
#include "plugins/Report/views/kvitemmodel.h"

#include <QSettings>

using Job = OfficeExportRunner::Job;
using Kind = OfficeExportRunner::Kind;

namespace {

// Sources and pictures are left for the caller to fill. several tells a list command from a single
// one, even when the list holds one model.
Job makeJob(Kind kind, bool several, bool needNewDocument)
{
    Job job;
    job.kind = kind;
    job.several = several;
    job.needNewDocument = needNewDocument;
    return job;
}

} // namespace

KVTableExporter::KVTableExporter(QObject* parent)
    : QObject(parent)
    , office(this)
{
    loadSettings(defaultSettingsPath());
}

QString KVTableExporter::defaultSettingsPath()
{
    return clientApplicationDir() + QStringLiteral("/Settings/Report.ini");
}

void KVTableExporter::loadSettings(const QString& iniPath)
{
    const QSettings ini(iniPath, QSettings::IniFormat);
    const QString interpreter = ini.value(QStringLiteral("Export/Interpreter")).toString().trimmed();
    const QString officeProgram = ini.value(QStringLiteral("Export/Office")).toString().trimmed();
    // The values were trimmed, so an entry of blanks counts as missing and gets the default.
    office.setInterpreter(interpreter.isEmpty() ? QStringLiteral("/usr/bin/python3") : interpreter);
    office.setOfficeProgram(officeProgram.isEmpty() ? QStringLiteral("soffice") : officeProgram);
}

void KVTableExporter::exportToOdt(KVItemModel* model, bool needNewDocument, const QString& path)
{
    if (!model)
        return;
    Job job = makeJob(Kind::TextDocument, false, needNewDocument);
    job.sources.append(model);
    // Without a path the job has no picture at all, rather than one with an empty name.
    if (!path.isEmpty())
        job.pictures.append(path);
    office.start(job);
}

void KVTableExporter::exportToOdt(const QList<KVItemModel*>& models, const QStringList& paths, bool needNewDocument)
{
    // Pictures belong to models by position, so lists of different length start nothing.
    if (models.size() != paths.size() || models.isEmpty())
        return;
    Job job = makeJob(Kind::TextDocument, true, needNewDocument);
    for (const KVItemModel* m : models)
        job.sources.append(m);
    job.pictures = paths;
    office.start(job);
}

void KVTableExporter::exportToOds(KVItemModel* model, bool needNewDocument)
{
    if (!model)
        return;
    Job job = makeJob(Kind::Spreadsheet, false, needNewDocument);
    job.sources.append(model);
    office.start(job);
}

void KVTableExporter::exportToOds(const QList<KVItemModel*>& models, bool needNewDocument)
{
    if (models.isEmpty())
        return;
    Job job = makeJob(Kind::Spreadsheet, true, needNewDocument);
    for (const KVItemModel* m : models)
        job.sources.append(m);
    office.start(job);
}

void KVTableExporter::exportGraphToOdt(bool isHor, KVItemModel* model, const QString& path, bool needNewDocument)
{
    Q_UNUSED(isHor) // the page follows the picture's proportions
    if (!model)
        return;
    Job job = makeJob(Kind::ChartPicture, false, needNewDocument);
    job.sources.append(model);
    // The path is added even when empty, unlike in the single text export, so a chart job has
    // exactly one picture entry.
    job.pictures.append(path);
    office.start(job);
}
