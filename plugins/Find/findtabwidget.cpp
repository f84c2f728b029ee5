#include "plugins/Find/findtabwidget.h"

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "plugins/Find/find.h"
#include "plugins/Find/findlinks.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kShowLink[] = "ShowLink";
const char kShowOnMap[] = "Show On Map";
const char kShowInfo[] = "Show Info";

QVariant address(const void* p)
{
    return QVariant(qulonglong(quintptr(p)));
}

template <typename T>
T* fromAddress(const QVariant& v)
{
    return reinterpret_cast<T*>(quintptr(v.toULongLong()));
}

// A menu entry shows names from map data as they are: '&' is not a shortcut marker.
QString plainActionText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

FindTabWidget::FindTabWidget(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f)
{
    listView = new QTreeView(this);
    listView->setStyleSheet(QStringLiteral(
        "QTreeView { background-color: rgb(215, 215, 215); }"
        "QTreeView::item:selected { background-color: rgb(163, 186, 234); }"
        "QTreeView::branch:closed:has-children:has-siblings, QTreeView::branch:has-children:!has-siblings:closed "
        "{ image: url(:/Pic/resources/branch-closed.png); }"
        "QTreeView::branch:open:has-children:has-siblings, QTreeView::branch:open:has-children:!has-siblings "
        "{ image: url(:/Pic/resources/branch-open.png); }"));
    filterEdit = new QLineEdit(this);
    itemModel = new QStandardItemModel(0, 1, this);
    filterModel = new QSortFilterProxyModel(this);
    listView->setModel(filterModel);
    filterModel->setSourceModel(itemModel);
    connect(filterEdit, &QLineEdit::textChanged, this, &FindTabWidget::filterRegExpChanged);
    listView->setRootIsDecorated(false);
    listView->setAlternatingRowColors(true);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->header()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterEdit);
    layout->addWidget(listView);
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
}

FindTabWidget::~FindTabWidget()
{
    delete listView;
}

void FindTabWidget::filterRegExpChanged()
{
    filterModel->setFilterRegularExpression(
        QRegularExpression(filterEdit->text(), QRegularExpression::CaseInsensitiveOption));
}

void FindTabWidget::DestroyMenuObjs(QList<QList<qint64>*> lists)
{
    for (QList<qint64>* list : lists) {
        while (!list->isEmpty())
            delete reinterpret_cast<MSemObject*>(quintptr(list->takeFirst()));
        delete list;
    }
    lists.clear();
}

void FindTabWidget::OnClickContextMenu()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // Only remembered here: the choice is handed on once the menu has closed, so a receiver that
    // rebuilds the lists never runs inside the menu of a page it frees.
    chosenTag = action->whatsThis();
    chosenData = qint64(action->data().toULongLong());
}

QList<MSemObjs*> FindTabWidget::linkGroups(MSemObject* obj, int baseType) const
{
    QList<MSemObjs*> groups;
    if (baseType == 0) {
        // Bounded by the template's link fields: an empty link does not hide the later ones.
        const int links = FindLinks::FileFieldCount(obj->templateNo, 2);
        for (int n = 0; n < links; ++n) {
            MTemplateField field;
            if (MSemObjs* r = FindAllOutcomingObjs(obj, n, &field))
                groups << r;
        }
        return groups;
    }
    QList<long long> visited;
    std::unique_ptr<MSemObjs> all(FindAllOutcomingObjs(obj, &visited));
    if (!all)
        return groups;
    for (quint16 t : all->get_Templates())
        if (MSemObjs* g = all->extract_template(t))
            groups << g;
    return groups;
}

