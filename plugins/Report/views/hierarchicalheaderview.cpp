// The multi-level header: see hierarchicalheaderview.h.
#include "plugins/Report/views/hierarchicalheaderview.h"

#include "plugins/Report/views/kvitemmodel.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>

// Draws and measures a header whose sections are the leaves of a tree of cells, counted depth
// first from the first top-level cell. setModel fetches the tree from the table model, and from
// then on a section number is turned into a leaf by walking the tree, and the leaf into its chain
// of ancestors by following parents. Sizing sums that chain along the header's depth, while
// painting lays it out in sectionCells and draws each cell from there. When no leaf is found,
// sizing and painting fall back to QHeaderView.
class HierarchicalHeaderView::private_data {
 public:
  // Becomes null by itself when the tree is destroyed, after which leaf() finds nothing and the
  // header paints as a plain one.
  QPointer<QAbstractItemModel> headerModel;

  // The counter is passed by reference so that it runs on through sibling subtrees; it must start
  // at -1. With a top cell A over a0 and a1, followed by a childless B, section 2 counts a0 as 0,
  // a1 as 1 and returns B at 2.
  QModelIndex findLeaf(const QModelIndex& index, int sectionIndex, int& currentLeafIndex) const {
    if (!index.isValid())
      return QModelIndex();
    const int n = index.model()->columnCount(index);
    if (n < 0)
      return QModelIndex();
    if (n > 0) {
      for (int i = 0; i < n; ++i) {
        const QModelIndex leaf = findLeaf(index.model()->index(0, i, index), sectionIndex, currentLeafIndex);
        if (leaf.isValid())
          return leaf;
      }
      return QModelIndex();
    }
    // Reached by childless cells alone, so group cells use up no section number.
    ++currentLeafIndex;
    return currentLeafIndex == sectionIndex ? index : QModelIndex();
  }

  // One counter serves all top-level cells, which makes the numbering continuous across them. A
  // section beyond the last leaf gives an invalid index.
  QModelIndex leaf(int sectionIndex) const {
    if (!headerModel || sectionIndex < 0)
      return QModelIndex();
    int counter = -1;
    for (int j = 0; j < headerModel->columnCount(); ++j) {
      const QModelIndex found = findLeaf(headerModel->index(0, j), sectionIndex, counter);
      if (found.isValid())
        return found;
    }
    return QModelIndex();
  }

  // Yields leaves in the same order as findLeaf numbers them, so a leaf's place in the list is
  // also its section's distance from the group's first section. A childless cell is returned as
  // its own leaf.
  QList<QModelIndex> searchLeafs(const QModelIndex& index) const {
    QList<QModelIndex> res;
    if (!index.isValid())
      return res;
    const int n = index.model()->columnCount(index);
    if (n == 0)
      return {index};
    for (int i = 0; i < n; ++i)
      res += searchLeafs(index.model()->index(0, i, index));
    return res;
  }
};

namespace {

// The leaf's chain of cells, top-level cell first.
QList<QModelIndex> chainOf(const QModelIndex& leaf) {
  QList<QModelIndex> chain;
  for (QModelIndex i = leaf; i.isValid(); i = i.parent())
    chain.prepend(i);
  return chain;
}

// The pointer may be stored under another type, so a conversion to QObject* is tried as well. A
// stored null pointer counts as no object.
bool holdsQObject(const QVariant& v, QObject** out) {
  *out = nullptr;
  if (!v.isValid())
    return false;
  if (v.userType() == QMetaType::QObjectStar) {
    *out = v.value<QObject*>();
  } else {
    // QVariant::convert changes the value in place, hence the copy of the const argument.
    QVariant copy = v;
    if (copy.convert(QMetaType::QObjectStar))
      *out = copy.value<QObject*>();
  }
  return *out != nullptr;
}

}  // namespace

HierarchicalHeaderView::HierarchicalHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), privateData(new private_data) {
  connect(this, &QHeaderView::sectionResized, this, &HierarchicalHeaderView::on_sectionResized);
}

HierarchicalHeaderView::~HierarchicalHeaderView() { delete privateData; }

QAbstractItemModel* HierarchicalHeaderView::headerModel() const { return privateData->headerModel; }

