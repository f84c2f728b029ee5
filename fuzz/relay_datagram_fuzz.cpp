// Feeds a sequence of arbitrary datagrams to a Retranslator kernel with two peers (one that may
// move) and a card store holding one card of its own and one received card. Each datagram is a
// source byte (the fixed peer, the movable peer, or a stranger) and a two-byte length, then its
// bytes. Without a database every card save fails, as a dead database would make it.
// A crash, a hang or a sanitizer report is a finding, and so is a stranger's datagram that
// moves a fixed peer or replaces a card, or any datagram that changes this server's own card.

#include <cstddef>
#include <cstdint>

#include "servers/Retranslator/retranslator.h"

#include <QCoreApplication>

namespace {

Card card(quint32 id, const QByteArray& guid, bool offered)
{
    Card c;
    c.id = id;
    c.guid = guid;
    c.offered = offered;
    CardRecord r;
    r.name = "name";
    r.value = "truck";
    c.records << r;
    SensorRecord s;
    s.name = "fuel";
    c.sensors << s;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_relay_datagram";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    // One kernel for every run (building the bus side each time would dominate), its state set
    // afresh.
    static Retranslator* kernel = new Retranslator;
    Retranslator& k = *kernel;
    k.servers.clear();
    k.cards.clear();
    k.statistics.clear();
    k.sentCardIds.clear();
    k.serverId = 2;
    k.serverName = QStringLiteral("SiteB");
    k.ttl = 3;
    k.maxInflate = 1 << 16;
    Server fixed;
    fixed.name = QStringLiteral("Fixed");
    fixed.host = QStringLiteral("127.0.0.1");
    fixed.port = 9;
    fixed.objects = {1, 2};
    fixed.cards = {1};
    Server movable = fixed;
    movable.name = QStringLiteral("Movable");
    movable.port = 19;
    movable.dynamicHost = true;
    k.servers.insert(fixed.name, fixed);
    k.servers.insert(movable.name, movable);
    k.offeredCardIds = {1};
    const Card own = card(1, "{own}", true);
    k.cards.insert(own.guid, own);
    k.cards.insert("{theirs}", card(2, "{theirs}", false));
    const QMap<QByteArray, Card> before = k.cards;

    const QHostAddress loop(QStringLiteral("127.0.0.1"));
    const QHostAddress mapped(QStringLiteral("::ffff:127.0.0.1"));
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    size_t at = 0;
    while (at + 3 <= size) {
        const int source = data[at] % 4;
        const size_t len = qMin(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 3), int(len));
        at += 3 + len;
        switch (source) {
        case 0:
            k.takeDatagram(bytes, loop, 9);
            break;
        case 1:
            k.takeDatagram(bytes, mapped, 9);
            break;
        case 2:
            k.takeDatagram(bytes, stranger, 4000);
            break;
        default:
            k.takeDatagram(bytes, loop, k.servers.value(QStringLiteral("Movable")).port);
            break;
        }
        const Server f = k.servers.value(QStringLiteral("Fixed"));
        if (f.host != fixed.host || f.port != fixed.port)
            __builtin_trap(); // only a peer that may move ever moves
        if (k.cards.size() != before.size() || k.cards.value(own.guid).hash() != own.hash() || !k.cards.value(own.guid).offered)
            __builtin_trap(); // nothing replaces this server's own card; a failed save keeps the store
        if (k.cards.value("{theirs}").hash() != before.value("{theirs}").hash())
            __builtin_trap();
    }
    return 0;
}
