#include "plugins/Find/findviews.h"

#include <QTextCodec>
#include <QWidget>

#include "plugins/Find/graphlinksdialog.h"

FindViews::FindViews(QObject* find) : QObject(find)
{
    setObjectName(QStringLiteral("findViews"));
}

FindViews::~FindViews()
{
    closeDocumentWindows();
    for (const QPointer<QWidget>& w : owned)
        delete w.data();
}

FindViews* FindViews::of(QObject* find)
{
    if (auto* v = find->findChild<FindViews*>(QStringLiteral("findViews"), Qt::FindDirectChildrenOnly))
        return v;
    return new FindViews(find);
}

QTextCodec* FindViews::codec()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

MSemObject* FindViews::keep(MSemObject* object)
{
    if (object)
        kept.emplace_back(object);
    return object;
}

void FindViews::renew(const MSemObject* chosen)
{
    std::vector<std::unique_ptr<MSemObject>> stay;
    for (auto& o : kept)
        if (o.get() == chosen)
            stay.push_back(std::move(o));
    kept = std::move(stay);
}

void FindViews::own(QWidget* widget)
{
    owned << QPointer<QWidget>(widget);
}

void FindViews::closeDocumentWindows()
{
    for (const QPointer<GraphLinksDialog>& w : documentWindows)
        delete w.data();
    documentWindows.clear();
}
