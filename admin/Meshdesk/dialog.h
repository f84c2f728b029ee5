#pragma once

// The AT command line of the site controller plug-in: one line edit, Ok and Cancel.

#include <QDialog>

class QDialogButtonBox;
class QGridLayout;
class QLineEdit;

class Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);

    // The typed line in UTF-8.
    QByteArray GetCommand() const;
    QLineEdit* line() const { return atLine; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QGridLayout* gridLayout = nullptr;
    QLineEdit* atLine = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
