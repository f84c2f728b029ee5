#include "inputs/blockcore/blocksettings.h"

#include <QMetaProperty>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

const char kRoot[] = "ObjectConfig";

void splitServer(const QString& server, QHostAddress& address, quint16& port)
{
    const QStringList parts = server.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    address = parts.isEmpty() ? QHostAddress() : QHostAddress(parts.at(0));
    // No port part: the address alone, port 0.
    port = parts.size() > 1 ? quint16(parts.at(1).toInt()) : 0;
}

// The text of a property element as the property's type; false when it does not convert.
bool convertText(const QString& text, int type, QVariant& out)
{
    bool ok = false;
    switch (type) {
    case QMetaType::Bool:
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            out = true;
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            out = false;
            return true;
        }
        return false;
    case QMetaType::Int: {
        const int v = text.toInt(&ok);
        if (ok)
            out = v;
        return ok;
    }
    case QMetaType::QString:
        out = text;
        return true;
    default:
        return false;
    }
}

} // namespace

Settings::Settings(QObject* parent)
    : QObject(parent)
{
}

void Settings::setMainServer(const QString& server)
{
    m_MainServer = server;
    splitServer(server, mainAddress, mainPort);
}

void Settings::setAddServer(const QString& server)
{
    m_AdditionalServer = server;
    splitServer(server, addAddress, addPort);
}

int Settings::intValue(const char* name) const
{
    return property(name).toInt();
}

bool Settings::boolValue(const char* name) const
{
    return property(name).toBool();
}

void Settings::set(const char* name, const QVariant& value)
{
    setProperty(name, value);
}

Settings* Settings::LoadSettings(const QString& text, QString* problem)
{
    std::unique_ptr<Settings> s(new Settings(nullptr));
    if (text.isEmpty())
        return s.release();

    // Read the whole document first: a malformed one changes nothing.
    QXmlStreamReader xml(text);
    QList<QPair<QString, QString>> values;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!rootSeen) {
            if (xml.name() != QLatin1String(kRoot)) {
                if (problem)
                    *problem = QStringLiteral("root element \"%1\" is not \"%2\"").arg(xml.name().toString(), QLatin1String(kRoot));
                return s.release();
            }
            rootSeen = true;
            continue;
        }
        const QString name = xml.name().toString();
        const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        values.append(qMakePair(name, value));
    }
    if (xml.hasError() || !rootSeen) {
        if (problem)
            *problem = xml.hasError() ? QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString())
                                      : QStringLiteral("no root element");
        return s.release();
    }

    const QMetaObject* mo = s->metaObject();
    for (const auto& v : qAsConst(values)) {
        const int index = mo->indexOfProperty(v.first.toLatin1().constData());
        if (index < QObject::staticMetaObject.propertyCount())
            continue; // not ours (objectName included): dropped
        const QMetaProperty prop = mo->property(index);
        QVariant converted;
        if (convertText(v.second, prop.userType(), converted))
            prop.write(s.get(), converted);
    }
    return s.release();
}

QString Settings::SaveSettings() const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeDTD(QStringLiteral("<!DOCTYPE Settings>"));
    xml.writeStartElement(QLatin1String(kRoot));
    const QMetaObject* mo = metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty prop = mo->property(i);
        xml.writeTextElement(QLatin1String(prop.name()), prop.read(this).toString());
    }
    xml.writeEndElement();
    // The writer opens with a line break before the document type; the stored form does not.
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}
