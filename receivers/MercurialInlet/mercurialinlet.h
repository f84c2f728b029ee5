#pragma once

// The Mercurial receiver: the ASC receiver's kernel with the Mercurial frame decoder.

#include "receivers/AscInlet/ascinlet.h"
#include "receivers/MercurialInlet/mercurialdecoder.h"

class MercurialInlet : public AscInlet
{
    Q_OBJECT
public:
    explicit MercurialInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

protected:
    ReceiverDecoder& decoder() override { return dec; }
    // Device numbers are decimal numbers (not 0), kept without leading zeros as frames give them.
    bool deviceKey(const QByteArray& modem, QByteArray& key) const override;

private:
    MercurialDecoder dec;
};
