#include "common/objectcard.h"

#include "common/records.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QTextCodec>

namespace ObjectCard {

QString nameProblem(const QByteArray& value)
{
    if (value.contains('\0'))
        return QStringLiteral("the name holds a NUL character");
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(value.constData(), value.size(), &state);
    if (state.invalidChars > 0)
        return QStringLiteral("the name is not UTF-8 text");
    // Blanks and zero-width characters show nothing a person could pick from a list; line breaks
    // and other control characters break the lists and the log lines that show the name.
    bool visible = false;
    bool control = false;
    for (const QChar ch : text) {
        const QChar::Category kind = ch.category();
        if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            control = true;
        else if (!ch.isSpace() && kind != QChar::Other_Format)
            visible = true;
    }
    if (!visible)
        return QStringLiteral("the name is empty");
    if (control)
        return QStringLiteral("the name holds a line break or a control character");
    if (text.size() > kMaxName)
        return QStringLiteral("the name is longer than %1 characters").arg(kMaxName);
    return QString();
}

QString cardNamesProblem(const QList<CardsProperty>& rows)
{
    int names = 0;
    for (const CardsProperty& p : rows) {
        if (p.Name != QLatin1String("name"))
            continue;
        ++names;
        const QString why = nameProblem(p.Value);
        if (!why.isEmpty())
            return why;
    }
    return names == 1 ? QString() : QStringLiteral("a card needs exactly one \"name\" row");
}

QByteArray version(const QByteArray& cardAnswer)
{
    return QCryptographicHash::hash(cardAnswer, QCryptographicHash::Sha256);
}

QByteArray rowsVersion(const QList<CardsProperty>& rows)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << rows;
    return version(bytes);
}

} // namespace ObjectCard
