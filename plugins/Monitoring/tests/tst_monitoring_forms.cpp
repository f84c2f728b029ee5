// The object card, the route-check history, the advanced search and the colour picker of the
// settings page, over a kernel of the test's own.

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QDir>
#include <QScreen>
#include <QtTest>

#include "common/objectcard.h"
#include "plugins/Monitoring/tests/monitoringrig.h"

using namespace rig;

namespace {

// Builds one row of a card answer. Description is Name plus " text", so a test can tell which of
// the two the form shows: cardFill expects "name text" in the first column. The mark is a letter
// kept as a number in Visible. In cardFill an 'r' row comes out editable, a 't' row is shown
// read-only and an 'f' row is left out.
CardsProperty prop(int id, const QString& name, int type, const QByteArray& value, char mark)
{
    CardsProperty p;
    p.Id = id;
    p.Name = name;
    p.Description = name + " text";
    p.Type = type;
    p.Value = value;
    p.Visible = qint16(mark);
    return p;
}

// Gives a value as QDataStream writes it. Flags and colours travel inside Value in this binary
// form, while numbers and texts are plain characters, so a test has to build each kind of stored
// value the matching way.
template <typename T>
QByteArray streamed(const T& v)
{
    return v11([&](QDataStream& s) { s << v; });
}

// Lays out an answer as object id, number of properties and the properties themselves. The count
// is taken from the list, so tests can shorten a card just by passing fewer rows.
QByteArray cardAnswer(qint32 id, const QList<CardsProperty>& props)
{
    return v11([&](QDataStream& s) {
        s << id << qint32(props.size());
        for (const CardsProperty& p : props)
            s << p;
    });
}

// The card the plug-in sent: object id, the map of rows and the version of the card it edited.
QMap<int, CardsProperty> sentCard(const QByteArray& data, qint32* id, QByteArray* version = nullptr)
{
    // The format has to be set before the first read. A new QDataStream takes the newest format of
    // the Qt in use, and types whose layout changed between formats would then be misread.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<int, CardsProperty> m;
    in >> *id;
    // Reads the map in the layout Qt gives a streamed QMap: a quint32 count, then key and value
    // pairs. The keys are row numbers from 0, not property ids. Inserting by key makes the order
    // of the pairs in the stream irrelevant.
    quint32 n = 0;
    in >> n;
    for (quint32 i = 0; i < n; ++i) {
        qint32 k = 0;
        CardsProperty p;
        in >> k >> p;
        m.insert(k, p);
    }
    QByteArray v;
    // The version comes last and may be absent. In that case the caller gets an empty array rather
    // than whatever its variable held before.
    if (!in.atEnd())
        in >> v;
    if (version)
        *version = v;
    return m;
}

// Builds a route history answer. There is no record count: each record opens with its kind, and a
// kind of 0 ends the list. In the tests below kind 1 gives the column headings, kind 2 gives a
// table row, and kinds 3 and 4 add no row.
QByteArray history(qint32 id, const QList<std::tuple<int, bool, QStringList>>& records)
{
    return v11([&](QDataStream& s) {
        s << id;
        // The colour is the same in each record and is written as a number in ARGB order, so
        // 0xff102030 has to come back as an opaque QColor(0x10, 0x20, 0x30) in the cell
        // background.
        for (const auto& r : records)
            s << qint32(std::get<0>(r)) << std::get<1>(r) << qint32(0xff102030) << std::get<2>(r);
        s << qint32(0);
    });
}

} // namespace

// Qt Test runs the private slots as tests and treats initTestCase, init and the names ending in
// _data specially. The tests share the one prompter, which answers the forms' questions and
// records them in asked. Everything else, a Rig or a bare form, is built inside each test.
class tst_MonitoringForms : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole run. The prompter is a member of the test object, so it
    // outlives the forms that the tests create and destroy.
    void initTestCase() { ClientPrompter::setActive(&prompter); }
    // Runs before each test and also before each data row, so a row never counts questions
    // recorded by the previous one. The picked colour is not reset here, which is why the tests
    // that open the picker set it first.
    void init()
    {
        prompter.asked.clear();
        prompter.threeWay = QMessageBox::Yes;
    }

    void cardFill();
    void cardSaveKeepsUneditedBytes_data();
    void cardSaveKeepsUneditedBytes();
    void cardSaveOnAChangedCard();
    void cardGoesWithItsSession_data();
    void cardGoesWithItsSession();
    void cardQuestions_data();
    void cardQuestions();
    void cardRefillAsksFirst();
    void cardDialogs();

    void historyFlow();
    void historyFirstOnlyAndHeaders();
    void historyTimeout();
    void historyNotSent();
    void historyTabAndSelection();

    void searchFlow();
    void searchErrorAndEmpty();
    void searchPanelGeometry_data();
    void searchPanelGeometry();
    void searchPanelStaysOnScreen();

    void eventWindowShowsCallSignWhole();

    void pickColour_data();
    void pickColour();

