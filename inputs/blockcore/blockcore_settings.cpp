// BlockCore: the settings answers of blocks and the settings written to them.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blockcore_p.h"
#include "inputs/blockcore/blocksettings.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "common/tutils.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "common/laststate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace BlockCoreParts;

// ---------------------------------------------------------------------------------------------
// Settings

Settings* BlockCore::loadSettings(const QString& text, quint32 block) const
{
    QString problem;
    Settings* s = Settings::LoadSettings(text, &problem);
    if (!problem.isEmpty())
        out.log(TR("Block %1: settings document refused (%2); defaults used").arg(block).arg(problem));
    return s;
}

bool BlockCore::settingsPending(const ParvekObj& b) const
{
    return b.pendingCommands.contains("active") || b.pendingCommands.contains("setup_ip");
}

void BlockCore::readIPSettings(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* bp = blockOf(d, 6);
    if (!bp || !fromBlock(*bp, sender, port, "Settings answer"))
        return;
    ParvekObj& b = *bp;
    // Only an answer to our own request may change what we write back to the block.
    if (!settingsPending(b)) {
        out.log(TR("Block %1: settings answer while no settings command waits: dropped").arg(b.blockNumber));
        return;
    }
    std::unique_ptr<Settings> s(loadSettings(b.blockConfig, b.blockNumber));
    const quint32 ip = (quint32(byteAt(d, 12)) << 24) | (quint32(byteAt(d, 13)) << 16) | (quint32(byteAt(d, 14)) << 8) | byteAt(d, 15);
    const QString server = QStringLiteral("%1:%2").arg(QHostAddress(ip).toString()).arg(le(d, 16, 2));
    const bool on = byteAt(d, 18) != 0;
    const quint32 period = le(d, 26, 2);
    const quint32 distance = le(d, 32, 4);
    const bool angle = byteAt(d, 36) != 0;
    if (byteAt(d, 10) == 0x7E) {
        s->setMainServer(server);
        s->set("MainDist", int(distance));
        s->set("MainServerStatus", on);
        s->set("MainAngleMode", angle);
        s->set("MainTime", int(period));
        b.settingsReceived |= 1;
    } else {
        s->setAddServer(server);
        s->set("AddServerStatus", on);
        s->set("AddAngleMode", angle);
        b.settingsReceived |= 2;
    }
    b.blockConfig = s->SaveSettings();
    if (b.settingsReceived == 3) {
        b.settingsReceived = 0;
        updateIpSettings(b.blockNumber);
        writeIpSettings(b.blockNumber, 0);
        writeIpSettings(b.blockNumber, 1);
    }
}

void BlockCore::updateIpSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> B(loadSettings(b->blockConfig, block));
    std::unique_ptr<Settings> C(loadSettings(b->commandConfig, block));
    if (C->boolValue("MainIpFlag")) {
        B->setMainServer(C->mainServer());
        B->set("MainServerStatus", true);
        B->set("MainIpFlag", false);
    }
    if (C->boolValue("AddIpFlag")) {
        B->setAddServer(C->additionalServer());
        B->set("AddServerStatus", true);
        B->set("AddIpFlag", false);
    }
    // The reporting criteria of "active" apply whether or not a server change is asked too.
    if (b->pendingCommands.contains("active")) {
        B->set("MainDist", C->intValue("MainDist"));
        B->set("MainTime", C->intValue("MainTime"));
        B->set("MainAngleMode", C->boolValue("MainAngleMode"));
        B->set("MainServerStatus", true);
        B->set("AddServerStatus", true);
    }
    b->blockConfig = B->SaveSettings();
}

void BlockCore::IPSettingsRequest(quint32 block, int which)
{
    SendToBlock(block, settingsRequestPacket(block, which == 0 ? 0x7E : which == 1 ? 0x7F : 0), QString());
}

void BlockCore::writeBbSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, bbSettingsPacket(block, *s), QString());
}

void BlockCore::writeIpSettings(quint32 block, int which)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, ipSettingsPacket(block, *s, which), QString());
}

void BlockCore::writeLsSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, lsSettingsPacket(block, *s), QString());
    b->settingsReceived = 0;
}
