// The result table: a read-only table with the multi-level column header, and the entry of the
// export commands, which it passes to the office exporter installed with setExporter.
#pragma once

#include <QList>
#include <QTableView>

class HierarchicalHeaderView;
class KVExportSink;
class KVItemModel;

class KVTableView : public QTableView {
  Q_OBJECT
 public:
  explicit KVTableView(QWidget* parent = nullptr);
  ~KVTableView() override;

  // Not owned; null drops the export commands with a log line.
  void setExporter(KVExportSink* exporter);
  KVExportSink* exporter() const;
  HierarchicalHeaderView* headerView() const;
  // The empty model the table was made with (the table's child).
  KVItemModel* itemModel() const;

 public slots:
  void exportToOdt(KVItemModel* model, bool needNewDocument = true, const QString& path = QString());
  void exportToOdt(const QList<KVItemModel*>& models, const QStringList& paths, bool needNewDocument = true);
  // Always a new spreadsheet, whatever the current-document option says.
  void exportToXls(KVItemModel* model);
  void exportToOds(KVItemModel* model, bool needNewDocument = true);
  void exportToOds(const QList<KVItemModel*>& models, bool needNewDocument = true);
  void exportGraphToOdt(bool isHor, KVItemModel* model, const QString& path, bool needNewDocument = true);

 public:
  using QTableView::edit;

 protected:
  // Results are read-only, whoever asks for an editor.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  bool haveExporter(const char* what) const;

  HierarchicalHeaderView* m_headerView;
  KVItemModel* m_itemModel;
  KVExportSink* m_exporter = nullptr;
};
