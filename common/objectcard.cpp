#include "common/objectcard.h"

#include <QCryptographicHash>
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
    if (text.trimmed().isEmpty())
        return QStringLiteral("the name is empty");
    if (text.size() > kMaxName)
        return QStringLiteral("the name is longer than %1 characters").arg(kMaxName);
    return QString();
}

QByteArray version(const QByteArray& cardAnswer)
{
    return QCryptographicHash::hash(cardAnswer, QCryptographicHash::Sha256);
}

} // namespace ObjectCard
