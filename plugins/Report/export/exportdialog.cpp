#include "plugins/Report/export/exportdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QRadioButton>

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportDialog"));
    // Fixed texts of the form, as the operators know them.
    setWindowTitle(QStringLiteral("Экспорт"));
    resize(354, 96);
    setMaximumSize(354, 96);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    current = new QRadioButton(QStringLiteral("Экспортировать отчёт для текущего объекта"), this);
    current->setObjectName(QStringLiteral("radioExportForCurrentObject"));
    current->setChecked(true);
    all = new QRadioButton(QStringLiteral("Экспортировать отчёт для всех объектов"), this);
    all->setObjectName(QStringLiteral("radioExportForAllObjects"));
    all->setMaximumSize(336, 20);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(current, 0, 0);
    grid->addWidget(all, 1, 0);
    grid->addWidget(buttons, 2, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialog::reject);
}

void ExportDialog::accept()
{
    if (current->isChecked())
        emit exportForCurrentObject();
    else if (all->isChecked())
        emit exportForAllObjects();
    QDialog::accept();
}
