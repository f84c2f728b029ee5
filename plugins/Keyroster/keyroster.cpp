/*
 * Shows a server's key list in a table and drives the TCP connection it comes over. Connect only
 * starts the connection; the first request goes out when the socket reports it is connected, and
 * Update repeats the request later. Incoming bytes pass from ReadyClient through TakeRead into the
 * parser, and each completed answer replaces the table or raises a message. The parser keeps state
 * between reads, so it is reset whenever a connection is begun or closed by the user.
 */
#include "plugins/Keyroster/keyroster.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QSettings>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"

Keyroster::Keyroster()
{
    status.setObjectName(QStringLiteral("keyrosterStatus"));
    translator = new QTranslator(this);
    const QString dir = clientApplicationDir();
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("Keyroster")))
        QCoreApplication::installTranslator(translator);

    // Created without a parent, so the destructor deletes it; the view, model and tool bar are its
    // children and go with it.
    central = new QWidget;
    central->setObjectName(QStringLiteral("keyrosterPage"));
    view = new QTreeView(central);
    view->setObjectName(QStringLiteral("keyrosterView"));
    model = new QStandardItemModel(0, 4, central);
    // The four fields of a key row, in the order the server sends them.
    model->setHorizontalHeaderLabels({tr("Key"), tr("Name"), tr("Owner"), tr("Date")});
    auto* bar = new QToolBar(central);
    bar->setStyleSheet(QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "));
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(6);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->addWidget(bar);
    layout->addWidget(view);
    layout->addWidget(&status);

    updateAction = new QAction(tr("Update"), this);
    connectAction = new QAction(tr("Connect"), this);
    disconnectAction = new QAction(tr("Disconnect"), this);
    connect(connectAction, &QAction::triggered, this, &Keyroster::Connect);
    connect(disconnectAction, &QAction::triggered, this, &Keyroster::Disconnect);
    connect(updateAction, &QAction::triggered, this, &Keyroster::Update);
    bar->addAction(connectAction);
    bar->addAction(disconnectAction);
    bar->addAction(updateAction);

    connect(&socket, &QAbstractSocket::errorOccurred, this, &Keyroster::ClientError);
    connect(&socket, &QAbstractSocket::connected, this, &Keyroster::ClientConnected);
    connect(&socket, &QAbstractSocket::disconnected, this, &Keyroster::ClientDisconnected);
    connect(&socket, &QIODevice::readyRead, this, &Keyroster::ReadyClient);
    view->setModel(model);
}

Keyroster::~Keyroster()
{
    // The status line is a member; the page must not delete it with its children.
    status.setParent(nullptr);
    // Must come before abort(), which can emit disconnected and would then run ClientDisconnected
    // on an object being destroyed.
    socket.disconnect(this);
    socket.abort();
    delete central;
}

// The byte array is written with a 32-bit big-endian length before it: "Key" becomes 00000003
// 4b6579 00000001, 11 bytes.
QByteArray Keyroster::Request(const QByteArray& command)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << command << qint32(1);
    return bytes;
}

QString Keyroster::HostOf(const QString& connection)
{
    return connection.section(QLatin1Char(':'), 0, 0);
}

void Keyroster::Connect()
{
    if (socket.state() != QAbstractSocket::UnconnectedState)
        return;
    QSettings settings(clientApplicationDir() + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
    const QString connection =
        settings.value(QStringLiteral("Base/Connection"), QStringLiteral("127.0.0.1:8810")).toString();
    // Bytes of an earlier connection belong to no answer of this one.
    parser.reset();
    socket.connectToHost(HostOf(connection), kPort, QIODevice::ReadWrite);
}

// The user's own disconnect empties the table. When the server drops the connection only
// ClientDisconnected runs, and the rows last shown stay.
void Keyroster::Disconnect()
{
    socket.close();
    parser.reset();
    model->removeRows(0, model->rowCount());
}

void Keyroster::Update()
{
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.write(Request(QByteArrayLiteral("Update")));
}

void Keyroster::ClientError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error);
    status.setText(tr("Socket Error"));
}

void Keyroster::ClientConnected()
{
    socket.write(Request(QByteArrayLiteral("Key")));
    status.setText(tr("Socket connected"));
}

void Keyroster::ClientDisconnected()
{
    status.setText(tr("Socket Disconnected!!!!"));
}

void Keyroster::ReadyClient()
{
    TakeRead(socket.readAll());
}

// There is no return after a malformed read: answers completed ahead of the bad bytes are already
// in the list and are still shown. If one read completes several, the last open one is what
// remains in the table.
void Keyroster::TakeRead(const QByteArray& bytes)
{
    QList<KeyrosterAnswer> answers;
    QString error;
    if (!parser.feed(bytes, &answers, &error)) {
        qWarning("Keyroster: malformed answer from the touch-key server (%s); its bytes are dropped",
                 qPrintable(error));
        status.setText(tr("Malformed answer"));
    }
    for (const KeyrosterAnswer& a : qAsConst(answers))
        showAnswer(a);
}

// An answer other than "Open" returns before the table is touched, so the previous rows stay
// visible behind the message.
void Keyroster::showAnswer(const KeyrosterAnswer& answer)
{
    if (!answer.isOpen()) {
        ClientPrompter::active()->information(nullptr, tr("Error base!!!"), tr("Touch key"));
        return;
    }
    model->removeRows(0, model->rowCount());
    // The rows go in as one insertion: a view takes thousands of row signals slowly.
    model->setRowCount(answer.rows.size());
    for (int i = 0; i < answer.rows.size(); ++i) {
        const KeyrosterRow& r = answer.rows.at(i);
        model->setData(model->index(i, 0), r.value);
        model->setData(model->index(i, 1), r.first);
        model->setData(model->index(i, 2), r.second);
        model->setData(model->index(i, 3), r.date);
    }
}
