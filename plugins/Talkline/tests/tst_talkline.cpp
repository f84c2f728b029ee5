#include <QtTest>
class TestTalkline : public QObject { Q_OBJECT };
QTEST_MAIN(TestTalkline)
#include "tst_talkline.moc"
