#pragma once

// One object list of the search tab pair: the semantic objects of one template, a filter line
// above them, and a context menu that offers every object reached from the selected one along
// outgoing links, show on map and show info. The rows' objects belong to whoever fills the list
// (Find); everything the menu hands out is a copy freed once the menu is done.

#include <QList>
#include <QWidget>

class MSemObject;
class MSemObjs;
class QContextMenuEvent;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

class FindTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FindTabWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~FindTabWidget() override;

    // Frees every entry object list with its objects, then empties `lists`.
    static void DestroyMenuObjs(QList<QList<qint64>*> lists);

    QStandardItemModel* itemModel = nullptr;
    QSortFilterProxyModel* filterModel = nullptr;
    QLineEdit* filterEdit = nullptr;
    QTreeView* listView = nullptr;
    bool filled = false;
    // The context menu while it is open.
    QMenu* contextMenu = nullptr;

signals:
    void OnActivateMenu(QList<MSemObject*> objs);
    void OnShowOnMap(MSemObject* obj);
    void OnShowInfo(MSemObject* obj);

public slots:
    void filterRegExpChanged();
    void OnClickContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Adds the link entries of the walk from `selected` to `menu`; `lists` receives their entry
    // object lists.
    void addLinkEntries(QMenu* menu, MSemObject* selected, QList<QList<qint64>*>* lists);
    // The link groups of one object of the walk, each a container owned by the caller.
    QList<MSemObjs*> linkGroups(MSemObject* obj, int baseType) const;

    // The entry chosen in the open menu: its tag and data, emitted once the menu has closed.
    QString chosenTag;
    qint64 chosenData = 0;
};
