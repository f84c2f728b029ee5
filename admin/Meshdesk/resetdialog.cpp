/*
 * Lays out a fixed-size form that offers device UINs in a combo box. SetUINS fills the box and the
 * list of raw bytes in the same order, the box reports its current row to setII, and GetUIN uses
 * that row to return the raw bytes instead of the displayed text.
 */
#include "admin/Meshdesk/resetdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>

ResetDialog::ResetDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ResetDialog"));
    resize(210, 120);
    setMinimumSize(210, 120);
    setMaximumSize(210, 120);
    ui->buttonBox = new QDialogButtonBox(this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->buttonBox->setGeometry(20, 80, 171, 32);
    ui->buttonBox->setOrientation(Qt::Horizontal);
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ui->cbUINS = new QComboBox(this);
    ui->cbUINS->setObjectName(QStringLiteral("cbUINS"));
    ui->cbUINS->setGeometry(20, 40, 171, 25);
    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setGeometry(20, 20, 191, 16);
    retranslateUi();
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal is the only thing that updates the selected row, so it has to be connected before
    // SetUINS fills the box.
    connect(ui->cbUINS, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ResetDialog::setII);
}

ResetDialog::~ResetDialog()
{
    delete ui;
}

void ResetDialog::retranslateUi()
{
    setWindowTitle(tr("Select UIN"));
    ui->label->setText(tr("UIN"));
}

void ResetDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void ResetDialog::SetUINS(const QList<QByteArray>& uins)
{
    ui->cbUINS->clear();
    shown.clear();
    // Inserting at the top pushes the current row down. For A, B, C the box ends as C, B, A while
    // A, current since it was inserted, moves from row 0 to row 2, and setII hears of each move.
    for (const QByteArray& uin : uins) {
        shown.prepend(uin);
        // The text stops at the first zero byte; the entry in shown keeps the full length.
        ui->cbUINS->insertItem(0, QString::fromLatin1(uin.constData()));
    }
}

void ResetDialog::setII(int index)
{
    selected = index;
}

QByteArray ResetDialog::GetUIN() const
{
    // An empty box leaves the row at -1, which gives an empty UIN.
    return selected >= 0 && selected < shown.size() ? shown.at(selected) : QByteArray();
}
