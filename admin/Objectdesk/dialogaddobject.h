#pragma once

// "New object": the name, subdivision and modem of a new object and the template the server
// makes it from. It never talks to the server: the editor sends what it leaves in its static
// members and, on a refusal, opens it again with the server's code shown in its status bar.

#include <QDialog>
#include <QMap>
#include <QString>

class ComboBoxDelegate;
class QDialogButtonBox;
class QGridLayout;
class QStandardItemModel;
class QStatusBar;
class QTableView;

class DialogAddObject : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAddObject(QWidget* parent = nullptr);

    using QDialog::open;
    // Code 0 starts a new entry, 1 to 3 show the server's refusal; 1 when Ok was pressed.
    int open(int code);

    static QMap<int, QString> mapTemplate;
    static QMap<QString, QString> mapCardProps;
    static int nTemplate;

    // The message shown for a code (empty for none).
    static QString messageFor(int code);
    QTableView* table() const { return tableView; }
    QStandardItemModel* model() const { return itemModel; }
    QString statusText() const;

private:
    void rebuildTable();

    QGridLayout* layout = nullptr;
    ComboBoxDelegate* delegate = nullptr;
    QTableView* tableView = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QStandardItemModel* itemModel = nullptr;
    QStatusBar* statusBar = nullptr;
};
