// The editors of the objects admin plug-in, headless: the stream forms they read and write
// (golden bytes worked out by hand from Qt's QDataStream version 11 forms), the card values by
// type, the group tree's numbering, and each editor driven through the stand-in panel.

#include "admin/Objectdesk/cardvalue.h"
#include "admin/Objectdesk/controldesc.h"
#include "admin/Objectdesk/dialoggetcontrols.h"
#include "admin/Objectdesk/dialoggetobjprops.h"
#include "admin/Objectdesk/grouptree.h"
#include "admin/Objectdesk/listusers.h"
#include "admin/Objectdesk/objectdesk.h"
#include "admin/Objectdesk/persconf4objects.h"
#include "admin/Objectdesk/sensexample.h"
#include "admin/Objectdesk/setupcontrols.h"
#include "admin/Objectdesk/setupgroups.h"
#include "admin/Objectdesk/setupobjcard.h"
#include "admin/Objectdesk/setupsensors.h"
#include "admin/framework/rate.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/objectcard.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <functional>

// Lets a CardsProperty travel in a QVariant, which the columns "stored" and "saved" of
// cardEdits_data need. The declaration has to stand at global scope and before its first use as a
// column type.
Q_DECLARE_METATYPE(CardsProperty)

namespace {

// fromHex skips characters that are no hex digits, so the golden texts below are free to group
// their digits by field with spaces.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The version is set before the filler runs, because the forms of dates, colours and pictures
// depend on it. The filler only writes fields, so each answer and each expected request in the
// tests gets the same version and byte order, high byte first for numbers.
QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

// A group keeps its id negated in IdRole: group 3 is stored as -3. Groups and objects share that
// role, and the sign tells them apart.
QStandardItem* groupItem(const QString& name, int id)
{
    auto* item = new QStandardItem(name);
    item->setData(-id, GroupTree::IdRole);
    return item;
}

// An object keeps its id as it is, above zero, in the role where a group has a negative one.
QStandardItem* objectItem(const QString& name, int id)
{
    auto* item = new QStandardItem(name);
    item->setData(id, GroupTree::IdRole);
    return item;
}

const QByteArray kServer = "Objectkeep1";

// Answers the colour dialog from a list as well.
class EditorPrompter : public AdminPrompter
{
public:
    // Colours are handed out from the front, one per dialog. With the list empty the answer is an
    // invalid QColor, which is what a cancelled colour dialog returns.
    QList<QColor> colours;
    QColor getColor(const QColor&, QWidget*, const QString& title) override
    {
        asked << title;
        return colours.isEmpty() ? QColor() : colours.takeFirst();
    }
};

QByteArray objectList(const QList<QPair<int, QString>>& objects)
{
    // The count, then id and name for each object. The name goes as a byte array of UTF-8 with its
    // length in front, not as a QString, which would go as UTF-16.
    return v11([&](QDataStream& s) {
        s << qint32(objects.size());
        for (const auto& o : objects)
            s << qint32(o.first) << o.second.toUtf8();
    });
}

// An objects-tree answer: objects (id, name), groups (id, name), links, memberships.
QByteArray treeAnswer(const QList<QPair<int, QString>>& objects, const QList<QPair<int, QString>>& groups,
                      const QList<QPair<int, int>>& links, const QList<QPair<int, int>>& members)
{
    // Four lists, each behind its own count. Every object carries a null picture and two invalid
    // colours, since the reader expects those fields even when there is nothing in them. A
    // membership is written group first: {1, 7} puts object 7 into group 1.
    return v11([&](QDataStream& s) {
        s << qint32(objects.size());
        for (const auto& o : objects)
            s << qint32(o.first) << o.second.toUtf8() << QImage() << QColor() << QColor();
        s << qint32(groups.size());
        for (const auto& g : groups)
            s << qint32(g.first) << g.second.toUtf8();
        s << qint32(links.size());
        for (const auto& l : links)
            s << qint32(l.first) << qint32(l.second);
        s << qint32(members.size());
        for (const auto& m : members)
            s << qint32(m.first) << qint32(m.second);
    });
}

// Four bytes, high byte first: 7 gives 00000007. It serves as the expected request for an object
// and, with 0, as an answer that holds no examples.
QByteArray int32(int v)
{
    return v11([&](QDataStream& s) { s << qint32(v); });
}

// The view index of the object row with this id.
QModelIndex objectRow(QTreeView* view, int id)
{
    // Looks through the top-level rows only and compares the id role of column 0. An id that is
    // not listed gives an invalid index, so a test has to use one of the ids in the answer it
    // delivered.
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, 0);
        if (i.data(Qt::UserRole + 10).toInt() == id)
            return i;
    }
    return QModelIndex();
}

// Builds a full row from the fields the tests vary; the description follows from the name, so two
// rows with different names also differ in it.
CardsProperty cardRow(int id, const QString& name, int type, const QByteArray& value, qint16 visible)
{
    CardsProperty p;
    p.Id = id;
    p.Name = name;
    p.Description = name + QStringLiteral(" caption");
    p.Type = type;
    p.Value = value;
    p.Visible = visible;
    return p;
}

// The middle Enum text is empty on purpose: a reader or writer that drops empty entries would
// shift "on" from place 2 to place 1, and the unchanged load and save would no longer match byte
// for byte.
SensorInfoX sensorRow(const QString& name, qint16 type, const QByteArray& rate = QByteArray())
{
    SensorInfoX s;
    s.Name = name;
    s.Measure = QStringLiteral("L");
    s.Quality = 2;
    s.Type = type;
    s.Vid = 'a';
    s.Enum = QStringList{QStringLiteral("off"), QStringLiteral(""), QStringLiteral("on")};
    s.Calculate = QStringLiteral("x");
    s.Rate = rate;
    return s;
}

// The cast assigns the sensor part of the example as a whole; the two permission flags are set
// afterwards, so nothing from the plain sensor row overwrites them.
SensExample sensorExample(qint16 type, bool mayEdit, bool mayDelete)
{
    SensExample e;
    static_cast<SensorInfoX&>(e) = sensorRow(QStringLiteral("example %1").arg(type), type);
    e.MayEdit = mayEdit;
    e.MayDelete = mayDelete;
    return e;
}

// The cast picks the stream form of the plain sensor, which leaves the flags out. They follow by
// hand, MayEdit before MayDelete, one byte each.
QByteArray sensorExamples(const QList<SensExample>& examples)
{
    return v11([&](QDataStream& s) {
        s << qint32(examples.size());
        for (const SensExample& e : examples)
            s << static_cast<const SensorInfoX&>(e) << e.MayEdit << e.MayDelete;
    });
}

// NumParams is taken from the list, so count and parameters agree in every command the tests send.
// Tests that want them to disagree write the bytes themselves.
ControlDesc commandRow(const QString& name, int operation, const QByteArray& execBy, const QList<ParamDesc>& params)
{
    ControlDesc c;
    c.cmd.Id = 40;
    c.cmd.Name = name;
    c.cmd.Description = name + QStringLiteral(" text");
    c.cmd.Operation = operation;
    c.cmd.ExecBy = execBy;
    c.cmd.NumParams = params.size();
    c.params = params;
    return c;
}

ParamDesc paramRow(const QByteArray& name, const QByteArray& value, int type, const QString& description = QString())
{
    ParamDesc p;
    p.Name = name;
    p.Value = value;
    p.Description = description;
    p.Type = type;
    p.Id = 70;
    return p;
}

// The object id comes first because an editor shows the rows only for the object now chosen. Each
// command then writes its own parameters behind itself.
QByteArray commandsAnswer(int objectId, const QList<ControlDesc>& rows)
{
    return v11([&](QDataStream& s) {
        s << qint32(objectId) << qint32(rows.size());
        for (const ControlDesc& c : rows)
            c.write(s);
    });
}

} // namespace

// Qt Test calls init before and cleanup after every test function, and for a function with a data
// table once per row. Each case therefore starts with a new panel, plug-in and prompter, and
// nothing done in one case is seen by the next. A slot with the ending _data fills the table of
// the slot named before that ending.
class TestObjectdeskEditors : public QObject
{
    Q_OBJECT

private slots:
    void recordForms_data();
    void recordForms();
    void cardValues_data();
    void cardValues();
    void cardUnedited_data();
    void cardUnedited();
    void visibleCodes_data();
    void visibleCodes();
    void groupNumbering_data();
    void groupNumbering();
    void groupCopyKeepsEmptyRoots();
    void exampleControls_data();
    void exampleControls();
    void calibratable_data();
    void calibratable();

    void init();
    void cleanup();

    void cardLoadSaveUnchanged();
    void cardEdits_data();
    void cardEdits();
    void cardPictureUnreadable();
    void cardAnswersOnlyFromOwnRequest();
    void cardLeftWithYesNotStored_data();
    void cardLeftWithYesNotStored();
    void sensorLoadSaveUnchanged();
    void sensorFixLevels_data();
    void sensorFixLevels();
    void sensorRenumberAndCalibration();
    void sensorRequiredDeleteAsks();
    void commandLoadSaveUnchanged();
    void commandOperationClamp_data();
    void commandOperationClamp();
    void commandParamsDialog_data();
    void commandParamsDialog();
    void commandPickerFilter_data();
    void commandPickerFilter();
    void groupTreeFromOwnAnswer();
    void groupEditsMarkChanged_data();
    void groupEditsMarkChanged();
    void groupSaveIgnoresFilter();
    void groupSaveCarriesTheLoadedVersion();
    void groupSecondSaveBeforeTheAnswer_data();
    void groupSecondSaveBeforeTheAnswer();
    void groupLeaveWithYesSendsTheTree_data();
    void groupLeaveWithYesSendsTheTree();
    void groupSaveNotDoneKeepsTheEdits_data();
    void groupSaveNotDoneKeepsTheEdits();
    void groupSaveBeforeTheTreeSendsNothing_data();
    void groupSaveBeforeTheTreeSendsNothing();
    void usersFillAndNewRow();
    void usersSaveRefusals_data();
    void usersSaveRefusals();
    void usersStoredChangeAndDelete();
    void usersEditsAfterTheSaveStay_data();
    void usersEditsAfterTheSaveStay();
    void usersReloadWhileAChangeIsHeld();
    void usersRefusedSaveKeepsRow_data();
    void usersRefusedSaveKeepsRow();
    void usersReopenKeepsRefusedRow_data();
    void usersReopenKeepsRefusedRow();
    void usersClosedWithYesNotStoredComesBack();
    void usersFindLine();
    void personalSetupOneAtATime();
    void titlesAndActions_data();
    void titlesAndActions();
    void addFromExamples();
    void commandCopyDeleteByName();

private:
    QByteArray answerTo(const QByteArray& command) const;
    // The rows of the last card save, checked to end in the version of the card loaded last.
    QByteArray savedCard() const;
    // The whole answer that cardWithRows delivered last. savedCard works out from it the version
    // that a save has to carry.
    QByteArray loadedCard;
    bool answer(const QByteArray& command, const QByteArray& data, const QByteArray& server = kServer);
    // Opens an object editor on kServer and answers its reload (objects 7 "car" and 9 "bus").
    template <typename Editor>
    Editor* openObjectEditor(Objectdesk::Editor which, const QByteArray& examples);
    SetupObjCard* cardWithRows(const QList<CardsProperty>& rows);
    SetupSensors* sensorsWithRows(const QList<SensExample>& examples, const QList<SensorInfoX>& rows);
    SetupControls* controlsWithRows(const QList<ControlDesc>& rows);
    ListUsers* usersWithRows();
    // Opens the group editor on the tree "full" holding object 7 and adds a group before it
    // (unsaved); null when the editor did not open or the tree did not arrive.
    SetupGroups* groupsWithNewGroup();

    // All three are made in init and deleted in cleanup. The tests answer the editors' requests
    // through panel and their dialogs through prompt.
    StandinPanel* panel = nullptr;
    Objectdesk* desk = nullptr;
    EditorPrompter* prompt = nullptr;
};

// --- stream forms ----------------------------------------------------------------------------------

void TestObjectdeskEditors::recordForms_data()
{
    // Each row pairs the bytes written by the code with bytes worked out by hand. The hand-made
    // side is what fixes the format; a pure write and read back would also pass if both directions
    // changed together.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("golden");

    // Name "n" (len 2, 006e), Description "" (len 0), Type 10, Value "ab" (len 2, 6162),
    // Visible 0xE9 carried sign-extended as -23 (ffe9), Id 7.
    CardsProperty p;
    p.Id = 7;
    p.Name = QStringLiteral("n");
    // An empty QString, not a null one: empty goes as length 00000000, while a null QString goes
    // as ffffffff. The other empty texts in these records are set for the same reason.
    p.Description = QStringLiteral("");
    p.Type = 10;
    p.Value = "ab";
    // 0xE9 is 233, and as a signed byte 233 - 256 = -23. Carried in 16 bits that is ffe9, not
    // 00e9.
    p.Visible = -23;
    QTest::newRow("card property, Visible sign-extended")
        << v11([&](QDataStream& s) { s << p; })
        << hex("00000002 006e  00000000  0000000a  00000002 6162  ffe9  00000007");

    // Id 5, Name "on", Operation 2 before Description "D", ExecBy "X", NumParams 1; then the
    // parameter: Name "p", Value "1", Description "", Type 2, Id 9.
    ControlDesc c;
    // Only the parameter list is filled; NumParams is not set here, yet the golden bytes hold a
    // count of 1 in front of the one parameter.
    c.cmd.Id = 5;
    c.cmd.Name = QStringLiteral("on");
    c.cmd.Operation = 2;
    c.cmd.Description = QStringLiteral("D");
    c.cmd.ExecBy = "X";
    ParamDesc q;
    q.Name = "p";
    q.Value = "1";
    q.Description = QStringLiteral("");
    q.Type = 2;
    q.Id = 9;
    c.params.append(q);
    QTest::newRow("command, Operation before Description, with its parameter")
        << v11([&](QDataStream& s) { c.write(s); })
        << hex("00000005  00000004 006f006e  00000002  00000002 0044  00000001 58  00000001"
               "00000001 70  00000001 31  00000000  00000002  00000009");

    // Enum ("a", "") as a count and texts, Measure "L", Name "F", Quality 3, Type 150 (0096),
    // Vid 'f' (0066), Calculate "", Rate 50 Hz -> 10 L low byte first (32000a00).
    SensorInfoX x;
    // Text lengths are counted in bytes of UTF-16, so "a" has length 2 and the bytes 0061. The
    // empty second entry still takes its four length bytes.
    x.Enum = QStringList{QStringLiteral("a"), QStringLiteral("")};
    x.Measure = QStringLiteral("L");
    x.Name = QStringLiteral("F");
    x.Quality = 3;
    x.Type = 150;
    x.Vid = 'f';
    x.Calculate = QStringLiteral("");
    x.Rate = hex("32000a00");
    x.MayEdit = true; // never streamed
    QTest::newRow("sensor with calibration, flags not streamed")
        << v11([&](QDataStream& s) { s << x; })
        << hex("00000002  00000002 0061  00000000  00000002 004c  00000002 0046  00000003  0096  0066"
               "00000000  00000004 32000a00");
}

void TestObjectdeskEditors::recordForms()
{
    // Both sides are compared as spaced hex text, so a failure prints readable bytes at the place
    // where they part.
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, golden);
    QCOMPARE(written.toHex(' '), golden.toHex(' '));
}

// --- card values -----------------------------------------------------------------------------------

