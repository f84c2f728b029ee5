/*
 * Reads the answer to a profile save into a map of refused entries and narrows it to the names the
 * caller asks about. Both reporting methods go through refusedOf, where an unreadable answer is
 * logged and then counts as no refusal. One turns the result into a text for the operator, the
 * other into log lines.
 */
#include "common/profilerefusal.h"

#include "common/servertexts.h"

#include <QDataStream>

bool ProfileRefusal::read(const QByteArray& answer, QMap<QString, QString>* refused)
{
    refused->clear();
    if (answer.isEmpty())
        return true;
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    in >> *refused;
    if (in.status() == QDataStream::Ok)
        return true;
    // No caller gets part of a map from an answer that breaks off.
    refused->clear();
    return false;
}

namespace {

QMap<QString, QString> refusedOf(const QByteArray& answer, const QStringList& names, const char* who)
{
    QMap<QString, QString> refused;
    if (!ProfileRefusal::read(answer, &refused))
        qWarning("%s: a Save_profile answer is no list of refused entries; dropped", who);
    QMap<QString, QString> own;
    for (const QString& name : names)
        if (refused.contains(name))
            own.insert(name, refused.value(name));
    return own;
}

} // namespace

QString ProfileRefusal::whyNotStored(const QByteArray& answer, const QStringList& names, const char* who)
{
    const QMap<QString, QString> own = refusedOf(answer, names, who);
    return own.isEmpty() ? QString() : ServerTexts::show(own.first());
}

void ProfileRefusal::logNotStored(const QByteArray& answer, const QStringList& names, const char* who)
{
    const QMap<QString, QString> own = refusedOf(answer, names, who);
    // The log takes the reason as it came, without ServerTexts::show.
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        qWarning("%s: the profile entry %s was not saved: %s", who, qUtf8Printable(it.key()), qUtf8Printable(it.value()));
}
