#pragma once

// The sensor editor on the sensor lists of object templates.

#include "admin/Objectdesk/setupsensors.h"

class SetupTemplSensors : public SetupSensors
{
    Q_OBJECT
public:
    SetupTemplSensors(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& server) override;
};
