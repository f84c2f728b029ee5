#pragma once

// The card editor on the card part of object templates.

#include "admin/Objectdesk/setupobjcard.h"

class SetupTemplateCard : public SetupObjCard
{
    Q_OBJECT
public:
    SetupTemplateCard(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
};
