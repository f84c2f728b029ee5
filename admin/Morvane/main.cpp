// Morvane: the administrator's desk on the supervisor's gateway.

#include <QApplication>

#include "admin/Morvane/mwmorvane.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int code = 0;
    {
        mwMorvane window;
        window.show();
        code = app.exec();
    }
    return code;
}