void TestObjectdeskEditors::cardValues_data()
{
    // Each row is used in both directions: the bytes must decode to the content, and the content
    // must encode to the very same bytes.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("content");

    // Numbers are stored as decimal text and not in binary. That leaves a stored text such as
    // "0012" different from what the number 12 would encode to, which cardUnedited relies on.
    QTest::newRow("1 truth value: one byte") << 1 << hex("01") << QVariant(true);
    QTest::newRow("2 integer: decimal text") << 2 << QByteArray("-12") << QVariant(-12);
    QTest::newRow("2 integer beyond 100000") << 2 << QByteArray("2147483647") << QVariant(2147483647);
    QTest::newRow("6 real: C-locale text") << 6 << QByteArray("2.5") << QVariant(2.5);
    // "Жук": U+0416 U+0443 U+043A in UTF-8.
    QTest::newRow("10 text: UTF-8") << 10 << hex("d096 d183 d0ba") << QVariant(QStringLiteral("Жук"));
    // 2024-01-02: Julian day 2451545 (2000-01-01) + 8766 days (24 years, 6 of them leap) + 1
    // = 2460312 = 0x00258a98, as a quint32 in the version 11 form.
    QTest::newRow("14 date: Julian day") << 14 << hex("00258a98") << QVariant(QDate(2024, 1, 2));
    // 03:04:05 = 11045000 ms = 0x00a88888, then the spec byte: 2 is UTC in the version 11 form
    // (-1 local unknown, 0 standard, 1 daylight, 2 UTC).
    QTest::newRow("16 date and time: day, ms, spec")
        << 16 << hex("00258a98 00a88888 02")
        << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Spec 1 (RGB), then alpha, red, green, blue as 16-bit values and a 16-bit pad.
    QTest::newRow("67 colour: spec, four channels, pad")
        << 67 << hex("01 ffff ffff 0000 0000 0000") << QVariant(QColor(255, 0, 0));
    QTest::newRow("70 picture: null image is marker 0") << 70 << hex("00000000") << QVariant(QImage());
}

void TestObjectdeskEditors::cardValues()
{
    QFETCH(int, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, content);

    // The plain functions are checked first and the table cell after them, so a failure tells
    // whether the conversion or the way through the cell is at fault.
    QCOMPARE(CardValue::decode(type, bytes), content);
    QCOMPARE(CardValue::encode(type, content).toHex(' '), bytes.toHex(' '));

    QStandardItem cell;
    CardValue::fillCell(&cell, type, bytes);
    QCOMPARE(CardValue::cellContent(&cell, type), content);
    // Colours and pictures are shown as a decoration, for which the item has no text to edit, so
    // those cells refuse typing and change through a dialog. The other kinds are edited in the
    // cell itself.
    QCOMPARE(cell.isEditable(), !CardValue::isDecoration(type));
    QCOMPARE(CardValue::cellBytes(&cell, type).toHex(' '), bytes.toHex(' '));
}

// A save sends the stored bytes back unless the cell was changed: nothing the editor cannot show
// or shows rounded is rewritten.
void TestObjectdeskEditors::cardUnedited_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    // An invalid variant means that nobody touches the cell; the expected bytes are then the
    // stored ones, however odd they are.
    QTest::addColumn<QVariant>("edit");      // set as the cell's content, or invalid: untouched
    QTest::addColumn<QByteArray>("expected");

    // Read as a number, 0012 is 12 and would go back as "12". Since the cell was not edited, its
    // four stored characters have to come back instead.
    QTest::newRow("integer with leading zeros, untouched") << 2 << QByteArray("0012") << QVariant() << QByteArray("0012");
    QTest::newRow("integer that is no number, untouched") << 2 << QByteArray("abc") << QVariant() << QByteArray("abc");
    QTest::newRow("integer edited") << 2 << QByteArray("0012") << QVariant(13) << QByteArray("13");
    QTest::newRow("real 1.50 untouched") << 6 << QByteArray("1.50") << QVariant() << QByteArray("1.50");
    // 1/3 in the general format with 15 significant digits.
    QTest::newRow("real edited") << 6 << QByteArray("1.50") << QVariant(1.0 / 3) << QByteArray("0.333333333333333");
    QTest::newRow("unknown type keeps its bytes") << 99 << hex("00ff10") << QVariant() << hex("00ff10");
    // Editing a value of an unknown type replaces its raw bytes by the typed text in UTF-8: U+044F
    // becomes d1 8f.
    QTest::newRow("unknown type typed: UTF-8") << 99 << hex("00ff10") << QVariant(QStringLiteral("я")) << hex("d18f");
    QTest::newRow("damaged picture untouched") << 70 << hex("00000001 0102") << QVariant() << hex("00000001 0102");
    QTest::newRow("damaged colour untouched") << 67 << hex("01ff") << QVariant() << hex("01ff");
    // A damaged colour can still be replaced. Each 8-bit channel is widened to 16 bits, 255 to
    // ffff, in the order alpha, red, green, blue.
    QTest::newRow("colour edited") << 67 << hex("01ff") << QVariant(QColor(0, 0, 255))
                                   << hex("01 ffff 0000 0000 ffff 0000");
    // An empty stored value means that no date was ever set. Encoding the cell's content instead
    // of keeping the bytes would turn it into some date form.
    QTest::newRow("empty date untouched stays empty") << 14 << QByteArray() << QVariant() << QByteArray();
    QTest::newRow("truth value with no byte untouched") << 1 << QByteArray() << QVariant() << QByteArray();
}

void TestObjectdeskEditors::cardUnedited()
{
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, edit);
    QFETCH(QByteArray, expected);

    QStandardItem cell;
    // The cell is filled from the stored bytes first, and only then edited. The edit has to use
    // the role the type is shown in, DecorationRole for colours and pictures and EditRole for the
    // rest, since the content is read back from that role.
    CardValue::fillCell(&cell, type, stored);
    if (edit.isValid())
        cell.setData(edit, CardValue::isDecoration(type) ? Qt::DecorationRole : Qt::EditRole);
    QCOMPARE(CardValue::cellBytes(&cell, type).toHex(' '), expected.toHex(' '));
}

void TestObjectdeskEditors::visibleCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    // The code is one byte wide. U+00E9 is 233 and goes as 233 - 256 = -23, U+00FF as -1. U+0416
    // is 1046, does not fit a byte and becomes 0, the same code as an empty text.
    QTest::newRow("empty is 0") << QString() << 0;
    QTest::newRow("letter r") << QStringLiteral("r") << int('r');
    QTest::newRow("longer text keeps its first character") << QStringLiteral("fx") << int('f');
    QTest::newRow("0xE9 sign-extended") << QString(QChar(0xE9)) << -23;
    QTest::newRow("0xFF sign-extended") << QString(QChar(0xFF)) << -1;
    QTest::newRow("above 255 is 0") << QStringLiteral("Ж") << 0;
}

void TestObjectdeskEditors::visibleCodes()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(int(CardValue::visibleCode(text)), code);
    // Code 0 is left out of the way back: empty text and a character above 255 both give 0, so it
    // cannot be turned into the text it came from.
    if (code != 0)
        QCOMPARE(QString(CardValue::visibleChar(qint16(code))), text.left(1));
}

// --- group tree ------------------------------------------------------------------------------------

void TestObjectdeskEditors::groupNumbering_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("golden");

    {
        // G holding S holding object 7: G = 2, (1, 0, "G"), (2, 1, "S"), M = 1, (2, 7).
        QStandardItemModel m;
        // The items carry the ids 3 and 9, but the request holds 1 and 2. A save numbers the
        // groups anew in the order they are visited, so the stored ids play no part in it.
        QStandardItem* g = groupItem(QStringLiteral("G"), 3);
        QStandardItem* s = groupItem(QStringLiteral("S"), 9);
        s->appendRow(objectItem(QStringLiteral("car"), 7));
        g->appendRow(s);
        m.appendRow(g);
        QTest::newRow("group, subgroup, object")
            << GroupTree::saveRequest(&m)
            << hex("00000002  00000001 00000000 00000001 47  00000002 00000001 00000001 53"
                   "00000001  00000002 00000007");
    }
    {
        QStandardItemModel m;
        // An empty tree is still a valid request of two zero counts. Sent to a server it would
        // describe a tree without groups, which is why the editor holds back a save before the
        // tree has arrived.
        QTest::newRow("empty tree") << GroupTree::saveRequest(&m) << hex("00000000 00000000");
    }
    {
        // A(B, C), D(E, F): A 1, B 2, C 3, D 4, E 5, F 6; parents 0, 1, 1, 0, 4, 4.
        QStandardItemModel m;
        // Pre-order means that a group gets its number before its children and all its descendants
        // before its next sibling. D therefore is 4, after B and C, and E and F name 4 as their
        // parent. Parent 0 marks a root group.
        QStandardItem* a = groupItem(QStringLiteral("A"), 1);
        a->appendRow(groupItem(QStringLiteral("B"), 2));
        a->appendRow(groupItem(QStringLiteral("C"), 3));
        QStandardItem* d = groupItem(QStringLiteral("D"), 4);
        d->appendRow(groupItem(QStringLiteral("E"), 5));
        d->appendRow(groupItem(QStringLiteral("F"), 6));
        m.appendRow(a);
        m.appendRow(d);
        QTest::newRow("two groups of two, pre-order")
            << GroupTree::saveRequest(&m)
            << hex("00000006"
                   "00000001 00000000 00000001 41  00000002 00000001 00000001 42  00000003 00000001 00000001 43"
                   "00000004 00000000 00000001 44  00000005 00000004 00000001 45  00000006 00000004 00000001 46"
                   "00000000");
    }
    {
        // Object 5 twice under G is written once; under a second group H once more.
        QStandardItemModel m;
        // Memberships are made unique per group and not over the whole tree: (1, 5) is written
        // once although x stands twice under G, and (2, 5) is kept because H is another group.
        QStandardItem* g = groupItem(QStringLiteral("G"), 1);
        g->appendRow(objectItem(QStringLiteral("x"), 5));
        g->appendRow(objectItem(QStringLiteral("x"), 5));
        QStandardItem* h = groupItem(QStringLiteral("H"), 2);
        h->appendRow(objectItem(QStringLiteral("x"), 5));
        m.appendRow(g);
        m.appendRow(h);
        QTest::newRow("object twice in a group, once in another")
            << GroupTree::saveRequest(&m)
            << hex("00000002  00000001 00000000 00000001 47  00000002 00000000 00000001 48"
                   "00000002  00000001 00000005  00000002 00000005");
    }
    {
        // A group named in Cyrillic travels as UTF-8: "Ж" = d0 96.
        QStandardItemModel m;
        // The name length counts bytes and not characters: one Cyrillic letter has length 2.
        m.appendRow(groupItem(QStringLiteral("Ж"), 1));
        QTest::newRow("name in UTF-8") << GroupTree::saveRequest(&m)
                                       << hex("00000001  00000001 00000000 00000002 d096  00000000");
    }
}

void TestObjectdeskEditors::groupNumbering()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, golden);
    QCOMPARE(request.toHex(' '), golden.toHex(' '));
}

void TestObjectdeskEditors::groupCopyKeepsEmptyRoots()
{
    // Three kinds of root rows: a group with an object, a group without members, and an object
    // outside any group. Only the first two belong into the copy.
    QStandardItemModel tree;
    QStandardItem* full = groupItem(QStringLiteral("full"), 1);
    full->appendRow(objectItem(QStringLiteral("car"), 7));
    tree.appendRow(full);
    tree.appendRow(groupItem(QStringLiteral("empty"), 2));
    tree.appendRow(objectItem(QStringLiteral("loose"), 8));

    QStandardItemModel copy;
    GroupTree::copyGroups(&tree, &copy);
    // The loose object 8 is left out and the empty group is kept. A copy that recognised groups by
    // their children would lose "empty", and the next save would then remove it from the server.
    QCOMPARE(copy.rowCount(), 2);
    QCOMPARE(copy.item(0)->text(), QStringLiteral("full"));
    QCOMPARE(copy.item(0)->rowCount(), 1);
    // Group names can be changed in place in the copy, whatever the source tree allows.
    QVERIFY(copy.item(0)->isEditable());
    QCOMPARE(copy.item(1)->text(), QStringLiteral("empty"));
    // The save then keeps the empty root group: (1, 0, "full"), (2, 0, "empty"), (1, 7).
    QCOMPARE(GroupTree::saveRequest(&copy).toHex(' '),
             hex("00000002  00000001 00000000 00000004 66756c6c  00000002 00000000 00000005 656d707479"
                 "00000001  00000001 00000007")
                 .toHex(' '));
}

// --- examples --------------------------------------------------------------------------------------

void TestObjectdeskEditors::exampleControls_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("expected"); // description/params/hardware per example

    // Writes one example as the server sends it: the command, its parameter list with the count in
    // front, then the hardware type. The parameters get the names p0, p1 and so on.
    auto group = [](QDataStream& s, const QString& desc, int params, const QString& hardware) {
        CmdDesc c;
        c.Name = desc;
        c.Description = desc;
        c.Operation = 2;
        QList<ParamDesc> list;
        for (int i = 0; i < params; ++i) {
            ParamDesc p;
            p.Name = QByteArray("p") + QByteArray::number(i);
            p.Type = 10;
            list.append(p);
        }
        c.NumParams = params;
        s << c << list << hardware;
    };
    // R = 0 + 1 (no parameters counts once) ... 1 + 2 + 3 = 6 rows give three examples.
    QTest::newRow("R 6 for 0, 2 and 3 parameters")
        << v11([&](QDataStream& s) {
               // The leading number counts table rows and not examples. A command without
               // parameters takes one row, one with two takes two, and so on: 1 + 2 + 3 = 6 rows
               // for three examples. Taking 6 as the number of examples would read past the end.
               s << qint32(6);
               group(s, QStringLiteral("a"), 0, QStringLiteral("MK-3"));
               group(s, QStringLiteral("b"), 2, QStringLiteral("MK-3"));
               group(s, QStringLiteral("c"), 3, QStringLiteral("KVB-1"));
           })
        << QStringList{QStringLiteral("a/0/MK-3"), QStringLiteral("b/2/MK-3"), QStringLiteral("c/3/KVB-1")};
    // With no rows announced the reader stops before it tries to read a first command.
    QTest::newRow("R 0 is no examples") << v11([](QDataStream& s) { s << qint32(0); }) << QStringList();
    QTest::newRow("R beyond the groups sent stops at the end")
        << v11([&](QDataStream& s) {
               // 100000 rows are announced and only one example follows. The reader has to stop at
               // the end of the bytes and return the one it got, without adding empty examples.
               s << qint32(100000);
               group(s, QStringLiteral("a"), 1, QStringLiteral("X"));
           })
        << QStringList{QStringLiteral("a/1/X")};
    QTest::newRow("parameter count beyond the bytes")
        << v11([&](QDataStream& s) {
               // The second command is followed by a parameter count of 2147483647 and nothing
               // else. The example cut short is dropped and the complete one before it is kept.
               s << qint32(5);
               group(s, QStringLiteral("a"), 0, QStringLiteral("X"));
               CmdDesc c;
               s << c << quint32(0x7fffffff);
           })
        << QStringList{QStringLiteral("a/0/X")};
}

void TestObjectdeskEditors::exampleControls()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, expected);
    QDataStream in(answer);
    // Set to the version used for writing, before anything is read.
    in.setVersion(QDataStream::Qt_4_5);
    QStringList got;
    // Each example is folded into description/parameter count/hardware, so that one list
    // comparison covers number, order and content.
    for (const ControlDesc& c : ControlDesc::readExamples(in))
        got.append(QStringLiteral("%1/%2/%3").arg(c.cmd.Description).arg(c.params.size()).arg(c.hardware));
    QCOMPARE(got, expected);
}

