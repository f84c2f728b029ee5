// "/Settings/Linkgate.ini", the three marker keys of "/Settings/Monitoring.ini" and the settings page.

#include "plugins/Linkgate/linkgate.h"
#include "plugins/Linkgate/linkgatesecret.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "renewal/renewal.h"

namespace {

const QString kDefaultConnection = QStringLiteral("127.0.0.1:8810");

// Below one second the timer would fire on every pass of the event loop.
int reconnectSeconds(const QVariant& v)
{
    const int s = v.toInt();
    return s < 1 ? 60 : s;
}

} // namespace

QString Linkgate::settingsPath() const
{
    return appDir + QStringLiteral("/Settings/Linkgate.ini");
}

QString Linkgate::keyPath() const
{
    return appDir + QStringLiteral("/Settings/Linkgate.key");
}

QString Linkgate::protectPassword(const QString& plain) const
{
    return LinkgateSecret(keyPath()).protect(plain);
}

QString Linkgate::revealPassword(const QString& stored) const
{
    return LinkgateSecret(keyPath()).reveal(stored);
}

void Linkgate::LoadSettings()
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    hostAddress = s.value(QStringLiteral("Connection"), kDefaultConnection).toString();
    loginDialog->lineEditLogin->setText(s.value(QStringLiteral("Login")).toString());
    loginDialog->lineEditPassword->setText(revealPassword(s.value(QStringLiteral("Password")).toString()));
    extConnection = s.value(QStringLiteral("ExtConnection"), false).toBool();
    reconnectInterval = reconnectSeconds(s.value(QStringLiteral("ReconnectionTime"), 60)) * 1000;
    checkingUpdatesEnabled = s.value(QStringLiteral("CheckingUpdatesEnabled"), true).toBool();
    enableSslCompression = s.value(QStringLiteral("EnableSslCompression"), true).toBool();
    silentUpdate = s.value(QStringLiteral("SilentUpdate"), false).toBool();
    autoLogin = s.value(QStringLiteral("AuthorizationAtStartUp"), false).toBool()
        && !loginDialog->lineEditLogin->text().isEmpty() && !loginDialog->lineEditPassword->text().isEmpty();
    // A link that is up stays allowed to come back; only a later login decides again.
    if (!linkUp)
        reconnectAllowed = autoLogin;
    s.endGroup();
    renewal->setUpdateChecksEnabled(checkingUpdatesEnabled);

    s.beginGroup(QStringLiteral("Proxy"));
    QSslConfiguration config = linkSocket->sslConfiguration();
    config.setSslOption(QSsl::SslOptionDisableCompression, !enableSslCompression);
    linkSocket->setSslConfiguration(config);
    if (!s.value(QStringLiteral("Enable"), false).toBool()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, s.value(QStringLiteral("HostName"), QStringLiteral("127.0.0.1")).toString(),
                            quint16(s.value(QStringLiteral("Port"), 3128).toInt()),
                            s.value(QStringLiteral("User"), QStringLiteral("user")).toString(),
                            revealPassword(s.value(QStringLiteral("Password"), QStringLiteral("kwib")).toString()));
        QNetworkProxy::setApplicationProxy(proxy);
    }
    s.endGroup();
}

void Linkgate::LoadMonitoringSettings()
{
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    zoomSpeedArrow = float(s.value(QStringLiteral("ZoomSpeedArrow"), 1).toDouble());
    carIconSize = quint16(s.value(QStringLiteral("CarIconSize"), 32).toInt());
    mainModelIsTable = s.value(QStringLiteral("MainModelIsTable"), false).toBool();
}

