// The main window's form: actions, tool bar, status bar and the two docks.

#include "admin/Morvane/mwmorvaneform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUndoView>
#include <QVBoxLayout>

namespace {

QAction* makeAction(QMainWindow* window, const char* name, const char* icon)
{
    auto* a = new QAction(window);
    a->setObjectName(QString::fromLatin1(name));
    if (icon)
        a->setIcon(QIcon(QString::fromLatin1(icon)));
    return a;
}

QString formText(const char* text)
{
    return QCoreApplication::translate("mwMorvaneClass", text);
}

} // namespace

void Ui_mwMorvaneClass::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("mwMorvaneClass"));
    window->resize(710, 500);
    window->setDockNestingEnabled(true);
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    action_Open = makeAction(window, "action_Open", ":/icons/fileopen.png");
    action_Close = makeAction(window, "action_Close", ":/icons/fileclose.png");
    action_Add = makeAction(window, "action_Add", ":/icons/filenew.png");
    action_Remove = makeAction(window, "action_Remove", ":/icons/remove.png");
    action_Save = makeAction(window, "action_Save", ":/icons/filesave.png");
    action_Arrow = makeAction(window, "action_Arrow", ":/icons/strelka2.png");
    action_Select = makeAction(window, "action_Select", ":/icons/mouse2.png");
    action_Restart = makeAction(window, "action_Restart", ":/icons/triangle.png");
    action_DataView = makeAction(window, "action_DataView", nullptr);
    action_LogsView = makeAction(window, "action_LogsView", nullptr);
    action_Settings = makeAction(window, "action_Settings", nullptr);
    action_About = makeAction(window, "action_About", nullptr);
    action_AddNewPlugin = makeAction(window, "action_AddNewPlugin", ":/icons/add.png");
    action_Reread = makeAction(window, "action_Reread", ":/icons/Reload.png");

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    ViewWidget = new QWidget(centralWidget);
    ViewWidget->setObjectName(QStringLiteral("ViewWidget"));
    ViewWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ViewWidget->setMinimumSize(100, 100);
    ViewWidget->setFocusPolicy(Qt::WheelFocus);
    verticalLayout->addWidget(ViewWidget);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    window->setMenuBar(menuBar);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setMovable(false);
    mainToolBar->setFloatable(true);
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    dockWidget = new QDockWidget(window);
    dockWidget->setObjectName(QStringLiteral("dockWidget"));
    dockWidget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    dockWidgetContents_2 = new QWidget();
    dockWidgetContents_2->setObjectName(QStringLiteral("dockWidgetContents_2"));
    verticalLayout_2 = new QVBoxLayout(dockWidgetContents_2);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    label = new QLabel(dockWidgetContents_2);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    undoLimit = new QSpinBox(dockWidgetContents_2);
    undoLimit->setObjectName(QStringLiteral("undoLimit"));
    horizontalLayout->addWidget(undoLimit);
    verticalLayout_2->addLayout(horizontalLayout);
    undoView = new QUndoView(dockWidgetContents_2);
    undoView->setObjectName(QStringLiteral("undoView"));
    undoView->setAlternatingRowColors(false);
    verticalLayout_2->addWidget(undoView);
    dockWidget->setWidget(dockWidgetContents_2);
    window->addDockWidget(Qt::RightDockWidgetArea, dockWidget);

    dockWidget_2 = new QDockWidget(window);
    dockWidget_2->setObjectName(QStringLiteral("dockWidget_2"));
    dockWidget_2->setFloating(false);
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    verticalLayout_3 = new QVBoxLayout(dockWidgetContents);
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(11, 11, 11, 11);
    label_2 = new QLabel(dockWidgetContents);
    label_2->setObjectName(QStringLiteral("label_2"));
    verticalLayout_3->addWidget(label_2);
    tableView = new QTableView(dockWidgetContents);
    tableView->setObjectName(QStringLiteral("tableView"));
    verticalLayout_3->addWidget(tableView);
    dockWidget_2->setWidget(dockWidgetContents);
    window->addDockWidget(Qt::RightDockWidgetArea, dockWidget_2);

    mainToolBar->addAction(action_Open);
    mainToolBar->addAction(action_Close);
    mainToolBar->addAction(action_Restart);
    mainToolBar->addSeparator();
    mainToolBar->addAction(action_Add);
    mainToolBar->addAction(action_Remove);
    mainToolBar->addSeparator();
    mainToolBar->addAction(action_Save);
    mainToolBar->addAction(action_Arrow);
    mainToolBar->addAction(action_Select);
    mainToolBar->addSeparator();
    mainToolBar->addAction(action_AddNewPlugin);
    mainToolBar->addAction(action_Reread);

    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

void Ui_mwMorvaneClass::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(QCoreApplication::translate("mwMorvaneClass", "mwMorvane"));
    struct Text
    {
        QAction* action;
        const char* text;
        const char* tip;
        const char* shortcut;
    };
    const Text texts[] = {
        {action_Open, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Open"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Open"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Ctrl+O")},
        {action_Close, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Close"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Close"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Ctrl+Q")},
        {action_Add, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Add"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Add"), nullptr},
        {action_Remove, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Remove"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Remove"),
         nullptr},
        {action_Save, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Save"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Save"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Ctrl+S")},
        {action_Arrow, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Arrow"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Arrow"),
         nullptr},
        {action_Select, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Select"), QT_TRANSLATE_NOOP("mwMorvaneClass", "Select"),
         nullptr},
        {action_Restart, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Restart"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Restart"), nullptr},
        {action_DataView, QT_TRANSLATE_NOOP("mwMorvaneClass", "View Data"), nullptr, nullptr},
        {action_LogsView, QT_TRANSLATE_NOOP("mwMorvaneClass", "View Logs"), nullptr, nullptr},
        {action_Settings, QT_TRANSLATE_NOOP("mwMorvaneClass", "Settings"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Run configure  plugin dialog"), nullptr},
        {action_About, QT_TRANSLATE_NOOP("mwMorvaneClass", "About"), QT_TRANSLATE_NOOP("mwMorvaneClass", "About"),
         nullptr},
        {action_AddNewPlugin, QT_TRANSLATE_NOOP("mwMorvaneClass", "&AddNewPlugin"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Add new plugin in settings"), nullptr},
        {action_Reread, QT_TRANSLATE_NOOP("mwMorvaneClass", "&Reread"),
         QT_TRANSLATE_NOOP("mwMorvaneClass", "Reread config"), nullptr},
    };
    for (const Text& t : texts) {
        t.action->setText(formText(t.text));
        if (t.tip)
            t.action->setToolTip(formText(t.tip));
        if (t.shortcut)
            t.action->setShortcut(QKeySequence(formText(t.shortcut)));
    }
    label->setText(QCoreApplication::translate("mwMorvaneClass", "Undo limit"));
    label_2->setText(QCoreApplication::translate("mwMorvaneClass", "Active users"));
}
