#include "inputs/SmsInlet/smscodec.h"

#include <QTextCodec>

namespace {

// Semi-octet digits of an address ("F" filler dropped).
QString addressDigits(const QByteArray& octets, int digits)
{
    QString out;
    for (int i = 0; i < octets.size() && out.size() < digits; ++i) {
        const int lo = quint8(octets.at(i)) & 0x0F;
        const int hi = quint8(octets.at(i)) >> 4;
        out.append(QLatin1Char(char(lo < 10 ? '0' + lo : '?')));
        if (out.size() < digits && hi != 0x0F)
            out.append(QLatin1Char(char(hi < 10 ? '0' + hi : '?')));
    }
    return out;
}

QByteArray swappedDigits(const QByteArray& digits)
{
    QByteArray d = digits;
    if (d.size() % 2)
        d.append('F');
    QByteArray out;
    for (int i = 0; i < d.size(); i += 2)
        out.append(d.at(i + 1)).append(d.at(i));
    return out;
}

} // namespace

namespace sms {

QByteArray unpackSeptets(const QByteArray& octets, int count, int skipBits)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const int bit = skipBits + i * 7;
        const int byte = bit / 8;
        const int shift = bit % 8;
        if (byte >= octets.size())
            break;
        int v = quint8(octets.at(byte)) >> shift;
        if (shift > 1 && byte + 1 < octets.size())
            v |= quint8(octets.at(byte + 1)) << (8 - shift);
        out.append(char(v & 0x7F));
    }
    return out;
}

QByteArray packSeptets(const QByteArray& septets)
{
    QByteArray out((septets.size() * 7 + 7) / 8, '\0');
    for (int i = 0; i < septets.size(); ++i) {
        const int bit = i * 7;
        const int v = quint8(septets.at(i)) & 0x7F;
        out[bit / 8] = char(quint8(out.at(bit / 8)) | quint8(v << (bit % 8)));
        if (bit % 8 > 1)
            out[bit / 8 + 1] = char(quint8(out.at(bit / 8 + 1)) | quint8(v >> (8 - bit % 8)));
    }
    return out;
}

bool decodeDeliver(const QByteArray& hexPdu, SmsMessage& out)
{
    const QByteArray text = hexPdu.trimmed();
    if (text.isEmpty() || text.size() % 2)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(uchar(c)))
            return false;
    }
    const QByteArray p = QByteArray::fromHex(text);
    int pos = 0;
    auto need = [&](int n) { return pos + n <= p.size(); };

    if (!need(1))
        return false;
    const int smscLength = quint8(p.at(pos++)); // octets after this one: type and digits
    if (!need(smscLength))
        return false;
    out.smscNumber = smscLength > 1 ? QStringLiteral("+") + addressDigits(p.mid(pos + 1, smscLength - 1), (smscLength - 1) * 2)
                                    : QString();
    pos += smscLength;

    if (!need(2))
        return false;
    const quint8 first = quint8(p.at(pos++));
    if ((first & 0x03) != 0) // not an SMS-DELIVER
        return false;
    const int senderDigits = quint8(p.at(pos++));
    const int senderOctets = (senderDigits + 1) / 2;
    if (!need(1 + senderOctets))
        return false;
    const quint8 senderType = quint8(p.at(pos++));
    out.senderNumber = (senderType & 0x70) == 0x50 ? QStringLiteral("(alphanumeric)")
                                                   : QStringLiteral("+") + addressDigits(p.mid(pos, senderOctets), senderDigits);
    pos += senderOctets;

    if (!need(2 + 7 + 1))
        return false;
    ++pos; // protocol identifier
    const quint8 dcs = quint8(p.at(pos++));
    const quint8 tz = quint8(p.at(pos + 6));
    out.timeZone = quint8((tz & 0x0F) * 10 + ((tz >> 4) & 0x07));
    pos += 7; // service-centre time stamp
    out.userDataLength = quint8(p.at(pos++));
    const QByteArray ud = p.mid(pos);

    // The alphabet: 7-bit default unless the coding group says 8-bit data or UCS2.
    int alphabet = 0;
    if ((dcs & 0xC0) == 0x00)
        alphabet = (dcs >> 2) & 0x03;
    else if ((dcs & 0xF0) == 0xF0)
        alphabet = (dcs & 0x04) ? 1 : 0;
    const bool header = (first & 0x40) != 0;
    if (alphabet == 0) {
        const int octets = (out.userDataLength * 7 + 7) / 8;
        if (ud.size() < octets)
            return false;
        int skip = 0;
        if (header && !ud.isEmpty())
            skip = ((quint8(ud.at(0)) + 1) * 8 + 6) / 7 * 7; // the header and its fill bits, in septets
        out.text = unpackSeptets(ud, out.userDataLength - skip / 7, skip);
        return true;
    }
    if (ud.size() < out.userDataLength)
        return false;
    QByteArray data = ud.left(out.userDataLength);
    if (header && !data.isEmpty())
        data = data.mid(1 + quint8(data.at(0)));
    if (alphabet == 2)
        out.text = QTextCodec::codecForName("UTF-16BE")->toUnicode(data).toUtf8();
    else
        out.text = data;
    return true;
}

QByteArray SMS2A4D5(const QByteArray& text)
{
    if (text.size() < 2 || text.size() % 2)
        return QByteArray();
    QByteArray out;
    out.reserve(text.size() / 2);
    for (int i = 0; i < text.size(); i += 2) {
        const char a = text.at(i);
        const char b = text.at(i + 1);
        if (a < 'A' || a > 'P' || b < 'A' || b > 'P')
            return QByteArray();
        out.append(char(((a - 'A') << 4) | (b - 'A')));
    }
    return out;
}

QByteArray A4D52SMS(const QByteArray& packet)
{
    QByteArray out;
    for (const char c : packet)
        out.append(char('A' + (quint8(c) >> 4))).append(char('A' + (quint8(c) & 0x0F)));
    return out;
}

QByteArray encodeDeliver(const QByteArray& sender, const QByteArray& text, const QByteArray& smsc)
{
    QByteArray pdu;
    const QByteArray smscDigits = swappedDigits(smsc);
    pdu += QByteArray::number(1 + smscDigits.size() / 2, 16).rightJustified(2, '0').toUpper();
    pdu += "91" + smscDigits;
    pdu += "04"; // SMS-DELIVER
    pdu += QByteArray::number(sender.size(), 16).rightJustified(2, '0').toUpper();
    pdu += "91" + swappedDigits(sender);
    pdu += "00" "00";
    pdu += "42501021430021"; // 2024-05-01 12:34:00 +03
    pdu += QByteArray::number(text.size(), 16).rightJustified(2, '0').toUpper();
    pdu += packSeptets(text).toHex().toUpper();
    return pdu;
}

} // namespace sms
