#pragma once

// The frame of the example pickers of the card and sensor editors: a read-only table of examples
// (whole rows, several at a time) over Ok and Cancel. Row i of the table is example i of the list
// the editor last handed over; a run returns the rows chosen.

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QGridLayout;
class QStandardItem;
class QStandardItemModel;
class QTableView;

class ExamplePicker : public QDialog
{
    Q_OBJECT
public:
    explicit ExamplePicker(QWidget* parent = nullptr);

    QTableView* table() const { return view; }
    QStandardItemModel* tableModel() const { return model; }

protected:
    // Empties the table and sets its headers.
    void startTable(const QStringList& headers);
    // Appends one row of read-only cells.
    void appendExample(const QList<QStandardItem*>& row);
    // Sizes the columns and the dialog to the table.
    void finishTable();
    // Runs the dialog (through ClientPrompter); on Ok the selected rows in selection order.
    QList<int> pickRows();

private:
    QGridLayout* layout = nullptr;
    QTableView* view = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QStandardItemModel* model = nullptr;
};
