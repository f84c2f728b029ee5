// Settings of "Settings/Find.ini" group "Main" ("UseOsmInfo", "Timeout", "OsmBaseUrl"), the
// option page, and the "Allow mouse" entry of the user profile.
#include "plugins/Find/find.h"

#include "common/profilerefusal.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDataStream>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kTimeoutMin = 1;
constexpr int kTimeoutMax = 999;
constexpr int kTimeoutDefault = 350;

// The plug-in's Name(), a slash and the entry.
QString profileKey()
{
    return QStringLiteral("FindPlugin/AllowMouse");
}

} // namespace

const char* const Find::kDefaultOsmBaseUrl = "https://nominatim.openstreetmap.org";

int Find::ClampTimeout(const QVariant& stored)
{
    bool ok = false;
    const qlonglong v = stored.toLongLong(&ok);
    if (!ok)
        return kTimeoutDefault;
    // The whole value, not its low 16 bits: 65536 is no zero wait and -1 no 65 s freeze.
    return int(qBound<qlonglong>(kTimeoutMin, v, kTimeoutMax));
}

void Find::LoadSettings()
{
    QSettings s(SettingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    useOsmInfo = s.value(QStringLiteral("UseOsmInfo"), false).toBool();
    timeout = quint16(ClampTimeout(s.value(QStringLiteral("Timeout"), kTimeoutDefault)));
    osmBaseUrl = s.value(QStringLiteral("OsmBaseUrl"), QString::fromLatin1(kDefaultOsmBaseUrl)).toString().trimmed();
    if (osmBaseUrl.isEmpty())
        osmBaseUrl = QString::fromLatin1(kDefaultOsmBaseUrl);
}

QWidget* Find::GetOptionWidget()
{
    optionWidget = new QWidget;
    optionWidget->setObjectName(tr("Find"));
    // The host owns the page: once it is gone, nothing here points into it.
    connect(optionWidget, &QObject::destroyed, this, [this](QObject* page) {
        if (page != optionWidget)
            return;
        optionWidget = nullptr;
        useOsmCheck = nullptr;
        timeoutSpin = nullptr;
        cancelButton = nullptr;
        saveButton = nullptr;
    });
    auto* layout = new QVBoxLayout(optionWidget);
    auto* group = new QGroupBox(tr("Main"), optionWidget);
    auto* form = new QFormLayout(group);
    useOsmCheck = new QCheckBox(tr("Use OSM address"), group);
    form->addRow(useOsmCheck);
    timeoutSpin = new QSpinBox(group);
    timeoutSpin->setRange(kTimeoutMin, kTimeoutMax);
    form->addRow(tr("Timeout"), timeoutSpin);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), optionWidget);
    cancelButton = new QPushButton(tr("Cancel"), optionWidget);
    saveButton = new QPushButton(tr("Save"), optionWidget);
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(2);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &Find::SaveAndCloseSettings);
    connect(saveButton, &QPushButton::clicked, this, &Find::SaveSettings);
    connect(cancelButton, &QPushButton::clicked, this, &Find::ReadSettings);
    ReadSettings();
    // After the first fill, so building the page leaves "Cancel" and "Save" disabled.
    connect(useOsmCheck, &QCheckBox::toggled, this, &Find::isChanged);
    connect(timeoutSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &Find::isChanged);
    return optionWidget;
}

void Find::ReadSettings()
{
    if (!useOsmCheck || !timeoutSpin)
        return;
    QSettings s(SettingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    const QSignalBlocker a(useOsmCheck), b(timeoutSpin);
    useOsmCheck->setChecked(s.value(QStringLiteral("UseOsmInfo"), false).toBool());
    timeoutSpin->setValue(ClampTimeout(s.value(QStringLiteral("Timeout"), kTimeoutDefault)));
    if (cancelButton)
        cancelButton->setEnabled(false);
    if (saveButton)
        saveButton->setEnabled(false);
}

void Find::SaveSettings()
{
    if (!useOsmCheck || !timeoutSpin)
        return;
    {
        QSettings s(SettingsFile(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Main"));
        s.setValue(QStringLiteral("UseOsmInfo"), useOsmCheck->isChecked());
        s.setValue(QStringLiteral("Timeout"), timeoutSpin->value());
        s.endGroup();
        s.sync();
    }
    if (kernelInterface) {
        if (KernelNotifyer* kn = kernelInterface->GetKernelNotifyer())
            kn->OnSettingsChanged();
    }
    if (cancelButton)
        cancelButton->setEnabled(false);
    if (saveButton)
        saveButton->setEnabled(false);
}

void Find::SaveAndCloseSettings()
{
    SaveSettings();
    // The host places the page two containers deep in its settings window.
    QObject* o = optionWidget;
    for (int i = 0; o && i < 3; ++i)
        o = o->parent();
    if (auto* window = qobject_cast<QWidget*>(o))
        window->close();
}

void Find::isChanged()
{
    if (cancelButton)
        cancelButton->setEnabled(true);
    if (saveButton)
        saveButton->setEnabled(true);
}

void Find::Load_Profile()
{
    if (!profile)
        return;
    // A re-login within the session brings the profile stored at the last close, not what the
    // operator chose since: only the first profile of a user is applied.
    if (!profileOnce.take(kernelInterface))
        return;
    const auto it = profile->constFind(profileKey());
    if (it == profile->constEnd())
        return;
    allowMouse->setChecked(it.value().trimmed().toInt() != 0);
}

QByteArray Find::ProfileMessage(bool allow)
{
    QMap<QString, QByteArray> entry;
    entry.insert(profileKey(), allow ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << entry;
    return data;
}

// The only answer asked for: the switch is saved at close, with no window left to tell.
void Find::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    if (command == "Save_profile")
        ProfileRefusal::logNotStored(data, {profileKey()}, "Find");
}

void Find::closeEvent(QCloseEvent* e)
{
    if (connection) {
        QByteArray receiver = QByteArrayLiteral("Profilekeep1");
        QByteArray command = QByteArrayLiteral("Save_profile");
        QByteArray data = ProfileMessage(allowMouse->isChecked());
        connection->SetCommand(receiver, command, data, this);
    }
    if (e)
        e->accept();
}
