#pragma once

// "List objects": ticks objects of the shared object tree for the operations that carry a
// property change to several objects.

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QGridLayout;
class QLineEdit;
class QStandardItemModel;
class TreeObjCheckable;

class DialogListObjects : public QDialog
{
    Q_OBJECT
public:
    explicit DialogListObjects(QWidget* parent = nullptr);

    // Empties ids, shows model with nothing ticked; on Ok the ticked object ids, each once.
    // 1 for Ok, 0 for Cancel; the filter line is empty again afterwards.
    int objsViewSelect(QStandardItemModel* model, QList<int>* ids);

    TreeObjCheckable* tree() const { return objectTree; }

private:
    QGridLayout* layout = nullptr;
    TreeObjCheckable* objectTree = nullptr;
    QLineEdit* filterLine = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
