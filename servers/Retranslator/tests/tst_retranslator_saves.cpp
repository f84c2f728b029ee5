// Every command the Retranslator takes, from an administrator or from a peer, is placed as a writer
// or a reader; each administrator writer is sent, through the running server, a save made on what
// another administrator changed since it was read and one for a target deleted meanwhile: neither
// may change anything stored, nor be answered as stored, nor leave a card offered to the peers.
// Each is also sent one made on what is stored: the others who show it learn of it.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/Retranslator/retranslator.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "testsupport/builders.h"
#include "testsupport/streambytes.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

#include <QDataStream>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using WriterGuards::Made;

// How a writer's answer tells that nothing was stored.
enum class Answer {
    Why,     // why first (empty when stored), then the version now stored
    Dropped, // a notice, never answered: the card of the object it names is offered to no peer after it
    NoRoom,  // never answered: the frame has no room for a reason
};

struct Request
{
    QByteArray data;
    int user = 0;
    int object = 0; // the object a notice names
};

// Site B with peers Left (offered the car's and the van's cards) and Right; two administrators.
struct SaveRig
{
    bool start()
    {
        if (!db.isOpen())
            return false;
        car = TestBuild::addObject(db.db(), QStringLiteral("Car"), QStringLiteral("555"));
        van = TestBuild::addObject(db.db(), QStringLiteral("Van"));
        first = TestBuild::addUser(db.db(), QStringLiteral("first"), QStringLiteral("pw"), true);
        second = TestBuild::addUser(db.db(), QStringLiteral("second"), QStringLiteral("pw"), true);
        b = std::make_unique<ReceiverHarness>(db, QStringLiteral("Retranslator"), QStringLiteral("S"));
        b->tcpDevicePort = false;
        b->udp = true;
        b->main[QStringLiteral("Id")] = QStringLiteral("2");
        b->main[QStringLiteral("Name")] = QStringLiteral("SiteB");
        b->main[QStringLiteral("SendHashTmeout")] = QStringLiteral("3600");
        for (const QString& peer : {QStringLiteral("Left"), QStringLiteral("Right")}) {
            b->other[peer + QStringLiteral("/Host")] = QStringLiteral("127.0.0.1");
            b->other[peer + QStringLiteral("/Port")] = QString::number(freeUdpPort());
            b->other[peer + QStringLiteral("/Objects")] = QString::number(car);
        }
        b->other[QStringLiteral("Left/Cards")] = QStringLiteral("%1 %2").arg(car).arg(van);
        return b->start();
    }
    // Sends command, returning once it was taken (an "About" sent after it is answered).
    bool send(const QByteArray& command, const QByteArray& data, int user)
    {
        return b->bus.sendCommandTaken(command, data, user, TestTime::deadline(10000));
    }
    QList<Setting> load(int user, QByteArray* version)
    {
        const int from = b->bus.actions.size();
        if (!send("Get_schema_retrans", QByteArray(), user))
            return {};
        const int at = b->bus.waitAction("Get_schema_retrans", QByteArray(), TestTime::deadline(10000), from);
        QList<Setting> list;
        if (at >= 0) {
            QDataStream in(b->bus.actions.at(at).data);
            in.setVersion(QDataStream::Qt_4_5);
            in >> list >> *version;
        }
        return list;
    }
    // The scheme as loaded, saved by the other administrator with one key changed, or without a peer.
    void saveAsSecond(const std::function<QList<Setting>(QList<Setting>)>& change)
    {
        QByteArray version;
        const QList<Setting> list = change(load(second, &version));
        send("Set_schema_retrans", streamBytes([&](QDataStream& s) { s << list << version; }), second);
    }
    // What the objects server's delete leaves.
    void deleteObject(int id)
    {
        for (const char* sql : {"DELETE FROM \"Params\" WHERE \"Id_command\" IN (SELECT \"Id\" FROM \"Commands\" WHERE \"Id_object\" = ?)",
                                "DELETE FROM \"Objects\" WHERE \"Id\" = ?", "DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?",
                                "DELETE FROM \"Groups_objects\" WHERE \"Id_object\" = ?", "DELETE FROM \"Commands\" WHERE \"Id_object\" = ?",
                                "DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ?"})
            db.exec(QString::fromLatin1(sql), {id});
    }
    // The database's card tables and every key of the settings file.
    QString stored()
    {
        QStringList keys;
        QSettings ini(b->iniPath(), QSettings::IniFormat);
        for (const QString& k : ini.allKeys())
            keys << k + QLatin1Char('=') + ini.value(k).toString();
        keys.sort();
        return WriterGuards::tablesText(db.db(), {QStringLiteral("Objects"), QStringLiteral("Objects_property"), QStringLiteral("Sensors"),
                                                  QStringLiteral("Commands"), QStringLiteral("Params"), QStringLiteral("Groups"),
                                                  QStringLiteral("Groups_objects")})
            + QLatin1Char('\n') + keys.join(QLatin1Char('\n'));
    }

