/*
 * Shows a checkable object tree under a filter line and hands the ticked ids back through the
 * caller's list. One dialog object can be run repeatedly, as each run sets the model and the ticks
 * anew.
 */
#include "admin/Objectdesk/dialoglistobjects.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>

#include "common/clientprompter.h"
#include "common/treeobjcheckable.h"

DialogListObjects::DialogListObjects(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("List objects"));
    layout = new QGridLayout(this);
    filterLine = new QLineEdit(this);
    objectTree = new TreeObjCheckable(this);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(filterLine, 0, 0);
    layout->addWidget(objectTree, 1, 0);
    layout->addWidget(buttons, 2, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(filterLine, &QLineEdit::textChanged, objectTree, &TreeObjCheckable::setFilterStr);
}

int DialogListObjects::objsViewSelect(QStandardItemModel* model, QList<int>* ids)
{
    ids->clear();
    objectTree->setModelAndCheckedO(model, ids);
    const int result = ClientPrompter::active()->exec(this);
    // Only Ok collects ids, so the caller has to look at the result to tell Cancel from Ok with
    // nothing ticked.
    if (result == QDialog::Accepted)
        objectTree->getCheckedObjs(ids, QModelIndex());
    // Through textChanged this lifts the tree's filter as well.
    filterLine->clear();
    return result == QDialog::Accepted ? 1 : 0;
}
