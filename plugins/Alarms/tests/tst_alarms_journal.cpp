// The alarm journal on its own: rows from the server's records, the status and comment editors,
// when a change may be sent and that it is sent once, the confirming answer, the typical comments,
// and the readers' stop at the end of the bytes. Request bodies are compared with bytes written
// out by hand from the field list.

#include "plugins/Alarms/alarmsjournal.h"
#include "plugins/Alarms/dyncmbboxdelegate.h"
#include "testsupport/scopedtranslation.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Runs the caller's writer over an in-memory stream and returns the bytes. Request and answer
// bodies in these tests are built through it, so they share one stream version and Qt's default
// big-endian integers.
QByteArray stream(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    // Set before anything is written, because the version decides how Qt types are laid out; a
    // body written under another version might not match what the readers expect.
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// Time, object 7, position and name are fixed, and only the alarm id, status and text vary. Tests
// rely on these constants: the expected bytes of a sent request and the cell texts repeat them, so
// a change here must be carried over there.
AlarmRecord record(int alarm, int status, const QString& text = QStringLiteral("t"))
{
    AlarmRecord r;
    r.alarmId = alarm;
    r.time = 1773133200; // 2026-03-10 12:00:00 +03
    r.objectId = 7;
    r.status = status;
    r.text = text;
    r.x = 375000000;
    r.y = 557500000;
    r.name = QByteArray("Машина 7");
    return r;
}

// The announced count is given apart from the records, so a test can promise more than it writes,
// or a negative number.
QByteArray alarmList(const QList<AlarmRecord>& records, int count)
{
    return stream([&](QDataStream& s) {
        s << qint32(count);
        for (const AlarmRecord& r : records)
            s << r;
    });
}

} // namespace

// Qt Test runs the private slots as tests, feeding each from its _data partner where there is one.
// It calls init before and cleanup after every data row, so no row sees the alarms, edits or
// recorded requests of the one before.
class TestAlarmsJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestBodies();
    void readAlarmList_data();
    void readAlarmList();
    void readComments_data();
    void readComments();
    void rowFromRecord_data();
    void rowFromRecord();
    void alarmTextInClientLanguage_data();
    void alarmTextInClientLanguage();
    void offers_data();
    void offers();
    void fixedCheckable_data();
    void fixedCheckable();
    void tickSendsOnceWithPosition();
    void answerRecordsMatchingRows();
    void liveAlarmKeepsPendingRow();
    void fullLoadDropsPendingAndKeepsWholeRecords();
    void appendedRowsShownWhole_data();
    void appendedRowsShownWhole();
    void commentsOffersAndMenu();
    void doubleClickSelectsObject();
    void delegateNames_data();
    void delegateNames();
    void delegateEditorData();

private:
    // Commits `typed` through the column's own editor, as the view does.
    void commit(int row, int column, const QString& typed);
    // Gives null where the model holds no item, so a test should know the row exists before it
    // dereferences the result.
    QStandardItem* cell(int row, int column) const { return journal->model()->item(row, column); }

    std::unique_ptr<QWidget> page;
    // A plain pointer that the fixture never deletes itself; init hands the page to the
    // constructor and replaces the pointer for the next row. Don't use it between cleanup and the
    // next init.
    AlarmsJournal* journal = nullptr;
    // Records every request signal since init. Tests read both how many were sent and their
    // arguments: the name first, then the body.
    std::unique_ptr<QSignalSpy> requests;
};

void TestAlarmsJournal::init()
{
    page.reset(new QWidget);
    journal = new AlarmsJournal(page.get(), page.get());
    // The clock is frozen one hour after the time in record() (1773136800 against 1773133200), so
    // a sent body shows which of the two times went into it.
    journal->setClock([] { return quint32(1773136800); });
    journal->view()->resize(900, 300);
    requests.reset(new QSignalSpy(journal, &AlarmsJournal::request));
}

// Also called by hand when a test needs the journal built again under another font. The spy is
// dropped before the page.
void TestAlarmsJournal::cleanup()
{
    requests.reset();
    page.reset();
}

