#pragma once

// The small dialog that asks how many copies of a metering object "Multiply" makes: a count from
// 1 to 65535; anything else reads as 0, which makes nothing.

#include <QDialog>

class QLabel;
class QLineEdit;

class MultiplyTreeItemDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MultiplyTreeItemDialog(QWidget* parent = nullptr);

    // The count typed, or 0 when it is not a whole number from 1 to 65535.
    quint16 getMultiplier() const;
    QLineEdit* countEdit() const { return lineEdit; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
};
