#include "admin/Objectdesk/dialogaddobject.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>

#include "admin/framework/comboboxdelegate.h"
#include "common/clientprompter.h"

QMap<int, QString> DialogAddObject::mapTemplate;
QMap<QString, QString> DialogAddObject::mapCardProps;
int DialogAddObject::nTemplate = 0;

DialogAddObject::DialogAddObject(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("New object"));
    layout = new QGridLayout(this);
    delegate = new ComboBoxDelegate(&mapTemplate, this);
    tableView = new QTableView(this);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    itemModel = new QStandardItemModel(0, 1, this);
    statusBar = new QStatusBar(this);
    tableView->horizontalHeader()->setVisible(true);
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->setModel(itemModel);
    tableView->setItemDelegateForRow(3, delegate);
    layout->addWidget(tableView, 0, 0);
    layout->addWidget(buttons, 1, 0);
    layout->addWidget(statusBar, 2, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    nTemplate = 0;
}

QString DialogAddObject::messageFor(int code)
{
    switch (code) {
    case 1:
        return tr("Field 'Name' and 'Modem' must be fill");
    case 2:
        return tr("SQL error");
    case 3:
        return tr("Combination field 'subdivision' and 'modem' exists already");
    default:
        return QString();
    }
}

QString DialogAddObject::statusText() const
{
    return statusBar->currentMessage();
}

void DialogAddObject::rebuildTable()
{
    itemModel->clear();
    itemModel->setColumnCount(1);
    for (const char* key : {"name", "subdivision", "modem"}) {
        const QString k = QLatin1String(key);
        if (!mapCardProps.contains(k))
            mapCardProps.insert(k, QString());
        itemModel->appendRow(new QStandardItem(mapCardProps.value(k)));
    }
    itemModel->appendRow(new QStandardItem(mapTemplate.value(nTemplate)));
    itemModel->setHorizontalHeaderLabels({tr("Value")});
    itemModel->setVerticalHeaderLabels({tr("Name"), tr("Subdivision"), tr("Modem"), tr("Template")});
}

int DialogAddObject::open(int code)
{
    if (code == 0)
        mapCardProps.clear();
    const QString message = messageFor(code);
    if (message.isEmpty())
        statusBar->clearMessage();
    else
        statusBar->showMessage(message);
    if (nTemplate == 0 && !mapTemplate.isEmpty())
        nTemplate = mapTemplate.firstKey();
    rebuildTable();
    if (ClientPrompter::active()->exec(this) != QDialog::Accepted)
        return 0;
    // Untouched cells go out as empty texts, not null ones.
    auto cell = [this](int row) { return itemModel->item(row)->text() + QLatin1String(""); };
    mapCardProps.insert(QStringLiteral("name"), cell(0));
    mapCardProps.insert(QStringLiteral("subdivision"), cell(1));
    mapCardProps.insert(QStringLiteral("modem"), cell(2));
    const QString chosen = itemModel->item(3)->text();
    nTemplate = 0;
    for (auto it = mapTemplate.cbegin(); it != mapTemplate.cend(); ++it) {
        if (it.value() == chosen) {
            nTemplate = it.key();
            break;
        }
    }
    return 1;
}