// Walks the delegate through create, fill and write back without opening an editor in the view.
// The status column gets the status editor and any other column the comment editor, so callers
// pass only those two columns.
void TestAlarmsJournal::commit(int row, int column, const QString& typed)
{
    DynCmbBoxDelegate* d = column == AlarmsJournal::ColStatus ? journal->statusEditor() : journal->commentEditor();
    const QModelIndex index = journal->model()->index(row, column);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(d->createEditor(journal->view()->viewport(), option, index));
    d->setEditorData(editor.get(), index);
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    // An editable box takes any text, while a fixed list can only choose one of its entries.
    // findText gives -1 for a text that is not offered, which leaves nothing selected, so a status
    // passed here must be among the offers of the row's present status.
    if (combo->isEditable())
        combo->setEditText(typed);
    else
        combo->setCurrentIndex(combo->findText(typed));
    d->setModelData(editor.get(), journal->model(), index);
}

// Numbers take four bytes, high byte first: 100 is 00000064, 500 is 000001f4. A string is its
// length in bytes and then UTF-16, so "ok" is 00000004 006f 006b. In the zones body a 01 byte
// leads each zone and a 00 ends them; the lists held at load follow in the same zone order, each
// with its own count.
void TestAlarmsJournal::requestBodies()
{
    // alarm 7, time 100, object 9, status 4, "ok" (4 bytes UTF-16), X 500, Y 600, from status 1.
    QCOMPARE(AlarmsProtocol::fixBody(7, 100, 9, 4, QStringLiteral("ok"), 500, 600, 1).toHex(),
             QByteArray("00000007" "00000064" "00000009" "00000004" "00000004006f006b" "000001f4" "00000258"
                        "00000001"));
    QCOMPARE(AlarmsProtocol::fixCommentBody(1, 4, QStringLiteral("ab")).toHex(),
             QByteArray("00000001" "00000004" "0000000400610062"));
    // Zone 40 replaced by {101, 102}; zone 41 emptied; the closing false; then what each held
    // when loaded ({101}, {102}).
    QCOMPARE(AlarmsProtocol::fixZonesBody({{3, 40, {101, 102}, {101}}, {1, 41, {}, {102}}}).toHex(),
             QByteArray("01" "00000003" "00000028" "00000002" "00000065" "00000066"
                        "01" "00000001" "00000029" "00000000" "00"
                        "00000001" "00000065" "00000001" "00000066"));
    // With no zones the closing false is still written, and no held lists come after it.
    QCOMPARE(AlarmsProtocol::fixZonesBody({}).toHex(), QByteArray("00"));
}

void TestAlarmsJournal::readAlarmList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("read");
    // The ids and statuses differ, and the first record equals record(1, 1), which the test
    // compares with whatever was read first.
    const QByteArray two = alarmList({record(1, 1), record(2, 4)}, 2);
    QTest::newRow("empty body") << QByteArray() << false << 0;
    QTest::newRow("count 0") << alarmList({}, 0) << true << 0;
    // A count below zero reads as an empty list and succeeds; the record behind it is left unread.
    QTest::newRow("negative count, a record behind") << alarmList({record(1, 1)}, -5) << true << 0;
    QTest::newRow("two of two") << two << true << 2;
    // The count can't be trusted as a size: reading must stop where the bytes end, report failure
    // and still hand over the one whole record.
    QTest::newRow("a billion announced, one present") << alarmList({record(1, 1)}, 1000000000) << false << 1;
    // Losing three bytes spoils only the second record. It is not added half read, so one record
    // remains.
    QTest::newRow("second record cut in its name") << two.left(two.size() - 3) << false << 1;
}

void TestAlarmsJournal::readAlarmList()
{
    QFETCH(QByteArray, data);
    QList<AlarmRecord> out;
    QString error;
    QTEST(AlarmsProtocol::readAlarmList(data, out, &error), "ok");
    QTEST(int(out.size()), "read");
    // The empty cases have no first element to compare, and first() must not be called on an empty
    // list.
    if (!out.isEmpty())
        QCOMPARE(out.first(), record(1, 1));
}

