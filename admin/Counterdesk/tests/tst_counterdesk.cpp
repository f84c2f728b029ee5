// The meter configuration file and the Counterdesk registry editor on the stand-in panel.

#include "admin/Counterdesk/counterdesk.h"
#include "admin/Counterdesk/counterseditor.h"
#include "admin/Counterdesk/meterfile.h"
#include "admin/framework/testing/standinpanel.h"

#include <QAction>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Lets QVariant hold the type. Qt Test passes column values as QVariant, and the "card" column of
// cardMapping_data holds a list of these.
Q_DECLARE_METATYPE(CardsProperty)

namespace {

QByteArray hexBytes(const char* hex)
{
    // Spaces just group the fields for the reader: "00000005 00" gives five bytes.
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

CardsProperty prop(const QString& name, const QByteArray& value)
{
    CardsProperty p;
    p.Name = name;
    p.Value = value;
    return p;
}

// UIN, Description and KI_Number stay null, and so does Model unless given. With a number of one
// character the record therefore takes 25 + 1 = 26 bytes, which the size sums in the tests below
// rely on.
ZRDCCCard meter(int id, qint8 type, const QByteArray& number, const QByteArray& model = QByteArray())
{
    ZRDCCCard c;
    c.global_id = id;
    c.Type = type;
    c.Number = number;
    c.Model = model;
    return c;
}

// An answer with no version behind the records. chop cuts that many bytes off the end, to play an
// answer that arrived incomplete.
QByteArray counterAnswer(const QList<ZRDCCCard>& cards, int chop = 0)
{
    QByteArray bytes = MeterFile::encode(cards);
    bytes.chop(chop);
    return bytes;
}

QByteArray withVersion(const QByteArray& head, const QByteArray& version)
{
    // Works on a copy, so head can be a temporary. The version goes behind the last record as a
    // counted byte array: "v1" adds 00000002 7631, six bytes.
    QByteArray bytes = head;
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_4_5);
    out << version;
    return bytes;
}

// A "Set_Counters" answer: why nothing was stored (empty when stored), then the version stored.
QByteArray saveAnswer(const QString& why, const QByteArray& version)
{
    // The reason travels as a QString and the version as a byte array. A refusal passes a null
    // array, which goes out as the marker FFFFFFFF and not as a version of length 0.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << why << version;
    return bytes;
}

// The texts of one row as the view shows them, in column order: Number comes first, Type second
// and global_id sixth.
QStringList rowOf(QStandardItemModel* m, int r)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->index(r, c).data().toString();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The first tests call MeterFile directly; those on the editor build their own Rig,
// so no rows, requests or queued replies pass from one test to another. They follow one path: open
// the editor, deliver an answer, edit, then look at what was sent and what the user was told.
class TestCounterdesk : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The order of the members matters: the panel is built before the plug-in that receives
        // its address and destroyed after it.
        StandinPanel panel;
        // Stands for the user. Tests queue replies in buttons and files, and read in asked and
        // warned which questions and messages came up.
        AdminPrompter prompter;
        Counterdesk plugin;
        Rig() { plugin.SetKernelInterface(&panel); }
        CountersEditor* open(const QByteArray& server = "Wattregistry1")
        {
            // Opens the editor the way a menu click does: the server name travels as the action's
            // data, so it must be set before the trigger. A second call retargets the same window
            // or, for the same server, reads the list again.
            QAction* a = plugin.ListMenuActions()->first();
            a->setData(server);
            a->trigger();
            return plugin.editorWindow();
        }
        bool answer(const QByteArray& data, const QByteArray& server = "Wattregistry1")
        {
            // The result says whether the answer was taken, not whether its content was good: a
            // cut answer to an open request gives true, a whole answer nobody asked for gives
            // false.
            return panel.deliver(server, "Get_Counters", data);
        }
        QList<ZRDCCCard> saved()
        {
            // The records of the last save sent. A version behind them does not disturb decode(),
            // which ignores bytes after the last record. The list is empty when nothing was sent
            // or the bytes do not decode, so callers check the size or look for the command first.
            QList<ZRDCCCard> cards;
            const QList<SentCommand> sets = panel.sentOf("Set_Counters");
            if (sets.isEmpty())
                return cards;
            QString error;
            if (!MeterFile::decode(sets.last().data, &cards, &error))
                qWarning() << error;
            return cards;
        }
    };

