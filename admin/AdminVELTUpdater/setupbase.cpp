/*
 * Builds the dock window the archive editor derives from and carries its requests to the panel.
 * The constructor stacks the server-down line, the top bar, the table area and the bottom bar; a
 * subclass then fills the bars through the builders and registers its actions with setToolItems.
 * Setting the server name triggers the subclass's reload, and from then on servName decides which
 * notices concern this editor. Requests go out through sendCommand, while answers come back by way
 * of the plug-in.
 */
#include "admin/AdminVELTUpdater/setupbase.h"

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/adminplugininterface.h"
#include "admin/interfaces/serverdownline.h"
#include "common/clientprompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace VeltUpdaterAdmin {

namespace {

const char* const toolBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
    "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";

// Texts in the boxes are plain: an archive name such as "<b>x" shows as typed.
int runBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    // Blocks input to the other panel windows, but answers may still be handled while the box is
    // open: callers must not count on their state being unchanged after it.
    box.setWindowModality(Qt::ApplicationModal);
    return ClientPrompter::active()->exec(&box);
}

} // namespace

SetupBase::SetupBase(AdminPluginInterface* p, AdminKernelInterface* k, QWidget* parent)
    : QDockWidget(parent), plugin(p), kernel(k)
{
    tbTop = new QToolBar(this);
    tbBottom = new QToolBar(this);
    tbTop->setStyleSheet(QString::fromLatin1(toolBarStyle));
    tbBottom->setStyleSheet(QString::fromLatin1(toolBarStyle));

    itemModel = new QStandardItemModel(this);
    tableView = new QTableView(this);
    tableView->setModel(itemModel);
    // Read-only: a name edited in place would be sent by Del as if it were the stored one.
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setAlternatingRowColors(true);

    commonLayout = new QVBoxLayout;
    commonLayout->setContentsMargins(0, 0, 0, 0);
    commonLayout->setSpacing(1);
    // Added while the layout has no widget yet; setLayout below gives the table its parent.
    SetLayoutCommon(tableView);
    commonWidget = new QWidget;
    commonWidget->setLayout(commonLayout);

    auto* splitter = new QSplitter;
    splitter->addWidget(commonWidget);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    serverDown = newServerDownLine(content);
    layout->addWidget(serverDown);
    layout->addWidget(tbTop);
    layout->addWidget(splitter);
    layout->addWidget(tbBottom);
    setWidget(content);
}

SetupBase::~SetupBase() = default;

// Index 0 puts each new line above earlier ones, and the table stays below them.
void SetupBase::addCommonLine(QWidget* line)
{
    commonLayout->insertWidget(0, line);
}

void SetupBase::serverNotRunning(const QByteArray& server)
{
    // A notice about another server is ignored, as the plug-in passes on whatever comes to the
    // newest editor.
    if (server == servName)
        showServerDown(serverDown, servName);
}

void SetupBase::notDelivered(const QByteArray& server, const QByteArray& command)
{
    Q_UNUSED(command)
    serverNotRunning(server);
}

void SetupBase::serverAnswered(const QByteArray& server)
{
    if (server == servName)
        serverDown->hide();
}

void SetupBase::setServName(QByteArray& serverName)
{
    // Has to come before reload, which addresses its request by this name.
    servName = serverName;
    reload();
}

void SetupBase::addCommonTopSeparator()
{
    tbTop->addSeparator();
}

void SetupBase::addCommonBottomSeparator()
{
    tbBottom->addSeparator();
}

QAction* SetupBase::addCommonTopAction(const QString& text)
{
    // The editor is the parent, so the action lives as long as the window; the subclass connects
    // it.
    auto* action = new QAction(text, this);
    tbTop->addAction(action);
    return action;
}

QAction* SetupBase::addCommonBottomAction(const QString& text)
{
    auto* action = new QAction(text, this);
    tbBottom->addAction(action);
    return action;
}

