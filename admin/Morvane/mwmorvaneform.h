#pragma once

// Ui_mwMorvaneClass: the fixed part of the admin panel's main window, written by hand in the shape
// of a generated form: the fourteen actions, the tool bar, the status bar and the two docks (undo
// history, active users). The window sets it up on itself, then adds its menus and the scheme.

class QAction;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenuBar;
class QSpacerItem;
class QSpinBox;
class QStatusBar;
class QTableView;
class QToolBar;
class QUndoView;
class QVBoxLayout;
class QWidget;

class Ui_mwMorvaneClass
{
public:
    QAction* action_Open = nullptr;
    QAction* action_Close = nullptr;
    QAction* action_Add = nullptr;
    QAction* action_Remove = nullptr;
    QAction* action_Save = nullptr;
    QAction* action_Arrow = nullptr;
    QAction* action_Select = nullptr;
    QAction* action_Restart = nullptr;
    QAction* action_DataView = nullptr;
    QAction* action_LogsView = nullptr;
    QAction* action_Settings = nullptr;
    QAction* action_About = nullptr;
    QAction* action_AddNewPlugin = nullptr;
    QAction* action_Reread = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* ViewWidget = nullptr;
    QMenuBar* menuBar = nullptr;
    QToolBar* mainToolBar = nullptr;
    QStatusBar* statusBar = nullptr;
    QDockWidget* dockWidget = nullptr;
    QWidget* dockWidgetContents_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* label = nullptr;
    QSpinBox* undoLimit = nullptr;
    QUndoView* undoView = nullptr;
    QDockWidget* dockWidget_2 = nullptr;
    QWidget* dockWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* label_2 = nullptr;
    QTableView* tableView = nullptr;

    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};
