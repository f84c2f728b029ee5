#include <QtTest>
class TestReportBodiesC : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestReportBodiesC)
#include "tst_report_bodies_c.moc"
