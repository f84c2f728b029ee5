#pragma once

// The device choice of the site controller plug-in: the UINs a controller listed, in a combo box
// (the last listed on top, the first listed chosen at the start). The chosen UIN comes back as the
// very bytes the controller sent.

#include <QByteArray>
#include <QDialog>
#include <QList>

class QComboBox;
class QDialogButtonBox;
class QLabel;

class ResetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ResetDialog(QWidget* parent = nullptr);
    ~ResetDialog() override;

    void SetUINS(const QList<QByteArray>& uins);
    // The UIN of the chosen item as received; empty when there is none.
    QByteArray GetUIN() const;

public slots:
    void setII(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The widgets of the dialog, made in the constructor and freed in the destructor.
    struct Ui
    {
        QDialogButtonBox* buttonBox = nullptr;
        QComboBox* cbUINS = nullptr;
        QLabel* label = nullptr;
    };
    void retranslateUi();

    Ui* ui = nullptr;
    int selected = -1;
    QList<QByteArray> shown; // in the combo box's order
};