private:
    Prompter prompter;
};

void tst_MonitoringForms::cardFill()
{
    Rig r;
    r.object(5, nullptr);
    r.answer("Get_object_card_v2",
             cardAnswer(5, {prop(1, "name", 10, "Truck", 'r'), prop(2, "secret", 10, "x", 'f'),
                            prop(3, "list", 9, "?", 'r'), prop(4, "seats", 2, "4", 't'),
                            prop(5, "colour", 67, streamed(QColor(Qt::red)), 'r')}));
    ObjectCardForm* f = r.mon->card();
    QVERIFY(f->isVisible());
    QCOMPARE(f->objectId, 5);
    // Five properties give three rows: "secret" falls out for its mark 'f' and "list" for its type
    // 9, though its mark is 'r'. The rest are numbered afresh, so key 1 is "seats", whose own id
    // is 4.
    QCOMPARE(f->card.keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(f->card.value(1).Name, QStringLiteral("seats"));
    QCOMPARE(f->tableModel()->rowCount(), 3);
    QCOMPARE(f->tableModel()->item(0, 0)->text(), QStringLiteral("name text"));
    QVERIFY(f->tableModel()->item(0, 1)->isEditable());
    QVERIFY(!f->tableModel()->item(1, 1)->isEditable());
    // A colour is shown as the cell's decoration and not as text, so it has to be read through
    // that role.
    QCOMPARE(f->tableModel()->item(2, 1)->data(Qt::DecorationRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(f->windowTitle(), QStringLiteral("Object Car5"));
    // A refill with fewer properties leaves none of the earlier ones.
    r.answer("Get_object_card_v2", cardAnswer(5, {prop(1, "name", 10, "Truck", 'r')}));
    QCOMPARE(f->card.size(), 1);
    QCOMPARE(f->tableModel()->rowCount(), 1);
    f->close();
}

// Each row gives the property type, the stored bytes, the edit made and the bytes expected in the
// save. Rows without an edit expect the stored bytes back unchanged, so the form may not rebuild a
// value from what it displays.
void tst_MonitoringForms::cardSaveKeepsUneditedBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("edit"); // invalid: not edited
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("double untouched keeps its digits") << 6 << QByteArray("55.7512345678") << QVariant() << QByteArray("55.7512345678");
    // Parsing "abc" as an integer would yield 0, so sending a reparsed value would overwrite the
    // stored text although the user never touched the row.
    QTest::newRow("int that is no number untouched") << 2 << QByteArray("abc") << QVariant() << QByteArray("abc");
    // An edited double is written with 17 significant digits, enough to read back the very same
    // double. That is why 0.1 is sent as 0.10000000000000001.
    QTest::newRow("double edited: all digits") << 6 << QByteArray("1") << QVariant("0.1") << QByteArray("0.10000000000000001");
    QTest::newRow("int edited") << 2 << QByteArray("1") << QVariant("42") << QByteArray("42");
    QTest::newRow("text edited") << 10 << QByteArray("a") << QVariant(QString::fromUtf8("Грузовик")) << QString::fromUtf8("Грузовик").toUtf8();
    // A flag is sent in its streamed form, not as the text "true" or "1".
    QTest::newRow("flag edited") << 1 << streamed(false) << QVariant(true) << streamed(true);
}

void tst_MonitoringForms::cardSaveKeepsUneditedBytes()
{
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, edit);
    QFETCH(QByteArray, sent);
    Rig r;
    r.object(8, nullptr);
    r.answer("Get_object_card_v2",
             cardAnswer(8, {prop(1, "value", type, stored, 'r'), prop(2, "fixed", 6, "3.14159265", 't')}));
    ObjectCardForm* f = r.mon->card();
    // Writes to the model item directly, as an editor does when it commits. In the rows without an
    // edit nothing is written, and isChanged() must stay false.
    if (edit.isValid())
        f->tableModel()->item(0, 1)->setData(edit, Qt::EditRole);
    QCOMPARE(f->isChanged(), edit.isValid());
    // The button is pressed in the untouched rows too, and one save is expected there as well:
    // saving does not depend on isChanged().
    QTest::mouseClick(f->findChild<QPushButton*>("pushButton_2"), Qt::LeftButton);
    const auto saves = r.kernel.connection.of("Update_object_card_field");
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().receiver, QByteArray("Objectkeep1"));
    qint32 id = 0;
    const QMap<int, CardsProperty> card = sentCard(saves.first().data, &id);
    QCOMPARE(id, 8);
    // The save carries the whole card, including the read-only row, and not just the row that was
    // edited.
    QCOMPARE(card.keys(), (QList<int>{0, 1}));
    QCOMPARE(card.value(0).Value, sent);
    QCOMPARE(card.value(1).Value, QByteArray("3.14159265")); // read-only rows go back as they came
    // The change flag drops as soon as the save is sent, before any answer. The form must still
    // remember that the save is unanswered, because cardGoesWithItsSession expects the flag to be
    // up again when the link is lost first.
    QVERIFY(!f->isChanged());
    f->close();
}

