// The result table: see kvtableview.h.
#include "plugins/Report/views/kvtableview.h"

#include "plugins/Report/views/hierarchicalheaderview.h"
#include "plugins/Report/views/kvexportsink.h"
#include "plugins/Report/views/kvitemmodel.h"

#include <QDebug>

// Builds a read-only table over its own empty result model and multi-level header, both children
// of the view, and forwards export requests to an exporter it does not own. Each slot passes its
// arguments on unchanged and does no export work itself. An exporter must be installed before the
// first export, or the request ends in a log line. The single-table slots also drop a null model,
// silently, since the model is tested before the exporter.
KVTableView::KVTableView(QWidget* parent)
    : QTableView(parent),
      m_headerView(new HierarchicalHeaderView(Qt::Horizontal, this)),
      m_itemModel(new KVItemModel(this)) {
  m_headerView->setHighlightSections(true);
  m_headerView->setSectionsClickable(true);
  setHorizontalHeader(m_headerView);
  setModel(m_itemModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

KVTableView::~KVTableView() = default;

void KVTableView::setExporter(KVExportSink* exporter) { m_exporter = exporter; }
KVExportSink* KVTableView::exporter() const { return m_exporter; }
HierarchicalHeaderView* KVTableView::headerView() const { return m_headerView; }
KVItemModel* KVTableView::itemModel() const { return m_itemModel; }

bool KVTableView::edit(const QModelIndex&, EditTrigger, QEvent*) { return false; }

// The caller's words in `what` only name the refused command in the log; the result decides
// whether the exporter pointer may be used.
bool KVTableView::haveExporter(const char* what) const {
  if (!m_exporter)
    qWarning().noquote() << "KVTableView:" << what << "without an exporter, nothing exported";
  return m_exporter != nullptr;
}

void KVTableView::exportToOdt(KVItemModel* model, bool needNewDocument, const QString& path) {
  if (model && haveExporter("text export"))
    m_exporter->exportToOdt(model, needNewDocument, path);
}

void KVTableView::exportToOdt(const QList<KVItemModel*>& models, const QStringList& paths, bool needNewDocument) {
  // Tables and pictures are paired by position, so a differing count, say 3 tables with 2 paths,
  // refuses the whole export before the exporter is asked.
  if (models.size() != paths.size()) {
    qWarning() << "KVTableView: text export of" << models.size() << "tables with" << paths.size()
               << "pictures refused";
    return;
  }
  if (haveExporter("text export"))
    m_exporter->exportToOdt(models, paths, needNewDocument);
}

void KVTableView::exportToXls(KVItemModel* model) { exportToOds(model, true); }

void KVTableView::exportToOds(KVItemModel* model, bool needNewDocument) {
  if (model && haveExporter("spreadsheet export"))
    m_exporter->exportToOds(model, needNewDocument);
}

void KVTableView::exportToOds(const QList<KVItemModel*>& models, bool needNewDocument) {
  if (haveExporter("spreadsheet export"))
    m_exporter->exportToOds(models, needNewDocument);
}

void KVTableView::exportGraphToOdt(bool isHor, KVItemModel* model, const QString& path, bool needNewDocument) {
  if (model && haveExporter("picture export"))
    m_exporter->exportGraphToOdt(isHor, model, path, needNewDocument);
}
