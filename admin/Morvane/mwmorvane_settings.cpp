// The server settings dialog: the supervisor's settings map, its system and server pages, change
// tracking and saving; and the settings editor of one server.

#include "admin/Morvane/mwmorvane.h"

#include <QPushButton>
#include <QWidget>

void mwMorvane::systemSettingsArrived(const QByteArray& data)
{
    Q_UNUSED(data)
}

void mwMorvane::editPluginSettings(const QByteArray& server, const QByteArray& data)
{
    Q_UNUSED(server)
    Q_UNUSED(data)
}

void mwMorvane::InputSystemSettings(QMap<QString, QVariant>& settings)
{
    Q_UNUSED(settings)
}

QWidget* mwMorvane::GetSystemOptionWiget(QString& group)
{
    Q_UNUSED(group)
    return nullptr;
}

QWidget* mwMorvane::GetSmallSystemOptionWiget(QString& group)
{
    Q_UNUSED(group)
    return nullptr;
}

QWidget* mwMorvane::GetPluginOptionWidget(QString& group)
{
    Q_UNUSED(group)
    return nullptr;
}

void mwMorvane::ShowServerOptionWidget() {}

void mwMorvane::isChanged()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    // The panel's own options window.
    if (editor && optionsPage && optionsPage->isAncestorOf(editor)) {
        optionsCancel->setEnabled(true);
        optionsSave->setEnabled(true);
    }
}

void mwMorvane::SelectColor() {}

void mwMorvane::CurrentChangedSystemOptionWidget() {}

void mwMorvane::SaveAndCloseSettings()
{
    auto* button = qobject_cast<QWidget*>(sender());
    // "OK" of the panel's own options window.
    if (button && button == optionsOk) {
        SaveSettings();
        if (optionsWindow)
            optionsWindow->close();
    }
}

void mwMorvane::CurrentChangedPluginOptionWidget() {}

void mwMorvane::SaveSystemSettings() {}
