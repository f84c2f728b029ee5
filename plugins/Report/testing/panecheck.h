#pragma once

// The report page's layout as a dispatcher must see it after an answer: the upper pane (selector,
// parameter form, title bar) at least as high as its content needs and wholly above the result
// area, the title bar above the table or chart. Shared by the page tests and the picture run.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSplitter>
#include <QString>
#include <QWidget>

#include <algorithm>

// Waits until the page's layout has settled: every widget's place, size and visibility the same
// over two turns of the event loop, its layouts run (a page off screen runs them only when
// asked, as a grab does). False when it still moved after timeoutMs.
inline bool waitForReportPaneSettled(QWidget* page, int timeoutMs)
{
    auto snapshot = [page] {
        QList<QPair<QRect, bool>> places;
        const QList<QWidget*> all = page->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (QLayout* l = w->layout())
                l->activate();
        }
        for (const QWidget* w : all)
            places << qMakePair(w->geometry(), w->isVisibleTo(page));
        return places;
    };
    QDeadlineTimer deadline(timeoutMs);
    QList<QPair<QRect, bool>> last = snapshot();
    int still = 0;
    while (still < 2) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QList<QPair<QRect, bool>> now = snapshot();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return true;
}

// Empty when the layout holds; else what is wrong, with the figures.
inline QString reportPaneFault(QWidget* page)
{
    auto* splitter = page->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!splitter || splitter->count() < 2)
        return QStringLiteral("no splitter with two panes");
    QWidget* upper = splitter->widget(0);
    QWidget* lower = splitter->widget(1);
    const int need = upper->minimumSizeHint().height();
    if (upper->height() < need)
        return QStringLiteral("upper pane %1 px high, its form needs %2 px").arg(upper->height()).arg(need);
    if (upper->geometry().bottom() >= lower->geometry().top())
        return QStringLiteral("upper pane reaches y = %1 over the result area from y = %2")
            .arg(upper->geometry().bottom())
            .arg(lower->geometry().top());
    // The pane's own parts (selector row, forms, title bar) one below the other, none over
    // another: the pane high enough says nothing of a part laid over the selector.
    QList<const QWidget*> parts;
    for (const QWidget* w : upper->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(upper) && w->height() > 0)
            parts << w;
    std::sort(parts.begin(), parts.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    for (int k = 1; k < parts.size(); ++k)
        if (parts.at(k)->y() < parts.at(k - 1)->geometry().bottom() + 1
            && parts.at(k)->geometry().intersects(parts.at(k - 1)->geometry()))
            return QStringLiteral("%1 (y = %2) lies over %3 (y = %4 to %5)")
                .arg(parts.at(k)->objectName(), QString::number(parts.at(k)->y()), parts.at(k - 1)->objectName(),
                     QString::number(parts.at(k - 1)->y()), QString::number(parts.at(k - 1)->geometry().bottom()));
    // Nor room left empty between them or under the last: a pane sized from a form hidden
    // since stands high with the title bar pushed down.
    const QLayout* layout = upper->layout();
    const int slack = (layout ? std::max(layout->spacing(), 0) + layout->contentsMargins().bottom() : 0) + 12;
    int reached = 0;
    QString above = QStringLiteral("the pane's top");
    for (const QWidget* w : parts) {
        if (w->y() - reached > slack)
            return QStringLiteral("%1 px empty between %2 and %3 (y = %4)")
                .arg(w->y() - reached).arg(above, w->objectName()).arg(w->y());
        if (w->geometry().bottom() + 1 > reached) {
            reached = w->geometry().bottom() + 1;
            above = w->objectName();
        }
    }
    if (!parts.isEmpty() && upper->height() - reached > slack)
        return QStringLiteral("upper pane %1 px high, its parts end at y = %2")
            .arg(upper->height()).arg(reached);
    auto top = [page](const QWidget* w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    const QWidget* title = page->findChild<QWidget*>(QStringLiteral("wdtTitle"));
    if (!title || !title->isVisibleTo(page))
        return QString();
    const int titleBottom = top(title) + title->height();
    for (const char* name : {"reportView", "reportChart"}) {
        const QWidget* w = page->findChild<QWidget*>(QString::fromLatin1(name));
        if (w && w->isVisibleTo(page) && top(w) < titleBottom)
            return QStringLiteral("%1 starts at y = %2 above the title bar's bottom at y = %3")
                .arg(QLatin1String(name))
                .arg(top(w))
                .arg(titleBottom);
    }
    return QString();
}