void TestObjectdeskEditors::calibratable_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("takesTable");

    // The numbers behind 406 and 662 are 256 + 150 and 512 + 150, and -106 is 150 - 256. All three
    // share their low byte with 150, so a test on a number cut to one byte would wrongly offer
    // them a calibration table.
    QTest::newRow("150 fuel level") << 150 << true;
    QTest::newRow("174 last of the list") << 174 << true;
    QTest::newRow("149 not listed") << 149 << false;
    QTest::newRow("406 has 150 as low byte") << 406 << false;
    QTest::newRow("662 has 150 as low byte") << 662 << false;
    QTest::newRow("-106 is 150 as a signed byte") << -106 << false;
}

void TestObjectdeskEditors::calibratable()
{
    QFETCH(int, number);
    QFETCH(bool, takesTable);
    QCOMPARE(SensExample::calibratable(number), takesTable);
}

// --- fixture ---------------------------------------------------------------------------------------

void TestObjectdeskEditors::init()
{
    // The prompter exists before the panel and the plug-in, so that any dialog they raise is
    // already answered by the test. The main window is shown because a docked editor counts as
    // visible only while its window is, and several tests check isVisible.
    prompt = new EditorPrompter;
    panel = new StandinPanel;
    panel->MainWindow()->show();
    desk = new Objectdesk;
    desk->SetKernelInterface(panel);
}

void TestObjectdeskEditors::cleanup()
{
    // Deleted in the reverse order of init: the plug-in before the panel it was given as its
    // kernel, and the prompter last, after everything that could still ask through it.
    delete desk;
    desk = nullptr;
    delete panel; // its window takes the docked editors with it
    panel = nullptr;
    delete prompt;
    prompt = nullptr;
}

QByteArray TestObjectdeskEditors::savedCard() const
{
    // The rows, then the version of the card they were loaded from.
    const QByteArray sent = answerTo("Save_object_card_v2");
    // The save ends in the version as a byte array: 4 bytes of length and 32 bytes of content,
    // hence 36. right() returns the whole text when it is shorter, so the size is checked as well.
    // On a missing or different version a marker text is returned, which makes the caller's
    // comparison fail with a readable reason; otherwise the rows in front of the version are
    // returned.
    QByteArray version;
    QDataStream tail(sent.right(36));
    tail >> version;
    if (sent.size() < 36 || version != ObjectCard::version(loadedCard))
        return QByteArray("<no version of the loaded card>");
    return sent.left(sent.size() - 36);
}

QByteArray TestObjectdeskEditors::answerTo(const QByteArray& command) const
{
    // The last request of that name counts, since a reload or a second save may have sent it
    // before. The marker text for a command never sent makes a byte comparison fail in plain words
    // instead of on an empty array.
    const QList<SentCommand> sent = panel->sentOf(command);
    return sent.isEmpty() ? QByteArray("<not sent>") : sent.last().data;
}

bool TestObjectdeskEditors::answer(const QByteArray& command, const QByteArray& data, const QByteArray& server)
{
    // The result of the delivery is passed on. Tests that depend on the answer reaching an editor
    // check it; the helpers that answer more than one editor may have asked for leave it
    // unchecked.
    return panel->deliver(server, command, data);
}

template <typename Editor>
Editor* TestObjectdeskEditors::openObjectEditor(Objectdesk::Editor which, const QByteArray& examples)
{
    // Opening sends the editor's requests, and the answers follow at once. They cover what the
    // card, sensor and command editors ask for; each editor names its examples request
    // differently, so that one is found in the sent list by its common beginning. The examples go
    // in before the object list, and so before any row is chosen. Null when the editor is not of
    // the expected class.
    desk->open(which, kServer);
    auto* e = qobject_cast<Editor*>(desk->editor(which));
    if (!e)
        return nullptr;
    const QList<QPair<int, QString>> objects{{7, QStringLiteral("car")}, {9, QStringLiteral("bus")}};
    answer("Get_full_objects_tree", treeAnswer(objects, {}, {}, {}));
    answer("Get_template_list_v2", objectList({{-1, QStringLiteral("GTx0")}}));
    for (const SentCommand& c : panel->sent) {
        if (c.command.startsWith("Get_example_"))
            answer(c.command, examples);
    }
    answer("Get_objects", objectList(objects));
    return e;
}

SetupObjCard* TestObjectdeskEditors::cardWithRows(const QList<CardsProperty>& rows)
{
    // Clicking object 7 asks for its card. The request is checked before it is answered, because
    // rows for another object would not be shown. loadedCard is set before the delivery and stays
    // the reference for savedCard until the next card is loaded.
    auto* e = openObjectEditor<SetupObjCard>(Objectdesk::CardEditor, int32(0));
    if (!e)
        return nullptr;
    e->OnClickedObj(objectRow(e->objectView(), 7));
    if (answerTo("Get_object_card_v2") != int32(7))
        return nullptr;
    loadedCard = v11([&](QDataStream& s) {
        s << qint32(7) << qint32(rows.size());
        for (const CardsProperty& p : rows)
            s << p;
    });
    answer("Get_object_card_v2", loadedCard);
    return e;
}

SetupSensors* TestObjectdeskEditors::sensorsWithRows(const QList<SensExample>& examples, const QList<SensorInfoX>& rows)
{
    // The examples are delivered while the editor opens, before the rows: a row's editability
    // comes from the example with its number, so it has to be known when the row is filled.
    auto* e = openObjectEditor<SetupSensors>(Objectdesk::SensorEditor, sensorExamples(examples));
    if (!e)
        return nullptr;
    e->OnClickedObj(objectRow(e->objectView(), 7));
    answer("Get_sensors_v2", v11([&](QDataStream& s) {
               s << qint32(7) << qint32(rows.size());
               for (const SensorInfoX& x : rows)
                   s << x;
           }));
    return e;
}

SetupControls* TestObjectdeskEditors::controlsWithRows(const QList<ControlDesc>& rows)
{
    // The examples answer is a single zero, which is enough for tests that work on the object's
    // own commands only.
    auto* e = openObjectEditor<SetupControls>(Objectdesk::ControlEditor, int32(0));
    if (!e)
        return nullptr;
    e->OnClickedObj(objectRow(e->objectView(), 7));
    answer("Get_command_desc_v2", commandsAnswer(7, rows));
    return e;
}

// --- card editor -----------------------------------------------------------------------------------

namespace {

// A card is saved only with its name row.
const CardsProperty kNameRow = cardRow(99, QStringLiteral("name"), 10, "car", 't');

// One row for each value type, and with them the values that a careless round trip would rewrite:
// 0012, text that is no number, 1.50, an unknown type and an empty date. The codes 0 and -23 do
// the same for Visible. The list has its own name row, so the common one is not added.
QList<CardsProperty> everyKindOfCard()
{
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    return {cardRow(11, QStringLiteral("is_own"), 1, hex("01"), 'r'),
            cardRow(12, QStringLiteral("sr_rashod"), 2, "0012", 'f'),
            cardRow(13, QStringLiteral("odd"), 2, "abc", 0),
            cardRow(14, QStringLiteral("winter"), 6, "1.50", -23),
            cardRow(15, QStringLiteral("name"), 10, QStringLiteral("Жук").toUtf8(), 't'),
            cardRow(16, QStringLiteral("since"), 14, hex("00258a98"), 't'),
            cardRow(17, QStringLiteral("seen"), 16, hex("00258a98 00a88888 02"), 't'),
            cardRow(18, QStringLiteral("color"), 67, hex("01 ffff ffff 0000 0000 0000"), 't'),
            cardRow(19, QStringLiteral("pic"), 70, CardValue::encode(70, dot), 't'),
            cardRow(20, QStringLiteral("blob"), 99, hex("00ff10"), 't'),
            cardRow(21, QStringLiteral("empty date"), 14, QByteArray(), 't')};
}

} // namespace

// Loading and saving an unedited card sends back the very bytes it was read from: the save
// request (id, count, rows) is the card answer itself, Ids included.
void TestObjectdeskEditors::cardLoadSaveUnchanged()
{
    const QList<CardsProperty> rows = everyKindOfCard();
    SetupObjCard* e = cardWithRows(rows);
    QVERIFY(e);
    QCOMPARE(e->propertyModel()->rowCount(), rows.size());
    // Filling the table sets its cells just as an edit does. The flag must still be clear
    // afterwards, or leaving an untouched card would ask whether to save it.
    QVERIFY(!e->properiesChanged());
    e->saveProperties();
    // Built from the same rows as the answer, so any Id, order or value altered between loading
    // and saving shows up as a difference.
    const QByteArray expected = v11([&](QDataStream& s) {
        s << qint32(7) << qint32(rows.size());
        for (const CardsProperty& p : rows)
            s << p;
    });
    QCOMPARE(savedCard().toHex(' '), expected.toHex(' '));
}

void TestObjectdeskEditors::cardEdits_data()
{
    QTest::addColumn<CardsProperty>("stored");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<CardsProperty>("saved");

    const CardsProperty text = cardRow(3, QStringLiteral("n"), 10, "old", 'r');
    // Takes the row by value and returns the changed copy, so each case states only the field that
    // differs from the stored row and leaves "text", "date" and "number" as they are for the next
    // case.
    auto with = [](CardsProperty p, const std::function<void(CardsProperty&)>& change) {
        change(p);
        return p;
    };
    // Column 4 is the Visible cell, 2 the value and 0 the name. What is typed there is text, while
    // the request carries the 16-bit code, -23 for U+00E9.
    QTest::newRow("Visible typed as e-acute goes as -23")
        << text << 4 << QVariant(QString(QChar(0xE9))) << with(text, [](CardsProperty& p) { p.Visible = -23; });
    QTest::newRow("Visible emptied goes as 0")
        << text << 4 << QVariant(QString()) << with(text, [](CardsProperty& p) { p.Visible = 0; });
    QTest::newRow("Visible longer text keeps its first character")
        << text << 4 << QVariant(QStringLiteral("fr")) << with(text, [](CardsProperty& p) { p.Visible = 'f'; });
    QTest::newRow("Visible above 255 goes as 0")
        << text << 4 << QVariant(QStringLiteral("Ж")) << with(text, [](CardsProperty& p) { p.Visible = 0; });
    QTest::newRow("text value typed goes as UTF-8")
        << text << 2 << QVariant(QStringLiteral("Жук"))
        << with(text, [](CardsProperty& p) { p.Value = hex("d096 d183 d0ba"); });
    QTest::newRow("name edited")
        << text << 0 << QVariant(QStringLiteral("gos_znak"))
        << with(text, [](CardsProperty& p) { p.Name = QStringLiteral("gos_znak"); });
    // Stored with no bytes at all. Once a date is set, the value goes in the four-byte stream form
    // and no longer as an empty array.
    const CardsProperty date = cardRow(4, QStringLiteral("since"), 14, QByteArray(), 't');
    // 2024-01-02 is Julian day 2460312 (see cardValues).
    QTest::newRow("empty date set goes in stream form")
        << date << 2 << QVariant(QDate(2024, 1, 2)) << with(date, [](CardsProperty& p) { p.Value = hex("00258a98"); });
    const CardsProperty number = cardRow(5, QStringLiteral("sr_rashod"), 2, "0012", 't');
    // The new value is above 100000 and replaces the text 0012 completely, without the leading
    // zeros or a limit on its size.
    QTest::newRow("integer set above 100000 goes whole")
        << number << 2 << QVariant(250000) << with(number, [](CardsProperty& p) { p.Value = "250000"; });
}

void TestObjectdeskEditors::cardEdits()
{
    QFETCH(CardsProperty, stored);
    QFETCH(int, column);
    QFETCH(QVariant, typed);
    QFETCH(CardsProperty, saved);

    // The edited row is row 0; the name row behind it is there because a card without one is not
    // saved. It has to arrive unchanged, which shows that an edit touches its own row only.
    SetupObjCard* e = cardWithRows({stored, kNameRow});
    QVERIFY(e);
    e->propertyModel()->item(0, column)->setData(typed, Qt::EditRole);
    // The flag is raised by the change of the item itself, without any call from the test.
    QVERIFY(e->properiesChanged());
    e->saveProperties();
    const QByteArray expected = v11([&](QDataStream& s) { s << qint32(7) << qint32(2) << saved << kNameRow; });
    QCOMPARE(savedCard().toHex(' '), expected.toHex(' '));
}