void TestAlarmsJournal::readComments_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("refused");
    const QByteArray two = stream([](QDataStream& s) { s << qint32(2) << qint32(4) << QStringLiteral("a") << qint32(0) << QStringLiteral("b"); });
    QTest::newRow("two of two") << two << true << 2 << QString();
    // A string left after the announced comments is taken as the reason for a refusal. The
    // comments before it still count and the read still succeeds.
    QTest::newRow("two of two, then why an edit was refused")
        << two + stream([](QDataStream& s) { s << QStringLiteral("the comment was changed by someone else since it was loaded"); })
        << true << 2 << QStringLiteral("the comment was changed by someone else since it was loaded");
    QTest::newRow("count only") << stream([](QDataStream& s) { s << qint32(3); }) << false << 0 << QString();
    QTest::newRow("huge count, one present") << stream([](QDataStream& s) { s << qint32(0x7fffffff) << qint32(1) << QStringLiteral("x"); })
                                            << false << 1 << QString();
    // The last two bytes are the single UTF-16 unit of "b". Its length field still promises them,
    // so the second pair fails and only the first is kept.
    QTest::newRow("status without text") << two.left(two.size() - 2) << false << 1 << QString();
    QTest::newRow("negative count") << stream([](QDataStream& s) { s << qint32(-1); }) << true << 0 << QString();
}

void TestAlarmsJournal::readComments()
{
    QFETCH(QByteArray, data);
    QList<AlarmComment> out;
    QString refused;
    // The third argument is null here, so the reader has to work without it, also in the rows that
    // fail.
    QTEST(AlarmsProtocol::readComments(data, out, nullptr, &refused), "ok");
    QTEST(int(out.size()), "read");
    QTEST(refused, "refused");
}

void TestAlarmsJournal::rowFromRecord_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QBrush>("brush");
    QTest::addColumn<bool>("editable");
    QTest::newRow("0 Close gray") << 0 << "Close" << QBrush(Qt::gray) << true;
    QTest::newRow("1 Alarm red") << 1 << "Alarm" << QBrush(Qt::red) << true;
    // The names come from statusName itself, so for 2 to 6 the test checks that the cell agrees
    // with that function, not the wording.
    for (int s = 2; s <= 6; ++s)
        QTest::newRow(qPrintable(QStringLiteral("%1 yellow").arg(s))) << s << AlarmsJournal::statusName(s) << QBrush(Qt::yellow) << true;
    // A default-built brush has no style, so the view paints its usual background there.
    QTest::newRow("7 Reason, view's background") << 7 << "Reason" << QBrush() << true;
    QTest::newRow("9 unknown: the number, no colour, fixed") << 9 << "9" << QBrush() << false;
}

void TestAlarmsJournal::rowFromRecord()
{
    QFETCH(int, status);
    journal->inputRow(record(5, status, QStringLiteral("text")));
    QCOMPARE(journal->model()->rowCount(), 1);
    // Depends on the time zone that main sets; 1773133200 is 09:00 UTC and shows as 12:00.
    QCOMPARE(cell(0, 0)->text(), QStringLiteral("12:00:00 10.03.26")); // TZ Europe/Moscow
    QCOMPARE(cell(0, 1)->text(), QStringLiteral("Машина 7"));
    // The position is kept on the Object cell, from where the request later takes it, while the
    // alarm id is kept on the Status cell.
    QCOMPARE(cell(0, 1)->data(AlarmsJournal::RoleX).toUInt(), 375000000u);
    QCOMPARE(cell(0, 1)->data(AlarmsJournal::RoleY).toUInt(), 557500000u);
    QTEST(cell(0, 2)->text(), "name");
    QCOMPARE(cell(0, 2)->data(AlarmsJournal::RoleId).toInt(), 5);
    QTEST(cell(0, 2)->isEditable(), "editable");
    QCOMPARE(cell(0, 3)->text(), QStringLiteral("text"));
    QVERIFY(!cell(0, 3)->isEditable());
    // A row from the server counts as already recorded: its box is ticked, but the user can't
    // change it until a new status is chosen.
    QCOMPARE(cell(0, 4)->checkState(), Qt::Checked);
    QVERIFY(!cell(0, 4)->isCheckable());
    QFETCH(QBrush, brush);
    // The colour belongs to the row, so all five cells must carry the same brush.
    for (int c = 0; c < 5; ++c)
        QCOMPARE(cell(0, c)->background(), brush);
}

