// The notifier relays: the signal vocabulary receivers connect by, and that every slot re-emits
// its signal with the same arguments.

#include <QMetaMethod>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QtTest>

#include "common/interfaces.h"

namespace {

// Builds the relay named by cls. The result has no parent, so the caller owns it; both callers put
// it straight into a unique_ptr. Text that matches none of the three tests falls through to
// DataPumpNotifyer, so a misspelt class name surfaces later as a failed signal lookup, not here.
QObject* makeRelay(const QString& cls)
{
    if (cls == QLatin1String("Notifyer"))
        return new Notifyer;
    if (cls == QLatin1String("KernelNotifyer"))
        return new KernelNotifyer;
    if (cls == QLatin1String("PlayerNotifyer"))
        return new PlayerNotifyer;
    return new DataPumpNotifyer;
}

// Counts every emission of one signal, whatever its argument types, and keeps the raw argument
// pointers of the last one.
class Catcher : public QObject
{
public:
    int count = 0;
    // Addresses for comparison only: a by-value argument may be gone once the emission returns, so
    // these must not be dereferenced afterwards.
    QList<void*> lastArgs;  // where each argument lay during the call
    // Holds nullptr for a non-pointer argument, so that its indices stay in step with lastArgs and
    // types.
    QList<void*> lastPtrs;  // the value of each pointer argument
    QList<QByteArray> types;

    // Connects by absolute method index to the id just past QObject's own methods. The class has
    // no Q_OBJECT, so no declared method has that id; it simply arrives in qt_metacall(). The
    // parameter types must be read here because the raw argument array carries neither length nor
    // types. One catcher serves one signal, as a second attach would overwrite types.
    bool attach(QObject* source, int signalIndex)
    {
        types = source->metaObject()->method(signalIndex).parameterTypes();
        return QMetaObject::connect(source, signalIndex, this, QObject::staticMetaObject.methodCount());
    }

    int qt_metacall(QMetaObject::Call call, int id, void** args) override
    {
        // QObject handles its own ids and subtracts their number from the rest, so the id used in
        // attach() comes back as 0. A negative result means the base class has already dealt with
        // the call.
        id = QObject::qt_metacall(call, id, args);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        ++count;
        lastArgs.clear();
        lastPtrs.clear();
        for (int i = 0; i < types.size(); ++i) {
            // args[0] is reserved for the return value, so argument i lies at args[i + 1].
            lastArgs << args[i + 1];
            // Each entry is the address of an argument. For a pointer parameter, one dereference
            // therefore gives the pointer itself, and its target is not touched.
            lastPtrs << (types.at(i).endsWith('*') ? *static_cast<void**>(args[i + 1]) : nullptr);
        }
        // A negative id tells the caller that the call has been handled.
        return -1;
    }
};

// Storage for one argument of any type the relays use.
struct ArgStore
{
    int i = 7;
    uint u = 9;
    bool b = true;
    // A recognisable value that points at no object. It can stand for every pointer type because
    // the test merely passes it on and compares it.
    void* ptr = reinterpret_cast<void*>(quintptr(0x1234));
    QByteArray bytes = "abc";
    QString text = QStringLiteral("text");
    QModelIndex index;
    QList<int> ints = {1, 2};
    CurrentUser user;
    MobData record;

    // Maps a parameter type name to matching storage. The name is taken by value because it is
    // edited: "QByteArray&" becomes "QByteArray" and yields &bytes. Two parameters of the same
    // type share one member, as with the two byte arrays of OnAnswerFromServer. The addresses stay
    // valid as long as the store lives.
    void* address(QByteArray type)
    {
        type.replace("const ", "").replace("&", "");
        // Tested before the names, so that "QList<qint64>*" or "QMouseEvent*" needs no entry of
        // its own.
        if (type.endsWith('*'))
            return &ptr;
        if (type == "int")
            return &i;
        if (type == "uint" || type == "quint32")
            return &u;
        if (type == "bool")
            return &b;
        if (type == "QByteArray")
            return &bytes;
        if (type == "QString")
            return &text;
        if (type == "QModelIndex")
            return &index;
        if (type == "QList<int>")
            return &ints;
        if (type == "CurrentUser")
            return &user;
        if (type == "MobData")
            return &record;
        // An unknown type makes relay() fail with the type's name; a new parameter type in the
        // relays needs a member and a branch here.
        return nullptr;
    }
};

} // namespace