// A picture file that cannot be read keeps the old picture and says so; a readable one replaces it.
void TestObjectdeskEditors::cardPictureUnreadable()
{
    // The stored picture is 1 by 1 and the replacement below 2 by 2, so the size alone tells which
    // of them the cell holds.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    const CardsProperty pic = cardRow(19, QStringLiteral("pic"), 70, CardValue::encode(70, dot), 't');
    SetupObjCard* e = cardWithRows({pic, kNameRow});
    QVERIFY(e);
    const QModelIndex cell = e->propertyModel()->index(0, SetupObjCard::ColValue);

    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // The prompter hands out this path when the editor asks for a file. The content written above
    // is no picture format, so loading it fails.
    prompt->files = QStringList{damaged};
    e->OnEditProperty(cell);
    QCOMPARE(prompt->warned.size(), 1);
    QVERIFY(prompt->warned.first().contains(damaged));
    // The request has to hold the old picture's exact bytes. An editor that stored the failed load
    // would send a null image and lose the picture.
    e->saveProperties();
    QCOMPARE(savedCard(), v11([&](QDataStream& s) { s << qint32(7) << qint32(2) << pic << kNameRow; }));
    // Stored, so that the next save of the card below does not wait for this answer.
    QVERIFY(answer("Save_object_card_v2", v11([](QDataStream& s) { s << qint32(7) << QStringLiteral(""); })));

    QImage blue(2, 2, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QVERIFY(blue.save(good));
    prompt->files = QStringList{good};
    e->OnEditProperty(cell);
    QCOMPARE(e->propertyModel()->itemFromIndex(cell)->data(Qt::DecorationRole).value<QImage>().size(), QSize(2, 2));
    // Still one warning, the one for the damaged file: the readable file adds none.
    QCOMPARE(prompt->warned.size(), 1);

    // Colours come from the colour dialog; a cancelled one changes nothing.
    SetupObjCard* c = cardWithRows({cardRow(18, QStringLiteral("color"), 67, hex("01 ffff ffff 0000 0000 0000"), 't'), kNameRow});
    QVERIFY(c);
    const QModelIndex colour = c->propertyModel()->index(0, SetupObjCard::ColValue);
    // The list of colours is empty here, so the dialog returns an invalid colour, and the cell
    // stays red. The next call gets blue and replaces it.
    c->OnEditProperty(colour);
    QCOMPARE(colour.data(Qt::DecorationRole).value<QColor>(), QColor(255, 0, 0));
    prompt->colours = {QColor(0, 0, 255)};
    c->OnEditProperty(colour);
    c->saveProperties();
    QCOMPARE(savedCard(),
             v11([&](QDataStream& s) {
                 // Blue in the stream form is alpha ffff, red 0000, green 0000, blue ffff and the
                 // pad 0000. Name, type and Visible of the row stay as loaded.
                 s << qint32(7) << qint32(2)
                   << cardRow(18, QStringLiteral("color"), 67, hex("01 ffff 0000 0000 ffff 0000"), 't') << kNameRow;
             }));
}

void TestObjectdeskEditors::cardLeftWithYesNotStored_data()
{
    // "leave" is the way out of the editor and "outcome" what becomes of the save it sends. "kept"
    // expects the edits back on show and marked unsaved.
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("warned");
    QTest::addColumn<bool>("kept"); // the edits are on show, marked unsaved

    const QString stopped = QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.");
    QTest::newRow("closed, server not running: back with the edits")
        << QStringLiteral("close") << QStringLiteral("stopped") << QStringList{stopped} << true;
    QTest::newRow("closed, refused: back with the edits")
        << QStringLiteral("close") << QStringLiteral("refused")
        << QStringList{QStringLiteral("Object 7 was not saved: the card was changed by someone else since it was loaded")}
        << true;
    QTest::newRow("closed, stored: stays closed") << QStringLiteral("close") << QStringLiteral("stored") << QStringList()
                                                  << false;
    // Opening the editor again starts it afresh, so after a failed save there are no edits to
    // bring back; the warning is all that remains of it.
    QTest::newRow("reopened, server not running: told") << QStringLiteral("reopen") << QStringLiteral("stopped")
                                                        << QStringList{stopped} << false;
}

// Yes to the question on leaving an edited card sends it; when the card is not stored (its server
// is not running, or it refuses the save) the administrator is told, and a closed editor comes
// back with the edits, marked unsaved.
void TestObjectdeskEditors::cardLeftWithYesNotStored()
{
    QFETCH(QString, leave);
    QFETCH(QString, outcome);
    QFETCH(QStringList, warned);
    QFETCH(bool, kept);

    SetupObjCard* e = cardWithRows({cardRow(3, QStringLiteral("n"), 10, "old", 'r'), kNameRow});
    QVERIFY(e);
    // Column 2 of row 0 is the value. The text typed here is looked for again at the end, when the
    // edits are expected to come back.
    e->propertyModel()->item(0, 2)->setData(QStringLiteral("edited"), Qt::EditRole);
    QVERIFY(e->properiesChanged());
    // Clears the record of requests sent while loading, so that the counts below start from zero.
    panel->clear();
    prompt->buttons = {QMessageBox::Yes};
    if (leave == QLatin1String("close")) {
        QVERIFY(e->close());
        // The editor closes at once after Yes, while the save is still unanswered. Whether it
        // shows again is decided only by the answer delivered below.
        QVERIFY(!e->isVisible());
    } else {
        desk->open(Objectdesk::CardEditor, kServer);
    }
    QCOMPARE(prompt->asked.size(), 1);
    QCOMPARE(panel->sentOf("Save_object_card_v2").size(), 1);
    if (outcome == QLatin1String("stopped")) {
        QVERIFY(panel->notDelivered(kServer, "Save_object_card_v2"));
    } else {
        // An empty reason means stored; any other text is the refusal shown to the administrator.
        // The answer holds the object id, the reason and a 32-byte version.
        const QString why = outcome == QLatin1String("stored")
            ? QStringLiteral("")
            : QStringLiteral("the card was changed by someone else since it was loaded");
        QVERIFY(answer("Save_object_card_v2", v11([&](QDataStream& s) { s << qint32(7) << why << QByteArray(32, 'S'); })));
    }
    QCOMPARE(prompt->warned, warned);
    // Whatever the outcome, the save no longer counts as waiting. A request left outstanding here
    // would hold back the next save of the card.
    QCOMPARE(e->outstanding("Save_object_card_v2"), 0);
    // A reopened editor is visible in any case; a closed one only when its edits came back.
    QCOMPARE(e->isVisible(), kept || leave == QLatin1String("reopen"));
    QCOMPARE(e->properiesChanged(), kept);
    if (kept)
        QCOMPARE(e->propertyModel()->item(0, 2)->data(Qt::EditRole).toString(), QStringLiteral("edited"));
}

// A properties answer reaches the table only from the editor's own server, while it waits for
// it, and for the object now chosen.
void TestObjectdeskEditors::cardAnswersOnlyFromOwnRequest()
{
    SetupObjCard* e = cardWithRows({cardRow(3, QStringLiteral("name"), 10, "car", 't')});
    QVERIFY(e);
    // 9 then 7 chosen quickly: two requests out, 7 current.
    e->OnClickedObj(objectRow(e->objectView(), 9));
    e->OnClickedObj(objectRow(e->objectView(), 7));
    // One request from cardWithRows and one for each of the two clicks above. Two answers are
    // therefore due for the current server, and the one for object 9 is already out of date.
    QCOMPARE(panel->sentOf("Get_object_card_v2").size(), 3);
    auto card = [](int id, const QByteArray& name) {
        return v11([&](QDataStream& s) { s << qint32(id) << qint32(1) << cardRow(4, QStringLiteral("name"), 10, name, 't'); });
    };
    QByteArray server2 = "Objectkeep2";
    QByteArray own = kServer;
    QByteArray command = "Get_object_card_v2";
    QByteArray foreign = card(7, "other server");
    // Handed to the plug-in directly instead of through the panel, so that the plug-in itself has
    // to tell which answers are its own. The foreign answer even names object 7, so only the
    // server's name shows that it does not belong here.
    desk->AnswerFromServer(server2, command, foreign);
    QByteArray stale = card(9, "bus");
    // Right server and right command, but the rows are those of 9 while 7 is chosen. The id at the
    // front of the answer is what gives it away.
    desk->AnswerFromServer(own, command, stale);
    // Neither shows: the pane stays empty and closed until 7's own rows come.
    QCOMPARE(e->propertyModel()->rowCount(), 0);
    // The pane stays closed while no rows are in it. Otherwise an edit made now would be applied
    // to an empty table and lost with the next answer.
    QVERIFY(!e->propertyView()->isEnabled());
    QByteArray right = card(7, "car again");
    desk->AnswerFromServer(own, command, right);
    QCOMPARE(e->propertyModel()->rowCount(), 1);
    QCOMPARE(e->propertyModel()->item(0, SetupObjCard::ColValue)->text(), QStringLiteral("car again"));
    // Nothing outstanding any more: a late answer changes nothing.
    QByteArray late = card(7, "late");
    // The object, server and command all fit, but no request is open any more. Taking it would
    // overwrite whatever the administrator had edited since the rows came.
    desk->AnswerFromServer(own, command, late);
    QCOMPARE(e->propertyModel()->item(0, SetupObjCard::ColValue)->text(), QStringLiteral("car again"));
}

// --- sensor editor ---------------------------------------------------------------------------------

void TestObjectdeskEditors::sensorLoadSaveUnchanged()
{
    // Picks values that are easily lost: a number above 255, a kind letter carried as -23, and an
    // Enum of three empty texts, which must not shrink to an empty list.
    SensorInfoX odd = sensorRow(QStringLiteral("odd kind"), 406);
    odd.Vid = -23; // 0xE9, carried sign-extended
    odd.Enum = QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    // The first row has the calibration 50 to 10 and 100 to 20, written low byte first; the second
    // has none. Both forms have to pass unchanged.
    const QList<SensorInfoX> rows{sensorRow(QStringLiteral("fuel"), 150, hex("32000a00 64001400")),
                                  sensorRow(QStringLiteral("speed"), 12), odd};
    SetupSensors* e = sensorsWithRows({sensorExample(150, false, false)}, rows);
    QVERIFY(e);
    QCOMPARE(e->propertyModel()->rowCount(), 3);
    e->saveProperties();
    // The version is worked out over object id, count and rows together, the same bytes the editor
    // received. The save then repeats these bytes and adds the version with its length.
    const QByteArray loaded = v11([&](QDataStream& s) {
        s << qint32(7) << qint32(rows.size());
        for (const SensorInfoX& x : rows)
            s << x;
    });
    // The rows as they came, then the version they were loaded with.
    const QByteArray expected = loaded + v11([&](QDataStream& s) { s << ObjectCard::version(loaded); });
    QCOMPARE(answerTo("Save_sensors_v2").toHex(' '), expected.toHex(' '));
}

void TestObjectdeskEditors::sensorFixLevels_data()
{
    // The fix level works out as 2 for MayDelete plus 1 for MayEdit: both give 3, MayDelete alone
    // 2, MayEdit alone 1, neither 0. A number without an example counts as 3. From level 2 up the
    // row can be edited, and only at level 3 its number too.
    QTest::addColumn<bool>("example");
    QTest::addColumn<bool>("mayEdit");
    QTest::addColumn<bool>("mayDelete");
    QTest::addColumn<bool>("rowEditable");
    QTest::addColumn<bool>("numberEditable");

    QTest::newRow("no example: level 3") << false << false << false << true << true;
    QTest::newRow("MayEdit and MayDelete: level 3") << true << true << true << true << true;
    QTest::newRow("MayDelete only: level 2") << true << false << true << true << false;
    QTest::newRow("MayEdit only: level 1, required") << true << true << false << false << false;
    QTest::newRow("neither: level 0, required") << true << false << false << false << false;
}

void TestObjectdeskEditors::sensorFixLevels()
{
    QFETCH(bool, example);
    QFETCH(bool, mayEdit);
    QFETCH(bool, mayDelete);
    QFETCH(bool, rowEditable);
    QFETCH(bool, numberEditable);

    // The first example has number 1 and both permissions. It is there so that a lookup taking the
    // first example, and not the one numbered like the row, would report level 3 and fail the
    // protected cases.
    QList<SensExample> examples{sensorExample(1, true, true)};
    if (example)
        examples.append(sensorExample(20, mayEdit, mayDelete));
    SetupSensors* e = sensorsWithRows(examples, {sensorRow(QStringLiteral("s"), 20)});
    QVERIFY(e);
    QStandardItemModel* m = e->propertyModel();
    for (int c : {SetupSensors::ColName, SetupSensors::ColMeasure, SetupSensors::ColCalculate,
                  SetupSensors::ColQuality, SetupSensors::ColEnum})
        QCOMPARE(m->item(0, c)->isEditable(), rowEditable);
    QCOMPARE(m->item(0, SetupSensors::ColNumber)->isEditable(), numberEditable);
    // The kind letter and the calibration are not typed into their cells at any level, so both
    // refuse editing even where the rest of the row allows it.
    QVERIFY(!m->item(0, SetupSensors::ColKind)->isEditable());
    QVERIFY(!m->item(0, SetupSensors::ColRate)->isEditable());
}

void TestObjectdeskEditors::sensorRenumberAndCalibration()
{
    // Rows 12 and 406 have no example and are free. 151 has a calibration table of its own, and
    // 150 is protected by an example with neither permission.
    SetupSensors* e = sensorsWithRows({sensorExample(150, false, false)},
                                      {sensorRow(QStringLiteral("free"), 12), sensorRow(QStringLiteral("high"), 406),
                                       sensorRow(QStringLiteral("level"), 151, hex("0a000100"))});
    QVERIFY(e);
    QStandardItemModel* m = e->propertyModel();
    // Onto a protected example's number: the last accepted number comes back.
    m->item(0, SetupSensors::ColNumber)->setData(150, Qt::EditRole);
    // The cell went to 150 and back within one setData call: the change is seen, 150 is found to
    // be protected, and the number kept in AcceptedRole is put back.
    QCOMPARE(m->item(0, SetupSensors::ColNumber)->data(Qt::EditRole).toInt(), 12);
    m->item(0, SetupSensors::ColNumber)->setData(13, Qt::EditRole);
    // 13 has no example, so it is accepted and becomes the number to fall back to. A later refusal
    // would then restore 13 and not 12.
    QCOMPARE(m->item(0, SetupSensors::ColNumber)->data(SetupSensors::AcceptedRole).toInt(), 13);

    // 406 shares its low byte with 150 but takes no calibration table.
    QVERIFY(!m->item(1, SetupSensors::ColRate)->data(Qt::DecorationRole).isValid());
    QVERIFY(m->item(2, SetupSensors::ColRate)->data(Qt::DecorationRole).isValid());
    int dialogs = 0;
    // Counts every dialog that is opened, whatever its class, so that the row without a table can
    // be shown to open none. For the calibration dialog it adds one point behind the stored one.
    prompt->onExec = [&dialogs](QDialog* d) {
        ++dialogs;
        auto* rate = qobject_cast<Rate*>(d);
        if (!rate)
            return int(QDialog::Rejected);
        // 100 Hz -> 50 L appended: 64 00 32 00.
        rate->rate += hex("64003200");
        return int(QDialog::Accepted);
    };
    // Cleared because the renumbering above has already marked the editor as changed.
    e->setProperiesChanged(false);
    e->OnEditProperty(m->index(1, SetupSensors::ColRate));
    QCOMPARE(dialogs, 0);
    // The flag is set by this call even though no dialog was opened for sensor 406.
    QVERIFY(e->properiesChanged());
    e->OnEditProperty(m->index(2, SetupSensors::ColRate));
    QCOMPARE(dialogs, 1);
    // The bytes are 10 to 1 as loaded and then 100 to 50 as added in the dialog: the accepted
    // table goes into the row as it stands.
    QCOMPARE(e->rowSensor(2).Rate.toHex(' '), hex("0a000100 64003200").toHex(' '));
}

void TestObjectdeskEditors::sensorRequiredDeleteAsks()
{
    // MayEdit without MayDelete is level 1, a required sensor. The second row has no example and
    // may go without a question.
    SetupSensors* e = sensorsWithRows({sensorExample(150, true, false)},
                                      {sensorRow(QStringLiteral("fuel"), 150), sensorRow(QStringLiteral("free"), 12)});
    QVERIFY(e);
    // Collects one row's cells in column order, the form in which the deletion hands them over.
    auto rowItems = [e](int row) {
        QList<QStandardItem*> items;
        for (int c = 0; c < SetupSensors::ColumnCount; ++c)
            items.append(e->propertyModel()->item(row, c));
        return items;
    };
    // The first question is answered No and the second Yes. The return value says whether the
    // deletion goes on, so it has to follow the answer: false, then true.
    prompt->yesNo = {false, true};
    QVERIFY(!e->prefixBeforeDelProp(rowItems(0)));
    QCOMPARE(prompt->asked.last(), QStringLiteral("This type (150) sensor must be. Do you want delete it?"));
    QVERIFY(e->prefixBeforeDelProp(rowItems(0)));
    const int asked = prompt->asked.size();
    QVERIFY(e->prefixBeforeDelProp(rowItems(1)));
    // The number of questions has not grown, so the free sensor was let go without asking.
    QCOMPARE(prompt->asked.size(), asked);
}

// --- command editor --------------------------------------------------------------------------------

namespace {

// One parameter for each kind the dialog can edit, and last one of type 3, which it cannot. The
// order matters: the dialog's form ends at the first type it does not know, so a type 3 placed
// earlier would hide the ones behind it.
QList<ParamDesc> everyKindOfParam()
{
    return {paramRow("word", QStringLiteral("Жук").toUtf8(), 10, QStringLiteral("Word")),
            paramRow("count", "250000", 2, QStringLiteral("Count")),
            paramRow("when", QByteArray(), 16, QStringLiteral("When")),
            paramRow("flag", "1", 1, QString()),
            paramRow("raw", "x", 3, QStringLiteral("Raw"))};
}

} // namespace

void TestObjectdeskEditors::commandLoadSaveUnchanged()
{
    // Operation 0 and ExecBy bytes that are no UTF-8 are what is stored: unedited, they stay.
    const QList<ControlDesc> rows{commandRow(QStringLiteral("out1_on"), 0, hex("fffe41"), everyKindOfParam()),
                                  commandRow(QStringLiteral("mode"), 3, "Gtx0Inlet1", {})};
    SetupControls* e = controlsWithRows(rows);
    QVERIFY(e);
    QCOMPARE(e->propertyModel()->rowCount(), 2);
    // Every parameter accepted untouched: nothing changes either.
    prompt->onExec = [](QDialog*) { return int(QDialog::Accepted); };
    // The dialog is opened and accepted without an edit. Reading the widgets back must not turn
    // the empty date into a date or 250000 into a limited number.
    e->OnEditParam(e->propertyModel()->index(0, SetupControls::ColParams));
    e->saveProperties();
    // The request is the loaded bytes once more, followed by their version. Operation 0 and the
    // program bytes ff fe 41 are part of them, although an edit could not produce either.
    const QByteArray loaded = commandsAnswer(7, rows);
    QCOMPARE(answerTo("Save_command_desc_v2").toHex(' '),
             (loaded + v11([&](QDataStream& s) { s << ObjectCard::version(loaded); })).toHex(' '));
}

void TestObjectdeskEditors::commandOperationClamp_data()
{
    // A typed operation is brought into the range 1 to 4: 0 and -5 become 1, and 7 becomes 4. The
    // limit applies to edited cells only; commandLoadSaveUnchanged shows a stored 0 going back as
    // 0.
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("saved");
    QTest::newRow("0 goes as 1") << 0 << 1;
    QTest::newRow("7 goes as 4") << 7 << 4;
    QTest::newRow("-5 goes as 1") << -5 << 1;
    QTest::newRow("3 stays") << 3 << 3;
}

void TestObjectdeskEditors::commandOperationClamp()
{
    QFETCH(int, typed);
    QFETCH(int, saved);
    SetupControls* e = controlsWithRows({commandRow(QStringLiteral("c"), 2, "X", {})});
    QVERIFY(e);
    e->propertyModel()->item(0, SetupControls::ColOperation)->setData(typed, Qt::EditRole);
    QCOMPARE(e->rowRecord(0).cmd.Operation, saved);
}

void TestObjectdeskEditors::commandParamsDialog_data()
{
    // The edit is written as kind:value, for example spin:300000, and carried out by the dialog
    // handler below. An empty text accepts the dialog as it is.
    QTest::addColumn<QString>("edit"); // what the administrator does in the dialog
    QTest::addColumn<int>("param");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("description");

    QTest::newRow("nothing changed keeps UTF-8 text") << QString() << 0 << QStringLiteral("Жук").toUtf8() << QStringLiteral("Word");
    QTest::newRow("nothing changed keeps 250000") << QString() << 1 << QByteArray("250000") << QStringLiteral("Count");
    QTest::newRow("nothing changed keeps an empty date") << QString() << 2 << QByteArray() << QStringLiteral("When");
    QTest::newRow("number above 100000 typed") << QStringLiteral("spin:300000") << 1 << QByteArray("300000") << QStringLiteral("Count");
    QTest::newRow("negative number typed") << QStringLiteral("spin:-7") << 1 << QByteArray("-7") << QStringLiteral("Count");
    QTest::newRow("text typed goes as UTF-8") << QStringLiteral("line:Ёж") << 0 << hex("d081 d0b6") << QStringLiteral("Word");
    // The number is the Qt::CheckState: 2 is Checked, and the value is stored as that digit. The 1
    // loaded for this parameter is PartiallyChecked.
    QTest::newRow("switch ticked is 2") << QStringLiteral("check:2") << 3 << QByteArray("2") << QString();
    QTest::newRow("date set goes as ISO 8601") << QStringLiteral("date:2024-01-02T03:04:05") << 2
                                               << QByteArray("2024-01-02T03:04:05") << QStringLiteral("When");
    // Nothing stands behind the colon, so the label is cleared. The description then takes the
    // parameter's name, count, so that the row does not lose its caption; the value is not
    // touched.
    QTest::newRow("label emptied falls back to the name") << QStringLiteral("label:") << 1 << QByteArray("250000")
                                                          << QStringLiteral("count");
    // The spin box changed here belongs to the second parameter. The fifth has no widget, so it
    // must come back with value and description as loaded.
    QTest::newRow("a type the dialog cannot edit stays") << QStringLiteral("spin:5") << 4 << QByteArray("x") << QStringLiteral("Raw");
}

void TestObjectdeskEditors::commandParamsDialog()
{
    QFETCH(QString, edit);
    QFETCH(int, param);
    QFETCH(QByteArray, value);
    QFETCH(QString, description);

    SetupControls* e = controlsWithRows({commandRow(QStringLiteral("c"), 2, "X", everyKindOfParam())});
    QVERIFY(e);
    int shownRows = -1;
    prompt->onExec = [&](QDialog* d) {
        const QString how = edit.section(QLatin1Char(':'), 0, 0);
        // section from field 1 to the end keeps further colons, which the time in the date case
        // contains: 2024-01-02T03:04:05 stays whole.
        const QString what = edit.section(QLatin1Char(':'), 1);
        // Each row has a line edit for its label, which makes 4; the text value has one, and the
        // spin box and the date edit each hold one inside, 7 in all. 7 - 1 - 1 - 1 = 4 rows.
        shownRows = d->findChildren<QLineEdit*>().size() - d->findChildren<QSpinBox*>().size()
            - d->findChildren<QDateTimeEdit*>().size() - 1; // spin and date edits hold a line edit each; one text value
        // The line edits are addressed by position: 0 is the first label, 1 the first parameter's
        // text value, 2 the label of the second. A change to the order of the form's widgets
        // shifts these indexes.
        if (how == QLatin1String("spin"))
            d->findChild<QSpinBox*>()->setValue(what.toInt());
        else if (how == QLatin1String("line"))
            d->findChildren<QLineEdit*>().at(1)->setText(what);
        else if (how == QLatin1String("check"))
            d->findChild<QCheckBox*>()->setCheckState(Qt::CheckState(what.toInt()));
        else if (how == QLatin1String("date"))
            d->findChild<QDateTimeEdit*>()->setDateTime(QDateTime::fromString(what, Qt::ISODate));
        else if (how == QLatin1String("label"))
            d->findChildren<QLineEdit*>().at(2)->setText(what);
        return int(QDialog::Accepted);
    };
    e->OnEditParam(e->propertyModel()->index(0, SetupControls::ColParams));
    // Four rows: the fifth parameter's type ends the form.
    QCOMPARE(shownRows, 4);
    // Read from the row's record and not from the dialog, so the check covers the way back from
    // the widgets into the table.
    const ParamDesc p = e->rowRecord(0).params.at(param);
    QCOMPARE(p.Value.toHex(' '), value.toHex(' '));
    QCOMPARE(p.Description, description);
}

void TestObjectdeskEditors::commandPickerFilter_data()
{
    // "shown" holds rows of the example list and not of the filtered view, since the caller of the
    // dialog looks the picked examples up in its own list.
    QTest::addColumn<QStringList>("hardware"); // of each example, in list order
    QTest::addColumn<QString>("chosen");       // empty: the first type
    QTest::addColumn<QList<int>>("shown");     // example rows shown

    QTest::newRow("first type shown first") << QStringList{QStringLiteral("МК-3"), QStringLiteral("КВБ-1"), QStringLiteral("МК-3")}
                                            << QString() << QList<int>{0, 2};
    QTest::newRow("other type chosen") << QStringList{QStringLiteral("МК-3"), QStringLiteral("КВБ-1"), QStringLiteral("МК-3")}
                                       << QStringLiteral("КВБ-1") << QList<int>{1};
    // The type is compared whole. A comparison by ending would also show BA when A is chosen.
    QTest::newRow("a type ending like another") << QStringList{QStringLiteral("A"), QStringLiteral("BA")}
                                                << QStringLiteral("A") << QList<int>{0};
    // Brackets and dots are ordinary characters of a hardware type. Used unescaped as a pattern,
    // the dot in A.B would also let AxB through, and the brackets would no longer match
    // themselves.
    QTest::newRow("parentheses") << QStringList{QStringLiteral("X (v2)"), QStringLiteral("X")} << QStringLiteral("X (v2)")
                                 << QList<int>{0};
    QTest::newRow("a dot is a dot") << QStringList{QStringLiteral("A.B"), QStringLiteral("AxB")} << QStringLiteral("A.B")
                                    << QList<int>{0};
}

void TestObjectdeskEditors::commandPickerFilter()
{
    QFETCH(QStringList, hardware);
    QFETCH(QString, chosen);
    QFETCH(QList<int>, shown);

    QList<ControlDesc> examples;
    // The names cmd0, cmd1 and so on come from the list size before the append, so each example
    // can be told by its place.
    for (const QString& h : hardware) {
        ControlDesc c = commandRow(QStringLiteral("cmd%1").arg(examples.size()), 2, QByteArray(), {});
        c.hardware = h;
        examples.append(c);
    }
    DialogGetControls dialog;
    dialog.prepare(examples);
    if (!chosen.isEmpty())
        dialog.hardwareBox()->setCurrentText(chosen);
    QList<int> visible;
    // Rows of the filter are mapped back to the source: with the first and third example shown,
    // view rows 0 and 1 are list rows 0 and 2.
    for (int r = 0; r < dialog.filter()->rowCount(); ++r)
        visible.append(dialog.filter()->mapToSource(dialog.filter()->index(r, 0)).row());
    QCOMPARE(visible, shown);

    // Picked rows come back as rows of the example list, with the typed program.
    dialog.table()->selectAll();
    dialog.programEdit()->setText(QStringLiteral("Gtx0Inlet1"));
    prompt->dialogResults = {QDialog::Accepted};
    QList<int> rows;
    QString program;
    // The result is returned through the two references. The rows are again those of the example
    // list, so a filtered selection needs no further mapping by the caller.
    QCOMPARE(dialog.open(rows, program), int(QDialog::Accepted));
    QCOMPARE(rows, shown);
    QCOMPARE(program, QStringLiteral("Gtx0Inlet1"));
}

// --- group editor ----------------------------------------------------------------------------------

void TestObjectdeskEditors::groupTreeFromOwnAnswer()
{
    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    const QList<QPair<int, QString>> objects{{7, QStringLiteral("car")}, {9, QStringLiteral("bus")}};
    // Object 7 is in group 1, group 2 has no members and object 9 belongs to no group. The three
    // cases together decide what the editor shows.
    QVERIFY(answer("Get_full_objects_tree",
                   treeAnswer(objects, {{1, QStringLiteral("full")}, {2, QStringLiteral("empty")}}, {}, {{1, 7}})));
    // The root group without members is a group too; the ungrouped object 9 is not shown.
    QStandardItemModel* m = e->groupModel();
    // Two rows: both groups, the empty one included. Object 9 is missing since the tree holds only
    // what is in some group.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(0)->text(), QStringLiteral("full"));
    QCOMPARE(m->item(1)->text(), QStringLiteral("empty"));

    // Another server's tree, or one nobody here waits for, leaves the tree alone.
    QByteArray other = "Objectkeep2";
    QByteArray command = "Get_full_objects_tree";
    QByteArray foreign = treeAnswer(objects, {{5, QStringLiteral("foreign")}}, {}, {});
    // The first delivery comes from another server. The second comes from the right one, but the
    // only request was answered above, so nobody is waiting for it; both have to leave the tree as
    // it is.
    desk->AnswerFromServer(other, command, foreign);
    QByteArray own = kServer;
    desk->AnswerFromServer(own, command, foreign);
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(0)->text(), QStringLiteral("full"));
}