    TestDatabase db{QStringLiteral("retranssaves")};
    std::unique_ptr<ReceiverHarness> b;
    int car = 0;
    int van = 0;
    int first = 0;
    int second = 0;
};

using Case = WriterGuards::Case<SaveRig, Request>;
using Writer = WriterGuards::Writer<SaveRig, Request, Answer>;

QList<Setting> edited(QList<Setting> list, const QString& key, const QString& value)
{
    for (Setting& e : list)
        if (e.key == key)
            e.value = value;
    return list;
}

// The first administrator's scheme save, made on the scheme as he loaded it, after the second
// changed a peer's port or deleted peer Right; the first's edit is to Right.
Case schemeCase(Made made)
{
    const char* name = made == Made::Stale ? "made on a scheme changed since"
        : made == Made::Gone                ? "edit of a peer deleted"
                                            : "made on the scheme as stored";
    return Case{name, made, [made](SaveRig& r) {
                    QByteArray loaded;
                    const QList<Setting> mine = edited(r.load(r.first, &loaded), QStringLiteral("Right//Objects"),
                                                       QStringLiteral("%1 %2").arg(r.car).arg(r.van));
                    if (made != Made::Stored)
                        r.saveAsSecond([made](QList<Setting> list) {
                        if (made == Made::Stale)
                            return edited(list, QStringLiteral("Left//Port"), QStringLiteral("5999"));
                        QList<Setting> kept;
                        for (const Setting& e : list)
                            if (!e.key.startsWith(QLatin1String("Right/")))
                                kept << e;
                        return kept;
                    });
                    return Request{streamBytes([&](QDataStream& s) { s << mine << loaded; }), r.first};
                }};
}

QList<Writer> writers()
{
    return {
        {"Save_params", Answer::NoRoom, "a value is set by its name, and the frame is never answered",
         {{"command's object deleted", Made::Gone, [](SaveRig& r) {
               const int command = TestBuild::addCommand(r.db.db(), r.car, QStringLiteral("Guard"), 3, QStringLiteral("Guard on"), "Radioinlet1",
                                                         {TestBuild::Param{QStringLiteral("mode"), "on", QStringLiteral("Mode"), 1}});
               r.deleteObject(r.car);
               return Request{streamBytes([&](QDataStream& s) {
                                  s << qint32(r.car) << qint32(command) << qint32(1) << QByteArray("mode") << QByteArray("off");
                              }),
                              r.first};
           }},
          {"command's object living", Made::Stored, [](SaveRig& r) {
               const int command = TestBuild::addCommand(r.db.db(), r.car, QStringLiteral("Guard"), 3, QStringLiteral("Guard on"), "Radioinlet1",
                                                         {TestBuild::Param{QStringLiteral("mode"), "on", QStringLiteral("Mode"), 1}});
               return Request{streamBytes([&](QDataStream& s) {
                                  s << qint32(r.car) << qint32(command) << qint32(1) << QByteArray("mode") << QByteArray("off");
                              }),
                              r.first, r.car};
           }}}},
        {"Set_schema_retrans", Answer::Why, nullptr, {schemeCase(Made::Stale), schemeCase(Made::Gone), schemeCase(Made::Stored)}},
        {"SavedCard", Answer::Dropped, "a notice names the object only: its card is read as stored when it comes",
         {{"object deleted after its card was saved", Made::Gone, [](SaveRig& r) {
               r.deleteObject(r.car);
               // Only servers announce cards.
               return Request{streamBytes([&](QDataStream& s) { s << qint32(r.car); }), 0, r.car};
           }},
          {"object's card saved", Made::Stored, [](SaveRig& r) {
               r.db.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = 'Car 2' WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                         {r.car});
               return Request{streamBytes([&](QDataStream& s) { s << qint32(r.car); }), 0, r.car};
           }}}},
    };
}

// Where the peers' writers are guarded: they come from peers, not administrators, and name no
// version (the wire has no room for one).
const QMap<QByteArray, const char*>& peerGuards()
{
    static const QMap<QByteArray, const char*> guards{
        {"Card", "tst_retranslatorpeers: peerCardKeepsDeviceNumbersUnique, cardWhileObjectsServerSaves"},
    };
    return guards;
}

