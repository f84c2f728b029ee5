#pragma once

// The metering server's rights on objects (kind 1): the rights editor bound to Wattserver's
// users, permission tree, objects tree and per-user setup.

#include "admin/Wattdesk/personalconfigbasee.h"

namespace wattdesk {

class PersConf4Objects : public PersonalConfigBaseE
{
    Q_OBJECT
public:
    PersConf4Objects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;
    void reloadPersonSetup(int userId) override;
};

} // namespace wattdesk
