#pragma once

// The filter between an object editor's object list and its view: all rows, or only the rows
// whose object id (column 0, role 42) a search answer listed.

#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>

class FindObjectsModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FindObjectsModel(QObject* parent = nullptr);

    void showAll();
    void showOnly(const QList<int>& ids);
    bool showsAll() const { return showAllRows; }
    QList<int> idList() const { return ids; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool showAllRows = true;
    QList<int> ids;
    QSet<int> idSet;
};