class TestNotifiers : public QObject
{
    Q_OBJECT

private slots:
    void relay_data();
    void relay();
    void declarationOrder_data();
    void declarationOrder();
    void receiversShareArguments();
    void listsGoByValue();
    void slotWithoutReceiver();
};

namespace {

// One signal and the slot that raises it. A row's position matters as well as its text, because
// declarationOrder() compares the sequence of rows with the meta-object.
struct Row
{
    const char* cls;
    const char* signal;
    const char* slot;
};

// The vocabulary, in declaration order per class.
const Row kRows[] = {
    {"Notifyer", "OnMapMovedSignal()", "OnMapMoved()"},
    {"Notifyer", "OnMapMouseMoveSignal(int,int,QMouseEvent*)", "OnMapMouseMove(int,int,QMouseEvent*)"},
    {"Notifyer", "OnMapMouseUpSignal(int,int,QMouseEvent*)", "OnMapMouseUp(int,int,QMouseEvent*)"},
    {"Notifyer", "OnMapMouseDownSignal(int,int,QMouseEvent*)", "OnMapMouseDown(int,int,QMouseEvent*)"},
    {"Notifyer", "OnMapScaleChangedSignal(int)", "OnMapScaleChanged(int)"},
    {"Notifyer", "OnObjectsClickedSignal(QList<qint64>*)", "OnObjectsClicked(QList<qint64>*)"},
    {"Notifyer", "OnObjectsHintedSignal(QList<qint64>*)", "OnObjectsHinted(QList<qint64>*)"},
    {"Notifyer", "OnDynamicObjectsHintedSignal(QList<MapPrimitiveRib>*)", "OnDynamicObjectsHinted(QList<MapPrimitiveRib>*)"},
    {"Notifyer", "OnDynamicObjectsClickedSignal(QList<MapPrimitiveRib>*)", "OnDynamicObjectsClicked(QList<MapPrimitiveRib>*)"},
    {"Notifyer", "OnOffCenterDinObjectSignal(MapPrimitiveRib*)", "OnOffCenterDinObject(MapPrimitiveRib*)"},
    {"Notifyer", "OnMapPrimitivesClickedSignal(QList<MapPrimitiveRib>*,int,int,QMouseEvent*)",
     "OnMapPrimitivesClicked(QList<MapPrimitiveRib>*,int,int,QMouseEvent*)"},
    {"Notifyer", "OnMapPrimitivesClickedPtrSignal(QList<MapQt::MapPrimitive*>*,int,int,QMouseEvent*)",
     "OnMapPrimitivesClickedPtr(QList<MapQt::MapPrimitive*>*,int,int,QMouseEvent*)"},
    {"Notifyer", "OnMapPrimitivesHintedSignal(QList<MapPrimitiveRib>*,int,int)",
     "OnMapPrimitivesHinted(QList<MapPrimitiveRib>*,int,int)"},
    {"Notifyer", "OnChangeCountMapsSignal(int,int)", "OnChangeCountMaps(int,int)"},
    {"Notifyer", "OnKeyPressEscSignal()", "OnKeyPressEsc()"},
    {"Notifyer", "OnMapKeyPressSignal(int)", "OnMapKeyPress(int)"},
    {"KernelNotifyer", "OnConnectToServerSignal(QByteArray&)", "OnConnectToServer(QByteArray&)"},
    {"KernelNotifyer", "OnChangeActiveMapModelSignal(int)", "OnChangeActiveMapModel(int)"},
    {"KernelNotifyer", "OnAnswerFromServerSignal(QByteArray&,QByteArray&)", "OnAnswerFromServer(QByteArray&,QByteArray&)"},
    {"KernelNotifyer", "OnSetNavigationDataSignal(QModelIndex)", "OnSetNavigationData(QModelIndex)"},
    {"KernelNotifyer", "OnSelectIdObjectSignal(quint32)", "OnSelectIdObject(quint32)"},
    {"KernelNotifyer", "OnObjectsReceivedSignal()", "OnObjectsReceived()"},
    {"KernelNotifyer", "OnConnectionStateChangedSignal(bool,QString)", "OnConnectionStateChanged(bool,QString)"},
    {"KernelNotifyer", "OnProfileRecievedSignal()", "OnProfileRecieved()"},
    {"KernelNotifyer", "OnWindowSetTitleSignal(QString)", "OnWindowSetTitle(QString)"},
    {"KernelNotifyer", "OnSetInformationAboutCurrentUserSignal(CurrentUser&)",
     "OnSetInformationAboutCurrentUser(CurrentUser&)"},
    {"KernelNotifyer", "Signal_GetModelActiveZVK(QStandardItemModel*)", "GetModelActiveZVK(QStandardItemModel*)"},
    {"KernelNotifyer", "OnSettingsChangedSignal()", "OnSettingsChanged()"},
    {"KernelNotifyer", "OnDataToReportSignal(uint,uint,QList<int>,uint)", "OnDataToReport(uint,uint,QList<int>,uint)"},
    {"KernelNotifyer", "OnTimeSelectedByReportSignal(uint)", "OnTimeSelectedByReport(uint)"},
    {"PlayerNotifyer", "OnSelectObjectsSignal()", "OnSelectObjects()"},
    {"DataPumpNotifyer", "OnMailSignal()", "OnMail()"},
    {"DataPumpNotifyer", "OnDataRecievedSignal(MobData&)", "OnDataRecieved(MobData&)"},
    {"DataPumpNotifyer", "OnMailSendedSignal()", "OnMailSended()"},
};

} // namespace