// The card is the server's answer: a lost link takes it, unless it holds the user's unsaved
// changes, which stay for him to save when he is back; another user's login takes it whatever.
// A save whose answer the lost link never brought is unsaved too; one answered is stored.
void tst_MonitoringForms::cardGoesWithItsSession_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("save"); // "", "sent" (no answer yet), "stored"
    QTest::addColumn<bool>("kept");
    QTest::newRow("link lost, a change unsaved: kept") << false << true << "" << true;
    QTest::newRow("link lost, nothing changed: gone") << false << false << "" << false;
    QTest::newRow("another user, a change unsaved: gone") << true << true << "" << false;
    QTest::newRow("link lost, a save unanswered: kept") << false << true << "sent" << true;
    QTest::newRow("link lost, a save stored: gone") << false << true << "stored" << false;
    QTest::newRow("another user, a save unanswered: gone") << true << true << "sent" << false;
}

void tst_MonitoringForms::cardGoesWithItsSession()
{
    QFETCH(bool, anotherUser);
    QFETCH(bool, edited);
    QFETCH(QString, save);
    QFETCH(bool, kept);
    Rig r;
    r.object(8, nullptr);
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "value", 10, "Truck", 'r')}));
    ObjectCardForm* f = r.mon->card();
    if (edited)
        f->tableModel()->item(0, 1)->setData(QStringLiteral("Van"), Qt::EditRole);
    if (!save.isEmpty()) {
        QTest::mouseClick(f->findChild<QPushButton*>("pushButton_2"), Qt::LeftButton);
        QCOMPARE(r.kernel.connection.of("Update_object_card_field").size(), 1);
    }
    // The answer to a stored save carries a 32-byte version after the text, while the refusal in
    // cardSaveOnAChangedCard ends after its text. It has to arrive before the session ends, or the
    // edit would still count as unsaved.
    if (save == QLatin1String("stored"))
        r.answer("Update_object_card_field", v11([](QDataStream& s) { s << qint32(8) << QString() << QByteArray(32, 'v'); }));
    r.mon->SessionEnded(anotherUser ? PluginInterface::SessionEnd::UserChanged : PluginInterface::SessionEnd::LinkEnded);
    // The outcomes go together: a kept card has its row, its window and its change flag, while a
    // dropped one has an empty table, is hidden and reports no changes.
    QCOMPARE(f->tableModel()->rowCount(), kept ? 1 : 0);
    QCOMPARE(f->isVisible(), kept);
    // In the "sent" case the flag had already dropped when the save left, so losing the link has
    // to raise it again.
    QCOMPARE(f->isChanged(), kept);
    if (kept) {
        QCOMPARE(f->tableModel()->item(0, 1)->text(), QStringLiteral("Van"));
        // Saved again when he is back: the edit goes with it.
        QTest::mouseClick(f->findChild<QPushButton*>("pushButton_2"), Qt::LeftButton);
        const auto saves = r.kernel.connection.of("Update_object_card_field");
        // With an unanswered save before the loss the count is 2, the old request and the new one.
        // Otherwise this is the first save.
        QCOMPARE(saves.size(), save.isEmpty() ? 1 : 2);
        qint32 id = 0;
        QCOMPARE(sentCard(saves.last().data, &id).value(0).Value, QByteArray("Van"));
        QCOMPARE(id, 8);
    }
    f->close();
}