void TestObjectdeskEditors::groupEditsMarkChanged_data()
{
    QTest::addColumn<QString>("action");
    // 10 is a code of this table and not a row: it makes the object inside "full" current, so that
    // each action is also tried on a row that is no group.
    QTest::addColumn<int>("currentRow"); // top-level row made current, -1 none, 10 the object in "full"
    QTest::addColumn<QList<int>>("selectObjects");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("rows");

    // "rows" counts the root rows afterwards. Deleting the empty group leaves one; the same action
    // on the object inside "full" leaves both groups but still counts as a change.
    QTest::newRow("Del group on a group") << QStringLiteral("del") << 1 << QList<int>() << true << 1;
    QTest::newRow("Del group without a current row") << QStringLiteral("del") << -1 << QList<int>() << false << 2;
    QTest::newRow("Del group on an object row") << QStringLiteral("del") << 10 << QList<int>() << true << 2;
    // Object 7 is a member already and 9 is not. One new member is enough to mark the tree as
    // changed, while binding 7 alone changes nothing and must not lead to a question on leaving.
    QTest::newRow("Insert objects, one new") << QStringLiteral("bind") << 0 << QList<int>{7, 9} << true << 2;
    QTest::newRow("Insert objects already members") << QStringLiteral("bind") << 0 << QList<int>{7} << false << 2;
    QTest::newRow("Insert objects into no group") << QStringLiteral("bind") << -1 << QList<int>{9} << false << 2;
    QTest::newRow("Add group") << QStringLiteral("add") << -1 << QList<int>() << true << 3;
    // An object cannot hold a group, so with an object row current nothing is added and the flag
    // stays clear.
    QTest::newRow("Add group with an object row current") << QStringLiteral("add") << 10 << QList<int>() << false << 2;
    // The new group goes below the current one, so the number of root rows stays 2 although the
    // tree has changed.
    QTest::newRow("Add subgroup") << QStringLiteral("sub") << 1 << QList<int>() << true << 2;
}

void TestObjectdeskEditors::groupEditsMarkChanged()
{
    QFETCH(QString, action);
    QFETCH(int, currentRow);
    QFETCH(QList<int>, selectObjects);
    QFETCH(bool, changed);
    QFETCH(int, rows);

    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    const QList<QPair<int, QString>> objects{{7, QStringLiteral("car")}, {9, QStringLiteral("bus")}};
    answer("Get_full_objects_tree", treeAnswer(objects, {{1, QStringLiteral("full")}, {2, QStringLiteral("empty")}}, {}, {{1, 7}}));
    // The object list on the other side of the editor is filled by an answer of its own. The cases
    // that insert objects select their rows there.
    answer("Get_objects", objectList(objects));
    QVERIFY(!e->properiesChanged());

    QTreeView* tree = e->groupView();
    // The inner index is the first root row and the outer one its first child, object 7 in "full".
    if (currentRow == 10)
        tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(0, 0)));
    else if (currentRow >= 0)
        tree->setCurrentIndex(tree->model()->index(currentRow, 0));
    for (int id : selectObjects)
        e->objectView()->selectionModel()->select(objectRow(e->objectView(), id),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (action == QLatin1String("del"))
        e->OnDelGroup();
    else if (action == QLatin1String("bind"))
        e->OnBindObjects();
    else if (action == QLatin1String("add"))
        e->OnAddGroup();
    else if (action == QLatin1String("sub"))
        e->OnInsGroup();
    QCOMPARE(e->properiesChanged(), changed);
    QCOMPARE(e->groupModel()->rowCount(), rows);
    // One child was there and two objects were selected, yet two are expected and not three,
    // because the object that is already a member is not added again.
    if (action == QLatin1String("bind") && changed)
        QCOMPARE(e->groupModel()->item(0)->rowCount(), 2); // car once, bus added
}

// The save walks the whole tree, not what the filter shows.
void TestObjectdeskEditors::groupSaveIgnoresFilter()
{
    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    const QList<QPair<int, QString>> objects{{7, QStringLiteral("car")}};
    answer("Get_full_objects_tree",
           treeAnswer(objects, {{1, QStringLiteral("full")}, {2, QStringLiteral("empty")}}, {}, {{1, 7}}));
    // Typing goes through key events as a user's would. Afterwards the view shows one of the two
    // groups, while the model behind it still has both.
    QTest::keyClicks(e->filterLine(), QStringLiteral("full"));
    QCOMPARE(e->groupView()->model()->rowCount(), 1);
    // A save that walked the filtered view would send "full" alone, and the server would drop the
    // hidden group.
    e->saveProperties();
    // (1, 0, "full"), (2, 0, "empty"); (1, 7).
    QCOMPARE(answerTo("Save_objects_tree").toHex(' '),
             hex("00000002  00000001 00000000 00000004 66756c6c  00000002 00000000 00000005 656d707479"
                 "00000001  00000001 00000007")
                 .toHex(' '));
    QVERIFY(!e->properiesChanged());
}

