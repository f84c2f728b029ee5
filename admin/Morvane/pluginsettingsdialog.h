#pragma once

// PluginSettingsDialog: the modal editor of one server's ini settings: a SettingsTree over a
// working settings object, with OK and Cancel. The tree owns that object; deleting the dialog
// deletes both.

#include <QDialog>

class QDialogButtonBox;
class SettingsTree;

class PluginSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PluginSettingsDialog(QWidget* parent = nullptr);
    ~PluginSettingsDialog() override;

    SettingsTree* settingsTree;

protected:
    void changeEvent(QEvent* event) override;

private:
    QDialogButtonBox* buttonBox;
};