// Why the answers to command since action `from` do not say it was stored; empty when one does.
QString refusalIn(SaveRig& r, const QByteArray& command, Answer kind, int from, const Request& request)
{
    QList<QByteArray> answers;
    for (int i = from; i < r.b->bus.actions.size(); ++i)
        if (r.b->bus.actions.at(i).command == command)
            answers << r.b->bus.actions.at(i).data;
    switch (kind) {
    case Answer::NoRoom:
        return answers.isEmpty() ? QStringLiteral("no room") : QString();
    case Answer::Why: {
        if (answers.size() != 1)
            return QString();
        QDataStream in(answers.first());
        in.setVersion(QDataStream::Qt_4_5);
        QByteArray why;
        in >> why;
        return in.status() == QDataStream::Ok ? QString::fromUtf8(why) : QString();
    }
    case Answer::Dropped: {
        if (!answers.isEmpty())
            return QString();
        // Asked to send the card's hash again, the server sends none.
        const int sent = r.b->bus.actions.size();
        if (!r.send("Input_Data_On", QByteArray(), r.first)
            || !r.send("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(request.object); }), r.first))
            return QString();
        for (int i = sent; i < r.b->bus.actions.size(); ++i)
            if (r.b->bus.actions.at(i).command == "InData" && r.b->bus.actions.at(i).second.startsWith("Send hash to"))
                return QString();
        return QStringLiteral("dropped");
    }
    }
    return QString();
}

} // namespace

class TestRetranslatorSaves : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandIsPlaced();
    void refusedSaveStoresNothing_data();
    void refusedSaveStoresNothing();
    void storedWriteIsShownToOthers_data();
    void storedWriteIsShownToOthers();
};

void TestRetranslatorSaves::everyCommandIsPlaced()
{
    // Every name its dispatch and the shared one compare with, so a branch added to either must be
    // placed.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/servers/Retranslator/retranslatorcommands.cpp"))
        + WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/bus/workingadmcommands.cpp"));
    QVERIFY(taken.size() > 15);
    QCOMPARE(WriterGuards::placementProblem(taken, Retranslator::writingCommands(), Retranslator::readingCommands()), QString());
    QCOMPARE(WriterGuards::casesProblem(writers(), Retranslator::writingCommands()), QString());
    // The commands peers send, compared with the name read from their datagram.
    const QList<QByteArray> peerTaken =
        WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/servers/Retranslator/retranslator.cpp"), {QStringLiteral("name")});
    QVERIFY(peerTaken.size() >= 3);
    QCOMPARE(WriterGuards::placementProblem(peerTaken, Retranslator::peerWritingCommands(), Retranslator::peerReadingCommands()),
             QString());
    for (const QByteArray& name : Retranslator::peerWritingCommands())
        QVERIFY2(peerGuards().contains(name), name.constData());
}

void TestRetranslatorSaves::refusedSaveStoresNothing_data()
{
    WriterGuards::addIndexRows(writers(), false);
}

void TestRetranslatorSaves::refusedSaveStoresNothing()
{
    QFETCH(int, index);
    SaveRig r;
    REQUIRE_TEST_DB(r.db);
    QVERIFY2(r.start(), r.b ? r.b->errorText().constData() : "no database");
    const Writer w = writers().at(index / 100);
    const Request request = w.cases.at(index % 100).request(r);
    const QString before = r.stored();
    const int from = r.b->bus.actions.size();
    QVERIFY(r.send(w.command, request.data, request.user));
    QCOMPARE(r.stored(), before);
    QVERIFY2(!refusalIn(r, w.command, w.answer, from, request).isEmpty(), "answered as stored");
}

void TestRetranslatorSaves::storedWriteIsShownToOthers_data()
{
    WriterGuards::addIndexRows(writers(), true);
}

// Every administrator writer, made on what is stored: it is stored, answered so where its answer has
// room, and every administrator's panel is told with a saved notice. A server's notice of a card
// changes what the peers are offered: they are sent its hash again, which is how they learn of it.
void TestRetranslatorSaves::storedWriteIsShownToOthers()
{
    QFETCH(int, index);
    QCOMPARE(WriterGuards::storedCasesProblem(writers(), Retranslator::writingCommands()), QString());
    SaveRig r;
    REQUIRE_TEST_DB(r.db);
    QVERIFY2(r.start(), r.b ? r.b->errorText().constData() : "no database");
    const Writer w = writers().at(index / 100);
    const Request request = w.cases.at(index % 100).request(r);
    const QString before = r.stored();
    const int from = r.b->bus.actions.size();
    QVERIFY(r.send(w.command, request.data, request.user));
    if (w.answer == Answer::Dropped) {
        QVERIFY2(refusalIn(r, w.command, w.answer, from, request).isEmpty(), "the peers are not offered the card");
        return;
    }
    QVERIFY2(r.stored() != before, "nothing stored");
    if (w.answer == Answer::Why)
        QCOMPARE(refusalIn(r, w.command, w.answer, from, request), QString());
    auto told = [&] {
        for (int i = from; i < r.b->bus.actions.size(); ++i) {
            const CollectedAction& a = r.b->bus.actions.at(i);
            if (SavedNotices::isSavedNotice(a.command) && a.second == a.command && a.id == -1)
                return true;
        }
        return false;
    };
    QVERIFY2(QTest::qWaitFor(told, TestTime::deadline(10000)), "no administrator's panel told");
}

QTEST_GUILESS_MAIN(TestRetranslatorSaves)
#include "tst_retranslator_saves.moc"
