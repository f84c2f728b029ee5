#include "plugins/Find/graphlinksdialog.h"

#include "plugins/Find/find.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

GraphLinksDialog::GraphLinksDialog(QWidget* parent)
    : QWidget(parent)
{
    mainLayout = new QVBoxLayout(this);
    rowPanel = new QWidget(this);
    infoPanel = new QWidget(this);
    infoViewPanel = new QWidget(this);
    rowView = new QTreeView(rowPanel);
    rowModel = new QStandardItemModel(0, 1, this);
    rowView->setModel(rowModel);
    rowView->setRootIsDecorated(false);
    rowView->setAlternatingRowColors(true);
    rowView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rowView->header()->hide();
    infoLayout = new QVBoxLayout(infoPanel);
    infoViewLayout = new QVBoxLayout(infoViewPanel);
    rowLayout = new QVBoxLayout(rowPanel);
    rowLayout->addWidget(rowView);
    rowLayout->setSpacing(1);
    rowLayout->setContentsMargins(1, 1, 1, 1);
    panelSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter = new QSplitter(Qt::Vertical);
    panelSplitter->addWidget(infoPanel);
    panelSplitter->addWidget(infoViewPanel);
    mainSplitter->addWidget(rowPanel);
    mainSplitter->addWidget(panelSplitter);
    infoPanel->hide();
    infoViewPanel->hide();
    mainLayout->addWidget(mainSplitter);
    mainLayout->setSpacing(1);
    mainLayout->setContentsMargins(1, 1, 1, 1);
    connect(rowView, &QTreeView::doubleClicked, this, &GraphLinksDialog::DoubleClickedSlots);
    connect(rowView, &QTreeView::clicked, this, &GraphLinksDialog::clickedSlots);
    SetSizeWidget();
}

GraphLinksDialog::~GraphLinksDialog() = default;

void GraphLinksDialog::SetInfoWidget(QWidget* widget)
{
    infoPanel->show();
    infoLayout->addWidget(widget);
    SetSizeWidget();
}

void GraphLinksDialog::SetInfoViewWidget(QWidget* widget)
{
    infoViewPanel->show();
    infoViewLayout->addWidget(widget);
    SetSizeWidget();
}

void GraphLinksDialog::HideInfoViewWidget()
{
    infoViewPanel->hide();
}

void GraphLinksDialog::HideAllWidget()
{
    panelSplitter->hide();
}

void GraphLinksDialog::ShowAllWidget()
{
    panelSplitter->show();
}

void GraphLinksDialog::SetSizeWidget()
{
    const int w = width();
    const int h = height();
    rowPanel->resize(w, int(h * 0.2));
    infoViewPanel->resize(int(w * 0.8), h);
}

void GraphLinksDialog::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void GraphLinksDialog::clickedSlots(QModelIndex index)
{
    if (QStandardItem* item = rowModel->itemFromIndex(index))
        emit OnClicked(item->data(LinkRole).toInt());
}

void GraphLinksDialog::DoubleClickedSlots(QModelIndex index)
{
    if (QStandardItem* item = rowModel->itemFromIndex(index))
        emit OnDoubleClicked(item->data(LinkRole).toLongLong());
}