// A zone alarm carries the monitoring server's text as it was raised (Russian, with its code):
// the journal shows it in the client's language.
void TestAlarmsJournal::alarmTextInClientLanguage_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("shown");
    // With an empty path the source text is expected, which is English although the alarm arrives
    // in Russian. The code in braces survives in both languages.
    QTest::newRow("English") << QString() << QStringLiteral("Alarm – attack. {39}");
    QTest::newRow("Russian") << QStringLiteral(COMMON_QM) << QStringLiteral("Тревога – нападение. {39}");
}

void TestAlarmsJournal::alarmTextInClientLanguage()
{
    QFETCH(QString, qm);
    // The translation is set up before the row is made and stays in scope until the text has been
    // compared.
    ScopedTranslation translation(qm);
    QVERIFY(translation.ok(qm));
    journal->addLiveAlarm(stream([](QDataStream& s) { s << record(5, 1, QStringLiteral("Тревога – нападение. {39}")); }));
    QTEST(cell(0, 3)->text(), "shown");
}

// The row's own status comes first among the offers, followed by the ones it may change to. Close
// therefore offers only itself, and an unknown status offers nothing.
void TestAlarmsJournal::offers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("Close") << 0 << QStringList{"Close"};
    QTest::newRow("Alarm") << 1 << QStringList{"Alarm", "Received", "Cancel", "Test"};
    QTest::newRow("Cancel") << 2 << QStringList{"Cancel", "Close"};
    QTest::newRow("Received") << 4 << QStringList{"Received", "SendGroup"};
    QTest::newRow("Reason") << 7 << QStringList{"Reason", "Close"};
    QTest::newRow("unknown") << 12 << QStringList();
}

void TestAlarmsJournal::offers()
{
    QFETCH(int, status);
    journal->inputRow(record(5, status));
    const QModelIndex index = journal->model()->index(0, 2);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(journal->statusEditor()->createEditor(journal->view()->viewport(), option, index));
    journal->statusEditor()->setEditorData(editor.get(), index);
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QTEST(shown, "offered");
    // A status can only be picked, never typed, so no status outside the offers can get into the
    // row.
    QVERIFY(!combo->isEditable());
}

void TestAlarmsJournal::fixedCheckable_data()
{
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("comment"); // null: none committed
    QTest::addColumn<bool>("checkable");
    // Going from Cancel to Close can be sent without a comment, whereas leaving Alarm needs one.
    QTest::newRow("Cancel to Close, no comment") << 2 << "Close" << QString() << true;
    QTest::newRow("Alarm to Received, no comment") << 1 << "Received" << QString() << false;
    QTest::newRow("Alarm to Received with a comment") << 1 << "Received" << "on the way" << true;
    // Blanks count as a comment, because the test is for an empty text and not for a trimmed one.
    // The next row shows that an empty text takes the permission away.
    QTest::newRow("comment of blanks only") << 1 << "Test" << "   " << true;
    QTest::newRow("comment emptied again") << 1 << "Cancel" << "" << false;
}

void TestAlarmsJournal::fixedCheckable()
{
    QFETCH(int, recorded);
    QFETCH(QString, chosen);
    QFETCH(QString, comment);
    journal->inputRow(record(5, recorded, QStringLiteral("old")));
    commit(0, 2, chosen);
    QCOMPARE(cell(0, 2)->text(), chosen);
    // Choosing a new status clears the old text "old" and opens the cell for editing, so a comment
    // written for the earlier status can't be sent with the new one.
    QCOMPARE(cell(0, 3)->text(), QString());
    QVERIFY(cell(0, 3)->isEditable());
    QCOMPARE(journal->view()->currentIndex(), cell(0, 3)->index()); // the comment editor opens there
    // The comment cell gets the chosen status as well; the comment editor picks its offers by that
    // key.
    QCOMPARE(cell(0, 3)->data(AlarmsJournal::RoleStatus), cell(0, 2)->data(AlarmsJournal::RoleStatus));
    // Null means that no comment is committed, while "" is an empty but non-null string and does
    // go through the editor.
    if (!comment.isNull())
        commit(0, 3, comment);
    QCOMPARE(cell(0, 4)->checkState(), Qt::Unchecked);
    QTEST(cell(0, 4)->isCheckable(), "checkable");
    // The colour still shows the recorded status; nothing was sent.
    QCOMPARE(cell(0, 0)->background(), AlarmsJournal::colorByStatus(recorded));
    QCOMPARE(requests->size(), 0);
}

