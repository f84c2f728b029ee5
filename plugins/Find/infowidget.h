// The field table of the information window: one row per field of an object read from its data
// table (name, value; a check box; a document name whose id a double click hands on).

#pragma once

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

class Info_widget : public QWidget
{
    Q_OBJECT
public:
    explicit Info_widget(QWidget* parent = nullptr);
    ~Info_widget() override;

    void FillModel(QList<QStandardItem*> row);
    void ClearModel();
    // Column titles; the columns are sized again so that a title is never cut.
    void SetTitles(const QStringList& titles);

    QStandardItemModel* model = nullptr;
    QTreeView* treeView = nullptr;

signals:
    void OnDocumentDoubleClicked(qint64 id);

private slots:
    void DocDoubleClicked(QModelIndex index);
};