void TestNotifiers::relay_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");
    for (const Row& r : kRows)
        QTest::newRow(r.signal) << QString::fromLatin1(r.cls) << QByteArray(r.signal) << QByteArray(r.slot);
}

void TestNotifiers::relay()
{
    QFETCH(QString, cls);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    std::unique_ptr<QObject> relay(makeRelay(cls));
    const QMetaObject* mo = relay->metaObject();
    // Found by the very text receivers connect with.
    const int sig = mo->indexOfSignal(QMetaObject::normalizedSignature(signal.constData()));
    QVERIFY2(sig >= 0, signal.constData());
    const int sl = mo->indexOfSlot(QMetaObject::normalizedSignature(slot.constData()));
    QVERIFY2(sl >= 0, slot.constData());
    // The slot is called with one argument array and the catchers read theirs by the signal's
    // types, so both lists must agree before anything is invoked.
    QCOMPARE(mo->method(sl).parameterTypes(), mo->method(sig).parameterTypes());

    // Two receivers show that one slot call reaches each of them once and hands both the same
    // argument addresses.
    Catcher first, second;
    QVERIFY(first.attach(relay.get(), sig));
    QVERIFY(second.attach(relay.get(), sig));

    // The slot re-emits with the arguments unchanged: the receivers see the very same objects.
    ArgStore store;
    const QMetaMethod m = mo->method(sl);
    // Entry 0 is for a return value and stays null; the other ten hold arguments, of which the
    // widest row uses four.
    void* args[11] = {nullptr};
    for (int i = 0; i < m.parameterCount(); ++i) {
        args[i + 1] = store.address(m.parameterTypes().at(i));
        QVERIFY2(args[i + 1], m.parameterTypes().at(i).constData());
    }
    // Calls the slot by its absolute index, as the meta-object system would. Relay and catchers
    // live in the same thread, so delivery is direct and the counts are final when this returns.
    relay->qt_metacall(QMetaObject::InvokeMetaMethod, sl, args);
    QCOMPARE(first.count, 1);
    QCOMPARE(second.count, 1);
    for (int i = 0; i < m.parameterCount(); ++i) {
        const QByteArray type = m.parameterTypes().at(i);
        // By-value arguments are copies; references and pointed-to objects are the raiser's own.
        if (type.endsWith('&'))
            QCOMPARE(first.lastArgs.at(i), args[i + 1]);
        // The pointer is itself passed by value, so its address may differ from the one supplied.
        // Its value is compared instead: for OnMapMouseMove, argument 2 must still be 0x1234.
        if (type.endsWith('*'))
            QCOMPARE(first.lastPtrs.at(i), *static_cast<void**>(args[i + 1]));
        // For non-pointer arguments this compares two nulls; the address check that follows is the
        // one that counts for them.
        QCOMPARE(first.lastPtrs.at(i), second.lastPtrs.at(i));
        QCOMPARE(first.lastArgs.at(i), second.lastArgs.at(i));
    }
}