QModelIndex HierarchicalHeaderView::leafOf(int logicalIndex) const { return privateData->leaf(logicalIndex); }

// Unlike searchLeafs, gives an empty list for a cell without children; sectionCells and
// on_sectionResized rely on that for top-level leaves.
QList<QModelIndex> HierarchicalHeaderView::leavesBelow(const QModelIndex& cell) const {
  QList<QModelIndex> leaves;
  const int n = cell.isValid() ? cell.model()->columnCount(cell) : 0;
  for (int i = 0; i < n; ++i)
    leaves += privateData->searchLeafs(cell.model()->index(0, i, cell));
  return leaves;
}

// The tree is looked up only here, so a table model that later offers another one has to be set
// again.
void HierarchicalHeaderView::setModel(QAbstractItemModel* model) {
  privateData->headerModel = nullptr;
  if (!model) {
    QHeaderView::setModel(nullptr);
    return;
  }
  const int role = orientation() == Qt::Horizontal ? HorizontalHeaderModelRole : VerticalHeaderModelRole;
  QObject* tree = nullptr;
  // Stored before the base class takes the model, so size queries made during that call already
  // see the new tree.
  if (holdsQObject(model->data(QModelIndex(), role), &tree))
    privateData->headerModel = qobject_cast<QAbstractItemModel*>(tree);
  QHeaderView::setModel(model);
  const int n = orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
  if (n != 0)
    initializeSections(0, n - 1);
}

QStyleOptionHeader HierarchicalHeaderView::styleOptionForCell(int logicalIndex) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  if (window()->isActiveWindow())
    opt.state |= QStyle::State_Active;
  opt.textAlignment = Qt::AlignCenter;
  opt.iconAlignment = Qt::AlignVCenter;
  opt.section = logicalIndex;
  const int visual = visualIndex(logicalIndex);
  // Tested first because a lone section is also at visual position 0.
  if (count() == 1)
    opt.position = QStyleOptionHeader::OnlyOneSection;
  else if (visual == 0)
    opt.position = QStyleOptionHeader::Beginning;
  else if (visual == count() - 1)
    opt.position = QStyleOptionHeader::End;
  else
    opt.position = QStyleOptionHeader::Middle;
  QItemSelectionModel* sel = selectionModel();
  if (!sel)
    return opt;
  const bool horizontal = orientation() == Qt::Horizontal;
  if (sectionsClickable() && highlightSections()) {
    const bool on = horizontal ? sel->columnIntersectsSelection(logicalIndex, rootIndex())
                               : sel->rowIntersectsSelection(logicalIndex, rootIndex());
    const bool whole = horizontal ? sel->isColumnSelected(logicalIndex, rootIndex())
                                  : sel->isRowSelected(logicalIndex, rootIndex());
    if (on)
      opt.state |= QStyle::State_On;
    if (whole)
      opt.state |= QStyle::State_Sunken;
  }
  // Positions outside the header count as not selected, so the first and last sections need no
  // special case.
  auto wholly = [&](int v) {
    if (v < 0 || v >= count())
      return false;
    // Qualified because the parameter logicalIndex hides the method of that name.
    const int l = QHeaderView::logicalIndex(v);
    return horizontal ? sel->isColumnSelected(l, rootIndex()) : sel->isRowSelected(l, rootIndex());
  };
  const bool previous = wholly(visual - 1);
  const bool next = wholly(visual + 1);
  if (previous && next)
    opt.selectedPosition = QStyleOptionHeader::NextAndPreviousAreSelected;
  else if (previous)
    opt.selectedPosition = QStyleOptionHeader::PreviousIsSelected;
  else if (next)
    opt.selectedPosition = QStyleOptionHeader::NextIsSelected;
  else
    opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
  return opt;
}

