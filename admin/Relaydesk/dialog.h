#pragma once

// The key-number dialog of "Force send card": one line for the object's key number and "OK";
// closing the window rejects it.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);

    // The typed number as a signed 32-bit decimal (blanks around allowed), stored as its 32 bits;
    // false leaves key alone.
    bool getKeyNumber(unsigned int& key) const;
    QLineEdit* lineEdit() const { return edit; }

private:
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
};
