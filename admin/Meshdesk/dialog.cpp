/*
 * Builds a small form in code, a line edit above an Ok/Cancel box, and gives the typed text back
 * as UTF-8 once the caller has seen it accepted.
 */
#include "admin/Meshdesk/dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>

Dialog::Dialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Dialog"));
    resize(190, 67);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    atLine = new QLineEdit(this);
    atLine->setObjectName(QStringLiteral("AT_line"));
    gridLayout->addWidget(atLine, 0, 0);
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    gridLayout->addWidget(buttonBox, 1, 0);
    retranslateUi();
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void Dialog::retranslateUi()
{
    setWindowTitle(tr("AT-command"));
}

void Dialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so an open dialog changes its
    // title at once.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

QByteArray Dialog::GetCommand() const
{
    // The text is neither trimmed nor terminated here; Meshdesk::OnATcommand appends the CR LF.
    return atLine->text().toUtf8();
}