// The tree's version (after the tree in the answer) goes back with the save; a refusal keeps the
// edits, marked unsaved, and tells why; a stored save's version is the one the next save carries.
void TestObjectdeskEditors::groupSaveCarriesTheLoadedVersion()
{
    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    // Two versions of 32 equal bytes, L as loaded and S as stored, so the end of a request shows
    // at once which of them it carries.
    const QByteArray loaded(32, 'L');
    const QByteArray stored(32, 'S');
    // A version goes as a byte array, so its length 00000020 stands in front of the 32 bytes.
    const auto version = [](const QByteArray& v) { return v11([&](QDataStream& s) { s << v; }); };
    QVERIFY(answer("Get_full_objects_tree",
                   treeAnswer({{7, QStringLiteral("car")}}, {{1, QStringLiteral("full")}}, {}, {{1, 7}}) + version(loaded)));
    QCOMPARE(e->groupModel()->rowCount(), 1);
    e->OnAddGroup();
    e->saveProperties();
    // The new group first: (1, 0, "[No data]"), (2, 0, "full"); (2, 7); the version loaded.
    const QByteArray tree = hex("00000002  00000001 00000000 00000009 5b4e6f20646174615d  00000002 00000000 00000004 66756c6c"
                                "00000001  00000002 00000007");
    QCOMPARE(answerTo("Save_objects_tree").toHex(' '), (tree + version(loaded)).toHex(' '));

    // The refusal holds the reason only. With no new version in it, the editor keeps the loaded
    // one.
    QVERIFY(answer("Save_objects_tree", v11([](QDataStream& s) {
                       s << QStringLiteral("the tree was changed by someone else since it was loaded");
                   })));
    QCOMPARE(prompt->warned, QStringList{QStringLiteral("The group tree was not saved: the tree was changed by someone "
                                                        "else since it was loaded. Your edits stay; reload to see the "
                                                        "stored tree.")});
    QVERIFY(e->properiesChanged());
    // The added group is still there. Reloading by itself after a refusal would have thrown the
    // edits away.
    QCOMPARE(e->groupModel()->rowCount(), 2);

    // Stored: the version it answers goes with the next save.
    e->saveProperties();
    // An empty reason means stored, and the new version follows it. From now on the loaded version
    // is out of date, and a save that still carried it would be refused.
    QVERIFY(answer("Save_objects_tree", v11([&](QDataStream& s) { s << QStringLiteral("") << stored; })));
    QVERIFY(!e->properiesChanged());
    QCOMPARE(prompt->warned.size(), 1);
    // Saved again without a further edit, so the tree bytes are the same and only the version at
    // the end differs.
    e->saveProperties();
    QCOMPARE(answerTo("Save_objects_tree").toHex(' '), (tree + version(stored)).toHex(' '));
}

void TestObjectdeskEditors::groupSecondSaveBeforeTheAnswer_data()
{
    QTest::addColumn<QString>("answer"); // to the first save
    QTest::addColumn<QStringList>("warned");
    QTest::newRow("first stored: the second goes with its version") << QStringLiteral("stored") << QStringList();
    QTest::newRow("first refused: the second is not sent")
        << QStringLiteral("refused")
        << QStringList{QStringLiteral("The group tree was not saved: the tree was changed by someone else since it was "
                                      "loaded. Your edits stay; reload to see the stored tree.")};
    QTest::newRow("first not delivered: the second is not sent")
        << QStringLiteral("stopped")
        << QStringList{QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.")};
}

// A second tree save before the first is answered waits for that answer and goes with the version
// it stored: sent at once, it carried the version the first replaced and was refused as changed by
// someone else. After a refusal, or when the first never reached the server, it is not sent.
void TestObjectdeskEditors::groupSecondSaveBeforeTheAnswer()
{
    // The local variable has the name of the member function and hides it, which is why the calls
    // below are written this->answer.
    QFETCH(QString, answer);
    QFETCH(QStringList, warned);
    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    const QByteArray loaded(32, 'L');
    const QByteArray stored(32, 'S');
    const auto version = [](const QByteArray& v) { return v11([&](QDataStream& s) { s << v; }); };
    QVERIFY(this->answer("Get_full_objects_tree", treeAnswer({{7, QStringLiteral("car")}}, {{1, QStringLiteral("full")}},
                                                             {}, {{1, 7}}) + version(loaded)));
    e->OnAddGroup();
    e->saveProperties();
    const QByteArray first = answerTo("Save_objects_tree");
    QVERIFY(first.endsWith(version(loaded)));
    // The group added first stands in row 0, so row 1 is the loaded group "full". Its new name is
    // in neither the first request nor the loaded tree and therefore marks the second save.
    e->groupModel()->item(1)->setText(QStringLiteral("renamed"));
    QVERIFY(e->properiesChanged());
    e->saveProperties();
    // Still one request: the second save is held back until the first is answered.
    QCOMPARE(panel->sentOf("Save_objects_tree").size(), 1);
    if (answer == QLatin1String("stopped")) {
        QVERIFY(panel->notDelivered(kServer, "Save_objects_tree"));
    } else {
        const QString why = answer == QLatin1String("stored")
            ? QStringLiteral("")
            : QStringLiteral("the tree was changed by someone else since it was loaded");
        // The refusal carries a version here too. Only the empty reason counts as stored, so this
        // version must not lead to the held save being sent.
        QVERIFY(this->answer("Save_objects_tree", v11([&](QDataStream& s) { s << why << stored; })));
    }
    QCOMPARE(prompt->warned, warned);
    QCOMPARE(e->groupModel()->item(1)->text(), QStringLiteral("renamed"));
    if (answer != QLatin1String("stored")) {
        QCOMPARE(panel->sentOf("Save_objects_tree").size(), 1);
        QVERIFY(e->properiesChanged());
        // Neither the failed save nor the held one counts as waiting any more, so the
        // administrator can save again by hand.
        QCOMPARE(e->outstanding("Save_objects_tree"), 0);
        return;
    }
    QCOMPARE(panel->sentOf("Save_objects_tree").size(), 2);
    const QByteArray second = answerTo("Save_objects_tree");
    // The held save is put together with the version the first answer brought. The new name in it
    // shows that it holds the tree as edited after the first save.
    QVERIFY(second.endsWith(version(stored)));
    QVERIFY(second.contains("renamed"));
    QVERIFY(!e->properiesChanged());
    QVERIFY(prompt->warned.isEmpty());
}

SetupGroups* TestObjectdeskEditors::groupsWithNewGroup()
{
    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    // The tree answer ends without a version, so the saves in the tests built on this helper end
    // after the memberships.
    if (!e || !answer("Get_full_objects_tree",
                      treeAnswer({{7, QStringLiteral("car")}}, {{1, QStringLiteral("full")}}, {}, {{1, 7}})))
        return nullptr;
    e->OnAddGroup();
    return e->properiesChanged() ? e : nullptr;
}

// Leaving an edited tree asks; Yes sends the whole tree, and a Yes that cannot send keeps the
// editor open with its edits.
void TestObjectdeskEditors::groupLeaveWithYesSendsTheTree_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("linkUp");

    QTest::newRow("Reload, Yes: the tree goes") << QStringLiteral("reload") << true;
    QTest::newRow("Close, Yes: the tree goes") << QStringLiteral("close") << true;
    QTest::newRow("Close, Yes, no link: the editor stays") << QStringLiteral("close") << false;
}

void TestObjectdeskEditors::groupLeaveWithYesSendsTheTree()
{
    QFETCH(QString, leave);
    QFETCH(bool, linkUp);

    SetupGroups* e = groupsWithNewGroup();
    QVERIFY(e);
    // Clears the earlier requests, so the last tree save found below can only be the one sent on
    // leaving.
    panel->clear();
    panel->linkUp = linkUp;
    prompt->buttons = {QMessageBox::Yes};
    // Stays true on the way through Reload, which has no result; only close() reports whether the
    // editor was left.
    bool left = true;
    if (leave == QLatin1String("reload"))
        e->OnReload();
    else
        left = e->close();
    QCOMPARE(prompt->asked.size(), 1);
    // With no link the Yes cannot be carried out, so it works like a Cancel: close() returns false
    // and the added group stays in the tree, still unsaved.
    if (!linkUp) {
        QCOMPARE(prompt->warned, QStringList{QStringLiteral("Not sent: there is no link to the server. The changes are kept.")});
        QVERIFY(!left);
        QVERIFY(e->isVisible());
        QVERIFY(e->properiesChanged());
        QCOMPARE(e->groupModel()->rowCount(), 2);
        return;
    }
    QVERIFY(left);
    // The new group first: (1, 0, "[No data]"), (2, 0, "full"); (2, 7).
    QCOMPARE(answerTo("Save_objects_tree").toHex(' '),
             hex("00000002  00000001 00000000 00000009 5b4e6f20646174615d  00000002 00000000 00000004 66756c6c"
                 "00000001  00000002 00000007")
                 .toHex(' '));
    QVERIFY(prompt->warned.isEmpty());
}

// A tree save that cannot be done (no link, or its server is not running) says so and leaves the
// edits shown and marked unsaved; once the tree shown was reloaded, nothing is marked.
void TestObjectdeskEditors::groupSaveNotDoneKeepsTheEdits_data()
{
    // "how" picks the way the save is started and made to fail. "changed" and "rows" describe the
    // editor afterwards: 2 root rows are the edited tree, 0 an emptied one that waits for its
    // answer.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("rows");

    QTest::newRow("no link") << QStringLiteral("nolink")
                             << QStringLiteral("Not sent: there is no link to the server. The changes are kept.")
                             << true << 2;
    QTest::newRow("server not running") << QStringLiteral("stopped")
                                        << QStringLiteral("Not saved: the server Objectkeep1 is not running. The "
                                                          "changes are kept.")
                                        << true << 2;
    QTest::newRow("server not running, editor closed with Yes: back")
        << QStringLiteral("closed")
        << QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.") << true << 2;
    // By the time the failure is reported the tree has been cleared for the reload. There are no
    // edits on show to mark, so only the warning is left.
    QTest::newRow("server not running, tree reloaded after Yes")
        << QStringLiteral("reloaded")
        << QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.") << false << 0;
}

void TestObjectdeskEditors::groupSaveNotDoneKeepsTheEdits()
{
    QFETCH(QString, how);
    QFETCH(QString, warning);
    QFETCH(bool, changed);
    QFETCH(int, rows);

    SetupGroups* e = groupsWithNewGroup();
    QVERIFY(e);
    panel->clear();
    if (how == QLatin1String("nolink")) {
        // Without a link the save is refused before anything is sent, so there is no request to
        // report as undelivered.
        panel->linkUp = false;
        e->saveProperties();
        QVERIFY(panel->sent.isEmpty());
    } else {
        if (how == QLatin1String("reloaded")) {
            prompt->buttons = {QMessageBox::Yes};
            e->OnReload();
        } else if (how == QLatin1String("closed")) {
            prompt->buttons = {QMessageBox::Yes};
            QVERIFY(e->close());
        } else {
            e->saveProperties();
        }
        QCOMPARE(panel->sentOf("Save_objects_tree").size(), 1);
        // Reports that the server is not running after the request went out. In the closed case
        // this also has to bring the editor back, which the last check of the test confirms.
        QVERIFY(panel->notDelivered(kServer, "Save_objects_tree"));
        QCOMPARE(e->outstanding("Save_objects_tree"), 0);
        // isVisibleTo asks for the line's own state inside the editor, without depending on the
        // windows around it.
        QVERIFY(e->serverDownLine()->isVisibleTo(e));
    }
    QCOMPARE(prompt->warned, QStringList{warning});
    QCOMPARE(e->properiesChanged(), changed);
    QCOMPARE(e->groupModel()->rowCount(), rows);
    QVERIFY(e->isVisible());
}

// Before the server's tree is shown (the editor just opened, or reloaded and not yet answered) a
// save sends nothing: the empty tree would remove every group.
void TestObjectdeskEditors::groupSaveBeforeTheTreeSendsNothing_data()
{
    QTest::addColumn<bool>("loadedBefore");

    QTest::newRow("just opened") << false;
    QTest::newRow("reloaded, not yet answered") << true;
}

void TestObjectdeskEditors::groupSaveBeforeTheTreeSendsNothing()
{
    QFETCH(bool, loadedBefore);

    desk->open(Objectdesk::GroupEditor, kServer);
    auto* e = qobject_cast<SetupGroups*>(desk->editor(Objectdesk::GroupEditor));
    QVERIFY(e);
    // With a tree loaded first, the reload empties the model at once and before its answer. The
    // table is then as empty as in an editor just opened, and a save is just as dangerous.
    if (loadedBefore) {
        QVERIFY(answer("Get_full_objects_tree",
                       treeAnswer({{7, QStringLiteral("car")}}, {{1, QStringLiteral("full")}}, {}, {{1, 7}})));
        QCOMPARE(e->groupModel()->rowCount(), 1);
        e->OnReload();
        QCOMPARE(e->groupModel()->rowCount(), 0);
    }
    // Cleared after the reload, so that only what the save itself sends is looked at.
    panel->clear();
    e->saveProperties();
    QVERIFY(panel->sentOf("Save_objects_tree").isEmpty());
}

// --- user list editor ------------------------------------------------------------------------------

ListUsers* TestObjectdeskEditors::usersWithRows()
{
    // The fields of a list row are id, login, password, description, the administrator flag,
    // e-mail and phone. A save sends the flag last instead, so the two forms cannot share one
    // reader. Calling the helper again opens the editor anew and answers the reload that this
    // causes.
    desk->open(Objectdesk::UserListEditor, kServer);
    auto* e = qobject_cast<ListUsers*>(desk->editor(Objectdesk::UserListEditor));
    if (!e)
        return nullptr;
    // Ordered by login; the password field comes filled to show it is dropped.
    answer("Get_users_list", v11([](QDataStream& s) {
               s << qint32(2);
               s << qint32(5) << QStringLiteral("anna") << QStringLiteral("leak") << QStringLiteral("") << false
                 << QStringLiteral("") << QStringLiteral("");
               s << qint32(3) << QStringLiteral("boss") << QStringLiteral("") << QStringLiteral("Chief") << true
                 << QStringLiteral("b@x") << QStringLiteral("123");
           }));
    return e;
}