QWidget* Linkgate::GetOptionWidget()
{
    page = new QWidget;
    auto* serverBox = new QGroupBox(tr("Server"));
    auto* proxyBox = new QGroupBox(tr("Proxy"));
    auto* otherBox = new QGroupBox(tr("Other"));

    hostEdit = new QLineEdit;
    loginEdit = new QLineEdit;
    passwordEdit = new QLineEdit;
    passwordEdit->setEchoMode(QLineEdit::Password);
    portSpin = new QSpinBox;
    portSpin->setRange(1, 65536);
    portSpin->setFixedWidth(100);
    proxyCheck = new QCheckBox(tr("Using porxy"));
    proxyHostEdit = new QLineEdit;
    proxyUserEdit = new QLineEdit;
    proxyPasswordEdit = new QLineEdit;
    proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    proxyPortSpin = new QSpinBox;
    proxyPortSpin->setRange(1, 65536);
    proxyPortSpin->setFixedWidth(100);
    extCheck = new QCheckBox(tr("Ext connection"));
    autoCheck = new QCheckBox(tr("Autorization at startup"));
    updatesCheck = new QCheckBox(tr("Checking updates enabled"));
    silentCheck = new QCheckBox(tr("Silent update"));
    compressionCheck = new QCheckBox(tr("Enable ssl compression"));
    reconnectSpin = new QSpinBox;
    reconnectSpin->setRange(1, 999);
    reconnectSpin->setFixedWidth(100);

    auto* okButton = new QPushButton(tr("OK"));
    saveButton = new QPushButton(tr("Save"));
    cancelButton = new QPushButton(tr("Cancel"));
    okButton->setObjectName(QStringLiteral("okButton"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(okButton, &QPushButton::clicked, this, &Linkgate::SaveAndCloseSettings);
    connect(cancelButton.data(), &QPushButton::clicked, this, &Linkgate::ReadSettings);
    connect(saveButton.data(), &QPushButton::clicked, this, &Linkgate::SaveSettings);

    auto* serverForm = new QFormLayout(serverBox);
    serverForm->addRow(tr("Host"), hostEdit);
    serverForm->addRow(tr("Port"), portSpin);
    serverForm->addRow(tr("User"), loginEdit);
    serverForm->addRow(tr("Password"), passwordEdit);
    auto* proxyForm = new QFormLayout(proxyBox);
    proxyForm->addRow(proxyCheck);
    proxyForm->addRow(tr("Host"), proxyHostEdit);
    proxyForm->addRow(tr("Port"), proxyPortSpin);
    proxyForm->addRow(tr("User"), proxyUserEdit);
    proxyForm->addRow(tr("Password"), proxyPasswordEdit);
    auto* otherForm = new QFormLayout(otherBox);
    otherForm->addRow(extCheck);
    otherForm->addRow(autoCheck);
    otherForm->addRow(updatesCheck);
    otherForm->addRow(silentCheck);
    otherForm->addRow(compressionCheck);
    otherForm->addRow(tr("Reconnection time, sec"), reconnectSpin);

    auto* left = new QVBoxLayout;
    left->addWidget(serverBox);
    left->addWidget(proxyBox);
    auto* right = new QVBoxLayout;
    right->addWidget(otherBox);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(2);
    auto* main = new QVBoxLayout(page);
    main->addLayout(columns);
    main->addLayout(buttons);

    ReadSettings();

    for (QLineEdit* e : {hostEdit.data(), loginEdit.data(), passwordEdit.data(), proxyHostEdit.data(),
                         proxyUserEdit.data(), proxyPasswordEdit.data()})
        connect(e, &QLineEdit::textChanged, this, &Linkgate::isChanged);
    for (QSpinBox* sp : {portSpin.data(), proxyPortSpin.data(), reconnectSpin.data()})
        connect(sp, QOverload<int>::of(&QSpinBox::valueChanged), this, &Linkgate::isChanged);
    for (QCheckBox* c : {proxyCheck.data(), extCheck.data(), autoCheck.data(), updatesCheck.data(),
                         silentCheck.data(), compressionCheck.data()})
        connect(c, &QCheckBox::toggled, this, &Linkgate::isChanged);

    page->setObjectName(tr("Connection settings"));
    return page;
}

void Linkgate::ReadSettings()
{
    if (!page)
        return;
    QSettings s(settingsPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    const QStringList parts = s.value(QStringLiteral("Connection"), kDefaultConnection).toString().split(QLatin1Char(':'));
    hostEdit->setText(parts.value(0));
    // A value without ":" names no port: the gateway's usual one is shown.
    portSpin->setValue(parts.size() > 1 ? parts.at(1).toInt() : 8810);
    loginEdit->setText(s.value(QStringLiteral("Login")).toString());
    passwordEdit->setText(revealPassword(s.value(QStringLiteral("Password")).toString()));
    reconnectSpin->setValue(reconnectSeconds(s.value(QStringLiteral("ReconnectionTime"), 60)));
    extCheck->setChecked(s.value(QStringLiteral("ExtConnection"), false).toBool());
    autoCheck->setChecked(s.value(QStringLiteral("AuthorizationAtStartUp"), false).toBool());
    updatesCheck->setChecked(s.value(QStringLiteral("CheckingUpdatesEnabled"), true).toBool());
    silentCheck->setChecked(s.value(QStringLiteral("SilentUpdate"), false).toBool());
    compressionCheck->setChecked(s.value(QStringLiteral("EnableSslCompression"), true).toBool());
    s.endGroup();
    s.beginGroup(QStringLiteral("Proxy"));
    proxyCheck->setChecked(s.value(QStringLiteral("Enable"), false).toBool());
    proxyHostEdit->setText(s.value(QStringLiteral("HostName"), QStringLiteral("127.0.0.1")).toString());
    proxyPortSpin->setValue(s.value(QStringLiteral("Port"), 3128).toInt());
    proxyUserEdit->setText(s.value(QStringLiteral("User"), QStringLiteral("user")).toString());
    proxyPasswordEdit->setText(revealPassword(s.value(QStringLiteral("Password"), QStringLiteral("kwib")).toString()));
    s.endGroup();
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Linkgate::SaveSettings()
{
    if (!page)
        return;
    {
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("Connection"), hostEdit->text() + QLatin1Char(':') + QString::number(portSpin->value()));
        s.setValue(QStringLiteral("Login"), loginEdit->text());
        s.setValue(QStringLiteral("Password"), protectPassword(passwordEdit->text()));
        s.setValue(QStringLiteral("ReconnectionTime"), QString::number(reconnectSpin->value()));
        s.setValue(QStringLiteral("ExtConnection"), extCheck->isChecked());
        s.setValue(QStringLiteral("AuthorizationAtStartUp"), autoCheck->isChecked());
        s.setValue(QStringLiteral("CheckingUpdatesEnabled"), updatesCheck->isChecked());
        s.setValue(QStringLiteral("SilentUpdate"), silentCheck->isChecked());
        s.setValue(QStringLiteral("EnableSslCompression"), compressionCheck->isChecked());
        s.endGroup();
        s.beginGroup(QStringLiteral("Proxy"));
        s.setValue(QStringLiteral("Enable"), proxyCheck->isChecked());
        s.setValue(QStringLiteral("HostName"), proxyHostEdit->text());
        s.setValue(QStringLiteral("Port"), QString::number(proxyPortSpin->value()));
        s.setValue(QStringLiteral("User"), proxyUserEdit->text());
        s.setValue(QStringLiteral("Password"), protectPassword(proxyPasswordEdit->text()));
        s.endGroup();
        s.sync();
    }
    LoadSettings();
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Linkgate::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = page;
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Linkgate::isChanged()
{
    if (cancelButton)
        cancelButton->setEnabled(true);
    if (saveButton)
        saveButton->setEnabled(true);
}
