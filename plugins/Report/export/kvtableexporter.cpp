#include "plugins/Report/export/kvtableexporter.h"

#include <QStandardItemModel>

KVTableExporter::KVTableExporter(QObject* parent)
    : QObject(parent)
    , office(this)
{
}

ExportTable KVTableExporter::snapshot(const QStandardItemModel* model)
{
    if (!model)
        return ExportTable();
    const auto* header = qobject_cast<const QStandardItemModel*>(model->data(QModelIndex(), Qt::UserRole).value<QObject*>());
    return ExportTable::fromModels(*model, header);
}

bool KVTableExporter::run(OfficeExportRunner::Job job)
{
    return office.start(std::move(job));
}

bool KVTableExporter::exportToOdt(const QStandardItemModel* model, bool needNewDocument, const QString& path)
{
    if (!model)
        return false;
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind::TextDocument;
    job.tables.append(snapshot(model));
    if (!path.isEmpty())
        job.pictures.append(path);
    job.needNewDocument = needNewDocument;
    return run(job);
}

bool KVTableExporter::exportToOdt(const QList<const QStandardItemModel*>& models, const QStringList& paths,
                                  bool needNewDocument)
{
    if (models.size() != paths.size() || models.isEmpty())
        return false;
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind::TextDocument;
    job.several = true;
    for (const QStandardItemModel* m : models)
        job.tables.append(snapshot(m));
    job.pictures = paths;
    job.needNewDocument = needNewDocument;
    return run(job);
}

bool KVTableExporter::exportToXls(const QStandardItemModel* model)
{
    return exportToOds(model, true);
}

bool KVTableExporter::exportToOds(const QStandardItemModel* model, bool needNewDocument)
{
    if (!model)
        return false;
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind::Spreadsheet;
    job.tables.append(snapshot(model));
    job.needNewDocument = needNewDocument;
    return run(job);
}

bool KVTableExporter::exportToOds(const QList<const QStandardItemModel*>& models, bool needNewDocument)
{
    if (models.isEmpty())
        return false;
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind::Spreadsheet;
    job.several = true;
    for (const QStandardItemModel* m : models)
        job.tables.append(snapshot(m));
    job.needNewDocument = needNewDocument;
    return run(job);
}

bool KVTableExporter::exportGraphToOdt(bool isHor, const QStandardItemModel* model, const QString& path,
                                       bool needNewDocument)
{
    Q_UNUSED(isHor) // the page follows the picture's proportions
    if (!model)
        return false;
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind::ChartPicture;
    job.tables.append(snapshot(model));
    job.pictures.append(path);
    job.needNewDocument = needNewDocument;
    return run(job);
}
