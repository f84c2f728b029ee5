// linkgate_storepassword CLIENT_DIR: reads a password from standard input (its first line) and
// prints its sealed form for "Password" in CLIENT_DIR/Settings/Linkgate.ini, making the key file
// CLIENT_DIR/Settings/Linkgate.key when there is none. For unattended runs (scripts/lib/client.sh),
// so that the password never stands in the clear in the client's settings.

#include "plugins/Linkgate/linkgatesecret.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || !QFileInfo(args.at(1)).isDir()) {
        std::fprintf(stderr, "usage: linkgate_storepassword CLIENT_DIR < password\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        std::fprintf(stderr, "linkgate_storepassword: no password on standard input\n");
        return 2;
    }
    const QString sealed = LinkgateSecret(args.at(1) + QStringLiteral("/Settings/Linkgate.key")).protect(password);
    if (sealed.isEmpty())
        return 1; // the reason is logged
    std::printf("%s\n", qPrintable(sealed));
    return 0;
}
