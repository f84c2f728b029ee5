#pragma once

// The personal access editor for the layers of an operative check server: pick a user, tick
// layers, set the layer permissions the server lists ("Get_persprop4opercheck_desc"); saved as
// kind 2 by the base. Layers carry no e-mail or phone flags (kinds 3 and 4 belong to objects and
// are keyed by id alone), so the permission tree has no such boxes and nothing of them is sent.

#include "admin/framework/personalconfigbase.h"

class PersConf4OperCheck : public PersonalConfigBase
{
    Q_OBJECT
public:
    PersConf4OperCheck(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;
    void reloadPersonSetup(int user) override;

    // Test seams.
    QStandardItemModel* layers() const { return modelObjects; }
    QStandardItemModel* permissions() const { return modelProperties; }
    QList<int> permissionsOf(int layer) const;

private:
    void readSetup(QDataStream& in);
};