// The style's size for a section with empty text supplies the margins; the empty text's extent is
// swapped for the real one. With 8 from the style, 0 for empty text and 50 for the label, the
// width is 58, unless the size hint is larger.
QSize HierarchicalHeaderView::cellSize(const QModelIndex& cell, const QStyleOptionHeader& option) const {
  QSize hint(-1, -1);
  QVariant v = cell.data(Qt::SizeHintRole);
  if (v.isValid() && v.convert(QMetaType::QSize))
    hint = v.toSize();
  QFont font = this->font();
  QVariant f = cell.data(Qt::FontRole);
  if (f.isValid() && f.convert(QMetaType::QFont))
    font = f.value<QFont>();
  font.setWeight(QFont::Bold);
  const QFontMetrics fm(font);
  QSize t = fm.size(0, cell.data(Qt::DisplayRole).toString());
  // The role's mere presence turns the text, whatever value it holds.
  if (cell.data(VerticalTextRole).isValid())
    t.transpose();
  const QSize s = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(-1, -1), this);
  const QSize e = fm.size(0, QString());
  return QSize(qMax(hint.width(), s.width() + t.width() - e.width()),
               qMax(hint.height(), s.height() + t.height() - e.height()));
}

// Depths add up over the chain, while the extent along the sections is the largest that any one
// level asks for.
QSize HierarchicalHeaderView::sectionSizeFromContents(int logicalIndex) const {
  const QModelIndex leaf = privateData->leaf(logicalIndex);
  if (!leaf.isValid())
    return QHeaderView::sectionSizeFromContents(logicalIndex);
  const QStyleOptionHeader opt = styleOptionForCell(logicalIndex);
  QSize size = cellSize(leaf, opt);
  for (QModelIndex i = leaf.parent(); i.isValid(); i = i.parent()) {
    const QSize c = cellSize(i, opt);
    // A group's text needs room across its leaves: each leaf asks for its share of it.
    const int leaves = qMax(1, int(leavesBelow(i).size()));
    if (orientation() == Qt::Horizontal) {
      size.rheight() += c.height();
      // Rounded up so that the shares cover the text: 100 pixels over 3 leaves gives 34 each, 102
      // together, where 33 would fall one short.
      size.setWidth(qMax(size.width(), (c.width() + leaves - 1) / leaves));
    } else {
      size.rwidth() += c.width();
      size.setHeight(qMax(size.height(), (c.height() + leaves - 1) / leaves));
    }
  }
  return size;
}

// A group's rectangle reaches outside rect to cover its sibling sections. For rect x 100, y 0, 50
// by 60, on the second leaf of a 20-high group with two 50-wide sections, the group gets x 50, y
// 0, 100 by 20 and the leaf x 100, y 20, 50 by 40.
QList<QPair<QModelIndex, QRect>> HierarchicalHeaderView::sectionCells(int logicalIndex, const QRect& rect) const {
  QList<QPair<QModelIndex, QRect>> cells;
  const QModelIndex leaf = privateData->leaf(logicalIndex);
  if (!leaf.isValid())
    return cells;
  const bool horizontal = orientation() == Qt::Horizontal;
  const QStyleOptionHeader opt = styleOptionForCell(logicalIndex);
  // Running edge down (across) the levels; the spanning extent is along the sections.
  int edge = horizontal ? rect.top() : rect.left();
  const QList<QModelIndex> chain = chainOf(leaf);
  for (int level = 0; level < chain.size(); ++level) {
    const QModelIndex& c = chain.at(level);
    const bool isLeaf = level == chain.size() - 1;
    int extent;
    if (isLeaf) {
      extent = horizontal ? rect.height() - edge : rect.width() - edge;
    } else {
      const QSize cs = cellSize(c, opt);
      extent = horizontal ? cs.height() : cs.width();
    }
    const QList<QModelIndex> leaves = isLeaf ? QList<QModelIndex>() : leavesBelow(c);
    // indexOf gives -1 on the empty list of a leaf, which becomes offset 0.
    const int b = qMax(0, leaves.indexOf(leaf));
    int start = horizontal ? rect.left() : rect.top();
    // Steps back by logical index, so a group's sections are taken to stand side by side in
    // logical order. Hidden ones have size 0 and shift nothing.
    for (int k = 1; k <= b; ++k)
      start -= sectionSize(logicalIndex - k);
    int across = 0;
    if (leaves.isEmpty()) {
      across = sectionSize(logicalIndex);
    } else {
      for (int k = 0; k < leaves.size(); ++k)
        across += sectionSize(logicalIndex - b + k);
    }
    const QRect r = horizontal ? QRect(start, edge, across, extent) : QRect(edge, start, extent, across);
    cells.append(qMakePair(c, r));
    edge += extent;
  }
  return cells;
}

void HierarchicalHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (rect.isValid() && privateData->headerModel && privateData->leaf(logicalIndex).isValid())
    paintCells(painter, rect, logicalIndex);
  else
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

// A group cell is drawn again in full for each of its sections that is painted, at the same
// rectangle whenever the sections agree on sizes.
void HierarchicalHeaderView::paintCells(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const QStyleOptionHeader opt = styleOptionForCell(logicalIndex);
  const QPointF origin = painter->brushOrigin();
  const QList<QPair<QModelIndex, QRect>> cells = sectionCells(logicalIndex, rect);
  for (int level = 0; level < cells.size(); ++level) {
    const QModelIndex& c = cells.at(level).first;
    // A fresh copy per level keeps one cell's colours from reaching the next.
    QStyleOptionHeader u = opt;
    // Spanning cells never look pressed or selected.
    if (level < cells.size() - 1)
      u.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    QVariant fg = c.data(Qt::ForegroundRole);
    if (fg.isValid() && fg.convert(QMetaType::QBrush))
      u.palette.setBrush(QPalette::ButtonText, fg.value<QBrush>());
    QVariant bg = c.data(Qt::BackgroundRole);
    if (bg.isValid() && bg.convert(QMetaType::QBrush)) {
      u.palette.setBrush(QPalette::Button, bg.value<QBrush>());
      u.palette.setBrush(QPalette::Window, bg.value<QBrush>());
    }
    u.text = c.data(Qt::DisplayRole).toString();
    u.rect = cells.at(level).second;
    painter->save();
    if (c.data(VerticalTextRole).isValid()) {
      // Background and frame are drawn unturned; only the label goes through the rotation.
      style()->drawControl(QStyle::CE_HeaderSection, &u, painter, this);
      const QRect r = u.rect;
      QTransform turn;
      turn.rotate(-90);
      // Combined with the painter's present transform rather than replacing it, so earlier offsets
      // still hold.
      painter->setWorldTransform(turn, true);
      QRect turned(0, 0, r.height(), r.width());
      // Turning by -90 degrees sends (x, y) to (y, -x), so a cell centred on (100, 30) needs its
      // label centred on (-30, 100). Width and height are swapped for the same reason.
      turned.moveCenter(QPoint(-((r.top() + r.bottom()) / 2), (r.left() + r.right()) / 2));
      u.rect = turned;
      style()->drawControl(QStyle::CE_HeaderLabel, &u, painter, this);
    } else {
      style()->drawControl(QStyle::CE_Header, &u, painter, this);
    }
    painter->restore();
  }
  painter->setBrushOrigin(origin);
}

// Resizing one section changes the width or height of the group cells above it, which also lie
// over earlier sections; those are repainted here.
void HierarchicalHeaderView::on_sectionResized(int logicalIndex) {
  if (isSectionHidden(logicalIndex) || !privateData->headerModel)
    return;
  const QModelIndex leaf = privateData->leaf(logicalIndex);
  if (!leaf.isValid())
    return;
  QModelIndex top = leaf;
  while (top.parent().isValid())
    top = top.parent();
  // Is 0 for the group's first leaf and -1 when the leaf is itself top-level; the loop then does
  // nothing.
  const int b = leavesBelow(top).indexOf(leaf);
  const int w = viewport()->width();
  const int h = viewport()->height();
  for (int k = 1; k <= b; ++k) {
    const int s = logicalIndex - k;
    const int p = sectionViewportPosition(s);
    QRect r;
    if (orientation() == Qt::Vertical)
      r = QRect(QPoint(0, p), QPoint(w - 1, h - 1));
    else if (isRightToLeft())
      r = QRect(QPoint(0, 0), QPoint(p + sectionSize(s) - 1, h - 1));
    else
      r = QRect(QPoint(p, 0), QPoint(w - 1, h - 1));
    viewport()->update(r.normalized());
  }
}