// Another operator changed the card meanwhile: the save names the card it was made on, and the
// server's refusal is shown; a stored save's answer gives the version the next one names.
void tst_MonitoringForms::cardSaveOnAChangedCard()
{
    Rig r;
    r.object(8, nullptr);
    // The answer is kept as raw bytes because the expected version is computed from the whole
    // answer, not from single properties.
    const QByteArray loaded = cardAnswer(8, {prop(1, "note", 10, "a", 'r')});
    r.answer("Get_object_card_v2", loaded);
    ObjectCardForm* f = r.mon->card();
    f->tableModel()->item(0, 1)->setData("b", Qt::EditRole);
    f->ObjectCardSave_SLOT();
    qint32 id = 0;
    QByteArray version;
    sentCard(r.kernel.connection.of("Update_object_card_field").last().data, &id, &version);
    // Compared as hex so that a mismatch prints readably in the test log.
    QCOMPARE(version.toHex(), ObjectCard::version(loaded).toHex());
    prompter.asked.clear();
    // Counted before the refusal is delivered, because the refusal itself makes the form read the
    // card once more.
    const int reads = r.kernel.connection.of("Get_object_card_v2").size();
    r.answer("Update_object_card_field",
             v11([](QDataStream& s) { s << qint32(8) << QStringLiteral("the card was changed by someone else since it was loaded"); }));
    QCOMPARE(prompter.asked,
             QStringList{"Object card|The card of Car8 was not saved: the card was changed by someone else since it "
                         "was loaded. Your edits stay: save again to store them over the card as it is now, or refresh "
                         "the card to see what is stored."});
    // The refusal reads the stored card for its version only: the edits stay, nothing is asked,
    // and the save made again names the card as it is now.
    QCOMPARE(r.kernel.connection.of("Get_object_card_v2").size(), reads + 1);
    // The value differs from both the loaded "a" and the edit "b", so the checks can tell a kept
    // edit from a refilled table, and the new version from the old one.
    const QByteArray theirs = cardAnswer(8, {prop(1, "note", 10, "theirs", 'r')});
    prompter.asked.clear();
    r.answer("Get_object_card_v2", theirs);
    QVERIFY(prompter.asked.isEmpty());
    QCOMPARE(f->tableModel()->item(0, 1)->data(Qt::EditRole).toString(), QStringLiteral("b"));
    // Unstored: closing the card asks about them.
    QVERIFY(f->isChanged());
    // Saving again without touching the row: the edit "b" goes out once more, now against the
    // version of the card that was just read.
    f->ObjectCardSave_SLOT();
    sentCard(r.kernel.connection.of("Update_object_card_field").last().data, &id, &version);
    QCOMPARE(version.toHex(), ObjectCard::version(theirs).toHex());
    // Stored: the next save names the version the answer gave.
    const QByteArray stored(32, 'v');
    // The version in this answer is 32 equal bytes that belong to no card built here. The next
    // save can name it only by taking it from the answer, not by computing one itself.
    prompter.asked.clear();
    r.answer("Update_object_card_field", v11([&](QDataStream& s) { s << qint32(8) << QStringLiteral("") << stored; }));
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(!f->isChanged());
    f->tableModel()->item(0, 1)->setData("c", Qt::EditRole);
    f->ObjectCardSave_SLOT();
    sentCard(r.kernel.connection.of("Update_object_card_field").last().data, &id, &version);
    QCOMPARE(version, stored);
    f->hide();
}

// Yes saves and then carries out what was asked for, No carries it out without saving, and Cancel
// does neither. For OK and the frame's close button that action is closing the card; for refresh
// it is reading the card again.
void tst_MonitoringForms::cardQuestions_data()
{
    QTest::addColumn<QString>("how");    // "ok", "update", "close"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("OK, Yes") << "ok" << int(QMessageBox::Yes) << true << false << false;
    QTest::newRow("OK, No") << "ok" << int(QMessageBox::No) << false << false << false;
    QTest::newRow("OK, Cancel") << "ok" << int(QMessageBox::Cancel) << false << true << false;
    QTest::newRow("frame close, Yes") << "close" << int(QMessageBox::Yes) << true << false << false;
    QTest::newRow("frame close, Cancel") << "close" << int(QMessageBox::Cancel) << false << true << false;
    QTest::newRow("refresh, No") << "update" << int(QMessageBox::No) << false << true << true;
    QTest::newRow("refresh, Cancel") << "update" << int(QMessageBox::Cancel) << false << true << false;
}

// Raises the same question by three routes: the OK button, the refresh button and closing the
// window. Each must ask exactly once.
void tst_MonitoringForms::cardQuestions()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, open);
    QFETCH(bool, refreshed);
    Rig r;
    r.object(8, nullptr);
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "name", 10, "a", 'r')}));
    ObjectCardForm* f = r.mon->card();
    // A double click on a name cell counts as a change.
    f->OnEditProperty(f->tableModel()->index(0, 0));
    QVERIFY(f->isChanged());
    prompter.threeWay = answer;
    // Emptied so that the counts below include just the requests caused by the answer to the
    // question, not those made while the card was being set up.
    r.kernel.connection.sent.clear();
    if (how == "ok")
        QTest::mouseClick(f->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    else if (how == "update")
        QTest::mouseClick(f->findChild<QPushButton*>("pushButton_3"), Qt::LeftButton);
    else
        f->close();
    // The recorded entry is the title, a bar and the text; this question has no title, so it
    // begins with the bar.
    QCOMPARE(prompter.asked, QStringList{"|There are unstored changes. Do you want to save it?"});
    QCOMPARE(r.kernel.connection.of("Update_object_card_field").size(), saved ? 1 : 0);
    QCOMPARE(f->isVisible(), open);
    QCOMPARE(r.kernel.connection.of("Get_object_card_v2").size(), refreshed ? 1 : 0);
    // hide() sends no close event, so the rows in which the card still has unsaved changes end
    // without a second question.
    f->hide();
}

