#pragma once

// Driving the tab pair of a running find plug-in as an operator does: a double click on a named
// row wherever the tab sets show it, a choice from a row's context menu, the map widget of the
// map plug-in. Shared by the end to end and the screenshot driver.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace findwalk {

// The first row named `name` in any tab of the set; that tab becomes current.
inline bool findRow(QTabWidget* set, const QString& name, QTreeView** view, QModelIndex* index)
{
    for (int t = 0; set && t < set->count(); ++t) {
        auto* v = set->widget(t) ? set->widget(t)->findChild<QTreeView*>() : nullptr;
        for (int r = 0; v && r < v->model()->rowCount(); ++r)
            if (v->model()->index(r, 0).data().toString() == name) {
                set->setCurrentIndex(t);
                *view = v;
                *index = v->model()->index(r, 0);
                return true;
            }
    }
    return false;
}

// Tab titles and first rows of a set, for messages.
inline QString dump(QTabWidget* set)
{
    QStringList out;
    for (int t = 0; set && t < set->count(); ++t) {
        QStringList rows;
        auto* v = set->widget(t) ? set->widget(t)->findChild<QTreeView*>() : nullptr;
        for (int r = 0; v && r < v->model()->rowCount() && r < 5; ++r)
            rows << v->model()->index(r, 0).data().toString();
        out << set->tabText(t) + QStringLiteral(": ") + rows.join(QLatin1Char(','));
    }
    return out.join(QStringLiteral(" | "));
}

// A real double click (press, release, double click) on the row; `signalOnly` emits the view's
// doubleClicked instead (a driver outside QtTest's event set-up).
inline void doubleClickRow(QTreeView* v, const QModelIndex& i, bool signalOnly = false)
{
    if (signalOnly) {
        v->setCurrentIndex(i);
        emit v->doubleClicked(i);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }
    v->scrollTo(i);
    const QPoint at = v->visualRect(i).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A double click on each name in turn, in the upper or the lower set; the name not found, or "".
inline QString walk(QTabWidget* top, QTabWidget* bottom, const QStringList& names, bool signalOnly = false)
{
    for (const QString& name : names) {
        QTreeView* v = nullptr;
        QModelIndex i;
        if (!findRow(top, name, &v, &i) && !findRow(bottom, name, &v, &i))
            return name + QStringLiteral(" not in: ") + dump(top) + QStringLiteral(" // ") + dump(bottom);
        doubleClickRow(v, i, signalOnly);
    }
    return QString();
}

// Opens the context menu of the row named `name` (lower set first) and chooses the entry that
// begins with `entry`; false when the row or the entry is missing.
inline bool chooseFromMenu(QTabWidget* top, QTabWidget* bottom, const QString& name, const QString& entry)
{
    QTreeView* v = nullptr;
    QModelIndex i;
    if (!findRow(bottom, name, &v, &i) && !findRow(top, name, &v, &i))
        return false;
    v->setCurrentIndex(i);
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (a->text().startsWith(entry)) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        menu->close();
    });
    QWidget* page = v->parentWidget();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), page->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(page, &e);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return chosen;
}

// The client in `language` ("ru"): its setting in the client folder `appDir`, and the translations
// of the plug-ins and the host copied there from beside the built plug-in `pluginFile`.
inline void useLanguage(const QString& appDir, const QString& pluginFile, const QString& language)
{
    QSettings(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Main/Language"), language);
    const QString from = QFileInfo(pluginFile).absolutePath();
    QDir().mkpath(appDir + QStringLiteral("/plugins"));
    for (const QString& name : QDir(from).entryList({QStringLiteral("*_") + language + QStringLiteral(".qm")}))
        QFile::copy(from + QLatin1Char('/') + name, appDir + QStringLiteral("/plugins/") + name);
    const QString host = QStringLiteral("MainWindow_") + language + QStringLiteral(".qm");
    QFile::copy(from + QStringLiteral("/../") + host, appDir + QLatin1Char('/') + host);
}

// The caption above a tab set.
inline QString caption(QTabWidget* set)
{
    const QList<QLabel*> labels = set->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return labels.isEmpty() ? QStringLiteral("?") : labels.first()->text();
}

// The visible map view of the map plug-in.
inline QWidget* mapWidget(QWidget* host)
{
    for (QWidget* w : host->findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()) == "NSMap::TMapControl" && w->isVisible())
            return w;
    return nullptr;
}

} // namespace findwalk
