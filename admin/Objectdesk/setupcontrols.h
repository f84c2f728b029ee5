#pragma once

// The command editor of Objectdesk: the device commands of one object (or of a template,
// SetupTemplControls), one row per command: Description, Operation, Execute by and the parameter
// text; the command with its parameters rides on the row's first cell, so a copied row carries its
// own. Parameters are edited in a dialog rebuilt at every opening. Cells and parameters the
// administrator did not change go back as they were read.

#include "admin/Objectdesk/controldesc.h"
#include "admin/Objectdesk/setupobjects.h"

#include <memory>

class DialogGetControls;
class QDialog;
class QLineEdit;

class SetupControls : public SetupObjects
{
    Q_OBJECT
public:
    enum Column { ColDescription, ColOperation, ColExecBy, ColParams, ColumnCount };
    // Role of the first cell holding the row's ControlDesc.
    static constexpr int RecordRole = Qt::UserRole + 1;

    SetupControls(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate = false);
    ~SetupControls() override;

    void makeTitle(QByteArray& server) override;
    void readPropertyModel(QDataStream& in) override;
    void outputOneProp(QDataStream& out, int row) override;
    void setHeaderForProperties() override;
    bool prefixBeforeDelProp(const QList<QStandardItem*>& rowItems) override;
    void fillExample(QDataStream& in) override;
    QList<FindField> getFindFields() override;
    int getFindQuery() override;

    void appendRow(const ControlDesc& record);
    // The row's record with the cells' edits applied.
    ControlDesc rowRecord(int row) const;
    static void makeParamsStr(const QList<ParamDesc>& params, QString& text) { text = ControlDesc::paramsText(params); }

    // Test seams.
    QStandardItemModel* propertyModel() const { return modelProperties; }
    QTreeView* propertyView() const { return viewProperties; }
    QTreeView* objectView() const { return viewObjects; }
    DialogGetControls* picker() const { return examplesPicker.get(); }
    QDialog* paramsDialog() const { return paramDialog; }
    const QList<ControlDesc>& examples() const { return exampleList; }

public slots:
    void OnAddControl();
    void OnEditParam(QModelIndex index);
    void OnEditParam();

private:
    // Builds the dialog's rows for params; returns how many got a row.
    int buildParamRows(const QList<ParamDesc>& params);
    // Applies the accepted dialog to params: only what was changed.
    void readParamRows(QList<ParamDesc>& params, int rows);

    QList<ControlDesc> exampleList;
    std::unique_ptr<DialogGetControls> examplesPicker;
    QDialog* paramDialog = nullptr;
    // The dialog's rows: label edit, value editor, and both texts as the dialog opened.
    QList<QLineEdit*> labelEdits;
    QList<QWidget*> valueEditors;
    QList<QPair<QString, QString>> shownParams;
};
