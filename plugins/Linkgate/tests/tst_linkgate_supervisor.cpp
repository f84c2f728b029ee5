// Linkgate against the real supervisor on the test database: a login typed slowly, long after the
// supervisor's limit for a link without a login, still logs in.

#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "plugins/Linkgate/linkgate.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

namespace {

// The operator: the login dialog stays open `typingMs` (the event loop runs, as under a modal
// dialog) and is then answered with the credentials.
class SlowOperator : public ClientPrompter
{
public:
    int typingMs = 0;
    int asked = 0;
    int exec(QDialog* dialog) override
    {
        auto* login = qobject_cast<fdPassword*>(dialog);
        if (!login)
            return QDialog::Rejected;
        ++asked;
        QTest::qWait(typingMs);
        login->lineEditLogin->setText(QStringLiteral("disp"));
        login->lineEditPassword->setText(QStringLiteral("pw"));
        return QDialog::Accepted;
    }
};

} // namespace

class TestLinkgateSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginAnsweredLateLogsIn();

private:
    fake::Certificates certs;
    QTemporaryDir tmp;
    std::unique_ptr<TestDatabase> tdb;
    KeldrunRig rig;
    SlowOperator person;
};

void TestLinkgateSupervisor::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addUser(tdb->db(), QStringLiteral("disp"), QStringLiteral("pw")) > 0);
    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")}}));
    QVERIFY(QFile::copy(certs.path("ca.pem"), rig.dir + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), rig.dir + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), rig.dir + "/Certificates/server-key.pem"));
    QVERIFY(rig.start(120000));
    ClientPrompter::setActive(&person);
}

void TestLinkgateSupervisor::cleanupTestCase()
{
    ClientPrompter::setActive(nullptr);
    rig.stop();
}

// The supervisor closes a link without a login after 20 of its ticks (100 ms here, 1 s in
// service); the operator answers after 30 s, fifteen times that limit.
void TestLinkgateSupervisor::loginAnsweredLateLogsIn()
{
    const QString client = tmp.path() + QStringLiteral("/client");
    QVERIFY(certs.installClient(client));
    {
        QSettings s(client + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/Connection"), QStringLiteral("localhost:%1").arg(rig.port));
        s.setValue(QStringLiteral("Base/CheckingUpdatesEnabled"), false);
    }
    person.typingMs = 30000;
    fake::Kernel kernel;
    Linkgate g(client);
    g.SetKernelInterface(&kernel);
    QVERIFY(fake::waitFor([&] { return g.isLinkUp(); }, 90000));
    QCOMPARE(person.asked, 1);
    QCOMPARE(g.GetLogin(), QStringLiteral("disp"));
}

QTEST_MAIN(TestLinkgateSupervisor)
#include "tst_linkgate_supervisor.moc"