void FindTabWidget::addLinkEntries(QMenu* menu, MSemObject* selected, QList<QList<qint64>*>* lists)
{
    const int baseType = get_Base_type();
    QList<MSemObject*> queue;
    QSet<qint64> found;
    QSet<MSemObject*> inEntries;
    MSemObject* current = selected;
    for (int p = 0;;) {
        for (MSemObjs* g : linkGroups(current, baseType)) {
            std::unique_ptr<MSemObjs> group(g);
            if (!g->list || g->list->isEmpty())
                continue;
            MSemObject* f = FindLinks::Copy(g->list->first());
            group.reset();
            if (found.contains(f->Sem_Id)) {
                delete f;
                continue;
            }
            found.insert(f->Sem_Id);
            queue << f;
            QString name;
            if (!FindLinks::FieldName(f, &name))
                continue;
            QString tmplt = FindLinks::TemplateName(baseType, f->templateNo);
            if (tmplt.isEmpty() && baseType == 0)
                tmplt = QString::number(f->templateNo);
            auto* list = new QList<qint64>{qint64(quintptr(FindLinks::Copy(current))), qint64(quintptr(f))};
            lists->append(list);
            inEntries.insert(f);
            QAction* a = menu->addAction(plainActionText(tmplt + QStringLiteral(": ") + name));
            a->setData(address(list));
            a->setWhatsThis(QString::fromLatin1(kShowLink));
            connect(a, &QAction::triggered, this, &FindTabWidget::OnClickContextMenu);
        }
        if (p == queue.size())
            break;
        current = queue[p++];
    }
    for (QList<qint64>* list : qAsConst(*lists))
        for (int k = 2; k < queue.size(); ++k)
            list->append(qint64(quintptr(FindLinks::Copy(queue[k]))));
    for (MSemObject* o : qAsConst(queue))
        if (!inEntries.contains(o))
            delete o;
}

void FindTabWidget::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndexList rows = listView->selectionModel() ? listView->selectionModel()->selectedRows(0) : QModelIndexList();
    if (rows.isEmpty())
        return;
    QStandardItem* item = itemModel->itemFromIndex(filterModel->mapToSource(rows.first()));
    MSemObject* selected = item ? fromAddress<MSemObject>(item->data(ObjectRole)) : nullptr;
    if (!selected)
        return;
    std::unique_ptr<MSemObject> selectedCopy(FindLinks::Copy(selected));
    QPointer<FindTabWidget> self(this);
    QPointer<QMenu> menu(new QMenu(this));
    contextMenu = menu;
    QList<QList<qint64>*> lists;
    addLinkEntries(menu, selected, &lists);
    const QList<QPair<QString, QString>> shows = {{QString::fromUtf8("Показать на карте"), QString::fromLatin1(kShowOnMap)},
                                                  {QString::fromUtf8("Показать инфо"), QString::fromLatin1(kShowInfo)}};
    for (const auto& s : shows) {
        QAction* a = menu->addAction(s.first);
        a->setData(address(selectedCopy.get()));
        a->setWhatsThis(s.second);
        connect(a, &QAction::triggered, this, &FindTabWidget::OnClickContextMenu);
    }
    chosenTag.clear();
    chosenData = 0;
    menu->exec(event->globalPos());
    if (!self) {
        // The list went while its menu was open: nothing is handed on.
        DestroyMenuObjs(lists);
        return;
    }
    const QString tag = chosenTag;
    const qint64 data = chosenData;
    chosenTag.clear();
    chosenData = 0;
    contextMenu = nullptr;
    delete menu;
    // A receiver may empty the tab set holding this list (the page then goes later); only locals
    // are touched after the signal.
    if (data != 0 && tag == QLatin1String(kShowLink)) {
        QList<MSemObject*> objs;
        for (qint64 o : *reinterpret_cast<QList<qint64>*>(quintptr(data)))
            objs << reinterpret_cast<MSemObject*>(quintptr(o));
        emit OnActivateMenu(objs);
    } else if (data != 0 && tag == QLatin1String(kShowOnMap)) {
        emit OnShowOnMap(reinterpret_cast<MSemObject*>(quintptr(data)));
    } else if (data != 0 && tag == QLatin1String(kShowInfo)) {
        emit OnShowInfo(reinterpret_cast<MSemObject*>(quintptr(data)));
    }
    DestroyMenuObjs(lists);
}
