// The route choice dialog: see routetreedialog.h.
#include "plugins/Report/forms/routetreedialog.h"

#include "common/operative/operativerecords.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QTreeWidget>

// Reads a serialized tree of route layers into check boxes during construction, then keeps
// parents, children and the select-all box in step as items change. The change handler is
// connected after the reading, so filling the tree does not set it off. On OK the ids of the
// checked items replace the content of the caller's list, which must therefore live as long as the
// dialog can be accepted; Cancel leaves that list as it was.
RouteTreeDialog::RouteTreeDialog(QList<int>* routes, QByteArray& data, QWidget* parent)
    : QDialog(parent), m_routes(routes) {
  setObjectName(QStringLiteral("RouteTreeDialog"));
  resize(322, 347);
  auto* grid = new QGridLayout(this);
  m_selectAll = new QCheckBox(tr("Select all"), this);
  m_selectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
  grid->addWidget(m_selectAll, 0, 0);
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("treeView"));
  m_tree->setColumnCount(1);
  m_tree->headerItem()->setText(0, QStringLiteral("1"));
  m_tree->header()->setVisible(false);
  grid->addWidget(m_tree, 1, 0, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  grid->addWidget(buttons, 2, 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &RouteTreeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  // clicked() comes from the user alone. onItemChanged() calls setChecked() on this box, and with
  // a state signal here that would run selectAll() and overwrite the single choices.
  connect(m_selectAll, &QCheckBox::clicked, this, &RouteTreeDialog::selectAll);
  QDataStream in(data);
  in.setVersion(QDataStream::Qt_4_5);
  buildTreeLayers(nullptr, in, 0);
  m_complete = in.status() == QDataStream::Ok;
  if (!m_complete)
    qWarning("RouteTreeDialog: route tree answer ended or broke early, the layers read so far shown");
  setWindowTitle(tr("Routes"));
  connect(m_tree, &QTreeWidget::itemChanged, this, &RouteTreeDialog::onItemChanged);
}

RouteTreeDialog::~RouteTreeDialog() = default;

QTreeWidget* RouteTreeDialog::tree() const { return m_tree; }
QCheckBox* RouteTreeDialog::selectAllBox() const { return m_selectAll; }
bool RouteTreeDialog::answerComplete() const { return m_complete; }

qint32 RouteTreeDialog::buildTreeLayers(QTreeWidgetItem* parent, QDataStream& in, int depth) {
  // Depths 0 to 32 are read. Setting the stream status also ends the loops of all the calling
  // levels, since each of them tests it.
  if (depth > kMaxDepth) {
    qWarning("RouteTreeDialog: route layers nested deeper than %d, the rest refused", kMaxDepth);
    in.setStatus(QDataStream::ReadCorruptData);
    return 0;
  }
  qint32 count = 0;
  in >> count;
  qint32 combined = 0;
  // Each layer needs bytes of its own, so a broken stream ends the loop whatever the count says.
  for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    qint32 id = 0, access = 0;
    QString name;
    in >> id >> name >> access;
    if (in.status() != QDataStream::Ok)
      break;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, name);
    item->setData(0, Qt::UserRole, id);
    item->setCheckState(0, Qt::Unchecked);
    // The children follow directly after the access value in the stream, so they are read before
    // the route flag. A layer with access 0 and a child with access 4 gets 0 | 4 = 4 and stays;
    // with no nonzero value in its subtree it is deleted.
    const qint32 value = buildTreeLayers(item, in, depth + 1) | access;
    // Shown when the user may see the layer or something below it.
    if (value != 0)
      combined |= value;
    else
      delete item;
    bool hasRoute = false;
    in >> hasRoute;
    if (hasRoute && in.status() == QDataStream::Ok) {
      // The route itself is not used, but it must be read to bring the stream to the next layer.
      RouteData* route = nullptr;
      in >> route;
      delete route;
    }
  }
  return combined;
}

// Works from the nearest parent upwards, so each level is settled before the level above looks at
// it.
void RouteTreeDialog::setAncestors(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
    bool all = true;
    for (int i = 0; i < p->childCount() && all; ++i)
      all = p->child(i)->checkState(0) == Qt::Checked;
    p->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
  }
}

void RouteTreeDialog::onItemChanged(QTreeWidgetItem* item, int column) {
  // The state is taken once, before the children change. When a parent with unchecked children A
  // and B is checked, setting A runs setAncestors(), which finds B unchecked and unchecks the
  // parent again; the loop still goes on with the saved state, and setting B checks the parent for
  // good.
  const Qt::CheckState state = item->checkState(column);
  const Qt::CheckState other = state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  // Each child changed here comes back through this handler, so the whole subtree follows.
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->checkState(column) == other)
      item->child(i)->setCheckState(column, state);
  // The upward pass must not cascade down again.
  disconnect(m_tree, &QTreeWidget::itemChanged, this, &RouteTreeDialog::onItemChanged);
  bool all = true;
  if (state == Qt::Checked) {
    setAncestors(item);
    for (int i = 0; i < m_tree->topLevelItemCount() && all; ++i)
      all = m_tree->topLevelItem(i)->checkState(0) == Qt::Checked;
  } else {
    // One unchecked item unchecks its whole chain of parents, while its siblings keep their state.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
      p->setCheckState(column, Qt::Unchecked);
    all = false;
  }
  m_selectAll->setChecked(all);
  connect(m_tree, &QTreeWidget::itemChanged, this, &RouteTreeDialog::onItemChanged);
}

void RouteTreeDialog::selectAll(bool value) {
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
    m_tree->topLevelItem(i)->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
}

// Parents come before their children in the list, and a checked child counts even under an
// unchecked parent.
void RouteTreeDialog::treeAcceptHelper(QTreeWidgetItem* item) {
  if (item->checkState(0) == Qt::Checked)
    m_routes->append(item->data(0, Qt::UserRole).toInt());
  for (int i = 0; i < item->childCount(); ++i)
    treeAcceptHelper(item->child(i));
}

void RouteTreeDialog::accept() {
  // With a null list OK just closes the dialog.
  if (m_routes) {
    m_routes->clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
      treeAcceptHelper(m_tree->topLevelItem(i));
  }
  QDialog::accept();
}
