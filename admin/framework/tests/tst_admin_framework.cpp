// The admin editor framework headless.
#include <QtTest>

class TestAdminFramework : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TestAdminFramework)
#include "tst_admin_framework.moc"
