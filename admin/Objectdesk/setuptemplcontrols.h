#pragma once

// The command editor on the command lists of object templates.

#include "admin/Objectdesk/setupcontrols.h"

class SetupTemplControls : public SetupControls
{
    Q_OBJECT
public:
    SetupTemplControls(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& server) override;
};
