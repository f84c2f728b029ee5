#pragma once

// FakeGatewayPanel: the admin panel beside the loopback fake gateway of the Linkgate tests, in an
// application folder of its own with the client certificates, its dialogs answered by a
// PanelPrompter (installed while the object lives). One per test function:
//
//   fake::Certificates certs;            // made once, in initTestCase
//   FakeGatewayPanel fx(certs);
//   QVERIFY2(fx.setUp(), qPrintable(fx.error));
//   fx.newWindow();                      // after the folder holds what the test wants
//   QVERIFY(fx.logIn());                 // "Passwd_true" handled, "GetSystemSetting" asked

#include <QTemporaryDir>

#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"

class FakeGatewayPanel
{
public:
    QTemporaryDir app;
    fake::Gateway gateway;
    PanelPrompter prompter;
    mwMorvane* window = nullptr;
    QString error;

    explicit FakeGatewayPanel(const fake::Certificates& certs) : gateway(certs), certificates(certs) {}
    ~FakeGatewayPanel()
    {
        delete window;
        if (ClientPrompter::active() == &prompter)
            ClientPrompter::setActive(nullptr);
    }

    bool setUp()
    {
        if (!app.isValid() || !certificates.installClient(app.path())) {
            error = QStringLiteral("no application folder with certificates");
            return false;
        }
        if (!gateway.listen(QHostAddress::LocalHost)) {
            error = gateway.errorString();
            return false;
        }
        prompter.host = QStringLiteral("127.0.0.1:%1").arg(gateway.serverPort());
        prompter.login = QStringLiteral("ad");
        prompter.password = QStringLiteral("p");
        ClientPrompter::setActive(&prompter);
        return true;
    }

    void newWindow()
    {
        delete window;
        window = new mwMorvane(nullptr, app.path());
    }

    int count(const QByteArray& command) const { return gateway.commands(command).size(); }

    // "&Open", TLS and the login dialog: true once "Autorization" has arrived.
    bool openLink()
    {
        const int before = count("Autorization");
        window->Open();
        return fake::waitFor([&] { return count("Autorization") > before; }, 15000);
    }

    // Logged in: "Passwd_true" answered with the version check and the settings request.
    bool logIn()
    {
        if (!openLink())
            return false;
        const int before = count("GetSystemSetting");
        gateway.send(fake::eventFrame("Passwd_true", "", ""));
        return fake::waitFor([&] { return count("GetSystemSetting") > before; }, 10000);
    }

private:
    const fake::Certificates& certificates;
};
