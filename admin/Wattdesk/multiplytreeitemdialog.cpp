/*
 * Lays out a fixed-size dialog with one count field and turns the typed text into a number of
 * copies. The texts are set in retranslate(), once on construction and again on each language
 * change. getMultiplier() checks the text by itself and does not rely on the validator.
 */
#include "admin/Wattdesk/multiplytreeitemdialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

MultiplyTreeItemDialog::MultiplyTreeItemDialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MultiplyTreeItemDialog"));
    resize(190, 90);
    setMinimumSize(190, 90);
    setMaximumSize(190, 90);
    auto* buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(10, 50, 171, 32);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 20, 121, 16);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(146, 15, 31, 20);
    // An empty field is only unfinished input to the validator, and OK still closes the dialog;
    // getMultiplier() then returns 0.
    lineEdit->setValidator(new QIntValidator(1, 65535, lineEdit));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslate();
}

quint16 MultiplyTreeItemDialog::getMultiplier() const
{
    bool ok = false;
    const int n = lineEdit->text().trimmed().toInt(&ok);
    // The range is checked before the narrowing: 65537 cast straight to quint16 would come out as
    // 1.
    return ok && n >= 1 && n <= 65535 ? quint16(n) : 0;
}

void MultiplyTreeItemDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MultiplyTreeItemDialog::retranslate()
{
    setWindowTitle(tr("Dialog"));
    label->setText(tr("Copy counter:"));
}