// Ticking sends the record with the Object cell's position; unticking, ticking again or picking
// another status before the answer sends nothing more.
void TestAlarmsJournal::tickSendsOnceWithPosition()
{
    journal->inputRow(record(5, 1));
    commit(0, 2, QStringLiteral("Received"));
    commit(0, 3, QStringLiteral("ok"));
    // Setting the check state on the item changes the model just as a click in the view would, and
    // that change is what sends the request.
    cell(0, 4)->setCheckState(Qt::Checked);
    QCOMPARE(requests->size(), 1);
    QCOMPARE(requests->first().at(0).toByteArray(), QByteArray("Alarms_fix"));
    // alarm 5, the clock 1773136800 = 0x69AFEBA0, object 7, status 4, "ok", X 375000000 =
    // 0x165A0BC0, Y 557500000 = 0x213AC660, from the recorded Alarm (1).
    QCOMPARE(requests->first().at(1).toByteArray().toHex(),
             QByteArray("00000005" "69afeba0" "00000007" "00000004" "00000004006f006b" "165a0bc0" "213ac660"
                        "00000001"));
    // The row is locked as soon as the request is out, so it can't be edited while the answer is
    // awaited.
    QVERIFY(!cell(0, 4)->isCheckable());
    QVERIFY(!cell(0, 2)->isEditable());
    // setCheckState ignores the checkable flag, so these two changes reach the model although a
    // user could not make them. The count must stay at one all the same.
    cell(0, 4)->setCheckState(Qt::Unchecked);
    cell(0, 4)->setCheckState(Qt::Checked);
    QCOMPARE(requests->size(), 1);
}

void TestAlarmsJournal::answerRecordsMatchingRows()
{
    journal->inputRow(record(5, 1));
    journal->inputRow(record(6, 1));
    // Id 0 stands beside two real ids to show that a confirmed alarm's id is filled into a row
    // that has none yet.
    journal->inputRow(record(0, 1));
    commit(0, 2, QStringLiteral("Received"));
    commit(0, 3, QStringLiteral("ok"));
    cell(0, 4)->setCheckState(Qt::Checked);
    int changes = 0;
    // Connected after the tick, so only the changes that the answer makes are counted.
    connect(journal->model(), &QStandardItemModel::itemChanged, this, [&] { ++changes; });
    journal->fixConfirmed(stream([](QDataStream& s) { s << qint32(5); }));
    // The answer rewrites the row without the model announcing it. An announced change of the
    // check box could otherwise be taken for another tick and sent again.
    QCOMPARE(changes, 0);
    QCOMPARE(requests->size(), 1);
    // Row 0 recorded as Received (yellow); row 1 (another alarm) untouched; row 2 (id 0) took 5.
    QCOMPARE(cell(0, 0)->background(), QBrush(Qt::yellow));
    QCOMPARE(cell(0, 4)->checkState(), Qt::Checked);
    QVERIFY(!cell(0, 4)->isCheckable());
    // The status can be changed again after the answer, but the comment stays closed until a new
    // status is chosen.
    QVERIFY(cell(0, 2)->isEditable());
    QVERIFY(!cell(0, 3)->isEditable());
    QCOMPARE(cell(1, 0)->background(), QBrush(Qt::red));
    QCOMPARE(cell(2, 2)->data(AlarmsJournal::RoleId).toInt(), 5);
    // A short answer changes nothing.
    journal->fixConfirmed(QByteArray("\0\0", 2));
    // Two bytes are too few for the four-byte id, so no row may change. The length is passed
    // explicitly because a plain literal would end at its first zero byte.
    QCOMPARE(cell(1, 2)->data(AlarmsJournal::RoleId).toInt(), 6);
}