QLabel* SetupBase::addCommonTopLabel(const QString& text)
{
    auto* label = new QLabel(text);
    tbTop->addWidget(label);
    return label;
}

QLabel* SetupBase::addCommonBottomLabel(const QString& text)
{
    auto* label = new QLabel(text);
    tbBottom->addWidget(label);
    return label;
}

QLineEdit* SetupBase::addCommonTopLineEdit(int maxWidth)
{
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(maxWidth);
    tbTop->addWidget(edit);
    return edit;
}

QLineEdit* SetupBase::addCommonBottomLineEdit(int maxWidth)
{
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(maxWidth);
    tbBottom->addWidget(edit);
    return edit;
}

QSpinBox* SetupBase::addCommonBottomSpinBox(int value)
{
    auto* box = new QSpinBox;
    // The range is set before the value because a spin box clamps to its current range, 0 to 99 by
    // default: 120 set first would become 99.
    box->setRange(0, 9999);
    box->setValue(value);
    tbBottom->addWidget(box);
    return box;
}

QComboBox* SetupBase::addCommonComboBox()
{
    auto* box = new QComboBox;
    tbTop->addWidget(box);
    return box;
}

QComboBox* SetupBase::addCommonTopComboBox(const QString& label)
{
    tbTop->addSeparator();
    tbTop->addWidget(new QLabel(label));
    auto* box = new QComboBox;
    tbTop->addWidget(box);
    return box;
}

QRadioButton* SetupBase::addCommonTopRadioButton(const QString& text)
{
    auto* button = new QRadioButton(text);
    tbTop->addWidget(button);
    return button;
}

// The widget replaced is taken out of the layout but neither deleted nor hidden, which is left to
// the caller; null leaves the area empty.
void SetupBase::SetLayoutCommon(QWidget* widget)
{
    if (centralCommon)
        commonLayout->removeWidget(centralCommon);
    centralCommon = widget;
    if (widget)
        commonLayout->addWidget(widget);
}

void SetupBase::setVisibleCommon(bool visible)
{
    commonWidget->setVisible(visible);
}

void SetupBase::setVisibleAllWindetsFalse()
{
    commonWidget->setVisible(false);
}

void SetupBase::setVisibleTbCommonTop(bool visible)
{
    tbTop->setVisible(visible);
}

void SetupBase::setVisibleTbCommonBottom(bool visible)
{
    tbBottom->setVisible(visible);
}

bool SetupBase::sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data)
{
    // Null arguments count as not sent, like a missing panel, so the caller has one failure to
    // handle.
    if (!kernel || !receiver || !command || !data)
        return false;
    return kernel->SetCommand(*receiver, *command, *data, plugin);
}

bool SetupBase::MessageQuetion(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No);
    return runBox(box) == QMessageBox::Yes;
}

void SetupBase::MMessage(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok);
    runBox(box);
}

QModelIndexList SetupBase::Get_Model_IndexList_SelectionTableView(QTableView* view)
{
    // A view without a model has no selection model either: the result is an empty list.
    if (!view || !view->selectionModel())
        return {};
    return view->selectionModel()->selectedRows(0);
}

void SetupBase::setDelRowModel()
{
    delRowModel();
}

void SetupBase::setCeriesChanged(bool c)
{
    changed = c;
}

int SetupBase::wasChange()
{
    return QMessageBox::No;
}

void SetupBase::closeEvent(QCloseEvent* event)
{
    // The same test as in the plug-in's mayClose, so closing one editor and closing the panel
    // follow one rule.
    if (wasChange() == QMessageBox::Cancel)
        event->ignore();
    else
        event->accept();
}

// The accessors give null until this has run, so a subclass calls it in its constructor, before a
// list can arrive.
void SetupBase::setToolItems(QAction* reload, QAction* add, QAction* del, QComboBox* box)
{
    aReload = reload;
    aAdd = add;
    aDel = del;
    cbBox = box;
}

} // namespace VeltUpdaterAdmin