void TestObjectdeskEditors::usersFillAndNewRow()
{
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    QStandardItemModel* m = e->usersModel();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(0, ListUsers::ColLogin)->text(), QStringLiteral("anna"));
    // The server's answer held a password for anna. Neither the shown text nor the role behind it
    // may keep that, or it would go back with the next save.
    QCOMPARE(m->item(0, ListUsers::ColPassword)->text(), QString());
    QCOMPARE(m->item(0, ListUsers::ColPassword)->data(ListUsers::PasswordRole).toString(), QString());
    QCOMPARE(m->item(1, ListUsers::ColAdmin)->data(Qt::EditRole).toBool(), true);
    QVERIFY(!e->saveAction()->isEnabled());

    e->OnAddUser();
    QCOMPARE(m->rowCount(), 3);
    // The new row is put first and becomes the current one. currentRow is the row whose edits a
    // save sends.
    QCOMPARE(e->currentRow(), 0);
    QCOMPARE(m->item(0, ListUsers::ColLogin)->text(), QStringLiteral("[New user]"));
    QCOMPARE(m->item(0, ListUsers::ColPassword)->text(), QStringLiteral("[Password]"));
    // A new row is no administrator until somebody ticks it.
    QCOMPARE(m->item(0, ListUsers::ColAdmin)->data(Qt::EditRole).toBool(), false);
    // Adding a row is not yet an edit. With nothing typed into it the editor can be left without a
    // question.
    QVERIFY(!e->properiesChanged());

    // A typed password shows as one "o" a character and enables "Save" once the login is real.
    m->item(0, ListUsers::ColPassword)->setData(QStringLiteral("abc"), ListUsers::PasswordRole);
    QCOMPARE(m->item(0, ListUsers::ColPassword)->text(), QStringLiteral("ooo"));
    // A password alone is not enough: the login still shows its placeholder, which must not be
    // stored as a name.
    QVERIFY(!e->saveAction()->isEnabled());
    m->item(0, ListUsers::ColLogin)->setText(QStringLiteral("ivan"));
    QVERIFY(e->saveAction()->isEnabled());
    QVERIFY(e->properiesChanged());
}

void TestObjectdeskEditors::usersSaveRefusals_data()
{
    QTest::addColumn<QString>("login");    // typed, or empty: left as the placeholder
    QTest::addColumn<QString>("password"); // typed, or empty: none typed
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QByteArray>("sent");  // empty: refused

    // The first four rows each lack a usable login or password. A login of blanks counts as none.
    // No request may go out for them, and the administrator gets one warning.
    QTest::newRow("placeholders untouched") << QString() << QString() << false << QByteArray();
    QTest::newRow("login without password") << QStringLiteral("ivan") << QString() << false << QByteArray();
    QTest::newRow("password without login") << QString() << QStringLiteral("pw") << false << QByteArray();
    QTest::newRow("blank login") << QStringLiteral("  ") << QStringLiteral("pw") << false << QByteArray();
    // id 0, login "ivan" (8 bytes of UTF-16), password "pw", description, e-mail and phone as
    // empty texts (their placeholders untouched), the flag last.
    QTest::newRow("login and password typed")
        << QStringLiteral("ivan") << QStringLiteral("pw") << false
        << hex("00000000  00000008 0069 0076 0061 006e  00000004 0070 0077  00000000  00000000  00000000  00");
    QTest::newRow("administrator ticked on purpose")
        << QStringLiteral("ivan") << QStringLiteral("pw") << true
        << hex("00000000  00000008 0069 0076 0061 006e  00000004 0070 0077  00000000  00000000  00000000  01");
}

void TestObjectdeskEditors::usersSaveRefusals()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, admin);
    QFETCH(QByteArray, sent);

    ListUsers* e = usersWithRows();
    QVERIFY(e);
    QStandardItemModel* m = e->usersModel();
    e->OnAddUser();
    // An empty column in the data table leaves the cell as OnAddUser filled it, so the placeholder
    // itself is tested and not an emptied cell.
    if (!login.isEmpty())
        m->item(0, ListUsers::ColLogin)->setText(login);
    if (!password.isEmpty())
        m->item(0, ListUsers::ColPassword)->setData(password, ListUsers::PasswordRole);
    if (admin)
        m->item(0, ListUsers::ColAdmin)->setData(true, Qt::EditRole);
    // As the save question's Yes does: whatever "Save" shows.
    e->saveProperties();
    // Both halves are checked in each case: a refusal warns and sends nothing, and a save that is
    // sent gives no warning.
    if (sent.isEmpty()) {
        QVERIFY(panel->sentOf("Fix_user").isEmpty());
        QCOMPARE(prompt->warned.size(), 1);
    } else {
        QCOMPARE(answerTo("Fix_user").toHex(' '), sent.toHex(' '));
        QVERIFY(prompt->warned.isEmpty());
    }
}

void TestObjectdeskEditors::usersStoredChangeAndDelete()
{
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    QStandardItemModel* m = e->usersModel();
    QTreeView* view = e->usersView();
    // Clicking makes anna's row current, and only the current row is sent by the save that
    // follows.
    e->OnClickedUser(view->model()->index(0, ListUsers::ColLogin));
    QCOMPARE(e->currentRow(), 0);
    m->item(0, ListUsers::ColEmail)->setText(QStringLiteral("a@x"));
    QVERIFY(e->saveAction()->isEnabled());
    e->saveProperties();
    // id 5, "anna", no password (the stored one stays), empty description, "a@x", empty phone, no admin.
    QCOMPARE(answerTo("Fix_user").toHex(' '),
             hex("00000005  00000008 0061 006e 006e 0061  00000000  00000000  00000006 0061 0040 0078  00000000  00")
                 .toHex(' '));
    // "Save" goes off as soon as the change is sent, before the answer, so the same change is not
    // sent twice.
    QVERIFY(!e->saveAction()->isEnabled());
    // The answer clears the flag and reloads.
    QVERIFY(answer("Fix_user", QByteArray()));
    QVERIFY(!e->properiesChanged());
    // One request from opening the editor and one caused by the answer to the save.
    QCOMPARE(panel->sentOf("Get_users_list").size(), 2);

    // Opens the list once more and fills it, since the reload has emptied it. Row 1 is boss, whose
    // id is 3.
    usersWithRows();
    e->OnClickedUser(view->model()->index(1, ListUsers::ColLogin));
    // Deleting asks first; Yes sends the id negated.
    prompt->yesNo = {true};
    e->OnDelUser();
    QCOMPARE(prompt->asked.last(), QStringLiteral("Delete the user 'boss'?"));
    // A deletion uses the same command as a change, with the id negated and nothing behind it: -3
    // is fffffffd.
    QCOMPARE(answerTo("Fix_user").toHex(' '), hex("fffffffd").toHex(' ')); // -3
}

void TestObjectdeskEditors::usersEditsAfterTheSaveStay_data()
{
    // Row 0 is anna, whose change is on its way; row 1 is boss, who has nothing to do with that
    // save. Edits in either must outlive the answer.
    QTest::addColumn<int>("editedRow"); // edited after the save was sent
    QTest::newRow("the saved row edited again") << 0;
    QTest::newRow("another row edited") << 1;
}

// The list read back after a stored change would replace what was typed since the change left: the
// edits stay, unsaved, and the next save of the row goes with the version now stored.
void TestObjectdeskEditors::usersEditsAfterTheSaveStay()
{
    QFETCH(int, editedRow);
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    QStandardItemModel* m = e->usersModel();
    e->OnClickedUser(e->usersView()->model()->index(0, ListUsers::ColLogin));
    m->item(0, ListUsers::ColEmail)->setText(QStringLiteral("a@x"));
    e->saveProperties();
    QCOMPARE(panel->sentOf("Fix_user").size(), 1);
    // Moving to another row may raise the save question; No is ready for it, so no second request
    // is sent from here.
    if (editedRow != 0) {
        prompt->buttons = {QMessageBox::No};
        e->OnClickedUser(e->usersView()->model()->index(editedRow, ListUsers::ColLogin));
    }
    m->item(editedRow, ListUsers::ColDescription)->setText(QStringLiteral("Driver"));
    QVERIFY(answer("Fix_user", v11([](QDataStream& s) { s << QStringLiteral("") << qint32(5) << QByteArray("v2"); })));
    // Two rows with the typed text still in place show that the list was not emptied for a reload
    // when the answer came.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(editedRow, ListUsers::ColDescription)->text(), QStringLiteral("Driver"));
    QVERIFY(e->properiesChanged());
    // The version in the answer is taken over although the list is not read again. Without it the
    // next save of anna would carry the old one and be refused.
    QCOMPARE(e->versionOf(5), QByteArray("v2"));
    QVERIFY(prompt->warned.isEmpty());
}

// A reload while a change waits for the account's earlier one shows the waiting change's row, not
// the list one change behind; that change's own answer reads the list again.
void TestObjectdeskEditors::usersReloadWhileAChangeIsHeld()
{
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    QStandardItemModel* m = e->usersModel();
    e->OnClickedUser(e->usersView()->model()->index(0, ListUsers::ColLogin));
    m->item(0, ListUsers::ColEmail)->setText(QStringLiteral("a@x"));
    e->saveProperties();
    m->item(0, ListUsers::ColDescription)->setText(QStringLiteral("Driver"));
    e->saveProperties(); // waits for the first change's answer
    // The second change concerns the same account and waits for the answer to the first, so only
    // one has been sent so far.
    QCOMPARE(panel->sentOf("Fix_user").size(), 1);
    prompt->buttons = {QMessageBox::No};
    e->OnReload();
    // The server answers in order: the list as the first change left it, then that change.
    QVERIFY(answer("Get_users_list", v11([](QDataStream& s) {
                       s << qint32(2);
                       s << qint32(5) << QStringLiteral("anna") << QStringLiteral("") << QStringLiteral("") << false
                         << QStringLiteral("a@x") << QStringLiteral("");
                       s << qint32(3) << QStringLiteral("boss") << QStringLiteral("") << QStringLiteral("Chief") << true
                         << QStringLiteral("b@x") << QStringLiteral("123");
                   })));
    QCOMPARE(m->rowCount(), 2);
    // The list delivered above has no description for anna, being the state after the first change
    // only. The waiting change has to be laid over it, or the text would vanish from the screen
    // while its save is still to come.
    QCOMPARE(m->item(0, ListUsers::ColDescription)->text(), QStringLiteral("Driver"));
    QCOMPARE(m->item(0, ListUsers::ColEmail)->text(), QStringLiteral("a@x"));
    QVERIFY(answer("Fix_user", v11([](QDataStream& s) { s << QStringLiteral("") << qint32(5) << QByteArray("v2"); })));
    // The answer to the first change lets the held one go, which makes two.
    QCOMPARE(panel->sentOf("Fix_user").size(), 2);
    QVERIFY(answer("Fix_user", v11([](QDataStream& s) { s << QStringLiteral("") << qint32(5) << QByteArray("v3"); })));
    // The opening, the reload asked for above, and the one that follows when the last change is
    // stored. The answer to the first change causes none, since another change was still waiting.
    QCOMPARE(panel->sentOf("Get_users_list").size(), 3);
    QVERIFY(prompt->warned.isEmpty());
}

// Leaving a row with unsaved changes asks; Yes on a row that cannot be sent keeps it current, as
// Cancel does, and No leaves it (its edits stay on screen, unsaved).
void TestObjectdeskEditors::usersRefusedSaveKeepsRow_data()
{
    // The button given to the save question, the row that is current afterwards, whether edits
    // still count as unsaved, and the number of warnings.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<bool>("changedAfter");
    QTest::addColumn<int>("warnings");

    QTest::newRow("Yes, refused: stays") << int(QMessageBox::Yes) << 0 << true << 1;
    QTest::newRow("Cancel: stays") << int(QMessageBox::Cancel) << 0 << true << 0;
    QTest::newRow("No: moves on") << int(QMessageBox::No) << 1 << false << 0;
}

void TestObjectdeskEditors::usersRefusedSaveKeepsRow()
{
    QFETCH(int, button);
    QFETCH(int, currentAfter);
    QFETCH(bool, changedAfter);
    QFETCH(int, warnings);

    ListUsers* e = usersWithRows();
    QVERIFY(e);
    e->OnAddUser();
    // A login without a password: enough to count as an edit, not enough to be sent. That makes
    // the Yes case fail without any server taking part.
    e->usersModel()->item(0, ListUsers::ColLogin)->setText(QStringLiteral("ivan"));
    QVERIFY(e->properiesChanged());
    prompt->buttons = {button};
    // The proxy sorts by id: the new row (no id) is the view's first row too, anna (5) the second.
    QModelIndex anna;
    // The place of anna in the view depends on the sorting, so the row is looked up by its login.
    for (int r = 0; r < e->usersView()->model()->rowCount(); ++r) {
        if (e->usersView()->model()->index(r, ListUsers::ColLogin).data().toString() == QLatin1String("anna"))
            anna = e->usersView()->model()->index(r, ListUsers::ColLogin);
    }
    QVERIFY(anna.isValid());
    e->OnClickedUser(anna);
    QCOMPARE(prompt->asked.size(), 1);
    QCOMPARE(prompt->warned.size(), warnings);
    QVERIFY(panel->sentOf("Fix_user").isEmpty());
    // currentRow counts rows of the source model, not of the sorted view. For the case that moves
    // on, the expected number is therefore looked up in the source as well.
    const int expectedRow = currentAfter == 0 ? 0 : e->usersModel()->indexFromItem(
                                                        e->usersModel()->findItems(QStringLiteral("anna"), Qt::MatchExactly, 1).value(0)).row();
    QCOMPARE(e->currentRow(), expectedRow);
    QCOMPARE(e->properiesChanged(), changedAfter);
}

// The menu's re-open asks about unsaved edits; Yes on a new row that cannot be sent (no password)
// is a Cancel: the list is not reloaded, the row and its edits stay.
void TestObjectdeskEditors::usersReopenKeepsRefusedRow_data()
{
    QTest::addColumn<QString>("password"); // typed, or empty: none
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("fixes");
    QTest::addColumn<int>("reloads"); // "Get_users_list" after the first

    QTest::newRow("no password: refused, kept") << QString() << 3 << 0 << 0;
    // With a password the change is sent and the list is emptied for the reload, which nobody has
    // answered yet; hence 0 rows and one more request for the list.
    QTest::newRow("password typed: sent, reloaded") << QStringLiteral("pw") << 0 << 1 << 1;
}

void TestObjectdeskEditors::usersReopenKeepsRefusedRow()
{
    QFETCH(QString, password);
    QFETCH(int, rowsAfter);
    QFETCH(int, fixes);
    QFETCH(int, reloads);

    ListUsers* e = usersWithRows();
    QVERIFY(e);
    e->OnAddUser();
    e->usersModel()->item(0, ListUsers::ColLogin)->setText(QStringLiteral("ivan"));
    if (!password.isEmpty())
        e->usersModel()->item(0, ListUsers::ColPassword)->setData(password, ListUsers::PasswordRole);
    prompt->buttons = {QMessageBox::Yes};
    // Opening an editor that is already open goes through the same question as leaving it.
    desk->open(Objectdesk::UserListEditor, kServer);
    QCOMPARE(prompt->asked.size(), 1);
    QCOMPARE(prompt->warned.size(), fixes == 0 ? 1 : 0);
    QCOMPARE(panel->sentOf("Fix_user").size(), fixes);
    // One request comes from the first opening, so the column counts only what the second one
    // adds.
    QCOMPARE(panel->sentOf("Get_users_list").size(), 1 + reloads);
    QCOMPARE(e->usersModel()->rowCount(), rowsAfter);
    if (rowsAfter > 0)
        QCOMPARE(e->usersModel()->item(0, ListUsers::ColLogin)->text(), QStringLiteral("ivan"));
    QVERIFY(e->isVisible());
}

