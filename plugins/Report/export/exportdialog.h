// The question before a text-document or spreadsheet export of a result with several objects:
// the current object only, or all of them.
#pragma once

#include <QDialog>

class QRadioButton;

class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ExportDialog(QWidget* parent = nullptr);

signals:
    void exportForCurrentObject();
    void exportForAllObjects();

public slots:
    void accept() override;

private:
    QRadioButton* current = nullptr;
    QRadioButton* all = nullptr;
};
