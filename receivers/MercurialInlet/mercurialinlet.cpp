#include "receivers/MercurialInlet/mercurialinlet.h"

MercurialInlet::MercurialInlet(QObject* parent)
    : AscInlet(receiverProfile(), parent)
    , dec(table)
{
}

ReceiverProfile MercurialInlet::receiverProfile()
{
    ReceiverProfile p = AscInlet::receiverProfile();
    p.translation = QStringLiteral("MercurialInlet");
    p.revision = QStringLiteral("5:d834bbca78d4");
    return p;
}

bool MercurialInlet::deviceKey(const QByteArray& modem, QByteArray& key) const
{
    quint64 number = 0;
    if (!deviceKeyFromModem(modem, number))
        return false;
    key = QByteArray::number(number);
    return true;
}
