// Search history and search places.

#include "mapstore/mapdb.h"
#include "mapstore/place.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Checks that a search history frees its steps together with their objects, and that a place can
// be copied into a list and changed there. No database is involved.
class TestMapvaultPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void historyOwnsSteps();
    void place();

private:
    QTemporaryDir m_logDir;
};

void TestMapvaultPlace::initTestCase()
{
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_Base_type(0);
}

void TestMapvaultPlace::historyOwnsSteps()
{
    const int live = iGC;
    {
        MSearchHistory h;
        QVERIFY(!h.steps && !h.last());
        QCOMPARE(h.counter, 0u);
        for (int i = 0; i < 3; ++i) {
            auto* step = new MSearchHistoryStep;
            step->upper = new MSemObject;
            step->upper->Sem_Id = i;
            if (i)
                step->lower = new MSemObject;
            h.append(step);
        }
        QCOMPARE(h.steps->size(), 3);
        QCOMPARE(h.last()->upper->Sem_Id, qint64(2));
        // Three upper objects and two lower ones, as step 0 has none, make 5; the steps themselves
        // do not count. Leaving the scope must bring the count back.
        QCOMPARE(int(iGC), live + 5);
    }
    QCOMPARE(int(iGC), live);
}

void TestMapvaultPlace::place()
{
    MPlace p;
    QVERIFY(p.name.isEmpty());
    QCOMPARE(int(p.startPlace), 0);
    QList<MPlace> places{p};
    // places holds a copy, so p is not changed by this.
    places[0].lowerSemId = 7;
    QCOMPARE(places.at(0).lowerSemId, qint64(7));
}

QTEST_GUILESS_MAIN(TestMapvaultPlace)
#include "tst_mapvault_place.moc"