void TestNotifiers::declarationOrder_data()
{
    QTest::addColumn<QString>("cls");
    for (const char* c : {"Notifyer", "KernelNotifyer", "PlayerNotifyer", "DataPumpNotifyer"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

// Compares absolute method indices from two sources: a lookup of each table row, and a walk over
// the class's own methods. The walk ascends, so equality requires the rows to be in declaration
// order with no signal missing or extra. A signature that is not found gives -1, which the walk
// cannot produce.
void TestNotifiers::declarationOrder()
{
    QFETCH(QString, cls);
    std::unique_ptr<QObject> relay(makeRelay(cls));
    const QMetaObject* mo = relay->metaObject();
    QList<int> expected;
    for (const Row& r : kRows)
        if (cls == QLatin1String(r.cls))
            expected << mo->indexOfSignal(QMetaObject::normalizedSignature(r.signal));
    QList<int> signalsSeen;
    // Starting at methodOffset() leaves out inherited signals such as QObject::destroyed.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            signalsSeen << i;
    // Signals first, in the table's order.
    QCOMPARE(signalsSeen, expected);
    QCOMPARE(mo->method(mo->methodOffset()).methodType(), QMetaMethod::Signal);
}

// Direct receivers run in the order they were connected and get the caller's own list, not a copy,
// so a change made by the first would be visible to the second.
void TestNotifiers::receiversShareArguments()
{
    Notifyer n;
    QList<qint64> hits = {11, 22};
    QList<QList<qint64>*> seen;
    QStringList order;
    connect(&n, &Notifyer::OnObjectsClickedSignal, [&](QList<qint64>* l) {
        seen << l;
        order << QStringLiteral("first");
    });
    connect(&n, &Notifyer::OnObjectsClickedSignal, [&](QList<qint64>* l) {
        seen << l;
        order << QStringLiteral("second");
    });
    n.OnObjectsClicked(&hits);
    QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(seen, (QList<QList<qint64>*>{&hits, &hits}));
}

void TestNotifiers::listsGoByValue()
{
    KernelNotifyer k;
    QList<int> objects = {5, 6, 7};
    QList<int> received;
    connect(&k, &KernelNotifyer::OnDataToReportSignal, [&](uint, uint, QList<int> l, uint) {
        // Changes the lambda's own copy. QList shares its data implicitly and detaches on this
        // write, so the caller's list keeps three elements while received ends up with four.
        l.append(99);
        received = l;
    });
    k.OnDataToReport(100, 200, objects, 150);
    QCOMPARE(received, (QList<int>{5, 6, 7, 99}));
    QCOMPARE(objects, (QList<int>{5, 6, 7}));
}

// Raising a signal nobody is connected to must be harmless: the byte arrays passed by non-const
// reference come back unchanged.
void TestNotifiers::slotWithoutReceiver()
{
    KernelNotifyer k;
    QByteArray c = "x", d = "y";
    k.OnAnswerFromServer(c, d);
    QCOMPARE(c, QByteArray("x"));
    QCOMPARE(d, QByteArray("y"));
    Notifyer n;
    // The null event must pass through without being dereferenced; reaching the end of the
    // function is the check.
    n.OnMapMouseMove(1, 2, nullptr);
}

QTEST_MAIN(TestNotifiers)
#include "tst_notifiers.moc"
