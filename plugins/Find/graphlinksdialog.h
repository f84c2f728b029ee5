#pragma once

// A links window of the find plug-in: a list of rows, each holding under LinkRole the value its
// click signals hand on, above an information panel and an information view panel that are
// hidden until a widget is put into them. Show on map lists the linked graphic objects in one;
// the information and inspector views use others.

#include <QModelIndex>
#include <QWidget>

class QContextMenuEvent;
class QSplitter;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;

class GraphLinksDialog : public QWidget
{
    Q_OBJECT
public:
    explicit GraphLinksDialog(QWidget* parent = nullptr);
    ~GraphLinksDialog() override;

    void SetInfoWidget(QWidget* widget);
    void SetInfoViewWidget(QWidget* widget);
    void HideInfoViewWidget();
    void HideAllWidget();
    void ShowAllWidget();
    // Row panel to a fifth of the height, information view to four fifths of the width.
    void SetSizeWidget();

    QStandardItemModel* rowModel = nullptr;
    QTreeView* rowView = nullptr;
    QVBoxLayout* rowLayout = nullptr;
    QVBoxLayout* infoLayout = nullptr;
    QVBoxLayout* infoViewLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QWidget* rowPanel = nullptr;
    QWidget* infoPanel = nullptr;
    QWidget* infoViewPanel = nullptr;
    QSplitter* panelSplitter = nullptr;
    QSplitter* mainSplitter = nullptr;

signals:
    void OnClicked(int value);
    void OnDoubleClicked(qint64 value);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void clickedSlots(QModelIndex index);
    void DoubleClickedSlots(QModelIndex index);
};
