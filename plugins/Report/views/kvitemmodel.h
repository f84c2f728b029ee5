// The result table of every report: cells plus a column header tree in a model of its own.
// The header tree: top-level cells in row 0 of the header model's root, sub-cells in row 0 of
// their parent (setChild(0, j, ...)); leaves taken depth first head the table's columns in order.
#pragma once

#include <QStandardItemModel>

// Item roles of the result models. Asked of the table model, 32 and 33 give the header models;
// stored on header cells and data cells they carry view and export hints. The report bodies use
// two spellings of several names: both are aliases of one value.
enum KVItemRole {
  HorizontalHeaderModelRole = Qt::UserRole,  // 32, asked of the table model
  HorizontalHeaderRole = HorizontalHeaderModelRole,
  VerticalTextRole = Qt::UserRole,  // 32 on a header cell: any valid value turns its text
  HeaderVerticalTextRole = VerticalTextRole,
  VerticalHeaderModelRole = Qt::UserRole + 1,  // 33, asked of the table model
  VerticalHeaderRole = VerticalHeaderModelRole,
  ScriptHeadRole = Qt::UserRole + 1,  // 33 on a header cell: opening of its document call
  HeaderCellScriptRole = ScriptHeadRole,
  ScriptTailRole = Qt::UserRole + 2,  // 34: written after that call, as a rule a merge
  HeaderMergeScriptRole = ScriptTailRole,
  PageOrientationRole = Qt::UserRole + 3,  // 35 on header cell (0, 0): "hor" is landscape
  DocumentTitleRole = Qt::UserRole + 4,  // 36 on header cell (0, 0): the title line
  ReportTitleRole = DocumentTitleRole,
  ExportAsTextRole = Qt::UserRole + 5,  // 37: true writes the cell as text
  SegmentKindRole = Qt::UserRole + 6,  // 38: motion segment kind of the parking report
  SpanRole = Qt::UserRole + 7,  // 39: "row:column;rows:columns" on a merged block's first cell
  CellSpanRole = SpanRole,
  PicturePathRole = Qt::UserRole + 8,  // 40: picture file of the map screenshot report
  RowTimeRole = Qt::UserRole + 9,  // 41: the row's time in Unix seconds
  SelectedTimeRole = RowTimeRole,
};

class KVItemModel : public QStandardItemModel {
  Q_OBJECT
 public:
  explicit KVItemModel(QObject* parent = nullptr);
  ~KVItemModel() override;

  // Roles 32 and 33 give the header models whatever the index; other roles the item's data.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The block size of a SpanRole text "row:column;rows:columns" (only the part after ";" counts).
  // False for any other text, and for a block of less than one row or column.
  static bool parseSpan(const QString& text, int* rows, int* columns);

  // Owned by the model, never replaced; the report bodies fill them directly.
  QStandardItemModel* horizontalHeaderModel;
  QStandardItemModel* verticalHeaderModel;
};
