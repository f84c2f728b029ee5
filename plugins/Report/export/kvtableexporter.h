// The export operations of the result table: each copies the models it is given (on the calling,
// GUI thread) and hands the copy to the runner, which writes and runs the script on its own thread.
#pragma once

#include "plugins/Report/export/exporttable.h"
#include "plugins/Report/export/officeexportrunner.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QStandardItemModel;

class KVTableExporter : public QObject
{
    Q_OBJECT
public:
    explicit KVTableExporter(QObject* parent = nullptr);

    OfficeExportRunner* runner() { return &office; }

    // A result model's table and header tree (its data() hands out the header model for role 32).
    static ExportTable snapshot(const QStandardItemModel* model);

public slots:
    bool exportToOdt(const QStandardItemModel* model, bool needNewDocument = true, const QString& path = QString());
    bool exportToOdt(const QList<const QStandardItemModel*>& models, const QStringList& paths, bool needNewDocument = true);
    bool exportToXls(const QStandardItemModel* model);
    bool exportToOds(const QStandardItemModel* model, bool needNewDocument = true);
    bool exportToOds(const QList<const QStandardItemModel*>& models, bool needNewDocument = true);
    bool exportGraphToOdt(bool isHor, const QStandardItemModel* model, const QString& path, bool needNewDocument = true);

private:
    bool run(OfficeExportRunner::Job job);

    OfficeExportRunner office;
};
