#pragma once

// SettingsTree: a two-column tree ("Setting", "Value") that mirrors a QSettings object, groups
// first and then keys at every level, and writes each edit straight back into that object. The
// value column is edited through VariantDelegate. The tree owns the settings object it shows.
// Timer: an optional refresh every 2 s (off unless setAutoRefresh(true); the panel never turns
// it on), skipped while an editor is open.

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>

class QSettings;

class SettingsTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit SettingsTree(QWidget* parent = nullptr);
    ~SettingsTree() override;

    // Takes ownership; the object shown before is deleted. Null only clears the tree.
    void setSettingsObject(QSettings* settings);
    QSettings* settingsObject() const { return settings; }
    QSize sizeHint() const override;

public slots:
    void setAutoRefresh(bool autoRefresh);
    void setFallbacksEnabled(bool enabled);
    void maybeRefresh();
    void refresh();

protected:
    bool event(QEvent* event) override;

private slots:
    void updateSetting(QTreeWidgetItem* item);

private:
    void updateChildItems(QTreeWidgetItem* parent);
    QTreeWidgetItem* createItem(const QString& text, QTreeWidgetItem* parent, int index);
    QTreeWidgetItem* childAt(QTreeWidgetItem* parent, int index) const;
    int childCount(QTreeWidgetItem* parent) const;
    int findChild(QTreeWidgetItem* parent, const QString& text, int startIndex) const;
    void moveItemForward(QTreeWidgetItem* parent, int oldIndex, int newIndex);

    QSettings* settings = nullptr;
    QTimer refreshTimer;
    bool autoRefresh = false;
    QIcon groupIcon;
    QIcon keyIcon;
};