// A card answer that arrives over unsaved edits must ask before it replaces them. Cancel keeps the
// edit, and because the card then still counts as changed, the second answer asks again; No lets
// the stored "b" in.
void tst_MonitoringForms::cardRefillAsksFirst()
{
    Rig r;
    r.object(8, nullptr);
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "name", 10, "a", 'r')}));
    ObjectCardForm* f = r.mon->card();
    f->tableModel()->item(0, 1)->setData("edited", Qt::EditRole);
    prompter.threeWay = QMessageBox::Cancel;
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "name", 10, "b", 'r')}));
    QCOMPARE(f->tableModel()->item(0, 1)->text(), QStringLiteral("edited")); // the edit stays
    prompter.threeWay = QMessageBox::No;
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "name", 10, "b", 'r')}));
    QCOMPARE(f->tableModel()->item(0, 1)->text(), QStringLiteral("b"));
    f->hide();
}

// Calls the double-click handler directly on two colour rows, one editable and one read-only, with
// the prompter standing in for the colour dialog.
void tst_MonitoringForms::cardDialogs()
{
    Rig r;
    r.object(8, nullptr);
    r.answer("Get_object_card_v2", cardAnswer(8, {prop(1, "colour", 67, streamed(QColor(Qt::red)), 'r'),
                                                   prop(2, "fixed", 67, streamed(QColor(Qt::blue)), 't')}));
    ObjectCardForm* f = r.mon->card();
    f->OnEditProperty(f->tableModel()->index(1, 1)); // read-only: no dialog, no change
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(!f->isChanged());
    prompter.colour = QColor(); // cancelled: old colour, still a change
    f->OnEditProperty(f->tableModel()->index(0, 1));
    // One question in all: the editable row opened the picker, and the read-only row before it
    // asked nothing.
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(f->isChanged());
    QCOMPARE(f->tableModel()->item(0, 1)->data(Qt::DecorationRole).value<QColor>(), QColor(Qt::red));
    prompter.colour = QColor(Qt::green);
    f->OnEditProperty(f->tableModel()->index(0, 1));
    f->ObjectCardSave_SLOT();
    qint32 id = 0;
    const auto card = sentCard(r.kernel.connection.of("Update_object_card_field").last().data, &id);
    // The edited row carries the picked green in streamed form, and the read-only row still has
    // the bytes of its blue.
    QCOMPARE(card.value(0).Value, streamed(QColor(Qt::green)));
    QCOMPARE(card.value(1).Value, streamed(QColor(Qt::blue)));
    f->hide();
}

// Follows the form through waiting and idle. One query is out at a time, and a selection made
// meanwhile is held, a later one replacing it: with 4 under way, 5 and then 6 are held, and after
// the answer for 4 the form asks for 6 and never for 5.
void tst_MonitoringForms::historyFlow()
{
    // The form stands alone without a Rig, so makeQuery reaches just the spy and answers are
    // delivered by calling readDetails.
    HistoryRouteForm f;
    QSignalSpy asked(&f, &HistoryRouteForm::makeQuery);
    f.setup(true, -1, QString()); // no object yet: nothing
    QCOMPARE(asked.size(), 0);
    f.setup(true, 4, "A");
    QCOMPARE(asked.size(), 1);
    QVERIFY(f.busy);
    QVERIFY(!f.waitLabel.isHidden());
    f.setup(true, 5, "B"); // held while waiting
    f.setup(true, 6, "C"); // the latest counts
    QCOMPARE(asked.size(), 1);
    QByteArray a = history(4, {{2, true, {"r1", "t", "e", "ev", "c"}}});
    QDataStream in(a);
    in.setVersion(QDataStream::Qt_4_5);
    f.readDetails(in); // read, then the held call queries at once
    QCOMPARE(asked.size(), 2);
    // The first argument of the signal is the object id.
    QCOMPARE(asked.last().first().toInt(), 6);
    QCOMPARE(f.nameLabel.text(), QStringLiteral("C"));
    // A late answer about another object leaves the table empty and the refresh timer running.
    QByteArray late = history(4, {{2, true, {"x"}}});
    QDataStream in2(late);
    in2.setVersion(QDataStream::Qt_4_5);
    f.readDetails(in2);
    // The form is waiting for object 6 while this answer names object 4, so its row must not be
    // shown under the wrong name. The wait still ends, and the timer asks again after 15000 ms,
    // that is 15 seconds.
    QCOMPARE(f.model.rowCount(), 0);
    QVERIFY(f.refreshTimer.isActive());
    QCOMPARE(f.refreshTimer.interval(), 15000);
    f.setup(false, -1, QString()); // tab hidden: idle
    QVERIFY(!f.refreshTimer.isActive());
}

