// A header that draws a tree of header cells: each section is headed by the chain from a top-level
// cell down to its leaf, and a cell over several leaves is drawn across all their sections. The
// tree comes from the table model (data(QModelIndex(), 32 or 33), see kvitemmodel.h); without one
// the header is a plain QHeaderView. Nothing is cached: every paint and size query reads the tree.
#pragma once

#include <QHeaderView>
#include <QModelIndex>
#include <QPair>
#include <QStyleOptionHeader>

class HierarchicalHeaderView : public QHeaderView {
  Q_OBJECT
 public:
  HierarchicalHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~HierarchicalHeaderView() override;

  void setModel(QAbstractItemModel* model) override;

  // The header tree in use (null without one, or once it is destroyed).
  QAbstractItemModel* headerModel() const;
  // The leaf cell heading a section; invalid when the section has none.
  QModelIndex leafOf(int logicalIndex) const;
  // The cells drawn for a section in rect, top-level cell first, with their rectangles.
  QList<QPair<QModelIndex, QRect>> sectionCells(int logicalIndex, const QRect& rect) const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private slots:
  void on_sectionResized(int logicalIndex);

 private:
  QStyleOptionHeader styleOptionForCell(int logicalIndex) const;
  QSize cellSize(const QModelIndex& cell, const QStyleOptionHeader& option) const;
  QList<QModelIndex> leavesBelow(const QModelIndex& cell) const;
  void paintCells(QPainter* painter, const QRect& rect, int logicalIndex) const;

  class private_data;
  private_data* privateData;
};
