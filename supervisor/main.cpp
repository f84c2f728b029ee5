#include "supervisor/keeperservice.h"

#include <QDir>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The service shell's own registration data goes to the temporary folder.
    const QString tmp = QDir::tempPath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, tmp);
    std::printf("(Example uses dummy settings file: %s/Trolltech.conf)\n", tmp.toLatin1().constData());
    std::fflush(stdout);

    KeeperService service(argc, argv);
    return service.exec();
}
