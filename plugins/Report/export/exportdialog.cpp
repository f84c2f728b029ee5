/*
 * Asks which objects an export covers and answers by signal. OK runs the overridden accept(),
 * which emits the signal of the checked button and then closes the dialog; Cancel goes to reject()
 * and emits neither.
 */
#include "plugins/Report/export/exportdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QRadioButton>

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(tr("Export"));
    resize(354, 96);
    setMaximumSize(354, 96);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    // Both buttons have the dialog as parent, so Qt makes them exclusive: checking one clears the
    // other.
    current = new QRadioButton(tr("Export the report for the current object"), this);
    current->setObjectName(QStringLiteral("radioExportForCurrentObject"));
    current->setChecked(true);
    all = new QRadioButton(tr("Export the report for all objects"), this);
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
    // Closing comes last, so a directly connected slot gets the answer while the dialog is still
    // open.
    QDialog::accept();
}
