// The panel's own settings (Settings/Morvane.ini), their options window, and the self-update:
// the periodic question to the supervisor and the hand-over to the updater.

#include "admin/Morvane/mwmorvane.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "renewal/renewal.h"

namespace {

// Connection address, update checks and compression live in the "Base" group of one ini file,
// which is read along two paths: LoadSettings fills the members the panel works with, ReadSettings
// fills the widgets of the options window. SaveSettings writes the widgets to the file and then
// runs LoadSettings, so the working values follow what was saved. The update half builds on this:
// the loaded checkUpdates value decides whether the version question is sent, and a start of the
// updater first needs the consent of the plug-ins.
const QString DefaultConnection = QStringLiteral("127.0.0.1:8810");

} // namespace

QString mwMorvane::settingsFile() const
{
    return appDir + QStringLiteral("/Settings/Morvane.ini");
}

void mwMorvane::LoadSettings()
{
    QSettings ini(settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Base"));
    connection = ini.value(QStringLiteral("Connection"), DefaultConnection).toString();
    checkUpdates = ini.value(QStringLiteral("CheckingUpdatesEnabled"), true).toBool();
    sslCompression = ini.value(QStringLiteral("EnableSslCompression"), true).toBool();
    // Passed on at each load, so a switch saved in the options window reaches the renewal object
    // without a restart. That object must exist before the first load.
    renewal->setUpdateChecksEnabled(checkUpdates);
}

void mwMorvane::ShowMorvaneOptionWidget()
{
    auto* window = new QWidget;
    // The window has no parent to free it: closing it deletes it together with optionsPage and the
    // widgets on it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    optionsPage = new QWidget(window);
    optionsHost = new QLineEdit(optionsPage);
    optionsHost->setObjectName(QStringLiteral("Host"));
    optionsPort = new QSpinBox(optionsPage);
    optionsPort->setObjectName(QStringLiteral("Port"));
    optionsPort->setRange(1, 65535);
    optionsPort->setFixedWidth(100);
    optionsCheckUpdates = new QCheckBox(tr("Checking updates enabled"), optionsPage);
    optionsCheckUpdates->setObjectName(QStringLiteral("CheckingUpdatesEnabled"));
    optionsCompression = new QCheckBox(tr("Enable ssl compression"), optionsPage);
    optionsCompression->setObjectName(QStringLiteral("EnableSslCompression"));

    auto* server = new QGroupBox(tr("Server"), optionsPage);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(tr("Host"), optionsHost);
    serverForm->addRow(tr("Port"), optionsPort);
    auto* other = new QGroupBox(tr("Other"), optionsPage);
    auto* otherForm = new QFormLayout(other);
    otherForm->addRow(optionsCheckUpdates);
    otherForm->addRow(optionsCompression);
    optionsOk = new QPushButton(tr("OK"), optionsPage);
    optionsCancel = new QPushButton(tr("Cancel"), optionsPage);
    optionsSave = new QPushButton(tr("Save"), optionsPage);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(optionsOk);
    buttons->addWidget(optionsCancel);
    buttons->addWidget(optionsSave);
    buttons->addStretch(2);
    auto* page = new QVBoxLayout(optionsPage);
    page->addWidget(server);
    page->addWidget(other);
    page->addLayout(buttons);

    connect(optionsOk, &QPushButton::clicked, this, &mwMorvane::SaveAndCloseSettings);
    // Cancel does not close the window: it puts the stored values back into the widgets.
    connect(optionsCancel, &QPushButton::clicked, this, &mwMorvane::ReadSettings);
    connect(optionsSave, &QPushButton::clicked, this, &mwMorvane::SaveSettings);

    optionsPage->setObjectName(tr("Connection settings"));
    auto* box = new QHBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(optionsPage);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(tr("Settings"));
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // Filled before the change signals are connected, so the first fill does not count as an edit
    // by the user.
    ReadSettings();
    connect(optionsHost, &QLineEdit::textChanged, this, &mwMorvane::isChanged);
    connect(optionsPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &mwMorvane::isChanged);
    connect(optionsCheckUpdates, &QCheckBox::toggled, this, &mwMorvane::isChanged);
    connect(optionsCompression, &QCheckBox::toggled, this, &mwMorvane::isChanged);
    window->setObjectName(QStringLiteral("mainOptionWidget"));
    optionsWindow = window;
    window->show();
}

void mwMorvane::ReadSettings()
{
    if (!optionsPage)
        return;
    QSettings ini(settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Base"));
    const QStringList parts =
        ini.value(QStringLiteral("Connection"), DefaultConnection).toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    optionsHost->setText(parts.value(0));
    // No port part, or one that is no number, shows the lowest port; the box clamps the rest.
    const qlonglong port = parts.value(1).toLongLong();
    // Parsed as 64 bits and then clamped: "host:70000" shows 65535, and so does "host:3000000000",
    // which an int parse would turn into 0 and thus into port 1.
    optionsPort->setValue(int(qBound<qlonglong>(optionsPort->minimum(), port, optionsPort->maximum())));
    optionsCheckUpdates->setChecked(ini.value(QStringLiteral("CheckingUpdatesEnabled"), true).toBool());
    optionsCompression->setChecked(ini.value(QStringLiteral("EnableSslCompression"), true).toBool());
    // Must come last: once the window is connected, the setters above emit change signals that
    // reach isChanged.
    optionsCancel->setEnabled(false);
    optionsSave->setEnabled(false);
}

void mwMorvane::SaveSettings()
{
    if (!optionsPage)
        return;
    {
        // The inner block ends this settings object before LoadSettings opens the file with its
        // own.
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Base"));
        ini.setValue(QStringLiteral("Connection"),
                     optionsHost->text() + QLatin1Char(':') + QString::number(optionsPort->value()));
        ini.setValue(QStringLiteral("CheckingUpdatesEnabled"), optionsCheckUpdates->isChecked());
        ini.setValue(QStringLiteral("EnableSslCompression"), optionsCompression->isChecked());
        ini.endGroup();
        // Writes at once, so that the status read next covers the write itself and not just the
        // calls above.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            qWarning("Morvane: %s could not be written", qPrintable(settingsFile()));
    }
    LoadSettings();
    optionsCancel->setEnabled(false);
    optionsSave->setEnabled(false);
}

void mwMorvane::ExamineUpdateVersion()
{
    if (!checkUpdates)
        return;
    // The result is not looked at: a question that could not be sent is simply dropped.
    sendCommandMessageData("ExamineUpdateVersion", QByteArray(), renewal->ExamineUpdateVersion());
}

void mwMorvane::OnQuestionStartUpdate()
{
    // The updater replaces the panel's files: a plug-in holding unsaved edits is asked before it
    // starts, not after.
    if (!pluginsMayClose()) {
        qWarning("Morvane: an admin plug-in keeps the panel open; the update is asked again later");
        renewal->timerQuestionUpdateSetState(true);
        return;
    }
    // The panel closes only on true; on false it stays open and usable.
    if (renewal->OnQuestionStartUpdate(QStringLiteral("-admin"), false))
        close();
}
