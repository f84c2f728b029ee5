#include "admin/Morvane/settingstree.h"

#include "admin/Morvane/variantdelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QSettings>

SettingsTree::SettingsTree(QWidget* parent) : QTreeWidget(parent)
{
    setItemDelegate(new VariantDelegate(this));
    setHeaderLabels({tr("Setting"), tr("Value")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    refreshTimer.setInterval(2000);
    connect(&refreshTimer, &QTimer::timeout, this, &SettingsTree::maybeRefresh);
    groupIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal, QIcon::Off);
    groupIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Normal, QIcon::On);
    keyIcon.addPixmap(style()->standardPixmap(QStyle::SP_FileIcon), QIcon::Normal, QIcon::Off);
}

SettingsTree::~SettingsTree() = default;

void SettingsTree::setSettingsObject(QSettings* object)
{
    delete settings;
    settings = object;
    clear();
    if (!settings) {
        refreshTimer.stop();
        return;
    }
    settings->setParent(this);
    refresh();
    if (autoRefresh)
        refreshTimer.start();
}

QSize SettingsTree::sizeHint() const
{
    return QSize(800, 600);
}

void SettingsTree::setAutoRefresh(bool on)
{
    autoRefresh = on;
    if (!settings)
        return;
    if (on) {
        maybeRefresh();
        refreshTimer.start();
    } else {
        refreshTimer.stop();
    }
}

void SettingsTree::setFallbacksEnabled(bool enabled)
{
    if (!settings)
        return;
    settings->setFallbacksEnabled(enabled);
    refresh();
}

void SettingsTree::maybeRefresh()
{
    if (state() != QAbstractItemView::EditingState)
        refresh();
}

void SettingsTree::refresh()
{
    if (!settings)
        return;
    disconnect(this, &QTreeWidget::itemChanged, this, &SettingsTree::updateSetting);
    settings->sync();
    updateChildItems(nullptr);
    connect(this, &QTreeWidget::itemChanged, this, &SettingsTree::updateSetting);
}

bool SettingsTree::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && isActiveWindow() && autoRefresh)
        maybeRefresh();
    return QTreeWidget::event(e);
}

void SettingsTree::updateSetting(QTreeWidgetItem* item)
{
    if (!settings)
        return;
    QString key = item->text(0);
    for (QTreeWidgetItem* ancestor = item->parent(); ancestor; ancestor = ancestor->parent())
        key.prepend(ancestor->text(0) + QLatin1Char('/'));
    settings->setValue(key, item->data(1, Qt::UserRole));
    if (autoRefresh)
        refresh();
}

void SettingsTree::updateChildItems(QTreeWidgetItem* parent)
{
    int divider = 0;
    const QStringList groups = settings->childGroups();
    for (const QString& group : groups) {
        QTreeWidgetItem* child;
        const int found = findChild(parent, group, divider);
        if (found != -1) {
            child = childAt(parent, found);
            child->setData(1, Qt::DisplayRole, QString());
            child->setData(1, Qt::UserRole, QVariant());
            moveItemForward(parent, found, divider);
        } else {
            child = createItem(group, parent, divider);
        }
        child->setIcon(0, groupIcon);
        ++divider;
        settings->beginGroup(group);
        updateChildItems(child);
        settings->endGroup();
    }

    const QStringList keys = settings->childKeys();
    for (const QString& key : keys) {
        QTreeWidgetItem* child;
        const int found = findChild(parent, key, 0);
        if (found == -1 || found >= divider) {
            if (found != -1) {
                child = childAt(parent, found);
                while (child->childCount() > 0)
                    delete child->child(0);
                moveItemForward(parent, found, divider);
            } else {
                child = createItem(key, parent, divider);
            }
            child->setIcon(0, keyIcon);
            ++divider;
        } else {
            child = childAt(parent, found);
        }
        const QVariant value = VariantDelegate::typedValue(settings->value(key));
        child->setText(1, VariantDelegate::displayText(value));
        child->setData(1, Qt::UserRole, value);
    }

    while (childCount(parent) > divider)
        delete childAt(parent, divider);
}

QTreeWidgetItem* SettingsTree::createItem(const QString& text, QTreeWidgetItem* parent, int index)
{
    QTreeWidgetItem* after = nullptr;
    if (index != 0)
        after = childAt(parent, index - 1);
    QTreeWidgetItem* item;
    if (parent)
        item = new QTreeWidgetItem(parent, after);
    else
        item = new QTreeWidgetItem(this, after);
    item->setText(0, text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

QTreeWidgetItem* SettingsTree::childAt(QTreeWidgetItem* parent, int index) const
{
    if (index < 0 || index >= childCount(parent))
        return nullptr;
    return parent ? parent->child(index) : topLevelItem(index);
}

int SettingsTree::childCount(QTreeWidgetItem* parent) const
{
    return parent ? parent->childCount() : topLevelItemCount();
}

int SettingsTree::findChild(QTreeWidgetItem* parent, const QString& text, int startIndex) const
{
    for (int i = startIndex; i < childCount(parent); ++i) {
        if (childAt(parent, i)->text(0) == text)
            return i;
    }
    return -1;
}

void SettingsTree::moveItemForward(QTreeWidgetItem* parent, int oldIndex, int newIndex)
{
    for (int i = 0; i < oldIndex - newIndex; ++i)
        delete childAt(parent, newIndex);
}
