// What the result table hands its export slots to: the office exporter implements it. The table
// library stays free of the export code (which itself builds on the result model).
#pragma once

#include <QList>
#include <QString>

class KVItemModel;

class KVExportSink {
 public:
  virtual ~KVExportSink() = default;
  // One table into a text document; with a picture path the picture goes below it.
  virtual void exportToOdt(KVItemModel* model, bool needNewDocument, const QString& path) = 0;
  // Several tables into one text document, each with its picture (paths of equal length).
  virtual void exportToOdt(const QList<KVItemModel*>& models, const QStringList& paths, bool needNewDocument) = 0;
  virtual void exportToOds(KVItemModel* model, bool needNewDocument) = 0;
  virtual void exportToOds(const QList<KVItemModel*>& models, bool needNewDocument) = 0;
  virtual void exportGraphToOdt(bool isHor, KVItemModel* model, const QString& path, bool needNewDocument) = 0;
};
