#pragma once

// The editor base of the update archive plug-in: a dock window of the panel's main window with a
// tool bar above and one below a central area (a read-only table view over a model), builders
// that put actions, labels and fields on those bars, the editor's question and message boxes
// (plain text, through ClientPrompter so tests answer them) and the command channel to the panel.
// Another class than the three-pane editor base of admin/framework, hence the namespace: both may
// be loaded into one panel.

#include <QByteArray>
#include <QDockWidget>
#include <QModelIndexList>
#include <QString>

class AdminKernelInterface;
class AdminPluginInterface;
class QAction;
class QCloseEvent;
class QComboBox;
class QDataStream;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QVBoxLayout;

namespace VeltUpdaterAdmin {

class SetupBase : public QDockWidget
{
    Q_OBJECT
public:
    SetupBase(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~SetupBase() override;

    // Sets the window title from the server's instance name.
    virtual void makeTitle(QByteArray& serverName) = 0;
    // Stores the server the commands go to, then reloads.
    virtual void setServName(QByteArray& serverName);
    // One answer handed on by the plug-in; true when the editor handles that command.
    virtual bool workingAnswer(QByteArray& first, QByteArray& command, QDataStream& data) = 0;
    virtual void saveCerties() = 0;
    virtual void reload() = 0;
    virtual void delRowModel() = 0;

    // Tool bar builders: each adds one item at the end of its bar.
    void addCommonTopSeparator();
    void addCommonBottomSeparator();
    QAction* addCommonTopAction(const QString& text);
    QAction* addCommonBottomAction(const QString& text);
    QLabel* addCommonTopLabel(const QString& text);
    QLabel* addCommonBottomLabel(const QString& text);
    QLineEdit* addCommonTopLineEdit(int maxWidth);
    QLineEdit* addCommonBottomLineEdit(int maxWidth);
    QSpinBox* addCommonBottomSpinBox(int value);
    QComboBox* addCommonComboBox();
    QComboBox* addCommonTopComboBox(const QString& label);
    QRadioButton* addCommonTopRadioButton(const QString& text);

    void SetLayoutCommon(QWidget* widget);
    // A line of the editor's own above the central widget.
    void addCommonLine(QWidget* line);
    void setVisibleCommon(bool visible);
    void setVisibleAllWindetsFalse();
    void setVisibleTbCommonTop(bool visible);
    void setVisibleTbCommonBottom(bool visible);

    // Through the panel with the owning plug-in as requester; false when the request did not
    // leave (no panel, no link): no answer will come.
    bool sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data);

    // Yes/No box (plain text, no title); true only for Yes: closing it counts as No.
    static bool MessageQuetion(const QString& text);
    // Modal box with the text (plain) and OK; returns once closed.
    static void MMessage(const QString& text);
    // The selected rows of the view, column 0.
    static QModelIndexList Get_Model_IndexList_SelectionTableView(QTableView* view);

    void setCeriesChanged(bool changed);
    // Always QMessageBox::No: nothing in these editors waits to be saved.
    int wasChange();

    QByteArray serverName() const { return servName; }
    // The supervisor could not hand a request to server (not running): a line says the list may
    // be stale, until server answers again.
    void serverNotRunning(const QByteArray& server);
    // A request of command to server that the supervisor could not hand on: the line above, and
    // what the editor says of a change that went with it.
    virtual void notDelivered(const QByteArray& server, const QByteArray& command);
    // The link went: no answer to what the editor awaits comes; nothing awaited by default.
    virtual void linkEnded() {}
    void serverAnswered(const QByteArray& server);
    QLabel* serverDownLine() const { return serverDown; }
    QStandardItemModel* model() const { return itemModel; }
    QTableView* view() const { return tableView; }
    QToolBar* topToolBar() const { return tbTop; }
    QToolBar* bottomToolBar() const { return tbBottom; }
    QAction* actionReload() const { return aReload; }
    QAction* actionAdd() const { return aAdd; }
    QAction* actionDel() const { return aDel; }
    QComboBox* filterBox() const { return cbBox; }

public slots:
    void setDelRowModel();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The subclass's Reload, Add and Del actions and its combo box.
    void setToolItems(QAction* reload, QAction* add, QAction* del, QComboBox* box);

private:
    QStandardItemModel* itemModel = nullptr;
    QTableView* tableView = nullptr;
    QAction* aReload = nullptr;
    QAction* aAdd = nullptr;
    QAction* aDel = nullptr;
    QComboBox* cbBox = nullptr;
    AdminPluginInterface* plugin = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QByteArray servName;
    QWidget* centralCommon = nullptr;
    QWidget* commonWidget = nullptr;
    QToolBar* tbTop = nullptr;
    QToolBar* tbBottom = nullptr;
    QLabel* serverDown = nullptr;
    QVBoxLayout* commonLayout = nullptr;
    bool changed = false;
};

} // namespace VeltUpdaterAdmin
