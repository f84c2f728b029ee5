#pragma once

// The settings of one block as named properties, kept as a small XML text per block: what the
// block reported and was sent, and what operators asked for. Objects live only inside one
// operation: made from a text, changed, written back, deleted.

#include <QHostAddress>
#include <QObject>
#include <QString>

class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool BbTimeMode MEMBER m_BbTimeMode)
    Q_PROPERTY(int BbTime MEMBER m_BbTime)
    Q_PROPERTY(bool BbAngleMode MEMBER m_BbAngleMode)
    Q_PROPERTY(int BbAngle MEMBER m_BbAngle)
    Q_PROPERTY(bool BbDistMode MEMBER m_BbDistMode)
    Q_PROPERTY(int BbDist MEMBER m_BbDist)
    Q_PROPERTY(int BbWriteMode MEMBER m_BbWriteMode)
    Q_PROPERTY(QString MainServer READ mainServer WRITE setMainServer)
    Q_PROPERTY(QString AdditionalServer READ additionalServer WRITE setAddServer)
    Q_PROPERTY(bool MainServerStatus MEMBER m_MainServerStatus)
    Q_PROPERTY(bool AddServerStatus MEMBER m_AddServerStatus)
    Q_PROPERTY(bool MainAngleMode MEMBER m_MainAngleMode)
    Q_PROPERTY(bool AddAngleMode MEMBER m_AddAngleMode)
    Q_PROPERTY(int MainTime MEMBER m_MainTime)
    Q_PROPERTY(int MainDist MEMBER m_MainDist)
    Q_PROPERTY(bool MainIpFlag MEMBER m_MainIpFlag)
    Q_PROPERTY(bool AddIpFlag MEMBER m_AddIpFlag)
    Q_PROPERTY(int ActiveLS MEMBER m_ActiveLS)
    Q_PROPERTY(int OnGuardLS MEMBER m_OnGuardLS)
    Q_PROPERTY(int OffGuardLS MEMBER m_OffGuardLS)

public:
    explicit Settings(QObject* parent = nullptr);

    // A new object filled from a settings text; the caller owns it. An empty text gives the start
    // values. A text that is not well-formed XML or whose root is not "ObjectConfig" also gives
    // the start values, and problem (when given) says what was wrong so the caller can log it.
    static Settings* LoadSettings(const QString& text, QString* problem = nullptr);
    QString SaveSettings() const;

    QString mainServer() const { return m_MainServer; }
    QString additionalServer() const { return m_AdditionalServer; }
    // "address:port"; the text is kept as given, the parts go to the address and port members.
    void setMainServer(const QString& server);
    void setAddServer(const QString& server);

    QHostAddress mainAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    QHostAddress addAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    quint16 mainPort = 7000;
    quint16 addPort = 7001;

    // Typed access for the code that builds packets.
    int intValue(const char* name) const;
    bool boolValue(const char* name) const;
    void set(const char* name, const QVariant& value);

private:
    bool m_BbTimeMode = false;
    int m_BbTime = 0;
    bool m_BbAngleMode = false;
    int m_BbAngle = 0;
    bool m_BbDistMode = false;
    int m_BbDist = 0;
    int m_BbWriteMode = 0;
    QString m_MainServer = QStringLiteral("127.0.0.1:9101");
    QString m_AdditionalServer = QStringLiteral("127.0.0.2:9100");
    bool m_MainServerStatus = false;
    bool m_AddServerStatus = false;
    bool m_MainAngleMode = false;
    bool m_AddAngleMode = false;
    int m_MainTime = 0;
    int m_MainDist = 0;
    bool m_MainIpFlag = false;
    bool m_AddIpFlag = false;
    int m_ActiveLS = 0;
    int m_OnGuardLS = 0;
    int m_OffGuardLS = 0;
};
