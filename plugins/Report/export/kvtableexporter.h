// The office exporter behind the result table's export commands: each command hands the models it
// is given to the runner, which copies them on the GUI thread in slices from the event loop and
// writes and runs the script on its own thread. A command while an export runs is refused (finished() says so).
#pragma once

#include "plugins/Report/export/officeexportrunner.h"
#include "plugins/Report/views/kvexportsink.h"

#include <QObject>

class KVItemModel;

class KVTableExporter : public QObject, public KVExportSink
{
    Q_OBJECT
public:
    explicit KVTableExporter(QObject* parent = nullptr);

    // "Export/Interpreter" (default /usr/bin/python3: a python3 earlier on PATH may lack the
    // office's uno module) and "Export/Office" (default soffice) of the plug-in's settings file.
    void loadSettings(const QString& iniPath);
    static QString defaultSettingsPath();

    OfficeExportRunner* runner() { return &office; }

    void exportToOdt(KVItemModel* model, bool needNewDocument, const QString& path) override;
    void exportToOdt(const QList<KVItemModel*>& models, const QStringList& paths, bool needNewDocument) override;
    void exportToOds(KVItemModel* model, bool needNewDocument) override;
    void exportToOds(const QList<KVItemModel*>& models, bool needNewDocument) override;
    void exportGraphToOdt(bool isHor, KVItemModel* model, const QString& path, bool needNewDocument) override;
    // Always a new spreadsheet.
    void exportToXls(KVItemModel* model) { exportToOds(model, true); }

private:
    OfficeExportRunner office;
};
