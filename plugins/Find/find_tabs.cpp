// The tab pair: loading a list, emptying a tab set, the object form (database back end), the lazy
// filling of tabs when first shown, the step form (file back end) and showing a pair of objects
// with all their links.
#include "plugins/Find/find.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/semlinks.h"
#include "plugins/Find/findlinks.h"
#include "plugins/Find/findtabwidget.h"
#include "common/servertexts.h"

namespace {

// Every object of the container as a new deep copy, in order.
MSemObjs* deepCopy(const MSemObjs* from)
{
    auto* to = new MSemObjs;
    if (from && from->list)
        for (MSemObject* o : *from->list)
            to->append(FindLinks::Copy(o));
    return to;
}

bool pageHolds(FindTabWidget* page, qint64 semId)
{
    for (int r = 0; r < page->itemModel->rowCount(); ++r) {
        const auto* o = reinterpret_cast<MSemObject*>(quintptr(page->itemModel->item(r)->data(ObjectRole).toULongLong()));
        if (o && o->Sem_Id == semId)
            return true;
    }
    return false;
}

} // namespace

void Find::TabFill(MSemObjs* objs, FindTabWidget* tab)
{
    if (!objs || !objs->list || !tab)
        return;
    // Sorted here and handed to the model in one insertion: row by row, the filter model and the
    // view redo their bookkeeping at every row (seconds for 10,000 rows). Stable, house numbers
    // by their number (NameLess).
    QList<QPair<QString, MSemObject*>> rows;
    rows.reserve(objs->list->size());
    for (MSemObject* o : qAsConst(*objs->list))
        rows.append({ObjectName(o), o});
    objs->list->clear();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QPair<QString, MSemObject*>& a, const QPair<QString, MSemObject*>& b) {
                         return NameLess(a.first, b.first);
                     });
    QList<QStandardItem*> items;
    items.reserve(rows.size());
    for (const auto& row : qAsConst(rows)) {
        auto* item = new QStandardItem(row.first);
        item->setData(qulonglong(quintptr(row.second)), ObjectRole);
        items.append(item);
    }
    tab->itemModel->setRowCount(0);
    tab->itemModel->invisibleRootItem()->insertRows(0, items);
}

bool Find::NameLess(const QString& a, const QString& b)
{
    auto digits = [](const QString& s) {
        int n = 0;
        while (n < s.size() && s.at(n) >= QLatin1Char('0') && s.at(n) <= QLatin1Char('9'))
            ++n;
        return n;
    };
    const int da = digits(a);
    const int db = digits(b);
    if (da == 0 || db == 0)
        return a < b;
    // The values compared by their digits without leading zeros: no bound on the length.
    auto significant = [](const QString& s, int n) {
        int z = 0;
        while (z < n - 1 && s.at(z) == QLatin1Char('0'))
            ++z;
        return s.midRef(z, n - z);
    };
    const QStringRef na = significant(a, da);
    const QStringRef nb = significant(b, db);
    if (na.size() != nb.size())
        return na.size() < nb.size();
    if (na != nb)
        return na < nb;
    // Same number: the suffix decides ("2" < "2а" < "2б"), then the text as written ("2" < "02").
    const QStringRef sa = a.midRef(da);
    const QStringRef sb = b.midRef(db);
    if (sa != sb)
        return sa < sb;
    return da < db;
}

void Find::TabsClear(QTabWidget* tabs)
{
    if (!tabs)
        return;
    const int n = tabs->count();
    for (int i = 0; i < n; ++i) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        if (auto* list = qobject_cast<FindTabWidget*>(page)) {
            QStandardItemModel* m = list->itemModel;
            for (int r = 0; r < m->rowCount(); ++r)
                if (QStandardItem* item = m->item(r))
                    delete reinterpret_cast<MSemObject*>(quintptr(item->data(ObjectRole).toULongLong()));
            m->clear();
        }
        // Later, not now: this may run inside a double click or a menu choice of that very page.
        if (page)
            page->deleteLater();
    }
    tabs->clear();
}

