#include "plugins/operative/dialoglistobjects.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QModelIndex>

#include "common/clientprompter.h"
#include "common/treeobjcheckable.h"

DialogListObjects::DialogListObjects(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DialogListObjects"));
    setWindowTitle(tr("List objects"));
    gridLayout = new QGridLayout(this);
    tree = new TreeObjCheckable(this);
    gridLayout->addWidget(tree, 0, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    gridLayout->addWidget(buttonBox, 1, 0);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int DialogListObjects::objsViewSelect(QStandardItemModel* objects, QList<int>* ids)
{
    tree->setModelAndCheckedO(objects, ids);
    const int result = ClientPrompter::active()->exec(this);
    if (result == QDialog::Accepted && ids)
        tree->getCheckedObjs(ids, QModelIndex());
    return result;
}

void DialogListObjects::showWithSelectObj(QStandardItemModel* objects, QList<int>* ids)
{
    tree->setModelAndCheckedO(objects, ids);
    if (isHidden()) {
        show();
    } else {
        raise();
        activateWindow();
    }
}

QList<int> DialogListObjects::checkedIds() const
{
    QList<int> ids;
    tree->getCheckedObjs(&ids, QModelIndex());
    return ids;
}
