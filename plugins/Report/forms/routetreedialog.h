// The route choice of the route reports: the route-check layers of the "Get_tree_rulecheck"
// answer as a tree of check boxes; OK writes the ids of the checked layers into the caller's list.
#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QDataStream;
class QTreeWidget;
class QTreeWidgetItem;

class RouteTreeDialog : public QDialog {
  Q_OBJECT
 public:
  // Nesting deeper than this is refused as a corrupt answer.
  static constexpr int kMaxDepth = 32;

  RouteTreeDialog(QList<int>* routes, QByteArray& data, QWidget* parent = nullptr);
  ~RouteTreeDialog() override;

  QTreeWidget* tree() const;
  QCheckBox* selectAllBox() const;
  // False when the answer ended or broke before its layer list did (what was read stays).
  bool answerComplete() const;

 public slots:
  void accept() override;
  void onItemChanged(QTreeWidgetItem* item, int column);
  void selectAll(bool value);

 private:
  qint32 buildTreeLayers(QTreeWidgetItem* parent, QDataStream& in, int depth);
  void treeAcceptHelper(QTreeWidgetItem* item);
  void setAncestors(QTreeWidgetItem* item);

  QList<int>* m_routes;
  QTreeWidget* m_tree;
  QCheckBox* m_selectAll;
  bool m_complete = true;
};
