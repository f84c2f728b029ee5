#pragma once

// "Enabled commands for control": the example commands of the objects server by hardware type.
// A type is chosen, its examples listed, some picked, and the program that is to carry them out
// typed. Rows are indexes into the list last handed to prepare; the type filter compares the
// whole hardware text, so one type never shows another's commands.

#include "admin/Objectdesk/controldesc.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

class DialogGetControls : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HardwareRole = Qt::UserRole + 1;

    explicit DialogGetControls(QWidget* parent = nullptr);

    // QDialog's own window-modal open stays available beside the picker's run.
    using QDialog::open;

    void prepare(const QList<ControlDesc>& examples);
    // Runs the dialog (through ClientPrompter) and returns its result; on Ok appends the chosen
    // example rows (source rows, in selection order) and sets the typed program name.
    int open(QList<int>& rows, QString& programName);

    QComboBox* hardwareBox() const { return hardware; }
    QTableView* table() const { return view; }
    QLineEdit* programEdit() const { return program; }
    QSortFilterProxyModel* filter() const { return proxy; }

public slots:
    void changedHardware(const QString& hardwareText);

private:
    QLineEdit* program = nullptr;
    QFormLayout* layout = nullptr;
    QComboBox* hardware = nullptr;
    QTableView* view = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QStandardItemModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
};