// Yes on closing the list sends the change; when its server is not running the list comes back
// with the row's edits, unsaved, and says so.
void TestObjectdeskEditors::usersClosedWithYesNotStoredComesBack()
{
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    e->OnClickedUser(e->usersView()->model()->index(0, ListUsers::ColLogin));
    e->usersModel()->item(0, ListUsers::ColDescription)->setText(QStringLiteral("night shift"));
    QVERIFY(e->properiesChanged());
    prompt->buttons = {QMessageBox::Yes};
    // The change can be sent, so closing succeeds. The editor shows again only when the failed
    // delivery is reported.
    QVERIFY(e->close());
    QCOMPARE(panel->sentOf("Fix_user").size(), 1);
    QVERIFY(panel->notDelivered(kServer, "Fix_user"));
    QCOMPARE(prompt->warned,
             QStringList{QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.")});
    QVERIFY(e->isVisible());
    QVERIFY(e->properiesChanged());
    // The row is back with the typed text and not with the stored one, so it can be saved again
    // once the server runs.
    QCOMPARE(e->usersModel()->item(0, ListUsers::ColDescription)->text(), QStringLiteral("night shift"));
}

void TestObjectdeskEditors::usersFindLine()
{
    ListUsers* e = usersWithRows();
    QVERIFY(e);
    auto* find = e->findChild<QLineEdit*>(QStringLiteral("findStr"));
    QVERIFY(find);
    // The search ignores case: BO finds boss, and anna is filtered out.
    find->setText(QStringLiteral("BO"));
    QCOMPARE(e->usersView()->model()->rowCount(), 1);
    QCOMPARE(e->usersView()->model()->index(0, ListUsers::ColLogin).data().toString(), QStringLiteral("boss"));
    e->OnReload();
    // A reload clears the search line, so the new list is not shown through an old filter. The
    // second filling then shows both rows.
    QCOMPARE(find->text(), QString());
    usersWithRows();
    QCOMPARE(e->usersView()->model()->rowCount(), 2);
}

// --- personal access -------------------------------------------------------------------------------

// One setup request at a time: the answer meant for the user chosen before is dropped and the
// current user's setup asked for.
void TestObjectdeskEditors::personalSetupOneAtATime()
{
    desk->open(Objectdesk::PersonalEditor, kServer);
    auto* e = qobject_cast<PersConf4Objects*>(desk->editor(Objectdesk::PersonalEditor));
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Objectkeep1  : Personal config"));
    // The requests in the order they are sent. The comparison also shows that no user's setup is
    // asked for before somebody is chosen.
    QCOMPARE(panel->sentNames(), (QStringList{QStringLiteral("Objectkeep1/Get_user_list"),
                                              QStringLiteral("Objectkeep1/Get_persprop4objects_desc"),
                                              QStringLiteral("Objectkeep1/Get_full_objects_tree")}));
    QVERIFY(answer("Get_user_list", v11([](QDataStream& s) {
                       s << qint32(2);
                       s << qint32(3) << QStringLiteral("anna") << QString() << QString() << false << QString() << QString();
                       s << qint32(5) << QStringLiteral("boss") << QString() << QString() << true << QString() << QString();
                   })));
    // One group "Rights" (id 0) with 201 and 202.
    QVERIFY(answer("Get_persprop4objects_desc", v11([](QDataStream& s) {
                       s << qint32(1) << qint32(0) << QByteArray("Rights") << qint32(2);
                       s << qint32(201) << QByteArray("Observation") << qint32(0);
                       s << qint32(202) << QByteArray("Control") << qint32(0);
                   })));
    QVERIFY(answer("Get_full_objects_tree", treeAnswer({{7, QStringLiteral("car")}, {9, QStringLiteral("bus")}}, {}, {}, {})));
    QCOMPARE(e->permissions()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
    QCOMPARE(e->permissions()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Send to phone"));
    // The system messages first (object 0), then the objects.
    QStandardItemModel* tree = e->objectsTree();
    // Two objects came from the server and the tree has three rows: the row for the system
    // messages is added in front with the id 0.
    QCOMPARE(tree->rowCount(), 3);
    QCOMPARE(tree->item(0)->data(Qt::UserRole + 10).toInt(), 0);
    // Another server's tree read into the tree the editors share (a card editor on Objectkeep2)
    // does not reach this editor's boxes.
    {
        QByteArray other = treeAnswer({{100, QStringLiteral("elsewhere")}}, {}, {}, {});
        QDataStream in(other);
        in.setVersion(QDataStream::Qt_4_5);
        // modelTreeObjects belongs to the class and not to one editor, so this read changes the
        // tree under all of them. The editor has to work on a copy of its own, which the ids at
        // the end of the test confirm.
        readTreeObjectModel::read(SetupBase::modelTreeObjects, in, false);
    }

    auto* users = e->findChild<QTreeViewStartEd*>();
    QVERIFY(users);
    // Finds the view index by the user id in the first column, since the place in the list is up
    // to the view.
    auto userRow = [users](int id) {
        for (int r = 0; r < users->model()->rowCount(); ++r) {
            if (users->model()->index(r, 0).data(Qt::UserRole + 1).toInt() == id)
                return users->model()->index(r, 0);
        }
        return QModelIndex();
    };
    // The slot is called by name through the meta-object system. Two users are clicked before the
    // first answer arrives: the request for 3 is sent, the one for 5 has to wait.
    QMetaObject::invokeMethod(e, "onClickedUser", Q_ARG(QModelIndex, userRow(3)));
    QMetaObject::invokeMethod(e, "onClickedUser", Q_ARG(QModelIndex, userRow(5)));
    QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").size(), 1);
    QVERIFY(e->setupPending());

    // A setup in stream form: two entries, first object 0 with no rights and then the given object
    // with its list, followed by two more counts of zero.
    auto setup = [](int objectId, const QList<int>& rights) {
        return v11([&](QDataStream& s) {
            s << qint32(2) << qint32(0) << QList<qint32>() << qint32(objectId) << QList<qint32>(rights);
            s << qint32(0) << qint32(0);
        });
    };
    QVERIFY(answer("Get_personalsetup4objects_X", setup(7, {201})));  // anna's, late
    // The answer names no user, so it can be assigned only by knowing which request is open. It
    // was asked for user 3 while 5 is now chosen, so its rights are not used; it only lets the
    // waiting request for 5 go out.
    QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").size(), 2);
    QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").at(0).data, int32(3));
    QCOMPARE(panel->sentOf("Get_personalsetup4objects_X").at(1).data, int32(5));
    QVERIFY(e->setupOf(1, 7).isEmpty());
    QVERIFY(answer("Get_personalsetup4objects_X", setup(9, {201, 202}))); // boss's
    // Object 9 has the rights of the second answer, and object 7 has none: the right 201 in anna's
    // setup was not mixed into it.
    QCOMPARE(e->setupOf(1, 9), (QList<int>{201, 202}));
    QVERIFY(e->setupOf(1, 7).isEmpty());
    // Only the object with settings is marked.
    auto objectItem = [tree](int id) {
        for (int r = 0; r < tree->rowCount(); ++r) {
            if (tree->item(r)->data(Qt::UserRole + 10).toInt() == id)
                return tree->item(r);
        }
        return static_cast<QStandardItem*>(nullptr);
    };
    // An object with settings gets an icon. Object 7 has none, which again shows that the dropped
    // answer left no trace.
    QVERIFY(objectItem(9) && !objectItem(9)->data(Qt::DecorationRole).isNull());
    QVERIFY(objectItem(7) && objectItem(7)->data(Qt::DecorationRole).isNull());
    // The check-box tree shows this server's objects: the system messages, 7 and 9.
    QAbstractItemModel* shown = e->objects()->getTreeView()->model();
    QCOMPARE(shown->rowCount(), 3);
    QList<int> ids;
    for (int r = 0; r < shown->rowCount(); ++r)
        ids.append(shown->index(r, 0).data(Qt::UserRole + 10).toInt());
    // Sorted before comparing, so that the order in the view does not matter here. The foreign
    // object 100 must not be among the ids.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{0, 7, 9}));
    QVERIFY(!e->setupPending());
    QVERIFY(!e->properiesChanged());
}

// --- every editor ----------------------------------------------------------------------------------

void TestObjectdeskEditors::titlesAndActions_data()
{
    // The personal access editor is not in this table; its title is checked in its own test above.
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("multi"); // the "Duplication ..." action, empty when there is none

    QTest::newRow("card") << int(Objectdesk::CardEditor) << QStringLiteral("Objectkeep1  : Setup object card")
                          << QStringLiteral("Duplication property to...");
    QTest::newRow("template card") << int(Objectdesk::TemplateCardEditor)
                                   << QStringLiteral("Objectkeep1  : Template - object card") << QString();
    QTest::newRow("sensors") << int(Objectdesk::SensorEditor) << QStringLiteral("Objectkeep1  : Setup Sensors")
                             << QStringLiteral("Duplication sensor to...");
    QTest::newRow("template sensors") << int(Objectdesk::TemplateSensorEditor)
                                      << QStringLiteral("Objectkeep1  : Template - sensors") << QString();
    QTest::newRow("commands") << int(Objectdesk::ControlEditor) << QStringLiteral("Objectkeep1  : Setup control")
                              << QStringLiteral("Duplication command to...");
    QTest::newRow("template commands") << int(Objectdesk::TemplateControlEditor)
                                       << QStringLiteral("Objectkeep1  : Template - control") << QString();
    QTest::newRow("groups") << int(Objectdesk::GroupEditor) << QStringLiteral("Objectkeep1  : Setup Groups") << QString();
    QTest::newRow("users") << int(Objectdesk::UserListEditor) << QStringLiteral("Objectkeep1  : List users") << QString();
}

void TestObjectdeskEditors::titlesAndActions()
{
    QFETCH(int, editor);
    QFETCH(QString, title);
    QFETCH(QString, multi);

    desk->open(Objectdesk::Editor(editor), kServer);
    SetupBase* e = desk->editor(Objectdesk::Editor(editor));
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), title);
    bool found = false;
    // Looks only for an action starting with "Duplication"; the column "multi" says whether there
    // should be one. Template editors, groups and users have none.
    for (QAction* a : e->findChildren<QAction*>())
        found = found || a->text().startsWith(QLatin1String("Duplication"));
    QCOMPARE(found, !multi.isEmpty());
    // Template editors carry no search panel (its field box is the editor's only combo box).
    if (auto* objects = qobject_cast<SetupObjects*>(e))
        QCOMPARE(e->findChildren<QComboBox*>().isEmpty(), objects->isTemplateMode());
}

// Rows picked in the example pickers are appended as copies of those examples.
void TestObjectdeskEditors::addFromExamples()
{
    // The answer to the examples request of the card editor: a count and then rows in the same
    // form as those of a card.
    const QByteArray cardExamples = v11([](QDataStream& s) {
        s << qint32(2) << cardRow(1, QStringLiteral("model"), 10, "KamAZ", 't')
          << cardRow(2, QStringLiteral("sr_rashod"), 2, "30", 'r');
    });
    auto* card = openObjectEditor<SetupObjCard>(Objectdesk::CardEditor, cardExamples);
    QVERIFY(card);
    card->OnAddCard(); // no object chosen: nothing
    QCOMPARE(card->propertyModel()->rowCount(), 0);
    // An object is chosen and its card answered with no rows. Only then is the table open for
    // adding, unlike in the call before.
    card->OnClickedObj(objectRow(card->objectView(), 7));
    answer("Get_object_card_v2", v11([](QDataStream& s) { s << qint32(7) << qint32(0); }));
    prompt->onExec = [](QDialog* d) {
        auto* picker = qobject_cast<DialogGetObjProps*>(d);
        // The class is checked so that an unexpected dialog is rejected instead of having a row
        // picked in it.
        if (!picker)
            return int(QDialog::Rejected);
        picker->table()->selectRow(1);
        return int(QDialog::Accepted);
    };
    card->OnAddCard();
    QCOMPARE(card->propertyModel()->rowCount(), 1);
    QCOMPARE(card->rowProperty(0).Name, QStringLiteral("sr_rashod"));
    QCOMPARE(card->rowProperty(0).Value, QByteArray("30"));
    // Added rows are not on the server yet, so they count as unsaved changes.
    QVERIFY(card->properiesChanged());

    // Commands: the chosen type's examples, the program typed, each a record of its own.
    const QByteArray commandExamples = v11([](QDataStream& s) {
        // The count is of table rows, one per parameter. Each of the three commands has exactly
        // one, so here it equals the number of commands.
        s << qint32(3);
        for (const auto& e : {qMakePair(QStringLiteral("on"), QStringLiteral("MK-3")),
                              qMakePair(QStringLiteral("off"), QStringLiteral("KVB-1")),
                              qMakePair(QStringLiteral("reset"), QStringLiteral("MK-3"))}) {
            CmdDesc c;
            c.Name = e.first;
            c.Description = e.first;
            c.Operation = 2;
            c.NumParams = 1;
            s << c << QList<ParamDesc>{paramRow("p", "1", 2, QStringLiteral("P"))} << e.second;
        }
    });
    auto* controls = openObjectEditor<SetupControls>(Objectdesk::ControlEditor, commandExamples);
    QVERIFY(controls);
    QCOMPARE(controls->examples().size(), 3);
    controls->OnClickedObj(objectRow(controls->objectView(), 7));
    answer("Get_command_desc_v2", commandsAnswer(7, {}));
    prompt->onExec = [](QDialog* d) {
        auto* picker = qobject_cast<DialogGetControls*>(d);
        if (!picker)
            return int(QDialog::Rejected);
        // selectAll covers the rows shown by the filter. The type of the first example is
        // preselected, so "off" is not among them.
        picker->table()->selectAll(); // "on" and "reset", the rows of MK-3
        picker->programEdit()->setText(QStringLiteral("Gtx0Inlet1"));
        return int(QDialog::Accepted);
    };
    controls->OnAddControl();
    QCOMPARE(controls->propertyModel()->rowCount(), 2);
    QCOMPARE(controls->rowRecord(0).cmd.Name, QStringLiteral("on"));
    QCOMPARE(controls->rowRecord(1).cmd.Name, QStringLiteral("reset"));
    // The examples have no program of their own; the one typed in the picker is written into every
    // command added.
    QCOMPARE(controls->rowRecord(1).cmd.ExecBy, QByteArray("Gtx0Inlet1"));
    QCOMPARE(controls->propertyModel()->item(0, SetupControls::ColParams)->text(), QStringLiteral("P: 1"));
}

// A pasted row owns its parameters; deleting a row shows the command's name for the deletion in
// other objects.
void TestObjectdeskEditors::commandCopyDeleteByName()
{
    SetupControls* e = controlsWithRows({commandRow(QStringLiteral("out1_on"), 2, "X", {paramRow("p", "5", 2, QStringLiteral("P"))})});
    QVERIFY(e);
    // Copying works on the selection, so the whole row is selected first. The paste appends the
    // copy as a second row.
    e->propertyView()->selectionModel()->select(e->propertyModel()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    e->OnCopy();
    e->OnPaste();
    QCOMPARE(e->propertyModel()->rowCount(), 2);
    QList<QStandardItem*> first;
    for (int c = 0; c < SetupControls::ColumnCount; ++c)
        first.append(e->propertyModel()->item(0, c));
    // No question is needed here, and the call returns true. The cells are handed over before the
    // row is removed, since they no longer exist afterwards.
    QVERIFY(e->prefixBeforeDelProp(first));
    QCOMPARE(first.first()->text(), QStringLiteral("out1_on"));
    // Removes the original. The pasted row moves up to row 0 and still has its parameter with the
    // value 5, which it would have lost had the two rows shared one record.
    e->propertyModel()->removeRow(0);
    QCOMPARE(e->rowRecord(0).params.size(), 1);
    QCOMPARE(e->rowRecord(0).params.first().Value, QByteArray("5"));
}

// QTEST_MAIN starts the application object that the widgets need and runs the slots. The .moc file
// included after it holds the meta-object code of the test class, which is declared in a source
// file and not in a header.
QTEST_MAIN(TestObjectdeskEditors)
#include "tst_objectdesk_editors.moc"
