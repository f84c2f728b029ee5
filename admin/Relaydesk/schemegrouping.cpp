#include "admin/Relaydesk/schemegrouping.h"

#include <QCoreApplication>
#include <QStringList>

QString SchemeGrouping::normalizedKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (out.isEmpty() || out.endsWith(QLatin1Char('/'))))
            continue;
        out.append(c);
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

SchemeGrouping::Targets SchemeGrouping::group(const QList<Setting>& entries)
{
    Targets targets;
    for (const Setting& e : entries) {
        const QString key = normalizedKey(e.key);
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash <= 0)
            continue;
        targets[key.left(slash)][key.mid(slash + 1)] = e.value;
    }
    return targets;
}

QList<int> SchemeGrouping::idsFromText(const QString& text)
{
    QList<int> ids;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        ids.append(part.toInt()); // not a number: 0
    return ids;
}

QString SchemeGrouping::idsToText(const QList<int>& ids)
{
    QString text;
    for (int id : ids)
        text += QString::number(id) + QLatin1Char(' ');
    return text;
}

QString SchemeGrouping::nameProblem(const QString& name, const QStringList& earlierNames)
{
    auto tr = [](const char* s) { return QCoreApplication::translate("SchemeGrouping", s); };
    if (name.trimmed().isEmpty())
        return tr("the server name is empty");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("the server name \"%1\" holds a slash").arg(name);
    if (name == QLatin1String("Main") || name == QLatin1String("Base") || name == QLatin1String("Keldrun"))
        return tr("\"%1\" is a group of the retranslator's own settings").arg(name);
    if (earlierNames.contains(name))
        return tr("the server name \"%1\" is used twice").arg(name);
    return QString();
}
