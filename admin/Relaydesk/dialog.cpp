#include "admin/Relaydesk/dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Dialog::Dialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Dialog"));
    setFixedSize(290, 80);
    setWindowTitle(QCoreApplication::translate("Dialog", "Выбор номера объекта"));
    label = new QLabel(QCoreApplication::translate("Dialog", "Введине ключевой номер объекта:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 20, 201, 16);
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("lineEdit"));
    edit->setGeometry(220, 17, 61, 21);
    button = new QPushButton(QCoreApplication::translate("Dialog", "OK"), this);
    button->setObjectName(QStringLiteral("pushButton"));
    button->setGeometry(200, 50, 83, 23);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
}

bool Dialog::getKeyNumber(unsigned int& key) const
{
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    if (!ok)
        return false;
    key = static_cast<unsigned int>(value);
    return true;
}