void TestAlarmsJournal::liveAlarmKeepsPendingRow()
{
    journal->inputRow(record(5, 1));
    commit(0, 2, QStringLiteral("Received"));
    journal->addLiveAlarm(stream([](QDataStream& s) { s << record(9, 1); }));
    // Four bytes hold no whole record, so no row is added and the count below is two, not three.
    journal->addLiveAlarm(QByteArray("\0\0\0\x01", 4)); // short: dropped
    QCOMPARE(journal->model()->rowCount(), 2);
    QCOMPARE(cell(1, 2)->data(AlarmsJournal::RoleId).toInt(), 9);
    // The unsent choice in row 0 outlives the arrival of another alarm; a full load, in contrast,
    // drops it.
    QCOMPARE(cell(0, 2)->text(), QStringLiteral("Received"));
    QCOMPARE(cell(0, 4)->checkState(), Qt::Unchecked);
}

// The journal in the client's left panel (about 440 px for the table), empty after its load,
// then live alarms: time, vehicle and text shown whole, on screen or while the journal's tab is
// not (the table scrolls sideways when they do not fit).
void TestAlarmsJournal::appendedRowsShownWhole_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("points"); // DejaVu Sans as on an X display; 0: the test's own font
    QTest::newRow("journal on screen") << false << 0;
    QTest::newRow("journal behind another tab") << true << 0;
    QTest::newRow("on screen, DejaVu Sans 10") << false << 10;
    QTest::newRow("behind another tab, DejaVu Sans 12") << true << 12;
}

void TestAlarmsJournal::appendedRowsShownWhole()
{
    QFETCH(bool, hidden);
    QFETCH(int, points);
    const QFont before = QApplication::font();
    // Restores the application's font even when a check fails and leaves the function early, so
    // later tests don't run under the larger one.
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    if (points > 0) {
        // The journal made under the client's font, as at its start.
        cleanup();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        // Qt Test has already run init for this row. It is repeated so that the journal is built
        // after the font change.
        init();
    }
    QTableView* view = journal->view();
    view->resize(440, 300);
    page->resize(440, 300);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // Loading an empty list first means there are no cells to size the columns by; the widths must
    // come from the rows added later.
    journal->loadAlarms(alarmList({}, 0));
    if (hidden)
        view->hide();
    AlarmRecord r = record(12, 1, QStringLiteral("Sensor alarm in the zone"));
    r.name = QByteArray("Ambulance 12 of the central station");
    journal->addLiveAlarm(stream([&](QDataStream& s) { s << r; }));
    journal->addLiveAlarm(stream([&](QDataStream& s) { s << record(13, 4, QStringLiteral("Crew sent")); }));
    // Lets posted layout work run while the view may still be hidden, before it is shown again.
    QCoreApplication::processEvents();
    view->show();
    // A column shows its cells whole when it is as wide as the widest cell asks (the delegate's
    // size hint: text, icon, check box and margins).
    const QAbstractItemView* cells = view;
    // The hint is asked through the base class because QTableView declares its own
    // sizeHintForColumn protected.
    for (int column : {int(AlarmsJournal::ColTime), int(AlarmsJournal::ColObject), int(AlarmsJournal::ColText)}) {
        // Retries while events are processed, so a width that is adjusted a little later still
        // passes.
        QTRY_VERIFY2(view->columnWidth(column) >= cells->sizeHintForColumn(column),
                     qPrintable(QStringLiteral("column %1: %2 px, the cells ask %3 px")
                                    .arg(column)
                                    .arg(view->columnWidth(column))
                                    .arg(cells->sizeHintForColumn(column))));
    }
}