// Checks which records reach the table, that the user's sorting survives a refill, and that
// switching the filter off needs a new answer.
void tst_MonitoringForms::historyFirstOnlyAndHeaders()
{
    HistoryRouteForm f;
    f.setup(true, 4, "A");
    // Sorting is chosen before the answer arrives, so the header checks below show that filling
    // the model and setting its headings do not reset it.
    f.table.sortByColumn(1, Qt::DescendingOrder);
    QByteArray a = history(4, {{1, true, {"Route - sector", "Time"}},
                               {2, true, {"a", "1"}},
                               {2, false, {"b", "2"}},
                               {3, true, {"Route (sectors)"}},
                               {4, true, {"summary"}}});
    QDataStream in(a);
    in.setVersion(QDataStream::Qt_4_5);
    f.readDetails(in);
    // Of five records one row remains: "a". The "b" record has its flag false and is left out
    // while the first-only box is in its initial, checked state; the others are no table rows.
    QCOMPARE(f.model.rowCount(), 1);
    QCOMPARE(f.model.horizontalHeaderItem(0)->text(), QStringLiteral("Route - sector"));
    QCOMPARE(f.model.item(0, 0)->data(Qt::BackgroundRole).value<QColor>(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(f.table.horizontalHeader()->sortIndicatorSection(), 1);
    QCOMPARE(f.table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Created after the first setup, so the count starts at zero and the one signal expected next
    // comes from the check box.
    QSignalSpy asked(&f, &HistoryRouteForm::makeQuery);
    f.firstOnlyBox.setChecked(false); // asks again rather than filtering
    QCOMPARE(asked.size(), 1);
    // A second stream starts from the beginning of the same bytes. With the box off, "a" and "b"
    // both become rows, hence two.
    QDataStream in2(a);
    in2.setVersion(QDataStream::Qt_4_5);
    f.readDetails(in2);
    QCOMPARE(f.model.rowCount(), 2);
}

// Calls the time-out handler directly instead of waiting. The first call finds object 9 held and
// asks for it; the second finds nothing held, so the form goes idle with its message while the
// refresh timer stays ready to try again.
void tst_MonitoringForms::historyTimeout()
{
    HistoryRouteForm f;
    QSignalSpy asked(&f, &HistoryRouteForm::makeQuery);
    f.setup(true, 4, "A");
    f.setup(true, 9, "B");
    QCOMPARE(asked.size(), 1);
    f.onAnswerTimeout(); // no answer: the form leaves Waiting and applies the held call
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().first().toInt(), 9);
    f.onAnswerTimeout();
    QVERIFY(!f.busy);
    QCOMPARE(f.waitLabel.text(), QStringLiteral("No answer from the server"));
    QVERIFY(f.refreshTimer.isActive());
}

// A query that cannot leave (the link is down) is said at once and the held selection applied,
// instead of "Waiting answer..." until the time-out.
void tst_MonitoringForms::historyNotSent()
{
    HistoryRouteForm f;
    QSignalSpy asked(&f, &HistoryRouteForm::makeQuery);
    f.setup(true, 4, "A");
    f.setup(true, 9, "B");
    f.notSent();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().first().toInt(), 9);
    // Object 9 was taken up by the first call, so nothing is held now and the form settles into
    // idle with the message.
    f.notSent();
    QVERIFY(!f.busy);
    QCOMPARE(f.waitLabel.text(), QStringLiteral("No link to the server"));
    QVERIFY(f.refreshTimer.isActive());
}

void tst_MonitoringForms::historyTabAndSelection()
{
    Rig r;
    QTabWidget journal;
    // The first page added to a QTabWidget becomes the current one, so the history page added next
    // starts out hidden.
    journal.addTab(new QWidget, "other");
    r.mon->JournalTab(&journal);
    QCOMPARE(journal.tabText(journal.indexOf(r.mon->history())), QStringLiteral("Oper.check state"));
    QStandardItem* a = r.object(12, nullptr);
    MobData m;
    m.time_unix = 1700000000;
    r.record(12, m);
    r.select(a); // tab hidden: only remembered
    QVERIFY(r.kernel.connection.of("Get_history_route").isEmpty());
    journal.setCurrentWidget(r.mon->history());
    const auto q = r.kernel.connection.of("Get_history_route");
    // The remembered selection goes out as one query when the tab becomes current, with no new
    // selection needed. The query holds nothing but the object id.
    QCOMPARE(q.size(), 1);
    QCOMPARE(q.first().receiver, QByteArray("Routewatch1"));
    QCOMPARE(q.first().data, v11([](QDataStream& s) { s << qint32(12); }));
    r.answer("Get_history_route", history(12, {{2, true, {"row"}}}));
    QCOMPARE(r.mon->history()->model.rowCount(), 1);
    // On a down link the query cannot leave: the form says so at once instead of waiting.
    r.kernel.connection.linkUp = false;
    r.mon->history()->queryButton.click();
    QVERIFY(!r.mon->history()->busy);
    QCOMPARE(r.mon->history()->waitLabel.text(), QStringLiteral("No link to the server"));
    r.kernel.connection.linkUp = true;
    journal.removeTab(journal.indexOf(r.mon->history())); // the journal keeps no claim on it
}

// Takes a search from typing to choosing a result: delayed request, answer, selection with and
// without auto close, and clearing the text.
void tst_MonitoringForms::searchFlow()
{
    Rig r;
    r.object(3, nullptr);
    QSignalSpy selected(&r.kernel.notifyer, &KernelNotifyer::OnSelectIdObjectSignal);
    r.mon->searchToggle()->trigger();
    QVERIFY(r.mon->searchWindow()->isVisible());
    r.mon->searchText()->setText("tr");
    r.mon->searchText()->setText("tru");
    QVERIFY(r.mon->searchDelay()->isActive()); // one request after the typing stops
    QCOMPARE(r.mon->searchDelay()->interval(), 300);
    QVERIFY(r.kernel.connection.of("Advanced_search").isEmpty());
    // The timer is stopped and its work called by hand. This saves the wait and keeps the timer
    // from sending a second request later, which would upset the counts.
    r.mon->searchDelay()->stop();
    r.mon->AdvancedSearchSlot();
    const auto q = r.kernel.connection.of("Advanced_search");
    QCOMPARE(q.size(), 1);
    QCOMPARE(q.first().data, v11([](QDataStream& s) { s << QStringLiteral("tru"); }));
    // The answer is a success flag, the number of hits and, for each hit, the object id, its name,
    // the text that matched, the name of the field and one further byte string. Columns 0 to 2
    // show the name, the match and the field name.
    r.answer("Advanced_search", v11([](QDataStream& s) {
                 s << true << qint32(2) << qint32(3) << QByteArray("Truck 3") << QByteArray("truck") << QString("Kind")
                   << QByteArray("kind") << qint32(4) << QByteArray("Van") << QByteArray("trunk") << QString("Note")
                   << QByteArray("note");
             }));
    QStandardItemModel* m = r.mon->searchResults();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(0, 0)->text(), QStringLiteral("Truck 3"));
    QCOMPARE(m->item(0, 1)->text(), QStringLiteral("truck"));
    QCOMPARE(m->item(0, 2)->text(), QStringLiteral("Kind"));
    QCOMPARE(r.mon->searchLabel()->text(), QStringLiteral("Result search"));
    QVERIFY(!r.mon->searchTable()->isHidden());
    // Without auto close the panel stays.
    r.mon->AdvancedSearchSelectSlot(m->index(1, 2));
    QCOMPARE(selected.size(), 1);
    // The id comes from the chosen row whichever column is clicked. Object 4 was never added to
    // the rig, so it can come from the answer alone.
    QCOMPARE(selected.last().first().toUInt(), 4u);
    QVERIFY(r.mon->searchWindow()->isVisible());
    r.mon->searchAutoClose()->setChecked(true);
    r.mon->AdvancedSearchSelectSlot(m->index(0, 0));
    QCOMPARE(selected.last().first().toUInt(), 3u);
    QVERIFY(!r.mon->searchWindow()->isVisible());
    // The toggle must follow the panel when the panel closes itself, or the next trigger would
    // uncheck it instead of opening the panel.
    QVERIFY(!r.mon->searchToggle()->isChecked());
    // Clearing the text removes the results without a request.
    r.mon->searchText()->setText("");
    r.mon->AdvancedSearchSlot();
    // The slot runs with an empty text: the rows go, and the request count stays at the 1 from
    // before.
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(r.kernel.connection.of("Advanced_search").size(), 1);
}

