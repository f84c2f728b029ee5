#pragma once

// The panel's server settings window as a test finds it: the containers "System Settings" and
// "Plugin Settings" wherever they are (alone or in the window), their page tabs, a page by its
// group (made the current one) and their buttons.

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

namespace SettingsWindow {

// The page tabs of a container.
inline QTabWidget* tabs(const QString& boxName)
{
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        QWidget* box = top->objectName() == boxName ? top : top->findChild<QWidget*>(boxName);
        if (box)
            return box->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

// The page of a group, made current (which refills it as the administrator's switch does).
inline QWidget* page(const QString& boxName, const QString& pageName)
{
    QTabWidget* t = tabs(boxName);
    for (int i = 0; t && i < t->count(); ++i) {
        if (t->widget(i)->objectName() == pageName) {
            t->setCurrentIndex(i);
            return t->widget(i);
        }
    }
    return nullptr;
}

// "OK", "Cancel" or "Save" of a container.
inline QPushButton* button(const QString& boxName, const QString& text)
{
    QTabWidget* t = tabs(boxName);
    return t ? t->parentWidget()->findChild<QPushButton*>(text, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace SettingsWindow