void TestAlarmsJournal::fullLoadDropsPendingAndKeepsWholeRecords()
{
    journal->inputRow(record(5, 1));
    commit(0, 2, QStringLiteral("Received"));
    // Three records are announced and two are there: both whole ones are kept and shown.
    const QByteArray two = alarmList({record(1, 4), record(2, 7)}, 3);
    journal->loadAlarms(two);
    QCOMPARE(journal->model()->rowCount(), 2);
    QCOMPARE(journal->model()->columnCount(), 5);
    QCOMPARE(journal->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Fixed"));
    // This "Received" is the recorded status 4 of alarm 1, not the pending choice made above; the
    // ticked box tells them apart, since a pending row is unticked.
    QCOMPARE(cell(0, 2)->text(), QStringLiteral("Received"));
    QCOMPARE(cell(0, 4)->checkState(), Qt::Checked);
    // A negative count empties the table, the same as a list without records.
    journal->loadAlarms(alarmList({}, -1));
    QCOMPARE(journal->model()->rowCount(), 0);
}

void TestAlarmsJournal::commentsOffersAndMenu()
{
    journal->loadComments(stream([](QDataStream& s) {
        s << qint32(3) << qint32(4) << QStringLiteral("Crew sent") << qint32(4) << QStringLiteral("Called the driver")
          << qint32(0) << QStringLiteral("False alarm");
    }));
    QCOMPARE(journal->commentList().size(), 3);
    journal->inputRow(record(5, 1));
    commit(0, 2, QStringLiteral("Received"));
    // The comment editor offers the two comments of Received; part of one commits it whole.
    const QModelIndex text = journal->model()->index(0, 3);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(journal->commentEditor()->createEditor(journal->view()->viewport(), option, text));
    journal->commentEditor()->setEditorData(editor.get(), text);
    // "Crew sent" and "Called the driver" belong to status 4; "False alarm" belongs to 0 and is
    // not offered.
    QCOMPARE(qobject_cast<QComboBox*>(editor.get())->count(), 2);
    // The typed text is trimmed and matched without regard to case against all the comments, not
    // only the offered ones. So "false" becomes "False alarm" and the cell's key turns from 4 to
    // 0, while the Status cell stays at Received.
    commit(0, 3, QStringLiteral("  false  "));
    QCOMPARE(cell(0, 3)->text(), QStringLiteral("False alarm"));
    QCOMPARE(cell(0, 3)->data(AlarmsJournal::RoleStatus).toInt(), 0);
    QVERIFY(cell(0, 4)->isCheckable());
    // A reload of the comments replaces them whole.
    journal->loadComments(stream([](QDataStream& s) { s << qint32(1) << qint32(2) << QStringLiteral("x"); }));
    QCOMPARE(journal->commentList(), (QList<AlarmComment>{{2, QStringLiteral("x")}}));

    // The page has to be laid out, since the clicks below are aimed at the centres of real cell
    // rectangles.
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    int menus = 0;
    QAction* choice = nullptr;
    // Stands in for the blocking menu: it counts the openings and answers with the first action,
    // as if the user had picked it.
    journal->setMenuExec([&](QMenu* m, const QPoint&) {
        ++menus;
        choice = m->actions().value(0);
        return choice;
    });
    for (int c = 0; c < 5; ++c) {
        const QPoint at = journal->view()->visualRect(journal->model()->index(0, c)).center();
        emit journal->view()->customContextMenuRequested(at);
    }
    // Five cells were clicked and one menu came up, so the other columns must ignore the request.
    QCOMPARE(menus, 1);
    QCOMPARE(requests->size(), 1);
    QCOMPARE(requests->first().at(0).toByteArray(), QByteArray("Alarms_fix_comment"));
    // operation 1, the row's status 4, "False alarm".
    QCOMPARE(requests->first().at(1).toByteArray(),
             AlarmsProtocol::fixCommentBody(1, 4, QStringLiteral("False alarm")));
    // A null action means nothing was chosen, so the request count stays at one.
    journal->setMenuExec([](QMenu*, const QPoint&) { return nullptr; }); // dismissed
    emit journal->view()->customContextMenuRequested(journal->view()->visualRect(text).center());
    QCOMPARE(requests->size(), 1);
}

void TestAlarmsJournal::doubleClickSelectsObject()
{
    journal->inputRow(record(5, 1));
    QSignalSpy selected(journal, &AlarmsJournal::objectSelected);
    // The Fixed column is clicked on purpose: any cell of the row must lead to the row's object,
    // here 7. The invalid index that follows must select nothing.
    emit journal->view()->doubleClicked(journal->model()->index(0, 4));
    emit journal->view()->doubleClicked(QModelIndex());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(0).toUInt(), 7u);
}