QString Find::TabTitle(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void Find::ConnectList(FindTabWidget* page, bool upper)
{
    connect(page, &FindTabWidget::OnActivateMenu, this, &Find::OnActivateMenu);
    connect(page, &FindTabWidget::OnShowOnMap, this, &Find::OnShowOnMap);
    connect(page, &FindTabWidget::OnShowInfo, this, &Find::OnShowInfo);
    connect(page->listView, &QTreeView::doubleClicked, this, upper ? &Find::TopDoubleClicked : &Find::BottomDoubleClicked);
}

FindTabWidget* Find::ShowWorld(const QString& caption)
{
    TabsClear(topTabs);
    std::unique_ptr<MSemObjs> r(baseType == 0 ? FindLinks::FileTemplateObjs(1) : FindAllTemplateObjs(currentDatabase(), 1));
    auto* page = new FindTabWidget;
    TabFill(r.get(), page);
    page->filled = true;
    topTabs->addTab(page, tr("Country"));
    ConnectList(page, true);
    topLabel->setText(caption);
    topTabs->setCurrentIndex(0);
    return page;
}

QList<QPair<QString, MSemObjs*>> Find::IncomingGroups(MSemObject* obj)
{
    QList<QPair<QString, MSemObjs*>> groups;
    if (!obj)
        return groups;
    if (baseType == 0) {
        // Bounded by the template's incoming-link fields: a field without objects (or a missing
        // one) does not hide the later ones.
        const int fields = qMin(1000, FindLinks::FileFieldCount(obj->templateNo, 3));
        for (int n = 0; n < fields; ++n) {
            MTemplateField field;
            MSemObjs* r = FindAllIncomingObjs(obj, n, &field);
            if (r && r->count() > 0)
                groups << qMakePair(ServerTexts::mapName(field.name), r);
            else
                delete r;
        }
        return groups;
    }
    std::unique_ptr<MSemObjs> all(FindAllIncomingObjs(obj));
    if (!all)
        return groups;
    QList<quint16> templates = all->get_Templates();
    std::sort(templates.begin(), templates.end());
    for (quint16 t : templates)
        if (MSemObjs* g = all->extract_template(t))
            groups << qMakePair(ServerTexts::mapName(get_Template_name(t)), g);
    return groups;
}

void Find::FillUpperGroups(MSemObject* upper, MSemObject* lower)
{
    topLabel->setText(FindLinks::TemplateName(baseType, upper->templateNo) + QStringLiteral(": ") + FindLinks::CaptionName(upper));
    const auto groups = IncomingGroups(upper);
    // Emptied also without a group: old lists would pair the new upper object with unrelated rows.
    TabsClear(topTabs);
    int current = -1;
    for (const auto& g : groups) {
        std::unique_ptr<MSemObjs> objs(g.second);
        auto* page = new FindTabWidget;
        TabFill(objs.get(), page);
        page->filled = true;
        const int at = topTabs->addTab(page, TabTitle(g.first));
        ConnectList(page, true);
        if (current < 0 && lower && pageHolds(page, lower->Sem_Id))
            current = at;
    }
    if (current >= 0)
        topTabs->setCurrentIndex(current);
}

void Find::FillLowerObjectForm(MSemObject* bottomObj)
{
    const QList<int> templates = baseType == 1 ? get_incoming_templates(bottomObj->templateNo, false) : QList<int>();
    TabsClear(bottomTabs);
    TabsClear(copyBottomTabs);
    // Written whenever a lower object is given: a caption kept from an earlier object would name
    // the wrong one.
    bottomLabel->setText(FindLinks::TemplateName(baseType, bottomObj->templateNo) + QStringLiteral(": ")
                         + FindLinks::CaptionName(bottomObj));
    bool first = true;
    for (int t : templates) {
        std::unique_ptr<MSemObjs> r(FindIncomingObjs(bottomObj, t, false));
        if (!r)
            continue;
        bottomTmpltNums << t;
        auto* p = new FindTabWidget;
        auto* c = new FindTabWidget;
        if (first) {
            std::unique_ptr<MSemObjs> copies(deepCopy(r.get()));
            TabFill(r.get(), p);
            TabFill(copies.get(), c);
            p->filled = c->filled = true;
            first = false;
        }
        const QString title = TabTitle(ServerTexts::mapName(get_Template_name(quint16(t))));
        bottomTabs->addTab(p, title);
        copyBottomTabs->addTab(c, title);
        ConnectList(p, false);
        connect(c->listView, &QTreeView::doubleClicked, this, &Find::CopyBottomDoubleClicked);
    }
    bottomTabs->setCurrentIndex(0);
    copyBottomTabs->setCurrentIndex(0);
}

void Find::FillUpperObjectForm(MSemObject* topObj, MSemObject* bottomObj)
{
    TabsClear(topTabs);
    topLabel->setText(FindLinks::TemplateName(baseType, topObj->templateNo) + QStringLiteral(": ") + FindLinks::CaptionName(topObj));
    const QList<int> templates = baseType == 1 ? get_incoming_templates(topObj->templateNo, false) : QList<int>();
    int current = -1;
    for (int t : templates) {
        if (!ThereAreIncomingObjs(topObj, t))
            continue;
        auto* page = new FindTabWidget;
        const bool lowers = bottomObj && t == bottomObj->templateNo;
        if (lowers) {
            std::unique_ptr<MSemObjs> r(FindIncomingObjs(topObj, t, false));
            TabFill(r.get(), page);
            page->filled = true;
        }
        const int at = topTabs->addTab(page, TabTitle(ServerTexts::mapName(get_Template_name(quint16(t)))));
        topTmpltNums << t;
        ConnectList(page, true);
        if (lowers) {
            SetSelection(page, bottomObj->Sem_Id);
            if (current < 0)
                current = at;
        }
    }
    topTabs->setCurrentIndex(current >= 0 ? current : 0);
}

bool Find::FillTabs(MSemObject* topObj, bool fillTop, MSemObject* bottomObj, bool fillBottom)
{
    disconnect(bottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    disconnect(copyBottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    disconnect(topTabs, &QTabWidget::currentChanged, this, &Find::on_change_TopTab);
    if (!fillBottom) {
        TabsClear(bottomTabs);
        TabsClear(copyBottomTabs);
        bottomLabel->setText(QString());
    } else {
        bottomTmpltNums.clear();
        if (bottomObj)
            FillLowerObjectForm(bottomObj);
    }
    if (fillTop) {
        topTmpltNums.clear();
        if (!topObj) {
            FindTabWidget* page = ShowWorld(tr("World"));
            if (bottomObj)
                SetSelection(page, bottomObj->Sem_Id);
        } else {
            FillUpperObjectForm(topObj, bottomObj);
        }
    }
    connect(bottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab, Qt::UniqueConnection);
    connect(copyBottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab, Qt::UniqueConnection);
    connect(topTabs, &QTabWidget::currentChanged, this, &Find::on_change_TopTab, Qt::UniqueConnection);
    // The current upper page is filled now: left unfilled it would show an empty list until the
    // operator left it and came back.
    if (fillTop && topObj)
        FillTopPage(topTabs->currentIndex(), topObj);
    return true;
}

void Find::FillTopPage(int index, MSemObject* upper)
{
    if (index < 0)
        return;
    auto* page = qobject_cast<FindTabWidget*>(topTabs->widget(index));
    if (!page || page->filled)
        return;
    std::unique_ptr<MSemObjs> r;
    if (upper) {
        // Tabs without a template entry (made filled elsewhere) are never read past the list.
        if (index >= topTmpltNums.size())
            return;
        r.reset(FindIncomingObjs(upper, topTmpltNums.at(index), false));
    } else {
        r.reset(baseType == 0 ? FindLinks::FileTemplateObjs(1) : FindAllTemplateObjs(currentDatabase(), 1));
    }
    TabFill(r.get(), page);
    page->filled = true;
}

void Find::on_change_TopTab(int index)
{
    MSearchHistoryStep* step = GlobalHistory ? GlobalHistory->last() : nullptr;
    if (step)
        FillTopPage(index, step->upper);
}

void Find::on_change_BottomTab(int index)
{
    if (index < 0)
        return;
    QTabWidget* set = sender() == bottomTabs ? bottomTabs : copyBottomTabs;
    auto* page = qobject_cast<FindTabWidget*>(set->widget(index));
    if (baseType != 1 || !page || page->filled)
        return;
    MSearchHistoryStep* step = GlobalHistory ? GlobalHistory->last() : nullptr;
    if (!step || !step->lower || index >= bottomTmpltNums.size())
        return;
    std::unique_ptr<MSemObjs> r(FindIncomingObjs(step->lower, bottomTmpltNums.at(index), false));
    TabFill(r.get(), page);
    page->filled = true;
}

bool Find::FillTabs(MSearchHistoryStep* prevStep, MSearchHistoryStep* nextStep)
{
    MSemObject* lower = nextStep ? nextStep->lower : nullptr;
    if (!lower) {
        TabsClear(bottomTabs);
        TabsClear(copyBottomTabs);
        bottomLabel->setText(QString());
    } else {
        bool made = false;
        for (const auto& g : IncomingGroups(lower)) {
            std::unique_ptr<MSemObjs> objs(g.second);
            if (!made) {
                TabsClear(bottomTabs);
                bottomLabel->setText(FindLinks::TemplateName(baseType, lower->templateNo) + QStringLiteral(": ")
                                     + FindLinks::CaptionName(lower));
                made = true;
            }
            auto* page = new FindTabWidget;
            TabFill(objs.get(), page);
            page->filled = true;
            bottomTabs->addTab(page, TabTitle(g.first));
            ConnectList(page, false);
        }
        if (!made) {
            QString name;
            if (prevStep && FindLinks::Same(prevStep->upper, nextStep->upper))
                bottomLabel->setText(FindLinks::FieldName(lower, &name)
                                         ? FindLinks::TemplateName(baseType, lower->templateNo) + QStringLiteral(": ") + name
                                         : QStringLiteral("No info"));
            return false;
        }
    }
    MSemObject* prevUpper = prevStep ? prevStep->upper : nullptr;
    MSemObject* nextUpper = nextStep ? nextStep->upper : nullptr;
    if (nextUpper) {
        // A new upper object gets its own lists (the tab holding the lower object current); the
        // same one keeps them.
        if (!prevUpper || prevUpper->Sem_Id != nextUpper->Sem_Id)
            FillUpperGroups(nextUpper, lower);
    } else if (!prevStep || (prevUpper && prevStep->lower)) {
        ShowWorld(tr("World"));
    }
    return true;
}

void Find::FillTabsAnyway(MSemObject* upper, MSemObject* lower)
{
    disconnect(bottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    disconnect(copyBottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab);
    if (baseType == 0)
        open_global_sem_base();
    TabsClear(bottomTabs);
    TabsClear(copyBottomTabs);
    if (!lower) {
        bottomLabel->setText(QStringLiteral("No Info"));
    } else {
        QString name;
        bottomLabel->setText(FindLinks::FieldName(lower, &name)
                                 ? FindLinks::TemplateName(baseType, lower->templateNo) + QStringLiteral(": ") + name
                                 : QStringLiteral("no name"));
        for (const auto& g : IncomingGroups(lower)) {
            std::unique_ptr<MSemObjs> objs(g.second);
            std::unique_ptr<MSemObjs> copies(deepCopy(objs.get()));
            auto* p = new FindTabWidget;
            auto* c = new FindTabWidget;
            TabFill(objs.get(), p);
            TabFill(copies.get(), c);
            p->filled = c->filled = true;
            bottomTabs->addTab(p, TabTitle(g.first));
            copyBottomTabs->addTab(c, TabTitle(g.first));
            ConnectList(p, false);
        }
    }
    if (!upper)
        ShowWorld(QStringLiteral("World"));
    else
        FillUpperGroups(upper, lower);
    connect(bottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab, Qt::UniqueConnection);
    connect(copyBottomTabs, &QTabWidget::currentChanged, this, &Find::on_change_BottomTab, Qt::UniqueConnection);
}

bool Find::ShowStepPair(qint64 pu, qint64 pl, qint64 nu, qint64 nl)
{
    auto load = [](qint64 id) -> MSemObject* {
        if (id == 0)
            return nullptr;
        MFind find;
        find.base = open_global_sem_base();
        find.Find(id);
        MSemObject* o = find.result && find.result->count() > 0 ? FindLinks::Copy(find.result->list->first()) : nullptr;
        find.base = nullptr;
        return o;
    };
    MSearchHistoryStep prev;
    MSearchHistoryStep next;
    prev.upper = load(pu < 0 ? 0 : pu);
    prev.lower = load(pl);
    next.upper = load(nu);
    next.lower = load(nl);
    return FillTabs(pu < 0 ? nullptr : &prev, &next);
}