void tst_MonitoringForms::searchPanelGeometry_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("frame");
    // Centred: x = (1280 - 850) / 2 = 215, y = (800 - 500) / 2 = 150.
    QTest::newRow("results on 1280 x 800") << QSize(850, 500) << QRect(0, 0, 1280, 800) << QRect(215, 150, 850, 500);
    // x = (1280 - 400) / 2 = 440, y = (800 - 100) / 2 = 350.
    QTest::newRow("empty on 1280 x 800") << QSize(400, 100) << QRect(0, 0, 1280, 800) << QRect(440, 350, 400, 100);
    // The screen's own origin is added to the centred offset: x = 1280 + 215 = 1495.
    QTest::newRow("second screen right of the first")
        << QSize(850, 500) << QRect(1280, 0, 1280, 800) << QRect(1495, 150, 850, 500);
    // Wider than 800 x 600: cut to its width, y = (600 - 500) / 2 = 50.
    QTest::newRow("results on 800 x 600") << QSize(850, 500) << QRect(0, 0, 800, 600) << QRect(0, 50, 800, 500);
}

// Calls the placement calculation with made-up screens, so the results do not depend on the
// display the test runs on. QTEST compares with the "frame" column of the current row.
void tst_MonitoringForms::searchPanelGeometry()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, screen);
    QTEST(Monitoring::searchPanelGeometry(wanted, screen), "frame");
}