void TestAlarmsJournal::delegateNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found"); // index into the entries, -1 none
    QTest::newRow("exact in other case") << "CREW SENT" << 1;
    // "e" is in "Reason" as well as in later entries, and entry order decides.
    QTest::newRow("part of two: the first in entry order") << "e" << 0;
    QTest::newRow("part of one") << "driver" << 2;
    // An empty text is contained in every string, so without a rule of its own it would match the
    // first entry.
    QTest::newRow("empty text") << "" << -1;
    QTest::newRow("no such") << "zz" << -1;
}

void TestAlarmsJournal::delegateNames()
{
    QList<ItemUniCmbBox*> entries{new ItemUniCmbBox{QStringLiteral("Reason"), 7, {}},
                                  new ItemUniCmbBox{QStringLiteral("Crew sent"), 4, {}},
                                  new ItemUniCmbBox{QStringLiteral("Called the driver"), 4, {}}};
    // The delegate works on the caller's list through a pointer, so the list must outlive its use;
    // the entries are deleted here at the end.
    DynCmbBoxDelegate d(&entries);
    QFETCH(QString, text);
    QFETCH(int, found);
    // For -1 value() falls back to null, which is what a failed search must return.
    QCOMPARE(d.getItemByName(text), entries.value(found, nullptr));
    // Two entries share the value 4, and the first of them wins.
    QCOMPARE(d.getItemByValue(4), entries[1]);
    QCOMPARE(d.getItemByValue(3), static_cast<ItemUniCmbBox*>(nullptr));
    qDeleteAll(entries);
}

// A key without an offer: no entries, an editable editor shows the text; a blank typed text goes
// in as typed and leaves the key alone; an offer index past the entries is skipped.
void TestAlarmsJournal::delegateEditorData()
{
    ItemUniCmbBox array[2] = {{QStringLiteral("One"), 1, {}}, {QStringLiteral("Two"), 2, {}}};
    DynCmbBoxDelegate d;
    d.fillItems(array, 2);
    d.setEditable(true);
    d.setKeyRole(Qt::UserRole + 2);
    // Key 1 offers the entries by index and in this order: 1 is "Two", 0 is "One", and 5 lies
    // beyond the two entries.
    d.setOffers({{1, {1, 0, 5}}});
    QStandardItemModel m;
    m.appendRow(new QStandardItem);
    m.item(0)->setText(QStringLiteral("keep"));
    m.item(0)->setData(3, Qt::UserRole + 2);
    QWidget parent;
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> e(d.createEditor(&parent, option, m.index(0, 0)));
    auto* combo = qobject_cast<QComboBox*>(e.get());
    // A new editor holds every entry; only setEditorData narrows them to the offers of the cell's
    // key. Key 3 has none, so the count drops to zero below.
    QCOMPARE(combo->count(), 2);
    d.setEditorData(e.get(), m.index(0, 0));
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("keep"));
    m.item(0)->setData(1, Qt::UserRole + 2);
    m.item(0)->setText(QStringLiteral("o"));
    d.setEditorData(e.get(), m.index(0, 0));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("Two")); // "o" is in both: the first offered
    combo->setEditText(QStringLiteral("  "));
    d.setModelData(e.get(), &m, m.index(0, 0));
    QCOMPARE(m.item(0)->text(), QStringLiteral("  "));
    // The key stays 1 because blanks match no entry, so there is no value to take over.
    QCOMPARE(m.item(0)->data(Qt::UserRole + 2).toInt(), 1);
    combo->setEditText(QStringLiteral("one"));
    d.setModelData(e.get(), &m, m.index(0, 0));
    // A match writes the entry's own spelling, not the text as typed.
    QCOMPARE(m.item(0)->text(), QStringLiteral("One"));
}

int main(int argc, char* argv[])
{
    // Set before any time is converted, and tzset makes the C library read it. Otherwise the
    // expected cell time would depend on the machine's zone.
    qputenv("TZ", "Europe/Moscow");
    tzset();
    QApplication app(argc, argv);
    TestAlarmsJournal t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_alarms_journal.moc"