private slots:
    // The record of an object with id 5 whose card has "modem" = "12" and nothing else:
    // 00000005 | 00 | 00000002 3132 | four null markers FFFFFFFF = 4+1+6+16 = 27 bytes.
    void goldenRecord()
    {
        EnergoObject o;
        // "name" is not one of the four mapped names, so its "x" must not show up anywhere in the
        // bytes.
        o.card << prop("modem", "12") << prop("name", "x");
        const ZRDCCCard c = MeterFile::cardFromObject(5, 0, o);
        QByteArray file = MeterFile::encode({c});
        QCOMPARE(file.size(), 4 + 27);
        QCOMPARE(file.left(4), hexBytes("00000001"));
        QCOMPARE(file.mid(4), hexBytes("00000005 00 00000002 3132 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"));
        // An empty, non-null value is the length 0, not the null marker.
        EnergoObject e;
        // QByteArray("") is empty but not null, which a default QByteArray() would be. The stream
        // keeps the two apart, and this value lands in Number, the second array of the record.
        e.card << prop("counter_number", QByteArray(""));
        // mid(4) skips the count. The first FFFFFFFF is the id -1, the ones after the type byte
        // are null arrays: the same four bytes with two meanings, told apart by position alone.
        QCOMPARE(MeterFile::encode({MeterFile::cardFromObject(-1, 1, e)}).mid(4),
                 hexBytes("FFFFFFFF 01 FFFFFFFF 00000000 FFFFFFFF FFFFFFFF FFFFFFFF"));
    }

    void cardMapping_data()
    {
        QTest::addColumn<QList<CardsProperty>>("card");
        QTest::addColumn<QStringList>("fields"); // UIN, Number, Model, Description, KI_Number; "-" null
        // Two bytes per Cyrillic letter in UTF-8, so any detour through a one-byte encoding would
        // show as a difference.
        const QByteArray ru = QStringLiteral("Счётчик №1").toUtf8();
        QTest::newRow("all four") << QList<CardsProperty>{prop("description", "d"), prop("modem", "m"),
                                                           prop("counter_type", "X"), prop("counter_number", "77")}
                                  << QStringList{"m", "77", "X", "d", "-"};
        // Both names differ from the mapped ones in case alone, and nothing may be filled.
        QTest::newRow("names case-sensitive") << QList<CardsProperty>{prop("Modem", "m"), prop("COUNTER_TYPE", "X")}
                                              << QStringList{"-", "-", "-", "-", "-"};
        QTest::newRow("later of a name wins") << QList<CardsProperty>{prop("modem", "a"), prop("modem", "b")}
                                              << QStringList{"b", "-", "-", "-", "-"};
        QTest::newRow("non-ASCII kept byte for byte") << QList<CardsProperty>{prop("description", ru)}
                                                      << QStringList{"-", "-", "-", QString::fromUtf8(ru), "-"};
        QTest::newRow("empty card") << QList<CardsProperty>{} << QStringList{"-", "-", "-", "-", "-"};
    }
    void cardMapping()
    {
        QFETCH(QList<CardsProperty>, card);
        QFETCH(QStringList, fields);
        EnergoObject o;
        o.card = card;
        const ZRDCCCard c = MeterFile::cardFromObject(9, 1, o);
        // Null shows as "-" and an empty array as "", so a field that was set to empty cannot pass
        // for one that was never set.
        auto show = [](const QByteArray& b) { return b.isNull() ? QStringLiteral("-") : QString::fromUtf8(b); };
        QCOMPARE((QStringList{show(c.UIN), show(c.Number), show(c.Model), show(c.Description), show(c.KI_Number)}), fields);
        // The id and the type come from the arguments, not from the card, so they hold for every
        // row, the empty card included.
        QCOMPARE(c.global_id, 9);
        QCOMPARE(int(c.Type), 1);
    }

    // The loader adds nothing unless every counted record is whole.
    void loaderRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records"); // -1: refused
        // One whole record of 27 bytes, the one from goldenRecord. The rows below repeat it, cut
        // it or put a false count before it.
        const QByteArray rec = hexBytes("00000005 00 00000002 3132 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF");
        QTest::newRow("empty file") << QByteArray() << -1;
        // No records is a valid file: the call succeeds and the caller's list becomes empty.
        QTest::newRow("count 0") << hexBytes("00000000") << 0;
        QTest::newRow("count cut") << hexBytes("0000") << -1;
        QTest::newRow("two whole") << hexBytes("00000002") + rec + rec << 2;
        QTest::newRow("count 5, three records") << hexBytes("00000005") + rec + rec + rec << -1;
        // Ten bytes are the id, the type, the length 2 and one byte of the text, so the array
        // promises more than is there.
        QTest::newRow("record cut in a field") << hexBytes("00000001") + rec.left(10) << -1;
        // The count announces 2147483647 records and 20 bytes follow. The first record already
        // fails, and the space reserved must follow the bytes present, not the count.
        QTest::newRow("count 0x7FFFFFFF, one short record") << hexBytes("7FFFFFFF") + rec.left(20) << -1;
        // Read as unsigned, this is 4294967295 records: the first is whole, the second finds no
        // data. Taken as -1 the loop would not run and the file would pass as empty.
        QTest::newRow("count 0xFFFFFFFF") << hexBytes("FFFFFFFF") + rec << -1;
        // Here the count is honest and the length inside the record is not: UIN claims 2147483647
        // bytes and two are present.
        QTest::newRow("array length past the end") << hexBytes("00000001 00000001 00 7FFFFFFF 3132") << -1;
        QTest::newRow("bytes after the last record ignored") << hexBytes("00000001") + rec + "junk" << 1;
    }
    void loaderRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        // The list starts with a record of its own. A refusal must leave that one, and a success
        // must replace it: "two whole" ends with 2 records, not 3.
        QList<ZRDCCCard> cards{meter(1, 0, "keep")};
        QString error;
        const bool ok = MeterFile::decode(bytes, &cards, &error);
        QCOMPARE(ok, records >= 0);
        if (ok) {
            QCOMPARE(cards.size(), records);
        } else {
            QCOMPARE(cards.size(), 1); // untouched
            QVERIFY(!error.isEmpty());
        }
    }

    void saveThroughSaveFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.rdcc");
        QString error;
        QVERIFY(MeterFile::save(path, {meter(7, 1, "n")}, &error));
        QList<ZRDCCCard> back;
        QVERIFY(MeterFile::load(path, &back, &error));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].Number, QByteArray("n"));
        // Over an existing file: replaced, exactly 4 bytes + records (2 records of 25 + 1 bytes).
        QVERIFY(MeterFile::save(path, {meter(1, 0, "a"), meter(2, 0, "b")}, &error));
        QCOMPARE(QFileInfo(path).size(), qint64(4 + 2 * 26));
        // Targets that cannot be written: a message, nothing changed.
        QVERIFY(!MeterFile::save(dir.filePath("missing/m.rdcc"), {meter(1, 0, "a")}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // The target name belongs to a directory, so the save must fail and the directory must
        // still be there afterwards.
        QVERIFY(!MeterFile::save(dir.filePath("folder"), {meter(1, 0, "a")}, &error));
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
        // A file that does not exist is an error, not an empty list.
        QVERIFY(!MeterFile::load(dir.filePath("none"), &back, &error));
    }

    void shellAndRequests()
    {
        Rig rig;
        QCOMPARE(rig.plugin.NamePlugins(), QStringList{"Wattregistry"});
        QCOMPARE(rig.plugin.ListMenuActions()->size(), 1);
        QCOMPARE(rig.plugin.ListMenuActions()->first()->text(), QString("Table of counters editor"));
        QCOMPARE(rig.plugin.ListMenuActions()->first()->whatsThis(), QString("Wattregistry"));
        CountersEditor* ed = rig.open();
        QVERIFY(ed);
        QCOMPARE(rig.panel.MainWindow()->dockWidgetArea(ed), Qt::BottomDockWidgetArea);
        QCOMPARE(ed->windowTitle(), QString("Wattregistry1: Table of counters editor"));
        // Opening alone sends the request, exactly one, and the next check shows that it carries
        // no data.
        QCOMPARE(rig.panel.sentNames(), QStringList{"Wattregistry1/Get_Counters"});
        QVERIFY(rig.panel.sentOf("Get_Counters").first().data.isEmpty());
        // Another instance retargets the one editor.
        QCOMPARE(rig.open("Wattregistry2"), ed);
        QCOMPARE(ed->serverName(), QByteArray("Wattregistry2"));
        QCOMPARE(rig.panel.sentNames().last(), QString("Wattregistry2/Get_Counters"));
        // The former server's answer is not taken.
        QByteArray s = "Wattregistry1", c = "Get_Counters", d = counterAnswer({meter(1, 0, "x")});
        QDataStream in(d);
        QVERIFY(!ed->workingAnswer(s, c, in));
        QCOMPARE(ed->tableModel()->rowCount(), 0);
    }

    // Rows as shown: unsigned numbers, text up to a zero byte, non-ASCII.
    void answerRows()
    {
        Rig rig;
        CountersEditor* ed = rig.open();
        // The literal is split after \0 because the digits 3 and 4 would otherwise join the escape
        // as the octal \034. The length 5 is given because a plain char pointer would end at the
        // zero byte. The id -1 and the type -1 must show as 4294967295 and 255.
        ZRDCCCard odd = meter(-1, qint8(-1), QByteArray("12\0" "34", 5), QStringLiteral("Меркурий").toUtf8());
        QVERIFY(rig.answer(counterAnswer({meter(3, 0, "100"), odd})));
        QCOMPARE(ed->tableModel()->rowCount(), 2);
        QCOMPARE(rowOf(ed->tableModel(), 0), (QStringList{"100", "0", "", "", "", "3", ""}));
        QCOMPARE(rowOf(ed->tableModel(), 1), (QStringList{"12", "255", QStringLiteral("Меркурий"), "", "", "4294967295", ""}));
        QVERIFY(ed->isLoaded());
        QVERIFY(!ed->isChanged());
        // Reload twice: each complete answer replaces the rows, none doubles them.
        ed->onReload();
        ed->onReload();
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a")})));
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a"), meter(2, 0, "b")})));
        QCOMPARE(ed->tableModel()->rowCount(), 2);
        // An answer nobody asked for is not taken.
        QVERIFY(!rig.answer(counterAnswer({meter(9, 0, "z")})));
    }

    void shortAnswerDropped_data()
    {
        // Two records of 26 bytes behind a count of 4 make 56 bytes. Chopping 3 leaves one byte of
        // the last null marker, chopping 52 leaves the count alone, and chopping 54 leaves half
        // the count.
        QTest::addColumn<int>("chop");
        QTest::newRow("last record cut") << 3;
        QTest::newRow("only the count") << 2 * 26;
        QTest::newRow("count cut") << 2 * 26 + 2;
    }
    void shortAnswerDropped()
    {
        QFETCH(int, chop);
        Rig rig;
        CountersEditor* ed = rig.open();
        // A whole answer comes first, so there is a row to lose: after the cut one the table must
        // be empty, showing neither the old row nor the first whole record of the new answer.
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a")})));
        ed->onReload(); // unchanged: no question
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a"), meter(2, 0, "b")}, chop)));
        QCOMPARE(ed->tableModel()->rowCount(), 0);
        QVERIFY(!ed->isLoaded());
        // The warning is waited for with the event loop running, as it need not be there when the
        // answer returns.
        QTRY_COMPARE(rig.prompter.warned.size(), 1);
        // Save from a table that was never read whole is refused.
        ed->onSave();
        QVERIFY(rig.panel.sentOf("Set_Counters").isEmpty());
        QCOMPARE(rig.prompter.warned.size(), 2);
    }

    // "Save" refuses numbers the record cannot hold; "[0]" stays 0.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("savedType"); // -1: refused
        QTest::addColumn<int>("savedId");
        QTest::newRow("placeholders") << "[0]" << "[0]" << 0 << 0;
        // The highest values that fit: the type is one byte, taken here as 0 to 255, and the id is
        // a signed 32-bit number.
        QTest::newRow("type 255, id max") << "255" << "2147483647" << 255 << 2147483647;
        QTest::newRow("type 300") << "300" << "1" << -1 << 0;
        QTest::newRow("type -1") << "-1" << "1" << -1 << 0;
        QTest::newRow("type text") << "abc" << "1" << -1 << 0;
        QTest::newRow("id -1") << "1" << "-1" << -1 << 0;
        // This is the text a loaded id of -1 is shown as; typed into a row, it is out of range for
        // saving.
        QTest::newRow("id 4294967295") << "1" << "4294967295" << -1 << 0;
        QTest::newRow("id empty") << "1" << "" << -1 << 0;
    }
    void saveChecks()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(int, savedType);
        QFETCH(int, savedId);
        Rig rig;
        CountersEditor* ed = rig.open();
        // An answer without records still counts as loaded. Without it the save would be refused
        // for that reason, as in shortAnswerDropped, and the checks on the numbers would not be
        // reached.
        QVERIFY(rig.answer(counterAnswer({})));
        ed->onAdd();
        ed->tableModel()->item(0, CountersEditor::ColType)->setText(type);
        ed->tableModel()->item(0, CountersEditor::ColId)->setText(id);
        ed->onSave();
        if (savedType < 0) {
            QVERIFY(rig.panel.sentOf("Set_Counters").isEmpty());
            QCOMPARE(rig.prompter.warned.size(), 1);
            // A refused save must keep the row marked as changed, or closing could drop it without
            // a question.
            QVERIFY(ed->isChanged());
            return;
        }
        const QList<ZRDCCCard> saved = rig.saved();
        QCOMPARE(saved.size(), 1);
        // Type is a signed byte, so 255 comes back as -1; the cast to quint8 makes it 255 again
        // before comparing.
        QCOMPARE(int(quint8(saved[0].Type)), savedType);
        QCOMPARE(saved[0].global_id, savedId);
        // The mark is gone as soon as the save is sent, with no reply yet.
        // saveNotDoneKeepsTheEdits covers how it returns when the save does not arrive.
        QVERIFY(!ed->isChanged());
    }

    // A new row saved unchanged, byte for byte: count 1 | id 0 | type 0 | "[0]" | "[0]" (Number) |
    // "[]" (Model) | "[]" (Description) | "[X*16]" (KI_Number); UIN "[X*16]" comes third.
    void newRowBytes()
    {
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(counterAnswer({})));
        ed->onAdd();
        QCOMPARE(rowOf(ed->tableModel(), 0),
                 (QStringList{"[0]", "[0]", "[]", "[XXXXXXXXXXXXXXXX]", "[]", "[0]", "[XXXXXXXXXXXXXXXX]"}));
        ed->onSave();
        // Sixteen X and two brackets are 18 bytes, hence the length 00000012 before it.
        const QByteArray x16 = "[XXXXXXXXXXXXXXXX]";
        // "[0]" turns into the number 0 for the id and the type, but in Number it stays a text of
        // three bytes. The data end with the last record: the answer brought no version, so the
        // save names none.
        QCOMPARE(rig.panel.sentOf("Set_Counters").last().data,
                 hexBytes("00000001 00000000 00 00000012") + x16 + hexBytes("00000003") + "[0]" + hexBytes("00000002")
                     + "[]" + hexBytes("00000002") + "[]" + hexBytes("00000012") + x16);
    }

    // Deleting follows the current row (keyboard moves included), bottom up at the end.
    void deleteRows()
    {
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a"), meter(2, 0, "b"), meter(3, 0, "c"), meter(4, 0, "d")})));
        // Right after loading no row is current, so deleting must do nothing rather than fall back
        // to the first row.
        ed->onDelete(); // nothing current yet
        QCOMPARE(ed->tableModel()->rowCount(), 4);
        ed->tableView()->setCurrentIndex(ed->tableModel()->index(0, 0));
        // A real key press, not setCurrentIndex(), so the test fails if the editor learns the
        // current row from mouse clicks alone.
        QTest::keyClick(ed->tableView(), Qt::Key_Down); // keyboard: row 1 ("b") current
        ed->onDelete();
        QCOMPARE(ed->tableModel()->rowCount(), 3);
        QCOMPARE(ed->tableModel()->index(1, 0).data().toString(), QString("c"));
        ed->onDelete(); // "c" moved up into row 1
        QCOMPARE(ed->tableModel()->index(1, 0).data().toString(), QString("d"));
        // With "a" and "d" left, this takes "d" from row 1. No row moves up, so "a" in row 0 has
        // to become current for the next call to empty the table.
        ed->onDelete(); // last row: the new last row is next
        ed->onDelete();
        QCOMPARE(ed->tableModel()->rowCount(), 0);
        // Deleting from an empty table is harmless, and the table still counts as changed because
        // rows were removed.
        ed->onDelete();
        QVERIFY(ed->isChanged());
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.rdcc");
        const QString bad = dir.filePath("bad.rdcc");
        QString error;
        QVERIFY(MeterFile::save(good, {meter(5, 0, QStringLiteral("№5").toUtf8()), meter(-1, 1, "top")}, &error));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // mid(4) takes off the true count 1 and a count of 5 goes in front, so one whole record
        // stands where five are announced.
        f.write(hexBytes("00000005") + MeterFile::encode({meter(1, 0, "a")}).mid(4));
        f.close();

        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "old")})));
        // One file name for each of the three calls below, in this order; the empty one stands for
        // a cancelled file dialog.
        rig.prompter.files = QStringList{good, bad, QString()};
        ed->onLoadFromFile();
        // Records from a file are added below the rows of the server: 1 + 2 = 3, with "old" still
        // in row 0.
        QCOMPARE(ed->tableModel()->rowCount(), 3);
        QCOMPARE(rowOf(ed->tableModel(), 1), (QStringList{QStringLiteral("№5"), "0", "", "", "", "5", ""}));
        QCOMPARE(rowOf(ed->tableModel(), 2), (QStringList{"top", "1", "", "", "", "4294967295", ""}));
        QVERIFY(ed->isChanged());
        ed->onLoadFromFile(); // count 5, one record: refused, nothing added
        QCOMPARE(ed->tableModel()->rowCount(), 3);
        QCOMPARE(rig.prompter.warned.size(), 1);
        ed->onLoadFromFile(); // cancelled
        QCOMPARE(ed->tableModel()->rowCount(), 3);
    }

    // The question before edits are dropped: reload, retarget, the panel's close.
    void questionBeforeDropping_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("mayClose");
        // 0 rows means that a new request went out and its answer has not come: the old rows are
        // cleared by then.
        QTest::addColumn<int>("rowsAfterReload"); // -1: no new request
        QTest::addColumn<int>("saves");
        QTest::newRow("Cancel keeps") << int(QMessageBox::Cancel) << false << -1 << 0;
        QTest::newRow("No drops") << int(QMessageBox::No) << true << 0 << 0;
        QTest::newRow("Yes saves") << int(QMessageBox::Yes) << true << 0 << 1;
    }
    void questionBeforeDropping()
    {
        QFETCH(int, button);
        QFETCH(bool, mayClose);
        QFETCH(int, rowsAfterReload);
        QFETCH(int, saves);
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a")})));
        QVERIFY(rig.plugin.mayClose()); // nothing changed: no question
        QVERIFY(rig.prompter.asked.isEmpty());
        ed->tableModel()->item(0, 0)->setText("edited");
        // The first button answers the question from mayClose(). The second is for a question on
        // the reload that follows, which the Cancel case needs.
        rig.prompter.buttons = {button, button};
        QCOMPARE(rig.plugin.mayClose(), mayClose);
        QCOMPARE(rig.prompter.asked.size(), 1);
        if (button == QMessageBox::Cancel) {
            ed->onReload();
            // The one request is the one from opening: Cancel has to stop the reload before
            // anything is sent.
            QCOMPARE(rig.panel.sentOf("Get_Counters").size(), 1);
            QCOMPARE(ed->tableModel()->index(0, 0).data().toString(), QString("edited"));
            return;
        }
        QCOMPARE(rig.panel.sentOf("Set_Counters").size(), saves);
        if (saves)
            QCOMPARE(rig.saved().first().Number, QByteArray("edited"));
        // Opening for the same server again reads the list anew, which makes the second request.
        // No answer is delivered, so the table stays empty.
        rig.open();
        QCOMPARE(rig.panel.sentOf("Get_Counters").size(), 2);
        QCOMPARE(ed->tableModel()->rowCount(), rowsAfterReload);
    }

    // A save that cannot leave (no link) or reach the registry (not running) is said so and
    // leaves the edits marked: leaving them asks again. A closed editor comes back.
    void saveNotDoneKeepsTheEdits_data()
    {
        // Picks the way the save fails: "nolink" cannot send at all, "stopped" sends and hears
        // that the registry is not running, "closed" is the same with the window shut in between.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("warning");
        const QString stopped = "Not saved: the server Wattregistry1 is not running. The changes are kept.";
        QTest::newRow("no link") << "nolink" << "Not sent: there is no link to the server. The changes are kept.";
        QTest::newRow("registry not running") << "stopped" << stopped;
        QTest::newRow("registry not running, the editor closed") << "closed" << stopped;
    }
    void saveNotDoneKeepsTheEdits()
    {
        QFETCH(QString, how);
        QFETCH(QString, warning);
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(counterAnswer({meter(1, 0, "a")})));
        ed->tableModel()->item(0, 0)->setText("edited");
        // The link must be down before onSave(), since that case is about the sending itself.
        rig.panel.linkUp = how != "nolink";
        ed->onSave();
        // The window closes after the save was sent and before the bad news comes, the moment at
        // which the edits could be lost unseen.
        if (how == "closed")
            ed->close();
        if (how != "nolink")
            QVERIFY(rig.panel.notDelivered("Wattregistry1", "Set_Counters"));
        QTRY_COMPARE(rig.prompter.warned, QStringList{warning});
        QVERIFY(ed->isVisible());
        QVERIFY(ed->isChanged());
        QCOMPARE(ed->tableModel()->index(0, 0).data().toString(), QString("edited"));
        // Yes on closing the panel, the save still unable to leave: the panel stays.
        rig.prompter.buttons = {QMessageBox::Yes};
        // With the link up the new save leaves and closing is allowed, although the registry may
        // still not be running; just the missing link holds the panel back.
        QCOMPARE(rig.plugin.mayClose(), how != "nolink");
    }

    // Each save names the version of the list it was made on: the loaded one, then the one the
    // last stored save was answered with. A refused save keeps the edits, says why, and brings a
    // closed editor back; saving again still names what was stored, not a version never read.
    void saveNamesWhatItWasMadeOn()
    {
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(withVersion(counterAnswer({meter(1, 0, "a")}), "v1")));
        ed->tableModel()->item(0, 0)->setText("b");
        ed->onSave();
        // The whole payload is compared, because saved() would not notice a wrong or missing
        // version behind the records.
        QCOMPARE(rig.panel.sentOf("Set_Counters").last().data, withVersion(counterAnswer({meter(1, 0, "b")}), "v1"));
        QCOMPARE(rig.saved().size(), 1);
        // An empty reason means stored, and "v2" is what the next save has to name in place of
        // "v1".
        QVERIFY(rig.panel.deliver("Wattregistry1", "Set_Counters", saveAnswer(QString(), "v2")));
        QVERIFY(!ed->isChanged());

        ed->tableModel()->item(0, 0)->setText("c");
        ed->onSave();
        QCOMPARE(rig.panel.sentOf("Set_Counters").last().data, withVersion(counterAnswer({meter(1, 0, "c")}), "v2"));
        // Closed while the save is under way; the refusal below must make the window visible
        // again.
        ed->close();
        const QString why = "the meter list was changed by someone else since it was loaded";
        // The refusal carries a null version. It must not replace "v2", or the save after it would
        // name a version the editor never held.
        QVERIFY(rig.panel.deliver("Wattregistry1", "Set_Counters", saveAnswer(why, QByteArray())));
        QTRY_COMPARE(rig.prompter.warned,
                     QStringList{"Not saved: " + why + ". The changes are kept; reload the list to see what is stored."});
        QVERIFY(ed->isVisible());
        QVERIFY(ed->isChanged());
        QCOMPARE(ed->tableModel()->index(0, 0).data().toString(), QString("c"));

        ed->onSave();
        QCOMPARE(rig.panel.sentOf("Set_Counters").last().data, withVersion(counterAnswer({meter(1, 0, "c")}), "v2"));
    }

    void reloadThenSave_data()
    {
        QTest::addColumn<int>("button"); // the answer to the question on reloading an edited list; 0: not edited
        QTest::newRow("list as read, Reload") << 0;
        QTest::newRow("edited, No drops the edits") << int(QMessageBox::No);
        QTest::newRow("edited, Yes saves them first") << int(QMessageBox::Yes);
    }

    // Another administrator stores the registry after this editor read it; the list is read
    // again and saved: the rows sent are the reload's and so is the version, never the first
    // read's version with the new rows or the other way round.
    void reloadThenSave()
    {
        // 0 stands for no edit and is no button value used here, so it also serves as the test for
        // whether to edit and queue a reply.
        QFETCH(int, button);
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(withVersion(counterAnswer({meter(1, 0, "a")}), "v1")));
        if (button) {
            ed->tableModel()->item(0, 0)->setText("first");
            rig.prompter.buttons = {button};
        }
        ed->onReload();
        // One request from opening and one from the reload, whichever button was pressed: in the
        // Yes case the save goes out as well and does not take the reload's place.
        QCOMPARE(rig.panel.sentOf("Get_Counters").size(), 2);
        if (button == QMessageBox::Yes) {
            QCOMPARE(rig.panel.sentOf("Set_Counters").last().data, withVersion(counterAnswer({meter(1, 0, "first")}), "v1"));
            // The refusal of the first save arrives while the reload is still unanswered. It must
            // neither cancel that request nor leave "v1" or the row "first" in place when the
            // answer comes.
            QVERIFY(rig.panel.deliver("Wattregistry1", "Set_Counters",
                                      saveAnswer("the meter list was changed by someone else since it was loaded", QByteArray())));
        }
        QVERIFY(rig.answer(withVersion(counterAnswer({meter(1, 0, "theirs"), meter(2, 0, "new")}), "v2")));
        QCOMPARE(ed->tableModel()->rowCount(), 2);
        ed->tableModel()->item(1, 0)->setText("mine");
        ed->onSave();
        // Row 0 is as the reload brought it, row 1 holds the new edit, and the version is the
        // reload's.
        QCOMPARE(rig.panel.sentOf("Set_Counters").last().data,
                 withVersion(counterAnswer({meter(1, 0, "theirs"), meter(2, 0, "mine")}), "v2"));
    }

    void savedElsewhere_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QByteArray>("notice"); // the version the notice names
        // The first request comes from opening, so 2 means the notice caused one more and 1 means
        // it caused none.
        QTest::addColumn<int>("reads");         // "Get_Counters" sent in all
        QTest::addColumn<QStringList>("warned");
        const QStringList told{"The meter list was changed by someone else while you edit it: your save would be refused. "
                               "Your edits stay; reload the list to see what is stored."};
        QTest::newRow("another's save, list as read: read again") << false << QByteArray("v2") << 2 << QStringList();
        QTest::newRow("another's save, list edited: told once") << true << QByteArray("v2") << 1 << told;
        // The notice names the version the editor already holds, so there is nothing newer to
        // read, and even an edited list gets no warning.
        QTest::newRow("the version read: nothing") << true << QByteArray("v1") << 1 << QStringList();
    }

    // Another administrator's registry save reaches this editor before its own save would be
    // refused: an unedited list is read again, edits are told (once), the edits stay.
    void savedElsewhere()
    {
        QFETCH(bool, edited);
        QFETCH(QByteArray, notice);
        QFETCH(int, reads);
        QFETCH(QStringList, warned);
        Rig rig;
        CountersEditor* ed = rig.open();
        QVERIFY(rig.answer(withVersion(counterAnswer({meter(1, 0, "a")}), "v1")));
        if (edited)
            ed->tableModel()->item(0, 0)->setText("mine");
        // A notice is just the version as a counted byte array, with neither records nor a reason.
        QByteArray payload;
        {
            QDataStream out(&payload, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5);
            out << notice;
        }
        // A notice waits for no request: the panel hands it to every plug-in.
        for (int i = 0; i < 2; ++i) {
            QByteArray server = "Wattregistry1", command = "SavedCounters", data = payload;
            // The same notice comes twice. An unedited list must not ask again while its request
            // is open, so 2 requests stay 2, and an edited one must not warn a second time.
            rig.plugin.AnswerFromServer(server, command, data);
        }
        QCOMPARE(rig.panel.sentOf("Get_Counters").size(), reads);
        QTRY_COMPARE(rig.prompter.warned, warned);
        // QTRY_COMPARE stops at the first match, at once when no warning is expected. The wait
        // gives a late or repeated warning time to appear before the list is compared again.
        QTest::qWait(50);
        QCOMPARE(rig.prompter.warned, warned);
        if (edited)
            QCOMPARE(ed->tableModel()->index(0, 0).data().toString(), QString("mine"));
    }
};

// Supplies main() with the application object that the widgets, the key press and the waiting
// checks need.
QTEST_MAIN(TestCounterdesk)
#include "tst_counterdesk.moc"