void tst_MonitoringForms::searchPanelStaysOnScreen()
{
    Rig r;
    r.mon->searchToggle()->trigger();
    r.answer("Advanced_search", v11([](QDataStream& s) {
                 s << true << qint32(1) << qint32(3) << QByteArray("Truck 3") << QByteArray("truck") << QString("Kind")
                   << QByteArray("kind");
             }));
    QWidget* panel = r.mon->searchWindow();
    // The available area leaves out space the desktop reserves, such as a task bar, so the panel
    // may not lie under it either.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(panel->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(panel->x()).arg(panel->y()).arg(panel->width()).arg(panel->height())));
    // As large as the screen lets it, up to 850 x 500 inside its frame.
    const int frame = panel->frameGeometry().width() - panel->width();
    // The limit applies to the window with its frame. With 2 pixels of frame on a 1280 wide screen
    // the expected width is 852; on an 800 wide screen it is 800.
    QCOMPARE(panel->frameGeometry().width(), qMin(850 + frame, screen.width()));
}

void tst_MonitoringForms::eventWindowShowsCallSignWhole()
{
    ObjectEventWindowA w(QDir::tempPath());
    MobData rec;
    rec.id = 7;
    rec.time_unix = 1700000000;
    const QString callSign = QStringLiteral("Ambulance 12-345-678"); // 20 characters
    QCOMPARE(callSign.size(), 20);
    w.SetEvent(callSign, rec, QStringLiteral("Alarm button pressed"));
    w.show();
    // Column widths and visual rectangles are measured below, and they are dependable only once
    // the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableView* list = w.eventTable();
    // QTableView makes sizeHintForColumn protected, while QAbstractItemView has it public, so the
    // call goes through a pointer to the base class.
    const QAbstractItemView* view = list;
    const QModelIndex sign = list->model()->index(0, 0), time = list->model()->index(0, 1);
    // Each column is as wide as its content asks, and lies inside the list.
    QVERIFY(list->columnWidth(0) >= view->sizeHintForColumn(0));
    QVERIFY(list->columnWidth(1) >= view->sizeHintForColumn(1));
    // A wide enough column could still be scrolled partly out of sight, so both cells must also
    // lie wholly inside the viewport.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(sign)));
    QVERIFY(list->viewport()->rect().contains(list->visualRect(time)));
    // A fixed-size window has equal minimum and maximum sizes, so a difference shows that it can
    // be resized.
    QVERIFY(w.minimumSize() != w.maximumSize()); // the operator may resize it
    w.close();
}

// Separates two answers without results. Success with a count of 0 is told in the panel's label
// and hides the table; a failure flag is followed by a message, which goes to the user as a
// question box.
void tst_MonitoringForms::searchErrorAndEmpty()
{
    Rig r;
    r.mon->searchToggle()->trigger();
    r.answer("Advanced_search", v11([](QDataStream& s) { s << true << qint32(0); }));
    QCOMPARE(r.mon->searchLabel()->text(), QStringLiteral("Nothing found"));
    QVERIFY(r.mon->searchTable()->isHidden());
    r.answer("Advanced_search", v11([](QDataStream& s) { s << false << QStringLiteral("relation missing"); }));
    QCOMPARE(prompter.asked, QStringList{"Advanced search error|relation missing"});
    QCOMPARE(r.mon->searchResults()->rowCount(), 0);
    r.mon->searchToggle()->trigger();
}

void tst_MonitoringForms::pickColour_data()
{
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QString>("text");
    // An opaque colour is written as lower-case #rrggbb. One with transparency is written as four
    // decimal numbers, alpha last, and a cancelled pick leaves the old text exactly as it was,
    // capitals included.
    QTest::newRow("opaque") << QColor(0x12, 0xAB, 0xEF) << "#12abef";
    QTest::newRow("half transparent") << QColor(10, 20, 30, 128) << "10, 20, 30, 128";
    QTest::newRow("cancelled") << QColor() << "#0000FF";
}

void tst_MonitoringForms::pickColour()
{
    QFETCH(QColor, picked);
    QFETCH(QString, text);
    Rig r;
    // The test owns the page. It is declared after the Rig and so is destroyed before it.
    std::unique_ptr<QWidget> page(r.mon->GetOptionWidget());
    QCOMPARE(r.mon->colourButtons().size(), 8);
    // Set before the click, because the click runs the picker to its end before it returns.
    prompter.colour = picked;
    r.mon->colourButtons().at(1)->click(); // "Motion", default "#0000FF"
    // The picker opens on the current colour, recorded with alpha first: "#0000FF" is opaque blue
    // and so becomes "#ff0000ff".
    QCOMPARE(prompter.asked.last(), QStringLiteral("colour|#ff0000ff"));
    QCOMPARE(r.mon->colourEdit(1)->text(), text);
    QCOMPARE(page->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively) != nullptr, true);
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_MonitoringForms)
#include "tst_monitoring_forms.moc"
