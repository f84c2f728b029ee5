#include "admin/Objectdesk/dialoggetcontrols.h"

#include "common/clientprompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

DialogGetControls::DialogGetControls(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Enabled commands for control"));
    program = new QLineEdit(this);
    layout = new QFormLayout(this);
    hardware = new QComboBox(this);
    view = new QTableView(this);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    model = new QStandardItemModel(this);
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    proxy->setFilterKeyColumn(0);
    proxy->setFilterRole(HardwareRole);
    hardware->setEditable(false);
    view->setModel(proxy);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addRow(tr("Type of hardware:"), hardware);
    layout->addRow(view);
    layout->addRow(tr("Name plugin for execute selected commands:"), program);
    layout->addRow(buttons);
    connect(hardware, &QComboBox::currentTextChanged, this, &DialogGetControls::changedHardware);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DialogGetControls::prepare(const QList<ControlDesc>& examples)
{
    model->clear();
    QStringList types;
    for (const ControlDesc& e : examples) {
        if (!types.contains(e.hardware))
            types.append(e.hardware);
        auto* item = new QStandardItem(e.cmd.Description);
        item->setData(e.hardware, HardwareRole);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        model->appendRow(item);
    }
    model->setHorizontalHeaderLabels(tr("Commands").split(QLatin1Char(';')));
    const QSignalBlocker block(hardware);
    hardware->clear();
    hardware->addItems(types);
    if (!types.isEmpty())
        changedHardware(types.first());
    view->hideColumn(1);
}

void DialogGetControls::changedHardware(const QString& hardwareText)
{
    // The whole text, every character literal: a type that ends like another is still its own.
    proxy->setFilterRegularExpression(
        QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(hardwareText))));
}

int DialogGetControls::open(QList<int>& rows, QString& programName)
{
    const int result = ClientPrompter::active()->exec(this);
    if (result != QDialog::Accepted)
        return result;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0))
        rows.append(proxy->mapToSource(index).row());
    programName = program->text();
    return result;
}
