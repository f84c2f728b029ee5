#include "renewal/logs.h"

#include <QDebug>
#include <QDir>
#include <QFile>

Logs::Logs() = default;

bool Logs::appendLog(QString text)
{
    qDebug().noquote() << text;
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkdir(folder);  // one level only; its parent must already exist
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write("\n" + text.toUtf8());
        file.close();
        return true;
    }
    qDebug().noquote() << path + QStringLiteral(" is not opened =(");
    return false;
}
